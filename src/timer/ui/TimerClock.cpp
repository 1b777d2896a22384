/*
 * Draws a clock of three digit tiles with an optional total line below. ClockState::from takes a
 * snapshot of timer, display settings and theme; TimerClock::setState passes it to DigitRow, which
 * places its tiles again only when layout or style changes and otherwise just hands them new
 * numbers. layoutAt is the common source of sizes for hints, placement and painting. Frames,
 * shadows and colons come from a cached pixmap, while the digits are child widgets on top of it,
 * so a tick does not need the shadows drawn again.
 */
#include "timer/ui/TimerClock.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "common/Format.h"
#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Paint.h"
#include "common/ui/RollingCounter.h"
#include "timer/DisplaySettings.h"
#include "timer/TimerPageModel.h"
#include "timer/TimerProvider.h"

namespace orv {

namespace {
constexpr double kTileRadius = 24;
constexpr double kColonGap = 15;
constexpr double kDot = 8;
constexpr double kDotGap = 16;
constexpr double kLineGap = 10;
constexpr double kLineSize = 16;

// Takes the widest digit, so in a face with uneven digits a tile keeps its width whatever it
// shows.
double digitWidth(const QFontMetricsF& fm) {
  double w = 0;
  for (char c = '0'; c <= '9'; ++c) w = std::max(w, fm.horizontalAdvance(QLatin1Char(c)));
  return w;
}
}  // namespace

QFont timerDigitStyle(const QString& face, double size) { return ui::familyFont(face, size, 600, -1.5); }

ClockState ClockState::from(const TimerProvider& t, const DisplaySettings& d) {
  ClockState s;
  s.seconds = timerpage::clockSeconds(t, d);
  s.todayTotal = t.todayTotal();
  s.timelapse = d.timelapseMode();
  s.running = t.isRunning();
  s.face = timerpage::clockFaceFor(d.selectedFont());
  // A stored size of zero or less falls back to 150.
  s.digitSize = d.digitSize() > 0 ? d.digitSize() : 150.0;
  s.rolling = d.useFlipClock();
  const ui::ThemeColors& theme = ui::currentTheme();
  s.accent = theme.accent;
  s.accentSecondary = theme.accentSecondary;
  s.text = theme.text;
  return s;
}

// ------------------------------------------------------------------ DigitTile

// The digits of one tile: a rolling counter, or plain two-digit text.
class DigitTile : public QWidget {
 public:
  explicit DigitTile(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

  // Runs at every placement of the tiles, so a counter whose key is unchanged is kept and only
  // gets the font and colour again. Deleting it each time would cut off a roll in progress.
  void configure(const QString& key, const QFont& font, const QColor& color, bool rolling) {
    font_ = font;
    color_ = color;
    if (!rolling) {
      delete counter_;
      counter_ = nullptr;
      key_.clear();
    } else if (!counter_ || key != key_) {
      // A new face or accent gives a new counter, shown at once (not rolled).
      delete counter_;
      counter_ = new ui::RollingCounter(this);
      counter_->setObjectName(QStringLiteral("clockRollingCounter"));
      counter_->setMinDigits(2);
      // The order matters: the starting value is set while the duration is 0, and the 300 ms then
      // apply to later changes.
      counter_->setDurationMs(0);
      counter_->setValue(value_);
      counter_->setDurationMs(300);
      counter_->setMaxFramesPerSecond(20);  // a roll in 6 steps: reads as a roll, a third of the redraws
      counter_->setGeometry(rect());
      counter_->show();
      key_ = key;
    }
    if (counter_) {
      counter_->setDigitFont(font);
      counter_->setColor(color);
    }
    update();
  }
  void setValue(qint64 v) {
    if (v == value_) return;
    value_ = v;
    if (counter_) counter_->setValue(v);
    else update();
  }
  QString text() const {
    // 5 gives "05", while 100 keeps its three digits.
    return counter_ ? counter_->text() : QString::number(value_).rightJustified(2, QLatin1Char('0'));
  }
  bool rolling() const { return counter_ != nullptr; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (counter_) counter_->setGeometry(rect());
  }
  void paintEvent(QPaintEvent*) override {
    // The counter is a child widget and draws the digits itself; plain text here would show up
    // behind it.
    if (counter_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font_);
    p.setPen(color_);
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  ui::RollingCounter* counter_ = nullptr;
  QString key_;
  QFont font_;
  QColor color_;
  // Starts at -1 so that a first setValue(0) still counts as a change.
  qint64 value_ = -1;
};

// ------------------------------------------------------------------- DigitRow

struct DigitRow::Geometry {
  QFont font;
  QRectF tiles[3];   // the tiles' shapes
  QRectF text[3];    // the digits inside them
  QPointF colons[2]; // centres of the colon pairs
  QSizeF size;
  double scale = 1;
};

DigitRow::DigitRow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("clockDigitRow"));
  setAttribute(Qt::WA_TranslucentBackground);
  for (auto*& t : tiles_) t = new DigitTile(this);
}

// Computes the whole row for a scale without touching the widget, so naturalSize can ask for scale
// 1 while another scale is on screen. With digit size 150 and s = 1, padH is 0.16 * 150 + 6 = 30,
// padV is 0.05 * 150 + 4 = 11.5 and the margin is 34.
DigitRow::Geometry DigitRow::layoutAt(double s) const {
  Geometry g;
  g.scale = s;
  // The floor of 4 keeps a usable font at small scales: 50 * 0.05 would give 2.5.
  const double fs = std::max(4.0, state_.digitSize * s);
  g.font = timerDigitStyle(state_.face, fs);
  const QFontMetricsF fm(g.font);
  const double dw = digitWidth(fm);
  const double spacing = g.font.letterSpacing();
  const auto parts = timerpage::splitClock(state_.seconds);
  // The hours tile grows with its number: 7 and 42 take two digits, 100 takes three.
  const int hourDigits = std::max<int>(2, int(QString::number(parts.hours).size()));
  const double padH = 0.16 * fs + 6 * s, padV = 0.05 * fs + 4 * s;
  const double textH = fm.height();
  const double tileH = textH + 2 * padV;
  const double margin = 34 * s;  // room for the tiles' shadows
  double x = margin;
  const double y = margin * 0.7;
  for (int i = 0; i < 3; ++i) {
    const int n = i == 0 ? hourDigits : 2;
    const double textW = dw * n + spacing * (n - 1);
    g.tiles[i] = QRectF(x, y, textW + 2 * padH, tileH);
    g.text[i] = g.tiles[i].adjusted(padH, padV, -padH, -padV);
    x = g.tiles[i].right();
    if (i < 2) {
      // At scale 1 the colon's centre lies 15 + 4 = 19 past the tile, and the next tile starts 2 *
      // 15 + 8 = 38 past it.
      g.colons[i] = QPointF(x + kColonGap * s + kDot * s / 2, y + tileH / 2);
      x += (2 * kColonGap + kDot) * s;
    }
  }
  // The bottom gets 1.3 margins against 0.7 at the top because the dark shadow is shifted
  // downwards.
  g.size = QSizeF(x + margin, y + tileH + margin * 1.3);
  return g;
}

void DigitRow::setState(const ClockState& state) {
  // Comparing hours / 100 catches the step from 99 to 100, where the hours tile needs a third
  // digit. An ordinary tick leaves the layout alone.
  const bool relayout = state.face != state_.face || state.digitSize != state_.digitSize ||
                        timerpage::splitClock(state.seconds).hours / 100 !=
                            timerpage::splitClock(state_.seconds).hours / 100;
  // configured_ forces the first placement even when the state equals the defaults. The rolling
  // mode is compared with what the tile really uses.
  const bool restyle = !configured_ || state.accent != state_.accent || state.rolling != tiles_[0]->rolling() ||
                       state.accentSecondary != state_.accentSecondary;
  configured_ = true;
  // placeTiles and the size hint read state_, so it has to be stored before they run.
  state_ = state;
  if (relayout) updateGeometry();
  if (restyle || relayout) placeTiles();
  const auto parts = timerpage::splitClock(state.seconds);
  tiles_[0]->setValue(parts.hours);
  tiles_[1]->setValue(parts.minutes);
  tiles_[2]->setValue(parts.seconds);
}

QSizeF DigitRow::naturalSize() const { return layoutAt(1.0).size; }

void DigitRow::setScale(double scale) {
  scale = std::clamp(scale, 0.05, 1.0);
  // Tiny differences from repeated fitting are ignored, which spares a new layout and a repaint of
  // the cached frames.
  if (std::abs(scale - scale_) < 1e-4) return;
  scale_ = scale;
  updateGeometry();
  placeTiles();
}

QSize DigitRow::sizeHint() const { return layoutAt(scale_).size.toSize(); }

QStringList DigitRow::tileTexts() const { return {tiles_[0]->text(), tiles_[1]->text(), tiles_[2]->text()}; }
bool DigitRow::usesRollingCounters() const { return tiles_[0]->rolling(); }

void DigitRow::placeTiles() {
  geometry_ = std::make_shared<Geometry>(layoutAt(scale_));
  const Geometry& g = *geometry_;
  // Centres the row in the widget; paintEvent applies the same shift, and the two must agree or
  // the digits leave their frames.
  const QPointF offset((width() - g.size.width()) / 2, (height() - g.size.height()) / 2);
  const QString key = timerpage::digitCounterKey(state_.face, state_.accent.rgba());
  for (int i = 0; i < 3; ++i) {
    // toAlignedRect rounds outwards, so no edge of the digits' area is lost to whole pixels.
    tiles_[i]->setGeometry(g.text[i].translated(offset).toAlignedRect());
    tiles_[i]->configure(key, g.font, state_.accent, state_.rolling);
  }
  // The cache key holds only the hours tile's width, so a change of tile height alone would go
  // unnoticed; clearing the key makes the next paint rebuild the picture.
  colonKey_ = {};
  update();
}

void DigitRow::resizeEvent(QResizeEvent*) { placeTiles(); }

void DigitRow::paintEvent(QPaintEvent*) {
  if (!geometry_) placeTiles();
  const Geometry& g = *geometry_;
  const qreal dpr = devicePixelRatioF();
  const CacheKey key{size(), state_.accent.rgba(), state_.accentSecondary.rgba(), g.tiles[0].width(), scale_, dpr};
  if (key != colonKey_) {
    // The tiles, their shadows and the colon dots change only with the size
    // and the colours: they are painted once and copied at every frame.
    QPixmap pm(size() * dpr);
    // The pixmap has physical pixels but is painted in logical units: a 400x200 widget at ratio 2
    // uses 800x400 pixels.
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate((width() - g.size.width()) / 2, (height() - g.size.height()) / 2);
    const double s = scale_, r = kTileRadius * s;
    for (const QRectF& tile : g.tiles) {
      // The shadows fall outside the tile; inside, the tile stays translucent.
      QPainterPath outside;
      outside.addRect(QRectF(-1e4, -1e4, 2e4, 2e4));
      outside = outside.subtracted(ui::roundedRect(tile, r));
      // The save and restore confine the clip to the shadows; otherwise the fill and border below
      // would be cut away.
      p.save();
      p.setClipPath(outside);
      ui::drawBoxShadow(p, tile, r, ui::withAlpha(Qt::black, 0.4), 20 * s, 0, QPointF(0, 10 * s));
      ui::drawBoxShadow(p, tile, r, ui::withAlpha(state_.accentSecondary, 0.05), 20 * s, 2 * s);
      p.restore();
      p.setPen(Qt::NoPen);
      p.setBrush(ui::withAlpha(Qt::white, 0.1));
      p.drawPath(ui::roundedRect(tile, r));
      p.setPen(QPen(ui::withAlpha(state_.accent, 0.2), 1.5));
      p.setBrush(Qt::NoBrush);
      // The inset is half of the 1.5 pen, which keeps the border inside the tile.
      p.drawPath(ui::roundedRect(tile.adjusted(0.75, 0.75, -0.75, -0.75), r));
    }
    const double d = kDot * s, gap = kDotGap * s;
    for (const QPointF& c : g.colons) {
      // At scale 1 the dots sit (16 + 8) / 2 = 12 above and below the centre, leaving a gap of 16
      // between them.
      for (const double dy : {-(gap + d) / 2, (gap + d) / 2}) {
        const QRectF dot(c.x() - d / 2, c.y() + dy - d / 2, d, d);
        ui::drawBoxShadow(p, dot, d / 2, ui::withAlpha(state_.accentSecondary, 0.5), 10 * s, 2 * s);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withAlpha(state_.accent, 0.8));
        p.drawEllipse(dot);
      }
    }
    p.end();
    colonCache_ = ui::trimmedToContent(pm);
    colonKey_ = key;
    // The tiles' shadows are in the picture now; the shared copies would
    // only be drawn again for the next size or colours.
    ui::forgetSharedShadows();
  }
  QPainter p(this);
  colonCache_.draw(p, QPoint());
}

