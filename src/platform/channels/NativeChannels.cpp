/*
 * Connects each channel to plain callbacks: registering installs a function that turns a method
 * name into one of the hooks kept in a process-wide struct. A hook is looked up when the call
 * arrives, so it may be set, replaced or cleared before or after its channel is registered.
 */
#include "platform/channels/NativeChannels.h"

namespace orv::channels {

namespace {
struct Hooks {
  std::function<void()> timerToggle;
  std::function<void()> lockApplied;
  std::function<void()> openUnlock;
  bool lockInRegistered = false;
};
Hooks& hooks() {
  static Hooks h;
  return h;
}
void runHook(const std::function<void()>& hook) {
  if (!hook) return;
  const auto copy = hook;  // the hook may replace itself
  copy();
}
}  // namespace

void setTimerToggleHook(std::function<void()> hook) { hooks().timerToggle = std::move(hook); }
bool hasTimerToggleHook() { return bool(hooks().timerToggle); }
void setLockAppliedHook(std::function<void()> hook) { hooks().lockApplied = std::move(hook); }
void setOpenUnlockHook(std::function<void()> hook) { hooks().openUnlock = std::move(hook); }

QVariant onWidgetsChannelCall(const MethodCall& call) {
  if (call.method == QLatin1String(kTimerToggleMethod)) runHook(hooks().timerToggle);
  return {};
}

void registerWidgetsChannel() {
  MethodChannel(QString::fromLatin1(kWidgetsChannel)).setMethodCallHandler(&onWidgetsChannelCall);
}

QVariant onLockInChannelCall(const MethodCall& call) {
  if (call.method == QLatin1String(kLockAppliedMethod))
    runHook(hooks().lockApplied);
  else if (call.method == QLatin1String(kOpenUnlockMethod))
    runHook(hooks().openUnlock);
  return {};
}

void registerLockInChannel() {
  // A later call returns before touching the channel, so a handler installed there in the meantime
  // stays.
  if (hooks().lockInRegistered) return;
  hooks().lockInRegistered = true;
  MethodChannel(QString::fromLatin1(kLockInChannel)).setMethodCallHandler(&onLockInChannelCall);
}

void resetNativeChannelsForTests() {
  // Assigning a fresh struct also clears lockInRegistered, so registerLockInChannel works again in
  // the next test.
  hooks() = Hooks{};
  MethodChannel(QString::fromLatin1(kWidgetsChannel)).setMethodCallHandler({});
  MethodChannel(QString::fromLatin1(kLockInChannel)).setMethodCallHandler({});
}

}  // namespace orv::channels
