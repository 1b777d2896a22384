/*
 * Lays out the rail and one page side by side and connects timer, lock-in, lifecycle and link
 * events to them. The constructor handles the start-up link first, then listens for later ones,
 * wires the timer callbacks, sets the rail's first state and shows page 0. Routes opened by a link
 * or the unlock hook wait for postFrame and check isMounted before they use the Navigator; AppRoot
 * parents the shell only after construction, so an immediate lookup could come too early.
 */
#include "app/HomeShell.h"

#include <QHBoxLayout>

#include "app/NavigationRail.h"
#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "common/ui/AppContext.h"
#include "common/ui/FrameCallbacks.h"
#include "common/ui/Navigator.h"
#include "common/ui/ScreenGuard.h"
#include "lockin/LockInProvider.h"
#include "lockin/ui/LockInScreen.h"
#include "notifications/NotificationService.h"
#include "platform/AppLifecycle.h"
#include "platform/channels/DeepLinks.h"
#include "platform/channels/NativeChannels.h"
#include "studylog/BreaksProvider.h"
#include "studylog/StudyDataProvider.h"
#include "timer/DisplaySettings.h"
#include "timer/TimerProvider.h"
#include "timer/StudyLogLink.h"
#include "timer/ui/BreakLogDialog.h"
#include "timer/ui/SegmentLogging.h"

namespace orv {

namespace {
// The caller drops the task, so a failed refresh has to be caught and logged here or nobody would
// see it. lockIn is a plain pointer and must stay valid while the refresh is started.
QCoro::Task<void> refreshDetached(LockInProvider* lockIn) {
  try {
    co_await lockIn->refreshLockStatus();
  } catch (const std::exception& e) {
    debugLine(QStringLiteral("refreshLockStatus error: ") + errorText(e));
  }
}
}  // namespace

HomeShell::HomeShell(AppContext& context, PageFactory pages, JoinFactory join, QWidget* parent)
    : GradientPage(parent),
      context_(context),
      pages_(std::move(pages)),
      join_(std::move(join)),
      rail_(new NavigationRail(this)) {
  setObjectName(QStringLiteral("homeShell"));
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  row_->addWidget(rail_);
  connect(rail_, &NavigationRail::destinationSelected, this, &HomeShell::setSelectedIndex);

  connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, &HomeShell::onLifecycleChanged);
  auto& links = channels::IncomingLinks::instance();
  handleDeepLink(links.initialLink());
  connect(&links, &channels::IncomingLinks::linkReceived, this, [this](const QString& l) { handleDeepLink(l); });

  wireTimerCallbacks();
  TimerProvider& timer = context_.timer();
  DisplaySettings& display = context_.display();
  connect(&timer, &TimerProvider::runChanged, this, &HomeShell::onTimerChanged);
  connect(&display, &DisplaySettings::changed, this, &HomeShell::onTimerChanged);
  // Set without animation, so a shell built during an immersive run starts with the rail already
  // hidden; onTimerChanged handles later changes.
  rail_->setRailHidden(timer.isRunning() && display.immersiveMode(), /*animate=*/false);
  showPage(0);
}

HomeShell::~HomeShell() = default;

