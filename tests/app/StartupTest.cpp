/*
 * Checks the start-up sequence by swapping its steps for ones that write their names to a log, so
 * order and skipping can be read off as a list. The guarded steps form one block: the first
 * exception ends it and gives one diagnostic entry, while the steps outside it still run. Further
 * tests run the app's own steps for the values they leave behind, create the state holders on
 * demand, and list the libraries the built binaries link.
 */
#include <QFile>
#include <QProcess>

#include "app/AppHolders.h"
#include "app/OrvaneApplication.h"
#include "app/Startup.h"
#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "common/ui/AppContext.h"
#include "common/ui/ThemeProvider.h"
#include "platform/AppInfo.h"
#include "platform/channels/MethodChannel.h"
#include "platform/channels/NativeChannels.h"
#include "support/TestSupport.h"
#include "timer/TimerProvider.h"

using namespace orv;

namespace {
QCoro::Task<void> done() { co_return; }

class StartupTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    // The cached app info and the channel handlers outlive a single test, so they are cleared on
    // both sides of each one; a leftover value would spoil the checks for empty text.
    resetAppInfoForTests();
    channels::resetNativeChannelsForTests();
  }
  void TearDown() override {
    resetAppInfoForTests();
    channels::resetNativeChannelsForTests();
    ProfileTest::TearDown();
  }
  // The name is logged when the step is called. The lambda keeps the bare pointer and the
  // fixture's address, so pass string literals and do not let a sequence outlive its test.
  GuardedSteps::Step record(const char* name) {
    return [this, name] {
      log_ << QString::fromLatin1(name);
      return done();
    };
  }
  StartupSequence spiedSequence() {
    StartupSequence s;
    s.guarded.initializeCloud = record("initializeCloud");
    s.guarded.setUpCrashReporting = record("setUpCrashReporting");
    s.guarded.enableAnalytics = record("enableAnalytics");
    s.guarded.initNotificationService = record("NotificationService.init");
    s.guarded.scheduleReEngagementReminders = record("scheduleReEngagementReminders");
    s.guarded.registerWidgetsChannel = record("registerWidgetsChannel");
    s.guarded.cacheDocumentsDirectory = record("cacheDocumentsDirectory");
    s.guarded.cacheAppVersion = record("cacheAppVersion");
    s.keepScreenAwake = [this] { log_ << QStringLiteral("keepScreenAwake"); };
    s.registerStateHolders = [this] {
      log_ << QStringLiteral("registerStateHolders");
      // Null is enough here because the showRootView step below ignores its argument.
      return nullptr;
    };
    s.showRootView = [this](AppContext*) { log_ << QStringLiteral("showRootView"); };
    return s;
  }
  QStringList log_;
};
}  // namespace

TEST_F(StartupTest, RunsEveryStepInOrder) {
  runStartupSequence(spiedSequence());
  EXPECT_EQ(log_, QStringList({"initializeCloud", "setUpCrashReporting", "enableAnalytics", "NotificationService.init",
                               "scheduleReEngagementReminders", "registerWidgetsChannel", "cacheDocumentsDirectory",
                               "cacheAppVersion", "keepScreenAwake", "registerStateHolders", "showRootView"}));
}

TEST_F(StartupTest, AFailedCloudInitialisationPrintsTheLineSkipsTheBlockAndStillShowsTheRoot) {
  StartupSequence s = spiedSequence();
  // The co_return is never reached, but it makes the lambda a coroutine: the exception is then
  // kept in the task and rethrown where it is awaited, not thrown out of the call itself.
  s.guarded.initializeCloud = []() -> QCoro::Task<void> {
    throw AppError(QStringLiteral("[core/duplicate-app] A Firebase App named \"[DEFAULT]\" already exists"));
    co_return;
  };
  // The real caching steps: they must stay unset after the failure.
  s.guarded.cacheDocumentsDirectory = GuardedSteps::defaults().cacheDocumentsDirectory;
  // These real steps write nothing to log_, so the two isEmpty() checks at the end are what show
  // that they did not run.
  s.guarded.cacheAppVersion = GuardedSteps::defaults().cacheAppVersion;
  DiagnosticsCapture diag;
  runStartupSequence(s);

  EXPECT_EQ(log_, QStringList({"keepScreenAwake", "registerStateHolders", "showRootView"}));
  ASSERT_EQ(diag.lines().size(), 1);
  const QString line = diag.lines().front();
  const QString head =
      QStringLiteral("Firebase init error: [core/duplicate-app] A Firebase App named \"[DEFAULT]\" already exists\n");
  EXPECT_TRUE(line.startsWith(head)) << line.toStdString();
  // The search starts after the message, so a match can only come from the stack text.
  EXPECT_TRUE(line.mid(head.size()).contains(QStringLiteral("initializeCloud"))) << "the stack names the step";
  EXPECT_TRUE(documentsDirectoryPath().isEmpty());
  EXPECT_TRUE(appVersionText().isEmpty());
}

