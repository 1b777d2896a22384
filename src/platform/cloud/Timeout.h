#pragma once
// Client-side time-out for any awaited cloud call: withTimeout(task, 10000)
// completes with the task's result, or throws CloudError("deadline-exceeded")
// when the task is not done within ms of the Clock (so tests drive it with a
// FakeClock). The task keeps running in the background; its late result is dropped.
#include <QObject>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include "common/Clock.h"
#include "platform/cloud/DocumentStore.h"

namespace orv::cloud {

namespace detail {
// Signals once when the task finished or the time ran out.
class TimeoutGate : public QObject {
  Q_OBJECT
 public:
  bool done = false;
  bool timedOut = false;
  std::exception_ptr error;
  void finish(bool byTimeout);
 Q_SIGNALS:
  void finished();
};
// Arms a single-shot Clock timer that finishes gate after ms.
std::unique_ptr<ClockTimer> armTimeout(const std::shared_ptr<TimeoutGate>& gate, qint64 ms);
[[noreturn]] void throwDeadlineExceeded();

template <typename T>
struct TimeoutSlot {
  std::optional<T> value;
};
template <>
struct TimeoutSlot<void> {};

template <typename T>
QCoro::Task<void> runForTimeout(QCoro::Task<T> task, std::shared_ptr<TimeoutGate> gate, std::shared_ptr<TimeoutSlot<T>> slot) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
    } else {
      slot->value.emplace(co_await task);
    }
  } catch (...) {
    if (!gate->done) gate->error = std::current_exception();
  }
  gate->finish(false);
}
}  // namespace detail

template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, qint64 ms = 10000) {
  auto gate = std::make_shared<detail::TimeoutGate>();
  auto slot = std::make_shared<detail::TimeoutSlot<T>>();
  detail::runForTimeout<T>(std::move(task), gate, slot);
  if (!gate->done) {
    auto timer = detail::armTimeout(gate, ms);
    co_await qCoro(gate.get(), &detail::TimeoutGate::finished);
  }
  if (gate->timedOut) detail::throwDeadlineExceeded();
  if (gate->error) std::rethrow_exception(gate->error);
  if constexpr (!std::is_void_v<T>) co_return std::move(*slot->value);
}

}  // namespace orv::cloud
