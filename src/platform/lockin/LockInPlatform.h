#pragma once
// The lock-in adapter of the native runner: the runner's app-locking service
// answers a lock status query and an unlock request. The desktop has no such
// service, so its adapter answers at once with nothing locked and refuses
// every unlock.
#include <qcoro/qcorotask.h>

namespace orv::lockin {

// The runner's answer to the status query: three flags and three counts.
struct LockInStatus {
  bool serviceEnabled = false;
  bool locked = false;
  bool permissionGranted = false;
  int lockedCount = 0;
  int selectedCount = 0;
  int unlocksToday = 0;
  friend bool operator==(const LockInStatus&, const LockInStatus&) = default;
};

class LockInPlatform {
 public:
  virtual ~LockInPlatform() = default;
  virtual QCoro::Task<LockInStatus> queryLockStatus() = 0;
  // Whether the runner unlocked the apps for that many minutes.
  virtual QCoro::Task<bool> requestUnlock(int minutes) = 0;
};

// The desktop answers: all flags false and all counts 0; every unlock refused.
class DesktopLockInPlatform final : public LockInPlatform {
 public:
  QCoro::Task<LockInStatus> queryLockStatus() override;
  QCoro::Task<bool> requestUnlock(int minutes) override;
};

}  // namespace orv::lockin
