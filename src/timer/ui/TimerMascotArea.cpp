#include "timer/ui/TimerMascotArea.h"

#include <QPainter>
#include <algorithm>
#include <QVariantAnimation>

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Paint.h"
#include "progression/MascotProvider.h"
#include "progression/TimerMascot.h"
#include "settings/ThemeProvider.h"
#include "studylog/StudyDataProvider.h"
#include "timer/TimerProvider.h"
#include "timer/ui/MascotPicture.h"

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

TimerMascotArea::TimerMascotArea(QWidget* parent)
    : QWidget(parent),
      picture_(new MascotPicture(QSize(int(kPictureSize), int(kPictureSize)), this)),
      fade_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("timerMascotArea"));
  setAttribute(Qt::WA_TranslucentBackground);
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  fade_->setDuration(kFadeMs);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  connect(picture_, &MascotPicture::changed, this, [this] { update(); });
  AppContext& ctx = AppContext::current();
  connect(&ctx.timer(), &TimerProvider::changed, this, &TimerMascotArea::refresh);
  connect(&ctx.mascot(), &MascotProvider::changed, this, &TimerMascotArea::refresh);
  connect(&ctx.studyData(), &StudyDataProvider::changed, this, &TimerMascotArea::refresh);
  connect(&ctx.theme(), &ThemeProvider::changed, this, &TimerMascotArea::refresh);
  refresh();
}

TimerMascotArea::~TimerMascotArea() = default;

void TimerMascotArea::setPulse(double pulse) {
  pulse_ = std::clamp(pulse, 0.0, 1.0);
  // The holders notify every change; the pulse only has to catch what time
  // alone changes (a stopped timer's phone pose turning into sleep), so the
  // state is read again at most once a second here.
  if (Clock::instance().nowMs() - lastRefreshMs_ >= 1000) refresh();
  placeBuddy();
  update();
}

void TimerMascotArea::setLastStopTime(const std::optional<QDateTime>& when) {
  lastStop_ = when;
  refresh();
}

void TimerMascotArea::refresh() {
  lastRefreshMs_ = Clock::instance().nowMs();
  AppContext& ctx = AppContext::current();
  const TimerMascot m = buildTimerMascot(ctx.timer(), ctx.mascot(), ctx.studyData(), ctx.theme(), lastStop_);
  pose_ = m.pose;
  tint_ = m.tint;
  picture_->setCandidates(m.images);
  const QString key = timerStatusKey(m.elapsedSeconds, m.isRunning);
  const QString text = timerStatusLine(m.elapsedSeconds, m.isRunning);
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
  update();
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

void TimerMascotArea::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const MascotCardLook look = mascotCardLook(pulse_, running_);
  // Drawn at the area's own size, scaled down as a whole when the page gives
  // the card less room (never up).
  p.translate(contentOrigin());
  p.scale(contentScale(), contentScale());
  const QRectF area(0, 0, kAreaWidth, kAreaHeight);
  const QPointF c(area.center().x(), area.center().y() + look.offsetY);

  // Outer circle with its glow in the tint.
  const QRectF glow(c.x() - kGlowDiameter / 2, c.y() - kGlowDiameter / 2, kGlowDiameter, kGlowDiameter);
  ui::drawBoxShadow(p, glow, kGlowDiameter / 2, ui::withAlpha(tint_, look.glowOpacity), look.glowBlur,
                    look.glowSpread);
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

  // Status line, cross-fading between the old and the new text.
  const QRectF line(-kGlowMargin, area.bottom() + kStatusGap, kAreaWidth + 2 * kGlowMargin, kStatusHeight);
  const double t = fade_->currentValue().toDouble();
  const auto drawLine = [&](const QString& text, bool running, double opacity) {
    if (text.isEmpty() || opacity <= 0) return;
    p.setOpacity(opacity);
    p.setFont(statusFont(running));
    p.setPen(statusColor(running, tint_));
    p.drawText(line, Qt::AlignCenter | Qt::TextSingleLine, text);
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
