/*
 * Timers add themselves to their clock's list, and advance() repeatedly picks the earliest due
 * one, moves now_ to it and emits timeout() synchronously until none is due by the target. Clock
 * and timers hold raw pointers to each other, so whichever dies first unlinks itself from the
 * other.
 */
#include "support/FakeClock.h"

#include <algorithm>

namespace orv {

class FakeClockTimer final : public ClockTimer {
 public:
  FakeClockTimer(FakeClock* clock, QObject* parent) : ClockTimer(parent), clock_(clock) {
    clock_->timers_.push_back(this);
  }
  ~FakeClockTimer() override {
    if (clock_) std::erase(clock_->timers_, this);
  }
  void start(qint64 intervalMs) override {
    interval_ = std::max<qint64>(0, intervalMs);
    due_ = clock_ ? clock_->now_ + interval_ : 0;
    seq_ = clock_ ? ++clock_->sequence_ : 0;
    active_ = true;
  }
  void stop() override { active_ = false; }
  bool isActive() const override { return active_; }
  void setSingleShot(bool s) override { singleShot_ = s; }
  qint64 intervalMs() const override { return interval_; }

  FakeClock* clock_;
  qint64 interval_ = 0;
  qint64 due_ = 0;
  quint64 seq_ = 0;
  bool active_ = false;
  bool singleShot_ = false;
};

FakeClock::FakeClock(qint64 startMs, QTimeZone zone) : now_(startMs), zone_(std::move(zone)) {}

FakeClock::~FakeClock() {
  for (auto* t : timers_) t->clock_ = nullptr;
}

std::unique_ptr<ClockTimer> FakeClock::createTimer(QObject* parent) {
  return std::make_unique<FakeClockTimer>(this, parent);
}

int FakeClock::activeTimerCount() const {
  return int(std::count_if(timers_.begin(), timers_.end(), [](auto* t) { return t->active_; }));
}

void FakeClock::advance(qint64 ms) {
  const qint64 target = now_ + std::max<qint64>(0, ms);
  for (;;) {
    FakeClockTimer* next = nullptr;
    for (auto* t : timers_) {
      if (!t->active_ || t->due_ > target) continue;
      // Equal due times go to the lower seq_, the timer armed first.
      if (!next || t->due_ < next->due_ || (t->due_ == next->due_ && t->seq_ < next->seq_)) next = t;
    }
    if (!next) break;
    // A timer left overdue by setNow() fires at the current time, as now_ must not step back here.
    now_ = std::max(now_, next->due_);
    if (next->singleShot_) {
      next->active_ = false;
    } else {
      // A zero interval would never let time move on; treat it as 1 ms.
      next->due_ += std::max<qint64>(1, next->interval_);
      next->seq_ = ++sequence_;
    }
    // The timer is rearmed or disarmed before the emit and not touched after it, so a slot may
    // stop, restart or delete it; the next scan sees the change.
    Q_EMIT next->timeout();
  }
  now_ = target;
}

}  // namespace orv
