#pragma once
// Runs a coroutine to its end from plain benchmark code, turning the Qt event
// loop meanwhile (the awaited calls answer through it), and the median time
// of a step run again and again.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <vector>

namespace orv::bench {

// sleep: wait for events rather than poll for them, so that threads the task
// depends on get the core (benchmarks pinned to one core).
template <class T>
T awaitTask(QCoro::Task<T> task, bool sleep = false) {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> out;
  bool done = false;
  [](QCoro::Task<T> t, auto* result, bool* finished) -> QCoro::Task<void> {
    if constexpr (std::is_void_v<T>) {
      co_await t;
    } else {
      result->emplace(co_await t);
    }
    *finished = true;
  }(std::move(task), &out, &done);
  while (!done) {
    if (sleep)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    else
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  if constexpr (!std::is_void_v<T>) return std::move(*out);
}

// The median of rounds runs of f(i), i = 0 .. rounds-1, in microseconds.
template <typename F>
double medianUs(int rounds, F&& f) {
  std::vector<double> us;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer t;
    t.start();
    f(i);
    us.push_back(double(t.nsecsElapsed()) / 1000.0);
  }
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

}  // namespace orv::bench
