#include "timer/ui/TimerMascotArea.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>
#include <algorithm>
#include <QVariantAnimation>

#include "common/Clock.h"
#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Paint.h"
#include "common/ui/ThemeProvider.h"
#include "platform/HeapTuning.h"
#include "progression/MascotProvider.h"
#include "studylog/StudyDataProvider.h"
#include "timer/TimerProvider.h"
#include "timer/ui/MascotPicture.h"
#include "timer/ui/TimerMascot.h"
#include "timer/ui/TimerPageWidgets.h"

namespace orv {

namespace {
// Transparent room around the 360 × 210 area where the glow fades out instead
// of being cut off at the widget's edge.
constexpr int kGlowMargin = 56;
constexpr int kStatusGap = 6;
constexpr int kStatusHeight = 22;
// The area and the status line under it.
constexpr int kContentHeight = TimerMascotArea::kAreaHeight + kStatusGap + kStatusHeight;
constexpr double kGlowDiameter = 210;
constexpr double kDiscDiameter = 185;
constexpr double kPictureSize = 170;
constexpr int kFadeMs = 900;
// The card's glow changes in half as many steps as the pulse: a step changes
// its opacity by 2 % and its blur by 2.5 px, which the eye does not tell from
// the pulse's own steps, and each step kept is a picture of up to 0.8 MB.
constexpr int kCardSteps = kTimerPulseSteps / 2;

QFont statusFont(bool running) { return ui::familyFont(QStringLiteral("Outfit"), 13, running ? 600 : 400); }
QColor statusColor(bool running, const QColor& tint) {
  return running ? ui::withAlpha(tint, 0.85) : ui::withAlpha(Qt::white, 0.45);
}
}  // namespace

QString timerStatusLine(qint64 s, bool isRunning) {
  if (isRunning) {
    if (s < 300) return QStringLiteral("Starting up... ✨");
    if (s < 1800) return QStringLiteral("In the zone 🎯");
    if (s < 3600) return QStringLiteral("Locked in! 📚");
    if (s < 7200) return QStringLiteral("Deep focus 🔥");
    if (s < 10800) return QStringLiteral("On fire! 🔥🔥");
    return QStringLiteral("Unstoppable! 💫");
  }
  if (s <= 0) return QStringLiteral("Ready to grind? 💪");
  const qint64 hours = s / 3600;
  if (hours >= 4) return QStringLiteral("Legendary session! 🏆");
  if (hours >= 2) return QStringLiteral("Amazing work! 🔥");
  if (hours == 1) return QStringLiteral("Great session! ✨");
  return QString::number(s / 60) + QStringLiteral("m done! Keep it up 🎯");
}

QString timerStatusKey(qint64 seconds, bool isRunning) {
  return (isRunning ? QStringLiteral("true-") : QStringLiteral("false-")) + QString::number(seconds / 600);
}

MascotCardLook mascotCardLook(double p, bool isRunning) {
  if (isRunning) return {12 * p - 6, 0.22 + 0.18 * p, 40 + 20 * p, 4 + 4 * p, 0.18 + 0.1 * p};
  return {4 * p - 2, 0.08, 15, 1, 0.08};
}

TimerMascotArea::TimerMascotArea(AppContext& app, QWidget* parent)
    : QWidget(parent),
      app_(app),
      picture_(new MascotPicture(QSize(int(kPictureSize), int(kPictureSize)), this)),
      fade_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("timerMascotArea"));
  setAttribute(Qt::WA_TranslucentBackground);
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  fade_->setDuration(kFadeMs);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this] { update(statusRect().toAlignedRect()); });
  connect(picture_, &MascotPicture::changed, this, [this] { update(); });
  AppContext& ctx = app_;
  connect(&ctx.timer(), &TimerProvider::ticked, this, &TimerMascotArea::refresh);
  connect(&ctx.timer(), &TimerProvider::runChanged, this, &TimerMascotArea::refresh);
  connect(&ctx.mascot(), &MascotProvider::changed, this, &TimerMascotArea::refresh);
  connect(&ctx.studyData(), &StudyDataProvider::changed, this, &TimerMascotArea::refresh);
  connect(&ctx.theme(), &ThemeProvider::changed, this, &TimerMascotArea::refresh);
  refresh();
}

TimerMascotArea::~TimerMascotArea() = default;

void TimerMascotArea::setPulse(double pulse) {
  const QRect before = cardRect(pulse_);
  const int stepBefore = cardStep(pulse_);
  pulse_ = std::clamp(pulse, 0.0, 1.0);
  // The holders notify every change; the pulse only has to catch what time
  // alone changes (a stopped timer's phone pose turning into sleep), so the
  // state is read again at most once a second here.
  if (Clock::instance().nowMs() - lastRefreshMs_ >= 1000) refresh();
  placeBuddy();
  // Only the card moves with the pulse, and it is drawn at whole pixels: a
  // step that leaves it where it was and as it was repaints nothing.
  const QRect after = cardRect(pulse_);
  if (after != before || cardStep(pulse_) != stepBefore) update(before.united(after));
}

