/*
 * Both coroutines run to completion when called, whatever number of minutes is asked for.
 */
#include "platform/lockin/LockInPlatform.h"

namespace orv::lockin {

QCoro::Task<LockInStatus> DesktopLockInPlatform::queryLockStatus() { co_return LockInStatus{}; }

QCoro::Task<bool> DesktopLockInPlatform::requestUnlock(int) { co_return false; }

}  // namespace orv::lockin
