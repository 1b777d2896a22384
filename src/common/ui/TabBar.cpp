/*
 * Draws a row of text tabs with a sliding indicator and, in TabView, swaps the page below when the
 * tab changes. Positions come from tabRect in unscrolled coordinates, and scroll_ is the shift
 * between them and the widget. Choosing a tab ends in setCurrentIndex, which emits currentChanged,
 * and TabView::show runs from that signal. The tab marked by the keyboard is kept apart from the
 * selected one, so Tab can move the mark without changing the page.
 */
#include "common/ui/TabBar.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/Fonts.h"
#include "common/ui/ScreenGuard.h"

namespace orv::ui {

namespace {
constexpr int kPadH = 16;
constexpr int kHeight = 46;
constexpr int kIndicator = 3;
}  // namespace

TabBar::TabBar(const QStringList& labels, QWidget* parent)
    : QWidget(parent),
      labels_(labels),
      font_(familyFont(QStringLiteral("Outfit"), 15)),
      accent_(currentTheme().accent),
      text_(currentTheme().text),
      anim_(new QVariantAnimation(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  anim_->setDuration(250);
  anim_->setEasingCurve(QEasingCurve::OutCubic);
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const QRectF r = v.toRectF();
    indicatorX_ = r.x();
    indicatorW_ = r.width();
    update();
  });
  // The first tab is selected from the start and setCurrentIndex(0) would return early, so the
  // indicator is placed here by hand.
  const QRect first = tabRect(0);
  indicatorX_ = first.x();
  indicatorW_ = first.width();
}

QSize TabBar::sizeHint() const {
  const QRect last = tabRect(int(labels_.size()) - 1);
  return {last.right() + 1, kHeight};
}

// Every tab is measured in bold, though only the selected one is drawn so; otherwise tabs would
// shift sideways at each selection. Labels 40 and 60 wide give tabs at 0 to 71 and 72 to 163.
QRect TabBar::tabRect(int index) const {
  if (index < 0 || index >= labels_.size()) return {};
  QFont bold = font_;
  bold.setBold(true);
  const QFontMetrics fm(bold);
  int x = 0;
  for (int i = 0; i < index; ++i) x += fm.horizontalAdvance(labels_[i]) + 2 * kPadH;
  return QRect(x, 0, fm.horizontalAdvance(labels_[index]) + 2 * kPadH, kHeight);
}

void TabBar::setLabelFont(const QFont& font) {
  font_ = font;
  updateGeometry();
  update();
}

void TabBar::setColors(const QColor& accent, const QColor& text) {
  accent_ = accent;
  text_ = text;
  update();
}

void TabBar::setCurrentIndex(int index) {
  if (index < 0 || index >= labels_.size() || index == current_) return;
  current_ = index;
  const QRect r = tabRect(index);
  anim_->stop();
  // Starts from where the indicator is now, so a choice made in mid-slide carries on without a
  // jump. Only x and width matter in these rectangles.
  anim_->setStartValue(QRectF(indicatorX_, 0, indicatorW_, 1));
  anim_->setEndValue(QRectF(r.x(), 0, r.width(), 1));
  anim_->start();
  ensureVisible(index);
  update();
  Q_EMIT currentChanged(index);
}

// Scrolls just far enough: in a bar 200 wide, a tab spanning 180 to 259 gives 259 - 200 + 1 = 60.
// The clamp keeps scroll_ at 0 when all tabs fit.
void TabBar::ensureVisible(int index) {
  const QRect r = tabRect(index);
  if (r.left() < scroll_) scroll_ = r.left();
  if (r.right() > scroll_ + width()) scroll_ = r.right() - width() + 1;
  scroll_ = std::clamp(scroll_, 0, std::max(0, sizeHint().width() - width()));
}

void TabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(-scroll_, 0);
  for (int i = 0; i < labels_.size(); ++i) {
    QFont f = font_;
    f.setBold(i == current_);
    p.setFont(f);
    p.setPen(i == current_ ? accent_ : withAlpha(text_, 0.5));
    p.drawText(tabRect(i).adjusted(0, 0, 0, -kIndicator), Qt::AlignCenter, labels_[i]);
  }
  if (hasFocus()) {
    p.setPen(QPen(withAlpha(accent_, 0.8), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(tabRect(keyTab_)).adjusted(3, 5, -3, -kIndicator - 3), 8, 8);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(accent_);
  p.drawRoundedRect(QRectF(indicatorX_ + kPadH / 2.0, kHeight - kIndicator, indicatorW_ - kPadH, kIndicator), 1.5, 1.5);
}

void TabBar::keyPressEvent(QKeyEvent* e) {
  const int last = int(labels_.size()) - 1;
  if (isActivationKey(e)) {
    setCurrentIndex(keyTab_);
  } else if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
    keyTab_ = std::clamp(current_ + (e->key() == Qt::Key_Left ? -1 : 1), 0, last);
    setCurrentIndex(keyTab_);
  } else {
    QWidget::keyPressEvent(e);
    return;
  }
  update();
}

void TabBar::focusInEvent(QFocusEvent* e) {
  if (e->reason() == Qt::TabFocusReason)
    keyTab_ = 0;
  else if (e->reason() == Qt::BacktabFocusReason)
    keyTab_ = int(labels_.size()) - 1;
  else
    keyTab_ = current_;
  ensureVisible(keyTab_);
  update();
  QWidget::focusInEvent(e);
}

void TabBar::focusOutEvent(QFocusEvent* e) {
  update();
  QWidget::focusOutEvent(e);
}

// Qt calls this for Tab and Shift+Tab; returning true keeps the focus here, and past either end
// the base class moves it on.
bool TabBar::focusNextPrevChild(bool next) {
  const int to = keyTab_ + (next ? 1 : -1);
  if (hasFocus() && to >= 0 && to < labels_.size()) {
    keyTab_ = to;
    ensureVisible(to);
    update();
    return true;
  }
  return QWidget::focusNextPrevChild(next);
}

void TabBar::mousePressEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint() + QPoint(scroll_, 0);
  for (int i = 0; i < labels_.size(); ++i)
    if (tabRect(i).contains(pt)) setCurrentIndex(i);
}

void TabBar::wheelEvent(QWheelEvent* e) {
  const int delta =
      std::abs(e->angleDelta().x()) > std::abs(e->angleDelta().y()) ? e->angleDelta().x() : e->angleDelta().y();
  // A notch of 120 moves the row 60 pixels.
  scroll_ = std::clamp(scroll_ - delta / 2, 0, std::max(0, sizeHint().width() - width()));
  update();
}

void TabBar::resizeEvent(QResizeEvent*) { ensureVisible(current_); }

TabView::TabView(const QStringList& labels, PageFactory pages, QWidget* parent, bool keepPages)
    : QWidget(parent), bar_(new TabBar(labels, this)), pages_(std::move(pages)), keep_(keepPages) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  column_->addWidget(bar_);
  for (int i = 0; i < labels.size(); ++i) kept_.append(nullptr);
  connect(bar_, &TabBar::currentChanged, this, &TabView::show);
  // The bar emits nothing for its initial tab, so the first page is made here.
  show(0);
}

void TabView::show(int index) {
  if (page_) {
    column_->removeWidget(page_);
    if (keep_) {
      page_->hide();
    } else {
      markDisposed(page_);
      page_->deleteLater();
    }
  }
  // In keep mode a null entry means the page has not been made yet; a factory that returned null
  // is asked again next time.
  QWidget* next = keep_ ? kept_.value(index) : nullptr;
  if (!next && pages_) {
    next = pages_(index);
    if (keep_ && next) kept_[index] = next;
  }
  page_ = next;
  if (page_) {
    column_->addWidget(page_, 1);
    page_->show();
  }
}

}  // namespace orv::ui
