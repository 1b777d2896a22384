/*
 * Runs the timer page: it places the widgets by hand, fills them from the timer, display and
 * study-data holders, drives the shared pulse and paints the background behind them. Changes in
 * those holders lead to refresh, which pushes the new values into the widgets and lays the page
 * out again when the clock changes shape. A repeating timer steps the pulse of the button and the
 * mascot, while two animations move the background's glow and fade an old theme out. The
 * background is kept in cells under a key of size, colours, glow and pixel ratio, and is built
 * anew at the next paint once the key differs. Timer signals are followed only after the first
 * frame, when the running state they are compared with has been read.
 */
#include "timer/ui/TimerPage.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>
#include <utility>

#include "common/Clock.h"
#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/FrameCallbacks.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/SystemUi.h"
#include "platform/HeapTuning.h"
#include "notifications/ui/NotificationBell.h"
#include "progression/ui/AchievementPopups.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/ui/AnalyticsScreen.h"
#include "studylog/ui/FocusOnSheet.h"
#include "timer/DisplaySettings.h"
#include "timer/TimerPageModel.h"
#include "timer/TimerProvider.h"
#include "timer/ui/ActivityLoggers.h"
#include "timer/ui/FocusView.h"
#include "timer/ui/TimerClock.h"
#include "timer/ui/TimerMascotArea.h"
#include "timer/ui/TimerPageWidgets.h"

namespace orv {

using timerpage::PageLayout;

namespace {
// The pulse moves by one of kTimerPulseSteps (16) steps every kTimerPulseFrameMs
// (125 ms, 8 steps a second): each step redraws the button's glow and the
// mascot card once, no more often.
constexpr int kNarrowBottom = 104;
constexpr int kPad = 24;
// Lower bound of the four flexible gaps in the narrow layout. When they would get smaller, the
// body grows taller than the viewport and scrolls instead.
constexpr int kMinGap = 12;
// Background pieces no repaint used for this long are dropped (or cut to the
// columns used). Two pulses (4 s each) and a second: the card's steps repaint
// rectangles of different sizes over a pulse, and a shorter time would cut a
// piece that the next pulse makes again.
constexpr qint64 kBackgroundKeepMs = 2 * (2 * kTimerPulseHalfMs) + 1000;

const QString kStreakRulesText = QStringLiteral(
    "Maintain your streak by recording at least 1 hour of timer activity each day!\n\n"
    "You can take a day off by marking today as a day-off in the calendar — streaks will be maintained.\n\n"
    "You have 4 day-offs available every month.");
}  // namespace

// The scrolling body; the page places its children by hand for the layout in use.
class TimerPageBody : public QWidget {
 public:
  explicit TimerPageBody(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("timerPageBody"));
    setAttribute(Qt::WA_TranslucentBackground);
  }
  // Written by TimerPage::resizeEvent and read back through TimerPage::layout; Narrow until the
  // first layout pass.
  PageLayout layout = PageLayout::Narrow;
};

// An unset hook counts as no due cards, so without it start() ends in the dialog for a recall
// activity and never starts the timer.
bool TimerPage::hasDueCards() const {
  const auto& recall = app_.timerPageHooks().recall;
  return recall.hasDueCards && recall.hasDueCards();
}

