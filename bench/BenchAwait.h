#pragma once
// Runs a coroutine to its end from plain benchmark code, turning the Qt event
// loop meanwhile (the awaited calls answer through it).
#include <QCoreApplication>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

namespace orv::bench {

template <class T>
T awaitTask(QCoro::Task<T> task) {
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
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if constexpr (!std::is_void_v<T>) return std::move(*out);
}

}  // namespace orv::bench
