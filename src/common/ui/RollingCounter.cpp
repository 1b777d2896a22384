#include "common/ui/RollingCounter.h"

#include <QDateTime>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "common/ui/Fonts.h"

namespace orv::ui {

RollingCounter::RollingCounter(QWidget* parent)
    : QWidget(parent), from_(digitsOf(0, 2)), to_(from_), font_(uiFont(32, 600)), anim_(new QVariantAnimation(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  anim_->setStartValue(0.0);
  anim_->setEndValue(1.0);
  anim_->setEasingCurve(QEasingCurve::OutCubic);
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    progress_ = v.toDouble();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (minFrameMs_ > 0 && progress_ < 1 && now - lastFrameMs_ < minFrameMs_) return;
    lastFrameMs_ = now;
    update();
  });
}

QString RollingCounter::digitsOf(qint64 v, int minDigits) {
  return QString::number(std::max<qint64>(0, v)).rightJustified(minDigits, QLatin1Char('0'));
}

QString RollingCounter::text() const { return to_; }
bool RollingCounter::isRolling() const { return anim_->state() == QAbstractAnimation::Running; }

void RollingCounter::setValue(qint64 value) {
  value = std::max<qint64>(0, value);
  if (value == value_) return;
  up_ = value > value_;
  value_ = value;
  from_ = to_;
  to_ = digitsOf(value, minDigits_);
  if (from_.size() != to_.size()) from_ = from_.rightJustified(to_.size(), QLatin1Char(' '));
  updateGeometry();
  if (durationMs_ <= 0 || !isVisible()) {
    progress_ = 1;
    update();
    return;
  }
  anim_->stop();
  anim_->setDuration(durationMs_);
  progress_ = 0;
  anim_->start();
}

void RollingCounter::setMinDigits(int digits) {
  minDigits_ = std::max(1, digits);
  to_ = from_ = digitsOf(value_, minDigits_);
  updateGeometry();
  update();
}

void RollingCounter::setDigitFont(const QFont& font) {
  font_ = font;
  updateGeometry();
  update();
}

void RollingCounter::setColor(const QColor& color) {
  color_ = color;
  update();
}

QSize RollingCounter::sizeHint() const {
  const QFontMetricsF fm(font_);
  qreal digitW = 0;
  for (char c = '0'; c <= '9'; ++c) digitW = std::max(digitW, fm.horizontalAdvance(QLatin1Char(c)));
  return QSizeF(digitW * to_.size() + font_.letterSpacing() * std::max<qsizetype>(0, to_.size() - 1), fm.height())
      .toSize();
}

const QPixmap& RollingCounter::glyph(QChar digit, int cellWidth, int cellHeight) {
  const qreal dpr = devicePixelRatioF();
  const QString key = QStringLiteral("%1|%2|%3x%4|%5")
                          .arg(font_.key())
                          .arg(color_.rgba())
                          .arg(cellWidth)
                          .arg(cellHeight)
                          .arg(dpr);
  if (key != glyphKey_) {
    glyphs_.clear();
    glyphKey_ = key;
  }
  auto it = glyphs_.find(digit);
  if (it == glyphs_.end()) {
    QPixmap pm(QSize(cellWidth, cellHeight) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font_);
    p.setPen(color_);
    p.drawText(QRectF(0, 0, cellWidth, cellHeight), Qt::AlignCenter, QString(digit));
    p.end();
    it = glyphs_.insert(digit, pm);
  }
  return *it;
}

void RollingCounter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setClipRect(rect());
  const QFontMetricsF fm(font_);
  qreal digitW = 0;
  for (char c = '0'; c <= '9'; ++c) digitW = std::max(digitW, fm.horizontalAdvance(QLatin1Char(c)));
  const qreal spacing = font_.letterSpacing();
  const qreal total = digitW * to_.size() + spacing * std::max<qsizetype>(0, to_.size() - 1);
  qreal x = (width() - total) / 2;
  const int h = height();
  const int cellW = int(std::ceil(digitW)) + 2;
  const auto draw = [&](QChar c, qreal left, qreal top) {
    if (c.isDigit()) p.drawPixmap(QPointF(std::round(left) - 1, std::round(top)), glyph(c, cellW, h));
  };
  for (int i = 0; i < to_.size(); ++i) {
    const QChar now = to_[i];
    const QChar before = i < from_.size() ? from_[i] : now;
    if (before == now || progress_ >= 1) {
      draw(now, x, 0);
    } else {
      const qreal shift = h * progress_ * (up_ ? -1 : 1);
      draw(before, x, shift);
      draw(now, x, shift + (up_ ? h : -h));
    }
    x += digitW + spacing;
  }
}

}  // namespace orv::ui