void HomeShell::wireTimerCallbacks() {
  if (!lockInWired_) {
    lockInWired_ = true;
    lockIn_ = &context_.lockIn();
    channels::setOpenUnlockHook([shell = QPointer<HomeShell>(this)] {
      if (shell) shell->openLockInScreen();
    });
  }
  if (!callbacksInstalled_) {
    callbacksInstalled_ = true;
    TimerProvider& timer = context_.timer();
    StudyDataProvider& study = context_.studyData();
    // Seconds and sessions are logged for the run, also once this shell is
    // gone; the message and the break dialog only while it is shown.
    QPointer<HomeShell> shell(this);
    QPointer<TimerProvider> t(&timer);
    // Guarded like the timer, because the callbacks can outlive both providers. Without breaks no
    // dialog opens, and without the timer the day key reads as empty.
    QPointer<BreaksProvider> breaks(&context_.breaks());
    StudyLogLinkViews views;
    views.sessionLogged = [shell](const SessionLoggedNotice& notice) {
      if (ui::isMounted(shell)) showSessionLogged(shell, notice);
    };
    views.breakDetected = [shell, t, breaks](qint64 gapSeconds) {
      if (!breaks || !ui::isMounted(shell)) return;
      showBreakLogDialog(shell, *breaks, gapSeconds, [t] { return t ? t->currentDayKey() : QString(); });
    };
    linkTimerToStudyLog(timer, study, std::move(views));
    if (!timer.selectedSubjectId() && study.activeSubjectId()) {
      // Queued with the timer as context object: the selection happens once the event loop runs,
      // and Qt drops the call if the timer is destroyed first, which keeps the plain pointer t
      // valid. The id is copied now.
      QMetaObject::invokeMethod(
          &timer, [t = &timer, id = *study.activeSubjectId()] { t->setSelectedSubject(id); }, Qt::QueuedConnection);
    }
  }
}

void HomeShell::onTimerChanged() {
  const TimerProvider* timer = context_.timerIfCreated();
  const DisplaySettings* display = context_.displayIfCreated();
  if (timer && display) rail_->setRailHidden(timer->isRunning() && display->immersiveMode());
}

void HomeShell::onLifecycleChanged(AppLifecycleState state) {
  if (state != AppLifecycleState::Resumed) return;
  if (lockIn_) (void)refreshDetached(lockIn_);
  context_.notifications().scheduleReEngagementReminders();
}

void HomeShell::setSelectedIndex(int index) {
  // Valid indices are 0 to 3. Choosing the current page again returns early, so with page 2 shown,
  // 2 keeps that page and its state, and 4 is ignored.
  if (index < 0 || index > 3 || index == selectedIndex_) return;
  selectedIndex_ = index;
  rail_->setSelectedIndex(index);
  showPage(index);
}

void HomeShell::showPage(int index) {
  if (page_) {
    // deleteLater leaves the old page alive until the event loop runs, so it is taken out of the
    // row and hidden first; otherwise both pages would share the row for a moment.
    row_->removeWidget(page_);
    ui::markDisposed(page_);
    page_->hide();
    page_->deleteLater();
  }
  page_ = pages_ ? pages_(index) : nullptr;
  // Stretch 1 gives the page all width the rail leaves. With no factory or a null page, the rail
  // stands alone.
  if (page_) row_->addWidget(page_, 1);
}

void HomeShell::handleDeepLink(const std::optional<QString>& link) {
  if (!link) return;
  const auto code = channels::joinCodeFromLink(*link);
  if (!code || !join_) return;
  // The code is copied into the closure, since the link it came from may be gone by the next
  // frame.
  ui::postFrame(this, [this, c = *code] {
    if (!ui::isMounted(this)) return;
    if (auto* nav = Navigator::of(this)) nav->push(join_(c), QStringLiteral("JoinGroupScreen"));
  });
}

void HomeShell::openLockInScreen() {
  if (!ui::isMounted(this) || lockInRequested_) return;
  // Set before the frame, so two requests arriving ahead of it push one screen. The early return
  // below must clear it again, or no later request would get through.
  lockInRequested_ = true;
  ui::postFrame(this, [this] {
    Navigator* nav = Navigator::of(this);
    if (!ui::isMounted(this) || !nav) {
      lockInRequested_ = false;
      return;
    }
    QWidget* screen = createLockInScreen(context_);
    // However the route closes, the next "openUnlock" may open it again.
    auto popped = std::make_shared<QMetaObject::Connection>();
    *popped = connect(nav, &Navigator::routePopped, this, [this, screen, popped](QWidget* page) {
      if (page != screen) return;
      lockInRequested_ = false;
      disconnect(*popped);
    });
    connect(screen, &QObject::destroyed, this, [this, popped] {
      lockInRequested_ = false;
      disconnect(*popped);
    });
    nav->push(screen, QStringLiteral("LockInScreen"), Navigator::Transition::Fade);
  });
}

}  // namespace orv
