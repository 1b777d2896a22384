#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QThread>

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
  prefs_ = std::make_unique<Preferences>(paths_.dataDir + QStringLiteral("/preferences.json"));
  Preferences::setInstance(prefs_.get());
}

void ProfileTest::TearDown() {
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
  prefs_ = std::make_unique<Preferences>(paths_.dataDir + QStringLiteral("/preferences.json"));
  Preferences::setInstance(prefs_.get());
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
