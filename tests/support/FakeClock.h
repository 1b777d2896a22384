#pragma once
#include <QTimeZone>
#include <vector>

#include "common/Clock.h"

namespace orv {

// Test clock: time stands still until advance() or setNow(); timers fire in due
// order during advance(), with nowMs() equal to each timer's due time.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(qint64 startMs = 0, QTimeZone zone = QTimeZone::utc());
  ~FakeClock() override;
  qint64 nowMs() const override { return now_; }
  QTimeZone timeZone() const override { return zone_; }
  std::unique_ptr<ClockTimer> createTimer(QObject* parent = nullptr) override;

  void setTimeZone(const QTimeZone& zone) { zone_ = zone; }
  // Jumps the wall clock without firing timers (a suspension or a clock change).
  void setNow(qint64 ms) { now_ = ms; }
  void setNow(const QDateTime& dt) { now_ = dt.toMSecsSinceEpoch(); }
  // Moves time forward by ms, firing every timer that falls due on the way.
  void advance(qint64 ms);
  // Number of armed timers (for tests that check a timer was stopped).
  int activeTimerCount() const;

 private:
  friend class FakeClockTimer;
  qint64 now_;
  QTimeZone zone_;
  std::vector<class FakeClockTimer*> timers_;
  quint64 sequence_ = 0;
};

}  // namespace orv