TEST_F(StartupTest, ALaterFailureSkipsOnlyTheStepsAfterIt) {
  StartupSequence s = spiedSequence();
  s.guarded.registerWidgetsChannel = []() -> QCoro::Task<void> {
    throw std::runtime_error("channel busy");
    co_return;
  };
  DiagnosticsCapture diag;
  runStartupSequence(s);
  // Five guarded steps ran before the failure. The replaced step logs nothing, the two caching
  // steps after it are skipped, and the three unguarded ones follow: eight entries.
  EXPECT_EQ(log_,
            QStringList({"initializeCloud", "setUpCrashReporting", "enableAnalytics", "NotificationService.init",
                         "scheduleReEngagementReminders", "keepScreenAwake", "registerStateHolders", "showRootView"}));
  ASSERT_EQ(diag.lines().size(), 1);
  EXPECT_TRUE(diag.lines().front().startsWith(QStringLiteral("Firebase init error: channel busy\n")));
}

TEST_F(StartupTest, TheAppsOwnStepsCacheTheValuesAndInstallTheChannel) {
  GuardedSteps steps = GuardedSteps::defaults();
  steps.initializeCloud = [] { return done(); };
  steps.initNotificationService = [] { return done(); };
  steps.scheduleReEngagementReminders = [] { return done(); };
  // waitFor() runs an event loop until the block's task has ended, so the checks below see its
  // finished results.
  QCoro::waitFor(runGuardedBlock(steps));
  EXPECT_EQ(documentsDirectoryPath(), paths_.dataDir + QStringLiteral("/documents"));
  EXPECT_EQ(appVersionText(), QStringLiteral(ORVANE_VERSION));
  EXPECT_TRUE(channels::MethodChannel(QString::fromLatin1(channels::kWidgetsChannel)).hasHandler());
}

TEST_F(StartupTest, AnUnreadableVersionStaysEmptyWithoutALine) {
  // The reader passed in throws, and cacheAppVersion() must swallow that itself: no exception and
  // no diagnostic entry.
  resetAppInfoForTests([]() -> QString { throw std::runtime_error("no package info"); });
  DiagnosticsCapture diag;
  cacheAppVersion();
  EXPECT_TRUE(appVersionText().isEmpty());
  EXPECT_TRUE(diag.lines().isEmpty());
}

TEST_F(StartupTest, CrashReportingIsSetUpOncePerProcess) {
  // An earlier test in this process may already have set the flag, and then the first call below
  // would install nothing.
  resetCrashReportingFlagForTests();
  QCoro::waitFor(setUpCrashReporting());
  // Counts line ends, so one report adds one; a file that cannot be opened counts as 0.
  auto crashLines = [this] {
    QFile f(sink_->crashFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
  };
  OrvaneApplication::reportUncaught(std::make_exception_ptr(std::runtime_error("escaped")), QStringLiteral("test"));
  EXPECT_EQ(crashLines(), 1);
  // A second call (say after a failed first one) installs nothing again.
  OrvaneApplication::setUncaughtErrorHandler({});
  // The handler was just cleared and the flag is still set, so this call leaves it cleared and the
  // second report adds no line: the count stays 1.
  QCoro::waitFor(setUpCrashReporting());
  OrvaneApplication::reportUncaught(std::make_exception_ptr(std::runtime_error("again")), QStringLiteral("test"));
  EXPECT_EQ(crashLines(), 1);
}

TEST_F(StartupTest, HoldersAreCreatedLazilyOncePerRun) {
  AppHolders context;
  EXPECT_TRUE(context.createdHolders().isEmpty());
  // The IfCreated getters only look; asking through them must not create a holder.
  EXPECT_EQ(context.themeIfCreated(), nullptr);
  ThemeProvider& first = context.theme();
  EXPECT_EQ(&context.theme(), &first);
  TimerProvider& timer = context.timer();
  EXPECT_EQ(&context.timer(), &timer);
  // The display settings come first: the timer is created with them.
  EXPECT_EQ(context.createdHolders(), QStringList({"ThemeProvider", "DisplaySettings", "TimerProvider"}));
  EXPECT_EQ(context.studyDataIfCreated(), nullptr);
  // Creating the timer installs its toggle: the desktop channel now reaches it.
  channels::registerWidgetsChannel();
  EXPECT_TRUE(channels::hasTimerToggleHook());
}

// A start on the embedded back end loads no Qt Network: only the server
// client's module (liborvane_net.so, beside the app) links it.
TEST(AppLibraries, TheAppLoadsNoNetworkLibraryTheModuleDoes) {
  // ldd also lists indirect dependencies, so a library pulled in by another one shows up, but not
  // a module opened later at run time.
  const auto loaded = [](const QString& file) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {file});
    EXPECT_TRUE(ldd.waitForFinished(10000)) << file.toStdString();
    return QString::fromLocal8Bit(ldd.readAllStandardOutput());
  };
  const QString app = loaded(QStringLiteral(ORVANE_TEST_BINARY_DIR "/../src/orvane"));
  // This must hold first: if ldd failed, its output would be empty and every check for an absent
  // library below would pass.
  ASSERT_TRUE(app.contains(QStringLiteral("libQt6Widgets"))) << app.toStdString();
  for (const char* lib : {"libQt6Network", "libQt6WebSockets", "libQCoro6Network", "libproxy", "libgssapi_krb5"})
    EXPECT_FALSE(app.contains(QLatin1String(lib))) << lib;
  const QString module = loaded(QStringLiteral(ORVANE_TEST_BINARY_DIR "/../src/liborvane_net.so"));
  EXPECT_TRUE(module.contains(QStringLiteral("libQt6WebSockets"))) << module.toStdString();
}