TimerPage::TimerPage(AppContext& app, QWidget* parent)
    : QWidget(parent),
      app_(app),
      header_(new TimerPageHeader(app.services().store, app.services().auth, app.supportThreadScreen(), this)),
      scroll_(new QScrollArea(this)),
      body_(new TimerPageBody(nullptr)),
      date_(new DateHeader(body_)),
      picker_(new SubjectPicker(body_)),
      mascot_(new TimerMascotArea(app, body_)),
      clock_(new TimerClock(body_)),
      button_(new StartStopButton(body_)),
      today_(new TodayCard(body_)),
      pulseTimer_(new QTimer(this)),
      glowAnim_(new QVariantAnimation(this)),
      styleFade_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("timerPage"));
  // The page paints its whole background itself: nothing below it is drawn
  // again when a small part of it (the pulsing button, a rolling digit) changes.
  setAttribute(Qt::WA_OpaquePaintEvent);
  scroll_->setObjectName(QStringLiteral("timerPageScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  // The body's size is set in resizeEvent, which may make it taller than the viewport; a resizable
  // scroll area would override that size.
  scroll_->setWidgetResizable(false);
  // Scrolled with the wheel or by dragging; no bar takes width from the layout.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
  scroll_->setWidget(body_);
  // Has to follow setWidget, which turns the widget's background filling on and would hide the
  // page's background.
  body_->setAutoFillBackground(false);  // the page paints the background behind the body
  ui::enableDragScrolling(scroll_);

  timer_ = &app_.timer();
  display_ = &app_.display();
  study_ = &app_.studyData();
  // The factory runs once per page, and the mascot area takes the panel over as its child.
  if (const timerpage::BuddyPanelFactory& buddy = app_.timerPageHooks().buddyPanel) mascot_->setBuddyPanel(buddy());

  header_->menu()->onClicked = [this] {
    if (const auto& open = app_.timerPageHooks().openSettingsDrawer) open(this);
  };
  header_->trend()->onClicked = [this] {
    if (auto* nav = Navigator::of(this)) nav->push(createAnalyticsScreen(app_), QStringLiteral("AnalyticsScreen"));
  };
  header_->planner()->onClicked = [this] {
    const auto& planner = app_.timerPageHooks().createPlannerScreen;
    if (!planner) return;
    if (auto* nav = Navigator::of(this)) nav->push(planner(), QStringLiteral("PlannerScreen"));
  };
  header_->standby()->onClicked = [this] { openFocusView(app_, this); };
  date_->onChipClicked = [this] { openStreakRules(); };
  picker_->onClicked = [this] {
    ui::hapticSelectionClick();
    openFocusOnSheet(app_, this);
  };
  button_->onClicked = [this] { startOrStop(); };

  // The pulse: 2 s up, 2 s down, for as long as the page exists.
  pulseOriginMs_ = QDateTime::currentMSecsSinceEpoch();
  pulseTimer_->setTimerType(Qt::CoarseTimer);
  // The timer only prompts a look at the clock: stepPulse works the phase out from pulseOriginMs_,
  // so late coarse ticks do not add up to drift.
  connect(pulseTimer_, &QTimer::timeout, this, &TimerPage::stepPulse);
  pulseTimer_->start(kTimerPulseFrameMs);

  glowAnim_->setDuration(1000);
  glowAnim_->setEasingCurve(QEasingCurve::InOutCubic);
  connect(glowAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    // 0 = stopped (glow 0.04 at 20 %), 1 = running (0.16 at 10 %).
    const double t = v.toDouble();
    glowTop_ = 0.20 - 0.10 * t;
    glowOpacity_ = 0.04 + 0.12 * t;
    update();
  });
  styleFade_->setDuration(800);
  styleFade_->setStartValue(0.0);
  styleFade_->setEndValue(1.0);
  connect(styleFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    styleFadeT_ = v.toDouble();
    update();
  });
  // The old theme's cells are needed only during the fade, so their memory is let go here.
  connect(styleFade_, &QVariantAnimation::finished, this, [this] { bgPrevious_ = {}; });
  connect(&ui::ThemeNotifier::instance(), &ui::ThemeNotifier::themeChanged, this, &TimerPage::refreshTheme);

  // A page opened during a running session starts with the running glow at once. The two pairs are
  // the ends of the formulas in the glow animation: t = 1 gives 0.10 and 0.16, t = 0 gives 0.20
  // and 0.04.
  if (timer_) {
    const bool running = timer_->isRunning();
    glowTop_ = running ? 0.10 : 0.20;
    glowOpacity_ = running ? 0.16 : 0.04;
  }
  if (study_) connect(study_, &StudyDataProvider::changed, this, &TimerPage::refresh);
  if (display_) connect(display_, &DisplaySettings::changed, this, &TimerPage::refresh);
  refresh();

  // After the first frame: the achievement celebrations and the timer listener.
  ui::postFrame(this, [this] {
    if (!ui::isMounted(this)) return;
    watchNewlyUnlockedAchievements(app_, this);
    if (!timer_) return;
    // Read before the signals are connected, so that a session already running is not taken for a
    // new start by the first tick.
    wasRunning_ = timer_->isRunning();
    listening_ = true;
    for (auto signal : {&TimerProvider::ticked, &TimerProvider::runChanged, &TimerProvider::dayFiguresChanged})
      connect(timer_, signal, this, &TimerPage::onTimerChanged);
    // Catches up with timer changes made between the constructor's refresh and the connections
    // above.
    refresh();
  });
}