void TimerMascotArea::setLastStopTime(const std::optional<QDateTime>& when) {
  lastStop_ = when;
  refresh();
}

void TimerMascotArea::refresh() {
  lastRefreshMs_ = Clock::instance().nowMs();
  AppContext& ctx = app_;
  const TimerMascot m = buildTimerMascot(ctx.timer(), ctx.mascot(), ctx.studyData(), ctx.theme(), lastStop_);
  const QString key = timerStatusKey(m.elapsedSeconds, m.isRunning);
  const QString text = timerStatusLine(m.elapsedSeconds, m.isRunning);
  // A new picture repaints through its own notification.
  const bool same = m.pose == pose_ && m.tint == tint_ && m.isRunning == running_ && text == statusText_;
  pose_ = m.pose;
  tint_ = m.tint;
  picture_->setCandidates(m.images);
  if (key != statusKey_ && !statusKey_.isEmpty()) {
    previousStatus_ = statusText_;
    previousRunning_ = running_;
    fade_->stop();
    fade_->start();
  }
  statusKey_ = key;
  statusText_ = text;
  running_ = m.isRunning;
  elapsed_ = m.elapsedSeconds;
  if (!same) update();
}

void TimerMascotArea::setBuddyPanel(QWidget* panel) {
  if (buddy_ == panel) return;
  if (buddy_) buddy_->deleteLater();
  buddy_ = panel;
  if (panel) {
    panel->setParent(this);
    panel->adjustSize();
    placeBuddy();
    panel->show();
    panel->raise();
  }
}

QSize TimerMascotArea::sizeHint() const {
  return QSize(kAreaWidth + 2 * kGlowMargin, kContentHeight + 2 * kGlowMargin);
}

double TimerMascotArea::contentScale() const {
  return std::min({1.0, width() / double(kAreaWidth), height() / double(kContentHeight)});
}

QPointF TimerMascotArea::contentOrigin() const {
  const double s = contentScale();
  return QPointF((width() - kAreaWidth * s) / 2, (height() - kContentHeight * s) / 2);
}

QRectF TimerMascotArea::areaRect() const {
  const double s = contentScale();
  const QPointF o = contentOrigin();
  return QRectF(o.x(), o.y(), kAreaWidth * s, kAreaHeight * s);
}

void TimerMascotArea::placeBuddy() {
  if (!buddy_) return;
  const QRectF area = areaRect();
  const double dy = 0.8 * mascotCardLook(pulse_, running_).offsetY * contentScale();
  const QSize s = buddy_->size();
  buddy_->move(int(area.right() - s.width()), int(area.bottom() - s.height() + dy));
}

void TimerMascotArea::resizeEvent(QResizeEvent*) { placeBuddy(); }

int TimerMascotArea::cardStep(double pulse) const {
  // A stopped timer's glow does not pulse: one card serves every step.
  return running_ ? int(std::lround(pulse * kCardSteps)) : 0;
}

MascotCardLook TimerMascotArea::cardStepLook(double pulse) const {
  return mascotCardLook(double(cardStep(pulse)) / kCardSteps, running_);
}

double TimerMascotArea::cardExtent(const MascotCardLook& look) const {
  // Half the side of the card in content units: the glow circle grown by its
  // spread and the reach of its blur (three sigmas, as the shadow draws it).
  const double sigma = look.glowBlur * 0.57735 + 0.5;
  return kGlowDiameter / 2 + look.glowSpread + std::ceil(sigma * 3) + 2;
}

QRect TimerMascotArea::cardRect(double pulse) const {
  const double s = contentScale();
  const QPointF o = contentOrigin();
  const double dpr = devicePixelRatioF();
  const double half = cardExtent(cardStepLook(pulse)) * s;
  const double offsetY = mascotCardLook(pulse, running_).offsetY;
  const QPointF c(o.x() + s * kAreaWidth / 2, o.y() + s * (kAreaHeight / 2.0 + offsetY));
  // Whole device pixels, so the copy is never resampled.
  const QPointF topLeft(std::round((c.x() - half) * dpr) / dpr, std::round((c.y() - half) * dpr) / dpr);
  const int side = int(std::ceil(2 * half));
  return QRect(topLeft.toPoint(), QSize(side, side));
}