// ----------------------------------------------------------------- TimerClock

TimerClock::TimerClock(QWidget* parent) : QWidget(parent), row_(new DigitRow(this)), fade_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("timerClock"));
  setAttribute(Qt::WA_TranslucentBackground);
  fade_->setDuration(200);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    lineOpacity_ = v.toDouble();
    update();
  });
}

void TimerClock::setState(const ClockState& state) {
  const bool sizeChanged = state.timelapse != state_.timelapse || state.digitSize != state_.digitSize ||
                           state.face != state_.face;
  const bool lineChanged = state.todayTotal != state_.todayTotal || state.text != state_.text;
  // The fade starts from the current opacity, so a quick stop and start reverses without a jump. A
  // hidden clock takes the final value directly.
  if (state.running != state_.running) {
    fade_->stop();
    fade_->setStartValue(lineOpacity_);
    fade_->setEndValue(state.running ? 0.0 : 1.0);
    if (isVisible()) fade_->start();
    else lineOpacity_ = state.running ? 0.0 : 1.0;
  }
  state_ = state;
  row_->setState(state);
  if (sizeChanged) {
    updateGeometry();
    // Turning the total line on or off changes the row's share of the height without a resize of
    // this widget, so the handler is run by hand; it ignores its argument.
    resizeEvent(nullptr);
  }
  if (lineChanged && showsTotalLine()) update();
}