TimerPage::~TimerPage() = default;

PageLayout TimerPage::layout() const { return body_->layout; }
bool TimerPage::headerActionsShown() const { return !header_->quiet(); }
bool TimerPage::streakChipShown() const { return date_->chipShown(); }
// Asks relative to the body, so the answer is about the layout's choice even while the page itself
// is hidden.
bool TimerPage::todayCardShown() const { return today_->isVisibleTo(body_); }

// Tells a start or a stop from a plain tick by comparing with wasRunning_, which therefore may be
// overwritten only after the comparisons. The stop time is settled first because the mascot picks
// its pose from it.
void TimerPage::onTimerChanged() {
  if (!ui::isMounted(this) || !timer_) return;
  const bool running = timer_->isRunning();
  if (wasRunning_ && !running) lastStopTime_ = Clock::instance().now();
  if (!wasRunning_ && running) lastStopTime_.reset();
  if (wasRunning_ != running) {
    mascot_->setLastStopTime(lastStopTime_);
    animateGlow(running);
  }
  wasRunning_ = running;
  refresh();
}

void TimerPage::animateGlow(bool running) {
  glowAnim_->stop();
  // Solves glowTop_ = 0.20 - 0.10 * t for t, so a toggle in the middle of an animation goes on
  // from the glow on screen. With glowTop_ at 0.15 the new run starts at t = 0.5 instead of
  // jumping to an end.
  const double t = (0.20 - glowTop_) / 0.10;
  glowAnim_->setStartValue(t);
  glowAnim_->setEndValue(running ? 1.0 : 0.0);
  glowAnim_->start();
}

void TimerPage::refresh() {
  if (!timer_ || !display_) return;
  const TimerProvider& t = *timer_;
  const DisplaySettings& d = *display_;
  // Immersive mode quiets the header only while the timer runs, whereas the streak chip below is
  // hidden by that mode even when the timer is stopped.
  const bool quiet = t.isRunning() && d.immersiveMode();
  header_->setQuiet(quiet);
  date_->setValues(Clock::instance().today(), t.streak(), !d.immersiveMode() && t.streak() > 0);
  if (study_) {
    const auto subject = study_->activeSubject();
    // The stored colour is read as ARGB with its alpha kept: 0xFF336699 is opaque, while
    // 0x00336699 would be invisible. Without an active subject a grey prompt is shown.
    picker_->setSubject(subject ? subject->name : QStringLiteral("Select Subject"),
                        subject ? QColor::fromRgba(QRgb(subject->colorValue)) : QColor(0x9E9E9E),
                        subject && subject->id == QStringLiteral("mcqs"));
  }
  const ClockState before = clock_->state();
  const ClockState now = ClockState::from(t, d);
  clock_->setState(now);
  button_->setRunning(t.isRunning());
  const auto figures = timerpage::todayFigures(t);
  today_->setValues(figures.today, figures.longest, figures.streak, t.hourly());
  // The clock is measured only in the layout pass, so a change to its shape has to run that pass
  // again. The handler ignores its event, which is why null will do.
  if (before.digitSize != now.digitSize || before.face != now.face || before.timelapse != now.timelapse)
    resizeEvent(nullptr);
}

