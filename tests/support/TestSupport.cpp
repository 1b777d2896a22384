/*
 * Gives each test its own set of process-wide services and lets the test binary start itself again
 * as a child. SetUp installs the paths, clock, telemetry sink and preferences in that order, and
 * TearDown removes the last three in reverse. A child is the same executable with a function's
 * name in an environment variable; runChildIfRequested looks that name up among the registered
 * functions and runs it in place of the tests.
 */
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>
#include <map>
#include <string>

namespace orv::test {

QTimeZone testZone() { return QTimeZone("Europe/Berlin"); }

QDateTime localTime(int y, int mo, int d, int h, int mi, int s) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), testZone());
}

void ProfileTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  paths_ = AppPaths::forProfile(dir_.path() + QStringLiteral("/profile"), dir_.path() + QStringLiteral("/store/store.sqlite"));
  paths_.downloadsDir = dir_.path() + QStringLiteral("/Downloads");
  AppPaths::setCurrent(paths_);
  ASSERT_TRUE(paths_.ensureDirs());
  clock_ = std::make_unique<FakeClock>(localTime(2026, 3, 10, 9, 0, 0).toMSecsSinceEpoch(), testZone());
  Clock::setInstance(clock_.get());
  sink_ = std::make_unique<TelemetrySink>(paths_.dataDir + QStringLiteral("/telemetry"));
  TelemetrySink::setInstance(sink_.get());
  prefs_ = std::make_unique<Preferences>(Preferences::defaultFilePath());
  Preferences::setInstance(prefs_.get());
}

void ProfileTest::TearDown() {
  // Each global pointer is cleared before its object is destroyed, so code run by the destructor
  // cannot reach a dying object through it. reset() also accepts the null members left when an
  // assertion ends SetUp early.
  Preferences::setInstance(nullptr);
  prefs_.reset();
  TelemetrySink::setInstance(nullptr);
  sink_.reset();
  Clock::setInstance(nullptr);
  clock_.reset();
  processEvents(1);
}

void ProfileTest::simulateRestart() {
  Preferences::setInstance(nullptr);
  prefs_.reset();
  processEvents(1);
  prefs_ = std::make_unique<Preferences>(Preferences::defaultFilePath());
  Preferences::setInstance(prefs_.get());
}

namespace {
constexpr char kChildEnv[] = "ORVANE_TEST_CHILD";
std::map<std::string, ChildMainFn>& childMains() {
  // Made on first use, because registrations run while static objects are being built, in no fixed
  // order between source files.
  static std::map<std::string, ChildMainFn> mains;
  return mains;
}
}  // namespace

ChildMainRegistration::ChildMainRegistration(const char* name, ChildMainFn fn) { childMains()[name] = fn; }

std::unique_ptr<QProcess> startChild(const QString& name, const QStringList& args) {
  auto p = std::make_unique<QProcess>();
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kChildEnv), name);
  p->setProcessEnvironment(env);
  p->setProcessChannelMode(QProcess::MergedChannels);
  p->start(QCoreApplication::applicationFilePath(), args);
  return p;
}

ChildResult waitForChild(QProcess& process, int timeoutMs) {
  ChildResult r;
  if (!process.waitForFinished(timeoutMs)) {
    // Reached on a time-out, and also when the process never started. The second wait lets a
    // killed child end before its output and exit code are read.
    process.kill();
    process.waitForFinished(2000);
    r.crashed = true;
  }
  r.output = process.readAll();
  r.crashed = r.crashed || process.exitStatus() == QProcess::CrashExit;
  r.exitCode = process.exitCode();
  return r;
}

ChildResult runChild(const QString& name, const QStringList& args, int timeoutMs) {
  auto p = startChild(name, args);
  return waitForChild(*p, timeoutMs);
}

bool runChildIfRequested(int argc, char** argv, int* exitCode) {
  const QByteArray name = qgetenv(kChildEnv);
  if (name.isEmpty()) return false;
  QCoreApplication app(argc, argv);
  auto it = childMains().find(name.toStdString());
  // An unknown name still returns true, with code 127, so a misspelt child does not go on to run
  // the whole test suite.
  if (it == childMains().end()) {
    *exitCode = 127;
    return true;
  }
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  *exitCode = it->second(args);
  return true;
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

void processEvents(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

}  // namespace orv::test
