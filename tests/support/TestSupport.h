#pragma once
// Shared test fixtures: a temporary profile per test, an installed FakeClock and
// preference store, and a simulated app restart.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "common/Clock.h"
#include "platform/AppPaths.h"
#include "platform/prefs/Preferences.h"
#include "platform/telemetry/TelemetrySink.h"

namespace orv::test {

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

// Local time in the test zone.
QDateTime localTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0);
QTimeZone testZone();

}  // namespace orv::test