void TimerPage::refreshTheme() {
  // The old background fades out over the new one.
  bgPrevious_ = std::exchange(bg_, {});
  bgKey_ = {};
  styleFadeT_ = 0;
  // Stopping a fade midway does not emit finished, so the cells just moved into bgPrevious_
  // survive a second theme change during the first fade.
  styleFade_->stop();
  // With nothing on screen to fade from, progress goes straight to 1 and paintEvent draws the new
  // background alone.
  if (isVisible() && !bgPrevious_.isNull()) styleFade_->start();
  else styleFadeT_ = 1;
  refresh();
  update();
}

void TimerPage::stepPulse() {
  if (!isVisible() || (window()->windowState() & Qt::WindowMinimized)) return;
  // The phase runs through one full pulse and is folded into a triangle, then rounded to a step.
  // With 2000 ms halves and 16 steps, phase 500 gives 0.25 or step 4 on the way up, and phase 3000
  // gives 2.0 - 1.5 = 0.5 or step 8 on the way down.
  const qint64 phase = (QDateTime::currentMSecsSinceEpoch() - pulseOriginMs_) % (2 * kTimerPulseHalfMs);
  const double linear = phase < kTimerPulseHalfMs ? double(phase) / kTimerPulseHalfMs : 2.0 - double(phase) / kTimerPulseHalfMs;
  const double stepped = std::round(linear * kTimerPulseSteps) / kTimerPulseSteps;
  // Ticks that land on the same step repaint nothing, and they skip the sweep below as well.
  if (stepped == pulse_) return;
  pulse_ = stepped;
  button_->setPulse(pulse_);
  mascot_->setPulse(pulse_);
  // Background cells that no repaint used for a few seconds (under a pop-up
  // that has gone, say) are dropped, and their pages handed back.
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // Sweeps are at least one keep time (9 s) apart and drop what was unused for that long, so an
  // idle cell may stay for nearly two such times. The heap is trimmed only if the sweep freed
  // something.
  if (now - bgSweptMs_ >= kBackgroundKeepMs) {
    bgSweptMs_ = now;
    const qint64 before = bg_.bytes();
    bg_.dropUnusedSince(now - kBackgroundKeepMs);
    if (bg_.bytes() < before) returnFreedHeap();
  }
}

void TimerPage::start() {
  if (!timer_ || !study_) return;
  ui::hapticMediumImpact();
  // The result tells whether the chosen activity is flash-card review, which has to pass the
  // due-card check before the timer may start.
  const bool recall = timerpage::prepareStart(*timer_, *study_);
  if (!recall) {
    timer_->startTimer();
    return;
  }
  // The flash-card activity runs only with cards to review.
  if (!hasDueCards()) {
    ui::showDialog(this, makeInfoDialog(QStringLiteral("noDueCardsDialog"), QStringLiteral("No Due Cards"),
                                        QStringLiteral("You have no due cards or decks! Please create flashcards in "
                                                       "the Orvane Recall page."),
                                        QStringLiteral("Got it")));
    return;
  }
  // The timer starts before the review opens, and the review's callback stops it. That callback
  // calls stopTimer directly, so it gives no haptic and opens no logger as stop() would.
  timer_->startTimer();
  if (const auto& open = app_.timerPageHooks().recall.openGlobalReview)
    open(this, [timer = QPointer<TimerProvider>(timer_)] {
      // The guarded pointer turns null if the timer is destroyed while the review still holds the
      // callback.
      if (timer) timer->stopTimer();
    });
}

void TimerPage::stop() {
  if (!timer_) return;
  ui::hapticMediumImpact();
  // The value returned picks the logger to open for the finished session; None opens nothing.
  switch (timerpage::stopAndFollowUp(*timer_)) {
    case timerpage::StopFollowUp::McqLogger: openMcqLogger(app_, this); break;
    case timerpage::StopFollowUp::DistanceLogger: openDistanceLogger(app_, this); break;
    case timerpage::StopFollowUp::None: break;
  }
}

void TimerPage::startOrStop() {
  // Follows the state the button shows, as set by the last refresh, so a press does what its face
  // offers.
  if (button_->running()) stop();
  else start();
}

void TimerPage::openStreakRules() {
  ui::showDialog(this, makeInfoDialog(QStringLiteral("streakRulesDialog"), QStringLiteral("🔥 Streak Rules"),
                                      kStreakRulesText, QStringLiteral("Got it!")));
}

