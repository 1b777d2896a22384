#pragma once
// Shared test fixtures: a temporary profile per test, an installed FakeClock and
// preference store, and a simulated app restart.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "common/Clock.h"
#include "platform/AppPaths.h"
#include "platform/prefs/Preferences.h"
#include "platform/telemetry/TelemetrySink.h"
#include "support/FakeClock.h"

namespace orv::test {

// UTF-8 text of a literal (emoji and accents in expected strings).
inline QString s(const char* text) { return QString::fromUtf8(text); }

// Each test gets its own folder (AppPaths point inside it), a FakeClock set to
// a fixed instant in Europe/Berlin, a Preferences store and a telemetry sink.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Drops the preference store and opens it again from disk, as a restart would.
  virtual void simulateRestart();

  QString path(const QString& relative) const { return dir_.path() + QLatin1Char('/') + relative; }

  QTemporaryDir dir_;
  AppPaths paths_;
  std::unique_ptr<FakeClock> clock_;
  std::unique_ptr<Preferences> prefs_;
  std::unique_ptr<TelemetrySink> sink_;
};

// Runs the event loop until pred() holds or timeoutMs passes; returns pred().
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 2000);
// Processes pending events (queued deliveries) a few times.
void processEvents(int rounds = 3);

// Child processes: a test binary can run a registered function in a fresh
// process of itself (to kill it mid-write, or to run two writers at once).
//   ORV_TEST_CHILD(writer) { ...; return 0; }   // args: the child's arguments
//   auto r = runChild("writer", {path});
using ChildMainFn = int (*)(const QStringList& args);
struct ChildMainRegistration {
  ChildMainRegistration(const char* name, ChildMainFn fn);
};
#define ORV_TEST_CHILD(name)                                                              \
  static int orvTestChild_##name(const QStringList& args);                                \
  static const ::orv::test::ChildMainRegistration orvTestChildReg_##name(#name, &orvTestChild_##name); \
  static int orvTestChild_##name([[maybe_unused]] const QStringList& args)

struct ChildResult {
  bool crashed = false;  // ended by a signal (or did not finish in time)
  int exitCode = -1;
  QByteArray output;     // stdout and stderr
};
// Starts the child and returns at once (call waitForChild, or waitForFinished).
std::unique_ptr<QProcess> startChild(const QString& name, const QStringList& args = {});
ChildResult waitForChild(QProcess& process, int timeoutMs = 30000);
ChildResult runChild(const QString& name, const QStringList& args = {}, int timeoutMs = 30000);
// Called by the test main: when this process was started as a child, runs it
// and stores its exit code in *exitCode.
bool runChildIfRequested(int argc, char** argv, int* exitCode);

// Local time in the test zone.
QDateTime localTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0);
QTimeZone testZone();

}  // namespace orv::test
