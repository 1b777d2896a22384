/*
 * Supplies the process-wide clock and its real implementation, which reads system time and zone
 * and wraps QTimer so that its timeout is re-emitted as the ClockTimer signal. An installed clock
 * takes precedence over the function-local system clock. Only a bare pointer to it is kept, so it
 * must stay alive until it is replaced or reset with nullptr.
 */
#include "common/Clock.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace orv {

namespace {
SystemClock& systemClock() {
  static SystemClock clock;
  return clock;
}
Clock* g_clock = nullptr;

class SystemClockTimer final : public ClockTimer {
 public:
  explicit SystemClockTimer(QObject* parent) : ClockTimer(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, &ClockTimer::timeout);
  }
  // QTimer takes an int here: negative intervals become 0, and 3000000000 ms is cut to 2147483647
  // ms, about 24.8 days.
  void start(qint64 intervalMs) override { timer_.start(int(std::clamp<qint64>(intervalMs, 0, std::numeric_limits<int>::max()))); }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }
  void setSingleShot(bool s) override { timer_.setSingleShot(s); }
  qint64 intervalMs() const override { return timer_.interval(); }

 private:
  QTimer timer_;
};
}  // namespace

Clock& Clock::instance() { return g_clock ? *g_clock : systemClock(); }
void Clock::setInstance(Clock* clock) { g_clock = clock; }

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }
QTimeZone SystemClock::timeZone() const { return QTimeZone::systemTimeZone(); }
std::unique_ptr<ClockTimer> SystemClock::createTimer(QObject* parent) {
  return std::make_unique<SystemClockTimer>(parent);
}

}  // namespace orv