const ui::TrimmedPixmap& TimerMascotArea::card() {
  const double s = contentScale();
  const qreal dpr = devicePixelRatioF();
  const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                          .arg(running_)
                          .arg(tint_.rgba())
                          .arg(picture_->revision())
                          .arg(s)
                          .arg(dpr);
  if (key != cardKey_) {
    cardKey_ = key;
    cards_.reset(kCardSteps + 1);
  }
  const int step = cardStep(pulse_);
  const bool fresh = !cards_.made(step);
  const ui::TrimmedPixmap& kept = cards_.at(step, [&] { return paintCard(); });
  // Once every step in use is made (a stopped card has one), the pose is not
  // drawn again until the card changes: its pixels are let go until then.
  if (fresh && (!running_ || cards_.complete())) {
    picture_->releaseImage();
    // What making the steps used and dropped (their blurs, their copies) goes back.
    if (running_) returnFreedHeap();
  }
  return kept;
}

ui::TrimmedPixmap TimerMascotArea::paintCard() {
  const double s = contentScale();
  const qreal dpr = devicePixelRatioF();
  const MascotCardLook look = cardStepLook(pulse_);
  const double half = cardExtent(look);
  const int side = int(std::ceil(2 * half * s));
  QPixmap pm(QSize(side, side) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(s, s);
  const QPointF c(half, half);

  // Outer circle with its glow in the tint.
  const QRectF glow(c.x() - kGlowDiameter / 2, c.y() - kGlowDiameter / 2, kGlowDiameter, kGlowDiameter);
  ui::drawBoxShadow(p, glow, kGlowDiameter / 2, ui::withAlpha(tint_, look.glowOpacity), look.glowBlur,
                    look.glowSpread, {}, false);  // the card itself is the cache
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withAlpha(tint_, 0.05));
  p.drawEllipse(glow);

  // Inner disc: the tint fading to a whisper of white, with a thin rim.
  const QRectF disc(c.x() - kDiscDiameter / 2, c.y() - kDiscDiameter / 2, kDiscDiameter, kDiscDiameter);
  p.setBrush(ui::radialGradient(c, kDiscDiameter / 2,
                                ui::evenStops({ui::withAlpha(tint_, look.discTintOpacity),
                                               ui::withAlpha(Qt::white, 0.03)})));
  p.setPen(QPen(ui::withAlpha(Qt::white, 0.1), 1));
  p.drawEllipse(disc);

  picture_->paint(p, QRectF(c.x() - kPictureSize / 2, c.y() - kPictureSize / 2, kPictureSize, kPictureSize));
  p.end();
  // The glow is drawn three sigmas wide; its faint edge rounds to nothing.
  return ui::trimmedToContent(pm);
}

QRectF TimerMascotArea::statusRect() const {
  const double s = contentScale();
  const QPointF o = contentOrigin();
  return QRectF(o.x() - kGlowMargin * s, o.y() + (kAreaHeight + kStatusGap) * s, (kAreaWidth + 2 * kGlowMargin) * s,
                kStatusHeight * s);
}

const QPixmap& TimerMascotArea::statusLine(const QString& text, bool running) {
  const QRectF strip = statusRect();
  const qreal dpr = devicePixelRatioF();
  const QString key = QStringLiteral("%1|%2|%3|%4x%5|%6")
                          .arg(text)
                          .arg(running)
                          .arg(tint_.rgba())
                          .arg(strip.width())
                          .arg(strip.height())
                          .arg(dpr);
  auto it = statusLines_.find(key);
  if (it != statusLines_.end()) return *it;
  if (statusLines_.size() >= 4) statusLines_.clear();  // the shown line and the one fading out
  QPixmap pm((strip.size() * dpr).toSize());
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(contentScale(), contentScale());
  p.setFont(statusFont(running));
  p.setPen(statusColor(running, tint_));
  p.drawText(QRectF(0, 0, kAreaWidth + 2 * kGlowMargin, kStatusHeight), Qt::AlignCenter | Qt::TextSingleLine, text);
  p.end();
  return *statusLines_.insert(key, pm);
}

void TimerMascotArea::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  card().draw(p, cardRect(pulse_).topLeft(), &event->region());

  // Status line, cross-fading between the old and the new text.
  const QRectF strip = statusRect();
  if (!event->region().intersects(strip.toAlignedRect())) return;
  const double t = fade_->currentValue().toDouble();
  const auto drawLine = [&](const QString& text, bool running, double opacity) {
    if (text.isEmpty() || opacity <= 0) return;
    p.setOpacity(opacity);
    p.drawPixmap(strip.topLeft(), statusLine(text, running));
  };
  if (fade_->state() == QAbstractAnimation::Running) {
    drawLine(previousStatus_, previousRunning_, 1.0 - QEasingCurve(QEasingCurve::InCubic).valueForProgress(t));
    drawLine(statusText_, running_, QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t));
  } else {
    drawLine(statusText_, running_, 1.0);
  }
  p.setOpacity(1.0);
}

}  // namespace orv
