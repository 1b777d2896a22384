/*
 * Brings the app up in a fixed order. runStartupSequence() blocks until runGuardedBlock() has
 * finished, then calls the optional hooks and hands the context made by registerStateHolders to
 * showRootView. GuardedSteps::defaults() wraps plain functions with syncStep(), so that
 * synchronous and awaited steps share one type and one loop. An empty step or hook is skipped.
 */
#include "app/Startup.h"

#include <exception>

#include "app/CloudInit.h"
#include "app/OrvaneApplication.h"
#include "common/Diagnostics.h"
#include "notifications/NotificationService.h"
#include "platform/AppInfo.h"
#include "platform/channels/NativeChannels.h"
#include "platform/telemetry/TelemetrySink.h"
#include "telemetry/AnalyticsService.h"
#include "telemetry/ErrorReporter.h"

namespace orv {

namespace {
bool g_crashReportingSetUp = false;

// A C++ exception carries no stack trace, so a fixed text in the shape of one is built around the
// step's name, with for example "initializeCloud (start-up)" as its top frame.
QString startupStack(const char* step) {
  return QStringLiteral("#0      %1 (start-up)\n#1      runGuardedBlock (start-up)\n#2      main").arg(QLatin1String(step));
}

// fn runs inside the coroutine, so what it throws is stored in the task and rises again at the
// co_await in runGuardedBlock(). It is taken by value so that the coroutine holds its own copy.
QCoro::Task<void> syncStep(std::function<void()> fn) {
  fn();
  co_return;
}
}  // namespace

QCoro::Task<void> setUpCrashReporting() {
  if (g_crashReportingSetUp) co_return;
  g_crashReportingSetUp = true;
  setCrashCollectionEnabled(true);
  // Errors escaping an event handler (the framework's errors) and errors that
  // nothing caught become fatal crash records.
  // TELEMETRY HOOKS: once src/telemetry offers installCrashHooks()/recordUncaught,
  // call installCrashHooks() here and route OrvaneApplication's handler to
  // recordUncaught instead of the direct sink record below.
  OrvaneApplication::setUncaughtErrorHandler([](std::exception_ptr error, const QString& where) {
    TelemetrySink::instance().recordError(errorText(error), where, QStringLiteral("uncaught error"), true);
  });
  co_return;
}

void resetCrashReportingFlagForTests() { g_crashReportingSetUp = false; }

GuardedSteps GuardedSteps::defaults() {
  GuardedSteps s;
  // Inside this struct the bare name means the member, so the free function needs its orv::
  // prefix.
  s.initializeCloud = [] { return syncStep(&orv::initializeCloud); };
  s.setUpCrashReporting = [] { return orv::setUpCrashReporting(); };
  s.enableAnalytics = [] { return syncStep([] { AnalyticsService::setCollectionEnabled(true); }); };
  // Both print and swallow their own failures.
  s.initNotificationService = [] { return syncStep([] { NotificationService::instance().init(); }); };
  s.scheduleReEngagementReminders = [] {
    return syncStep([] { NotificationService::instance().scheduleReEngagementReminders(); });
  };
  s.registerWidgetsChannel = [] { return syncStep(&channels::registerWidgetsChannel); };
  s.cacheDocumentsDirectory = [] { return syncStep(&orv::cacheDocumentsDirectory); };
  s.cacheAppVersion = [] { return syncStep(&orv::cacheAppVersion); };
  return s;
}

QCoro::Task<void> runGuardedBlock(GuardedSteps steps) {
  // The order of this table is the order of execution; the names serve only the failure message.
  // The pointers refer to the by-value parameter, which lives as long as the coroutine does.
  const std::pair<const char*, GuardedSteps::Step*> ordered[] = {
      {"initializeCloud", &steps.initializeCloud},
      {"setUpCrashReporting", &steps.setUpCrashReporting},
      {"enableAnalytics", &steps.enableAnalytics},
      {"NotificationService.init", &steps.initNotificationService},
      {"scheduleReEngagementReminders", &steps.scheduleReEngagementReminders},
      {"registerWidgetsChannel", &steps.registerWidgetsChannel},
      {"cacheDocumentsDirectory", &steps.cacheDocumentsDirectory},
  };
  for (const auto& [name, step] : ordered) {
    if (!*step) continue;
    std::exception_ptr failure;
    try {
      co_await (*step)();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      debugLine(QStringLiteral("Firebase init error: ") + errorText(failure) + QStringLiteral("\n") + startupStack(name));
      // Leaves the whole block, not just the loop: if registerWidgetsChannel throws, neither
      // cacheDocumentsDirectory nor the version step below runs. The task still ends normally, so
      // start-up goes on.
      co_return;
    }
  }
  // The version step never fails visibly.
  if (steps.cacheAppVersion) {
    try {
      co_await steps.cacheAppVersion();
    } catch (...) {
    }
  }
}

void runStartupSequence(const StartupSequence& sequence) {
  // Events can be delivered during this wait, before the state holders and the root view exist.
  QCoro::waitFor(runGuardedBlock(sequence.guarded));
  if (sequence.keepScreenAwake) sequence.keepScreenAwake();
  // Without a registration hook the context is null, and showRootView is still called with it.
  AppContext* context = sequence.registerStateHolders ? sequence.registerStateHolders() : nullptr;
  if (sequence.showRootView) sequence.showRootView(context);
}

}  // namespace orv
