#pragma once
// Tests set the timer's state directly (a day's figures, a running segment, a
// score) where reaching it through the timer's own operations would take a
// whole scenario. Only tests include this header.
#include "timer/TimerProvider.h"

namespace orv {

struct TimerProviderTestAccess {
  static auto& state(TimerProvider& timer) { return timer.s_; }
};

// The timer's writable state; call timer.notifyListeners() afterwards when a
// screen should follow the change.
inline auto& timerState(TimerProvider& timer) { return TimerProviderTestAccess::state(timer); }

}  // namespace orv