// The pulse rests while the page is hidden. Since its phase comes from the clock, it rejoins where
// it would have been by now.
void TimerPage::showEvent(QShowEvent*) { pulseTimer_->start(kTimerPulseFrameMs); }
void TimerPage::hideEvent(QHideEvent*) { pulseTimer_->stop(); }

void TimerPage::resizeEvent(QResizeEvent*) {
  const int headerH = header_->height();
  header_->setGeometry(0, 0, width(), headerH);
  scroll_->setGeometry(0, headerH, width(), height() - headerH);
  const int W = width(), H = std::max(0, height() - headerH);
  const PageLayout mode = timerpage::pageLayoutFor(W, H);
  body_->layout = mode;
  const QSize dateSize = date_->sizeHint();
  const QSize pickSize = picker_->sizeHint();
  const int buttonH = StartStopButton::kSlot;

  if (mode == PageLayout::Narrow) {
    const int colW = std::max(0, W - 2 * kPad);
    // A third of the height, held between 220 and 300 and never wider than the column: H = 600
    // gives 220, H = 810 gives 270. The mascot area scales its content down to fit the square.
    const int mascotSide = std::min({colW, 300, std::max(220, H / 3)});
    const int clockH = clock_->heightForWidth(colW);
    const int fixed = kPad + dateSize.height() + 10 + pickSize.height() + mascotSide + clockH + buttonH + kNarrowBottom;
    // The space left over is split into four gaps: three between the widgets and one below the
    // button. With fixed = 700, H = 800 gives gaps of 25, while H = 600 gives a 748 tall body with
    // gaps of 12 that scrolls.
    const int bodyH = std::max(H, fixed + 4 * kMinGap);
    const int gap = (bodyH - fixed) / 4;
    body_->resize(W, bodyH);
    int y = kPad;
    date_->setGeometry(kPad, y, colW, dateSize.height());
    y += dateSize.height() + 10;
    picker_->setGeometry((W - pickSize.width()) / 2, y, pickSize.width(), pickSize.height());
    y += pickSize.height() + gap;
    mascot_->setGeometry((W - mascotSide) / 2, y, mascotSide, mascotSide);
    y += mascotSide + gap;
    clock_->fitInto(QSize(colW, clockH));
    clock_->setGeometry(kPad, y, colW, clockH);
    y += clockH + gap;
    // The widget is larger than its slot so that the glow has room to be drawn; the layout sums
    // count only the slot.
    button_->setGeometry(QRect((W - buttonH) / 2, y, buttonH, buttonH).marginsAdded(StartStopButton::kGlowMargins));
    today_->hide();
  } else {
    const int bodyH = std::max(H, 480);
    body_->resize(W, bodyH);
    // Split 55 to 45: a width of 1000 gives 550 and 450.
    const int leftW = W * 11 / 20, rightW = W - leftW;
    // Left: date header, the clock fitted into what is left, the button.
    const int lx = kPad, lw = std::max(0, leftW - 2 * kPad);
    date_->setGeometry(lx, kPad, lw, dateSize.height());
    // The button is anchored to the bottom first, and the clock then gets what remains between it
    // and the date header, at least 40 high.
    const int buttonY = bodyH - kPad - buttonH;
    button_->setGeometry(
        QRect(leftW / 2 - buttonH / 2, buttonY, buttonH, buttonH).marginsAdded(StartStopButton::kGlowMargins));
    const int clockTop = kPad + dateSize.height() + 16;
    const QSize clockBox(lw, std::max(40, buttonY - 16 - clockTop));
    const QSize used = clock_->fitInto(clockBox);
    clock_->setGeometry(lx, clockTop + (clockBox.height() - used.height()) / 2, lw, used.height());
    // Right: the picker, the mascot card fitted, and today's card when wide enough.
    const int rx = leftW + kPad / 2, rw = std::max(0, rightW - kPad - kPad / 2);
    picker_->setGeometry(rx + (rw - pickSize.width()) / 2, kPad, std::min(rw, pickSize.width()), pickSize.height());
    int bottom = bodyH - kPad;
    const bool card = mode == PageLayout::WideWithTodayCard;
    today_->setVisible(card);
    if (card) {
      const int cw = std::min(380, rw), ch = today_->sizeHint().height();
      today_->setGeometry(rx + (rw - cw) / 2, bottom - ch, cw, ch);
      // Raises the floor for the mascot, which takes the largest square left between the picker
      // and this line and is centred in it.
      bottom -= ch + 16;
    }
    const int mascotTop = kPad + pickSize.height() + 16;
    const int side = std::max(0, std::min(rw, bottom - mascotTop));
    mascot_->setGeometry(rx + (rw - side) / 2, mascotTop + (bottom - mascotTop - side) / 2, side, side);
  }
  // Forgetting the key makes the next paint build the background again.
  bgKey_ = {};
  update();
}

