#pragma once
// The start-up sequence after the application object exists:
//   guarded block (each step awaited in turn; the first failure prints
//   "Firebase init error: " + error + "\n" + stack and skips the rest) ->
//   keep-screen-awake (not awaited) -> registration of the state holders ->
//   the root view. Start-up never stops on a failure of the cloud services.
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace orv {

class AppContext;

struct GuardedSteps {
  using Step = std::function<QCoro::Task<void>()>;
  Step initializeCloud;
  Step setUpCrashReporting;
  Step enableAnalytics;
  Step initNotificationService;
  Step scheduleReEngagementReminders;
  Step registerWidgetsChannel;
  Step cacheDocumentsDirectory;
  Step cacheAppVersion;  // swallows its own failures

  // The app's own steps.
  static GuardedSteps defaults();
};

struct StartupSequence {
  GuardedSteps guarded = GuardedSteps::defaults();
  std::function<void()> keepScreenAwake;
  std::function<AppContext*()> registerStateHolders;
  std::function<void(AppContext*)> showRootView;
};

// The guarded block on its own.
QCoro::Task<void> runGuardedBlock(GuardedSteps steps);
// Runs the whole sequence; waits for the guarded block (spinning the event
// loop), not for the root view.
void runStartupSequence(const StartupSequence& sequence);

// Once per process: the flag is tested and set before anything else, so a
// second call returns at once even when the first one failed. Switches crash
// collection on and installs the framework-error and uncaught-error hooks.
QCoro::Task<void> setUpCrashReporting();
void resetCrashReportingFlagForTests();

}  // namespace orv
