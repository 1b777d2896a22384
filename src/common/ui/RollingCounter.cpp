/*
 * Shows a number as a row of equally wide digit cells and animates a change by sliding the old and
 * new digits through each cell. setValue() stores the old and new digit strings and starts one
 * animation from 0 to 1; its progress, shared by all cells, is what paintEvent() turns into
 * offsets. Digits are drawn from cached pictures, so a frame mostly copies pixmaps.
 */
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
  // Progress is stored even when the repaint is skipped, so the next frame drawn is at the right
  // place. With 30 frames per second the gap is 1000 / 30 = 33 ms. Progress 1 is never skipped, or
  // a roll could stop just short of its end.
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

// The target digits, already new while the roll is still running.
QString RollingCounter::text() const { return to_; }
bool RollingCounter::isRolling() const { return anim_->state() == QAbstractAnimation::Running; }

void RollingCounter::setValue(qint64 value) {
  value = std::max<qint64>(0, value);
  // Setting the same value again leaves a running roll undisturbed.
  if (value == value_) return;
  up_ = value > value_;
  value_ = value;
  // A roll cut short by a new value starts from its target, not from the half-way picture.
  from_ = to_;
  to_ = digitsOf(value, minDigits_);
  // When the number grows, blanks fill the front so that equal places line up: 99 to 100 rolls
  // from " 99" to "100", and the 1 slides in alone.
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
  // Both strings become equal, so no cell differs and a roll under way shows its final digits at
  // once.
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
  // Takes the widest digit for each cell, so the width depends on the number of digits and not on
  // which they are: 3 digits of 20 with spacing 2 need 64.
  for (char c = '0'; c <= '9'; ++c) digitW = std::max(digitW, fm.horizontalAdvance(QLatin1Char(c)));
  return QSizeF(digitW * to_.size() + font_.letterSpacing() * std::max<qsizetype>(0, to_.size() - 1), fm.height())
      .toSize();
}

// The returned reference points into the shared hash, which a later call may clear or rearrange,
// so draw it before asking for another glyph.
const TrimmedPixmap& RollingCounter::glyph(const QString& key, QChar digit, const QFont& font, const QColor& color,
                                           QSize cell, qreal dpr) {
  // A few looks at once (the clock, the focus view); past that all go.
  static QHash<QString, QHash<QChar, TrimmedPixmap>> shared;
  auto look = shared.find(key);
  if (look == shared.end()) {
    // A fifth look empties the cache, and the looks still in use are drawn again when next
    // painted.
    if (shared.size() >= 4) shared.clear();
    look = shared.insert(key, {});
  }
  auto it = look->find(digit);
  if (it == look->end()) {
    QPixmap pm(cell * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(QPointF(), QSizeF(cell)), Qt::AlignCenter, QString(digit));
    // Painting must end before the pixmap is read for trimming.
    p.end();
    it = look->insert(digit, trimmedToContent(pm));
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
  // The two extra pixels leave one on each side for ink that overhangs the digit's width; draw()
  // moves the picture left by one to match. A width of 17.4 gives a cell of 20.
  const int cellW = int(std::ceil(digitW)) + 2;
  const qreal dpr = devicePixelRatioF();
  const QString key = QStringLiteral("%1|%2|%3x%4|%5").arg(font_.key()).arg(color_.rgba()).arg(cellW).arg(h).arg(dpr);
  const auto draw = [&](QChar c, qreal left, qreal top) {
    // Skips the blanks that pad a shorter old number.
    if (!c.isDigit()) return;
    glyph(key, c, font_, color_, QSize(cellW, h), dpr)
        .draw(p, QPoint(int(std::round(left)) - 1, int(std::round(top))));
  };
  for (int i = 0; i < to_.size(); ++i) {
    const QChar now = to_[i];
    const QChar before = i < from_.size() ? from_[i] : now;
    if (before == now || progress_ >= 1) {
      draw(now, x, 0);
    } else {
      // With a height of 40 and progress 0.25, counting up puts the old digit at -10 and the new
      // one at 30; counting down puts them at 10 and -30.
      const qreal shift = h * progress_ * (up_ ? -1 : 1);
      draw(before, x, shift);
      draw(now, x, shift + (up_ ? h : -h));
    }
    x += digitW + spacing;
  }
}

}  // namespace orv::ui
