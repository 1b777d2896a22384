/*
 * Settles a race between a task and a Clock timer: the first finish() fixes the outcome, and later
 * calls change nothing.
 */
#include "platform/cloud/Timeout.h"

namespace orv::cloud::detail {

void TimeoutGate::finish(bool byTimeout) {
  if (done) return;
  done = true;
  timedOut = byTimeout;
  // Emitted last, because the awaiting code reads timedOut once this wakes it.
  Q_EMIT finished();
}

std::unique_ptr<ClockTimer> armTimeout(const std::shared_ptr<TimeoutGate>& gate, qint64 ms) {
  auto timer = Clock::instance().createTimer();
  timer->setSingleShot(true);
  std::weak_ptr<TimeoutGate> weak = gate;
  QObject::connect(timer.get(), &ClockTimer::timeout, gate.get(), [weak] {
    if (auto g = weak.lock()) g->finish(true);
  });
  timer->start(ms);
  return timer;
}

void throwDeadlineExceeded() {
  throw CloudError(QStringLiteral("deadline-exceeded"), QStringLiteral("Deadline expired before operation could complete."));
}

}  // namespace orv::cloud::detail
