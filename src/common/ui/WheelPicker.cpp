/*
 * Shows a list as a drum that turns under a fixed centre band. offset_ is the fractional position
 * that painting uses, current_ the chosen index; setCurrentIndex changes the index at once and can
 * let the offset catch up by animation. Wheel and arrow keys go straight to setCurrentIndex, while
 * a drag moves only the offset until release, when settle picks the nearest item. So
 * currentIndexChanged fires before an animation ends and not during a drag.
 */
#include "common/ui/WheelPicker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

#include "common/ui/Fonts.h"

namespace orv::ui {

WheelPicker::WheelPicker(QWidget* parent, int itemHeight)
    : QWidget(parent), itemHeight_(itemHeight), font_(uiFont(20)), anim_(new QVariantAnimation(this)) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  anim_->setEasingCurve(QEasingCurve::OutCubic);
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    offset_ = v.toDouble();
    update();
  });
}

QSize WheelPicker::sizeHint() const { return {200, itemHeight_ * 5}; }

void WheelPicker::setItems(const QStringList& items) {
  items_ = items;
  // A shorter list pulls the index back to its last item, an empty one to 0; no signal is sent for
  // this.
  current_ = std::clamp(current_, 0, std::max(0, int(items_.size()) - 1));
  offset_ = current_;
  update();
}

void WheelPicker::setCurrentIndex(int index, bool animated) {
  if (items_.isEmpty()) return;
  index = std::clamp(index, 0, int(items_.size()) - 1);
  const bool changed = index != current_;
  current_ = index;
  if (animated && isVisible())
    animateTo(index);
  else {
    anim_->stop();
    offset_ = index;
    update();
  }
  if (changed) Q_EMIT currentIndexChanged(index);
}

void WheelPicker::setTextColor(const QColor& color) {
  color_ = color;
  update();
}

void WheelPicker::setItemFont(const QFont& font) {
  font_ = font;
  update();
}

void WheelPicker::animateTo(double offset) {
  anim_->stop();
  anim_->setStartValue(offset_);
  anim_->setEndValue(offset);
  // 120 ms per item within limits: two items take 240 ms, five would take 600 and are held to 400.
  anim_->setDuration(int(std::clamp(std::abs(offset - offset_) * 120.0, 120.0, 400.0)));
  anim_->start();
}

void WheelPicker::settle() {
  if (items_.isEmpty()) return;
  setCurrentIndex(int(std::lround(std::clamp(offset_, 0.0, double(items_.size() - 1)))), true);
}

void WheelPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double mid = height() / 2.0;
  // The selection band.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 18));
  p.drawRoundedRect(QRectF(4, mid - itemHeight_ / 2.0, width() - 8, itemHeight_), 10, 10);
  // Rows from the centre to the edge, plus two for partly visible ones: 220 / 44 / 2 + 2 = 4 on
  // each side.
  const int visible = height() / itemHeight_ / 2 + 2;
  const int centre = int(std::lround(offset_));
  for (int i = centre - visible; i <= centre + visible; ++i) {
    if (i < 0 || i >= items_.size()) continue;
    const double d = i - offset_;  // distance from the middle, in items
    const double y = mid + d * itemHeight_;
    // One item away is at 0.68 opacity; from 3.125 items on nothing is left to draw.
    const double fade = std::max(0.0, 1.0 - std::abs(d) * 0.32);
    if (fade <= 0) continue;
    QFont f = font_;
    f.setBold(i == current_ && std::abs(d) < 0.5);
    p.setFont(f);
    QColor c = color_;
    c.setAlphaF(c.alphaF() * fade);
    p.setPen(c);
    p.save();
    p.translate(width() / 2.0, y);
    const double scale = 1.0 - std::min(0.25, std::abs(d) * 0.08);
    p.scale(scale, scale);
    p.drawText(QRectF(-width() / 2.0, -itemHeight_ / 2.0, width(), itemHeight_), Qt::AlignCenter, items_[i]);
    p.restore();
  }
}

void WheelPicker::wheelEvent(QWheelEvent* e) {
  if (items_.isEmpty()) return;
  // One notch (120) moves one item; finer deltas accumulate.
  wheelRemainder_ += -e->angleDelta().y() / 120.0;
  // The cast drops the fraction towards zero, and it stays in the remainder: two deltas of -60
  // give 0.5, then 1, one step.
  const int steps = int(wheelRemainder_);
  wheelRemainder_ -= steps;
  if (steps != 0) setCurrentIndex(current_ + steps, true);
  e->accept();
}

void WheelPicker::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  anim_->stop();
  dragging_ = true;
  dragStartY_ = e->position().y();
  dragStartOffset_ = offset_;
}

void WheelPicker::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_ || items_.isEmpty()) return;
  // The list can be pulled 0.4 of an item past either end; settle brings it back.
  offset_ =
      std::clamp(dragStartOffset_ - (e->position().y() - dragStartY_) / itemHeight_, -0.4, double(items_.size()) - 0.6);
  update();
}

void WheelPicker::mouseReleaseEvent(QMouseEvent* e) {
  if (!dragging_) return;
  dragging_ = false;
  if (std::abs(e->position().y() - dragStartY_) < 4) {
    // A tap on an item above or below the middle selects it.
    const double d = (e->position().y() - height() / 2.0) / itemHeight_;
    // With height 220 and rows of 44, a tap at y = 160 gives d = 1.14, so the next item.
    offset_ = dragStartOffset_ + std::round(d);
  }
  settle();
}

void WheelPicker::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Up) {
    setCurrentIndex(current_ - 1, true);
  } else if (e->key() == Qt::Key_Down) {
    setCurrentIndex(current_ + 1, true);
  } else {
    QWidget::keyPressEvent(e);
  }
}

}  // namespace orv::ui
