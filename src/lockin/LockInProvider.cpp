/*
 * Keeps the lock-in settings in memory, loads and stores them through Preferences, asks the
 * platform for unlocks and turns the end of an unlock window into a count of seconds. Construction
 * starts a load, which reads the keys, announces them and then queries the lock status. A
 * coroutine that touches members after a wait first copies alive_ and tests it on resuming,
 * because the provider may be destroyed meanwhile. Listeners learn of new state through changed().
 */
#include "lockin/LockInProvider.h"

#include <algorithm>
#include <cmath>

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "platform/channels/NativeChannels.h"
#include "platform/lockin/LockInPlatform.h"
#include "platform/prefs/Preferences.h"

namespace orv {

using namespace lockinkeys;

namespace {
// The clamp to this bound happens in 64 bits, so the later narrowing to int cannot overflow.
constexpr qint64 kMaxRemainingSeconds = 86400;

// Runs a task nobody waits for; a failure is printed (the frame frees itself).
QCoro::Task<void> detached(QCoro::Task<void> task, QString what) {
  // The caller drops the returned task, so a failure has to be reported here or nobody would see
  // it.
  try {
    co_await task;
  } catch (const std::exception& e) {
    debugLine(QStringLiteral("LockInProvider ") + what + QStringLiteral(" error: ") + errorText(e));
  }
}
}  // namespace

LockInProvider::LockInProvider(Services services, QObject* parent)
    : QObject(parent), services_(services), alive_(std::make_shared<bool>(true)) {
  Q_ASSERT_X(services_.prefs, "LockInProvider", "a preference store is required");
  // From here on services_.platform is non-null, so the coroutines use it without a test.
  if (!services_.platform) {
    ownedPlatform_ = std::make_unique<lockin::DesktopLockInPlatform>();
    services_.platform = ownedPlatform_.get();
  }
  (void)detached(loadLockInSettings(), QStringLiteral("loadLockInSettings"));
}

// Suspended coroutines hold their own reference to the flag, so it can still be read after the
// provider is gone.
LockInProvider::~LockInProvider() {
  *alive_ = false;
  countdown_.reset();
}

Preferences& LockInProvider::prefs() const {
  return *services_.prefs;
}

bool LockInProvider::countdownRunning() const { return countdown_ && countdown_->isActive(); }

bool LockInProvider::isNightmareActive() const { return Clock::instance().nowMs() < nightmareUntil; }

// Inside the window each granted unlock makes the next one dearer: with baseWaitSec 60 and two
// unlocks counted, the factor is 3 and the wait 180 seconds.
int LockInProvider::unlockMultiplier() const { return isNightmareActive() ? nightmareUnlocks + 1 : 1; }

int LockInProvider::unlockWaitSeconds() const { return baseWaitSec * unlockMultiplier(); }

QCoro::Task<void> LockInProvider::loadLockInSettings() {
  channels::registerLockInChannel();  // once per process
  // The hook outlives no provider: it checks that this one still exists.
  channels::setLockAppliedHook([this, alive = std::weak_ptr<bool>(alive_)] {
    if (auto a = alive.lock(); a && *a) (void)detached(refreshLockStatus(), QStringLiteral("refreshLockStatus"));
  });
  const Preferences& p = prefs();
  enabled = p.boolOr(kEnabled, false);
  usageLimitMin = int(p.intOr(kUsageLimitMin, 10));
  baseWaitSec = int(p.intOr(kBaseWaitSec, 60));
  baseCards = int(p.intOr(kBaseCards, 5));
  selectedCount = int(p.intOr(kSelectedCount, 0));
  androidPackages = p.stringListOr(kAndroidPackages);
  nightmareUntil = p.intOr(kNightmareUntil, 0);
  nightmareUnlocks = int(p.intOr(kNightmareUnlocks, 0));
  // Announced before the status query, so listeners get the stored settings without waiting for
  // the platform.
  Q_EMIT changed();
  auto alive = alive_;
  co_await refreshLockStatus();
  if (*alive) loaded_ = true;
}

QCoro::Task<void> LockInProvider::saveLockInSettings() {
  Preferences& p = prefs();
  // The first failed write throws and ends the save; keys written before it keep their new values.
  const auto check = [](bool ok, const QString& key) {
    if (!ok) throw AppError(QStringLiteral("Could not save ") + key, QStringLiteral("unavailable"));
  };
  check(p.setBool(kEnabled, enabled), kEnabled);
  check(p.setInt(kUsageLimitMin, usageLimitMin), kUsageLimitMin);
  check(p.setInt(kBaseWaitSec, baseWaitSec), kBaseWaitSec);
  check(p.setInt(kBaseCards, baseCards), kBaseCards);
  check(p.setInt(kSelectedCount, selectedCount), kSelectedCount);
  check(p.setStringList(kAndroidPackages, androidPackages), kAndroidPackages);
  check(p.setInt(kNightmareUntil, nightmareUntil), kNightmareUntil);
  check(p.setInt(kNightmareUnlocks, nightmareUnlocks), kNightmareUnlocks);
  // Nothing here suspends; this statement makes the function a coroutine, so a failed write
  // reaches whoever awaits the task.
  co_return;
}

QCoro::Task<bool> LockInProvider::grantUnlock() {
  auto alive = alive_;
  // Read once before the wait, so the length requested and the window computed from it agree even
  // if the setting changes meanwhile.
  const int minutes = usageLimitMin;
  const bool granted = co_await services_.platform->requestUnlock(minutes);
  if (!*alive) co_return granted;
  if (granted) {
    if (isNightmareActive()) {
      ++nightmareUnlocks;
      co_await saveLockInSettings();
      if (!*alive) co_return granted;
    }
    // Widened before multiplying, so the product is computed in 64 bits; 10 minutes give 600000
    // ms.
    unlockUntil = Clock::instance().nowMs() + qint64(minutes) * 60000;
    startUnlockCountdown();
    Q_EMIT changed();
  }
  co_await refreshLockStatus();
  co_return granted;
}

QCoro::Task<void> LockInProvider::refreshLockStatus() {
  auto alive = alive_;
  (void)co_await services_.platform->queryLockStatus();
  if (!*alive) co_return;
  unlockUntil = 0;  // the desktop status carries no unlock window
  startUnlockCountdown();
  Q_EMIT changed();
}

void LockInProvider::recomputeRemaining() {
  const qint64 left = unlockUntil - Clock::instance().nowMs();
  // With 59001 ms left this gives 60, and with 1 ms left still 1, so zero appears only once the
  // window has ended.
  const qint64 secs = left <= 0 ? 0 : (left + 999) / 1000;  // rounded up
  remainingUnlockSeconds = int(std::clamp<qint64>(secs, 0, kMaxRemainingSeconds));
}

void LockInProvider::startUnlockCountdown() {
  // One timer for the provider's life: it is stopped, never deleted, here, as
  // this also runs from inside its own tick.
  if (countdown_) countdown_->stop();
  if (unlockUntil < 1) {
    remainingUnlockSeconds = 0;
    return;
  }
  recomputeRemaining();
  if (remainingUnlockSeconds <= 0) return;
  // Created and connected once; later starts reuse it, so a tick never runs the handler twice.
  if (!countdown_) {
    countdown_ = Clock::instance().createTimer(this);
    connect(countdown_.get(), &ClockTimer::timeout, this, [this] {
      if (unlockUntil == 0) {
        countdown_->stop();
        return;
      }
      // Derived from the clock on each tick, not counted down, so late ticks add no drift.
      recomputeRemaining();
      if (remainingUnlockSeconds < 1) {
        remainingUnlockSeconds = 0;
        countdown_->stop();
        (void)detached(refreshLockStatus(), QStringLiteral("refreshLockStatus"));
      }
      Q_EMIT changed();
    });
  }
  countdown_->start(1000);
}

}  // namespace orv