QString TimerClock::totalTodayText() const { return QStringLiteral("Total Today: ") + formatClockPadded(state_.todayTotal); }

double TimerClock::lineHeight() const {
  return showsTotalLine() ? kLineGap + QFontMetricsF(ui::uiFont(kLineSize)).height() : 0.0;
}

QSizeF TimerClock::naturalSize() const {
  const QSizeF row = row_->naturalSize();
  return {row.width(), row.height() + lineHeight()};
}

QSize TimerClock::fitInto(const QSize& box) {
  const QSizeF row = row_->naturalSize();
  const double availH = box.height() - lineHeight();
  // The tightest limit wins: a natural row of 800x200 with 400x150 available gives min(1, 0.5,
  // 0.75) = 0.5. Measuring at scale 1 keeps repeated fits from shrinking the row further each
  // time.
  double s = std::min({1.0, box.width() / std::max(1.0, row.width()), availH / std::max(1.0, row.height())});
  // The floor also covers a box lower than the total line, where availH is negative; the height
  // returned can then exceed the box.
  row_->setScale(std::max(0.05, s));
  const QSize used(box.width(), int(std::ceil(row.height() * row_->scale() + lineHeight())));
  return used;
}

// Applies the width limit alone and leaves the row's scale as it is, so layouts can ask freely.
int TimerClock::heightForWidth(int width) const {
  const QSizeF row = row_->naturalSize();
  const double s = std::min(1.0, width / std::max(1.0, row.width()));
  return int(std::ceil(row.height() * s + lineHeight()));
}

QSize TimerClock::sizeHint() const { return naturalSize().toSize(); }

void TimerClock::resizeEvent(QResizeEvent*) {
  const int rowH = std::max(0, height() - int(std::ceil(lineHeight())));
  row_->setGeometry(0, 0, width(), rowH);
}

void TimerClock::paintEvent(QPaintEvent*) {
  if (!showsTotalLine() || lineOpacity_ <= 0.001) return;
  QPainter p(this);
  p.setOpacity(lineOpacity_);
  p.setFont(ui::uiFont(kLineSize));
  p.setPen(ui::withAlpha(state_.text, 0.6));
  // QRect::bottom() is the last row inside the rectangle, hence the + 1.
  const int top = row_->geometry().bottom() + 1 + int(kLineGap);
  p.drawText(QRect(0, top, width(), height() - top), Qt::AlignHCenter | Qt::AlignTop, totalTodayText());
}

}  // namespace orv