ui::BackgroundCells& TimerPage::background() {
  const ui::ThemeColors& t = ui::currentTheme();
  const qreal dpr = devicePixelRatioF();
  // Compared at every paint, so kept as numbers rather than text.
  const BackgroundKey key{size(), t.gradient[0].rgba(), t.gradient[1].rgba(), t.accentSecondary.rgba(),
                          glowTop_, glowOpacity_, dpr};
  if (key == bgKey_ && !bg_.isNull()) return bg_;
  bg_ = ui::BackgroundCells(size(), dpr, backgroundPainter());
  bgKey_ = key;
  return bg_;
}

ui::BackgroundCells::Painter TimerPage::backgroundPainter() const {
  const ui::ThemeColors& t = ui::currentTheme();
  // Everything is captured by value because cells are painted later, as repaints need them. All
  // pieces of one set must show the same size, colours and glow, even if the page has moved on.
  return [pageSize = size(), from = t.gradient[0], to = t.gradient[1], glow = t.accentSecondary, glowTop = glowTop_,
          glowOpacity = glowOpacity_](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(), pageSize);
    p.fillRect(r, ui::diagonalGradient(r, ui::evenStops({from, to})));
    // The soft circle of the accent's secondary colour.
    const double d = std::max(pageSize.width(), pageSize.height()) * 0.75;
    // glowTop places the circle's upper edge as a share of the height. On a 400 × 800 page d is
    // 600, so with 0.20 the centre lies at y = 160 + 300 = 460.
    const QPointF c(pageSize.width() / 2.0, pageSize.height() * glowTop + d / 2);
    QColor inner = glow;
    inner.setAlphaF(glowOpacity);
    QColor outer = glow;
    outer.setAlphaF(0);
    p.setPen(Qt::NoPen);
    p.setBrush(
        ui::radialGradient(c, d / 2, {{0.0, inner}, {0.55, ui::withAlpha(inner, glowOpacity * 0.6)}, {1.0, outer}}));
    p.drawEllipse(c, d / 2, d / 2);
  };
}

void TimerPage::paintEvent(QPaintEvent* e) {
  if (!std::exchange(painted_, true) && bg_.isNull()) {
    // The first frame draws the background itself (the whole page, whose
    // fresh pages would cost more than drawing it); the cells the frames
    // after it repaint are made as they are needed.
    QPainter p(this);
    p.setClipRegion(e->region());
    backgroundPainter()(p);
    return;
  }
  ui::BackgroundCells& bg = background();
  // Old cells of another size would not line up with the new ones, so a resize during the fade
  // drops the old layer from view.
  const bool fading = styleFadeT_ < 1 && !bgPrevious_.isNull() && bgPrevious_.size() == bg.size();
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  QPainter p(this);
  // Only the rectangles that changed are copied from the background's cells.
  for (const QRect& changed : e->region()) {
    p.setOpacity(1);
    // The new background goes down at full opacity first and the old one thins out over it. As the
    // page is declared opaque, each changed rectangle has to be covered completely here.
    bg.draw(p, changed, now);
    if (fading) {
      p.setOpacity(1 - styleFadeT_);
      bgPrevious_.draw(p, changed, now);
    }
  }
}

}  // namespace orv
