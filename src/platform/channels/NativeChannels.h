#pragma once
// The app's two native channels.
//
// "orvane.timer/widgets": the desktop toggle ("onTimerToggleRequested", no
// arguments) runs timerToggleHook, which TimerProvider sets to its toggleTimer
// when it is created; before that the call does nothing and is not queued.
//
// "orvane.timer/lockin": "onLockApplied" runs the lock-applied hook and
// "openUnlock" the open-unlock hook (LockInProvider and the home shell set
// them). Every call on both channels is answered empty; other methods are ignored.
#include <QString>
#include <functional>

#include "platform/channels/MethodChannel.h"

namespace orv::channels {

inline constexpr const char kWidgetsChannel[] = "orvane.timer/widgets";
inline constexpr const char kLockInChannel[] = "orvane.timer/lockin";
inline constexpr const char kTimerToggleMethod[] = "onTimerToggleRequested";
inline constexpr const char kLockAppliedMethod[] = "onLockApplied";
inline constexpr const char kOpenUnlockMethod[] = "openUnlock";

// Process-wide slots; an empty function clears one.
void setTimerToggleHook(std::function<void()> hook);
bool hasTimerToggleHook();
void setLockAppliedHook(std::function<void()> hook);
void setOpenUnlockHook(std::function<void()> hook);

// Installs onWidgetsChannelCall as the handler of "orvane.timer/widgets".
void registerWidgetsChannel();
QVariant onWidgetsChannelCall(const MethodCall& call);

// Installs the lock-in handler, once per process (later calls do nothing).
void registerLockInChannel();
QVariant onLockInChannelCall(const MethodCall& call);

// Tests: clears the hooks and removes both handlers.
void resetNativeChannelsForTests();

}  // namespace orv::channels
