#pragma once
// LockInProvider: the lock-in settings, the escalation state (the nightmare
// window and the unlocks granted inside it) and the current unlock window.
// It tells the lock-in screen how long the user must focus or review to earn
// an unlock, asks the runner's app-locking service for the unlock, and is
// told by the runner (channel "orvane.timer/lockin", "onLockApplied") to
// re-read the lock status.
//
// The eight settings live in the preference store under "lockin_" keys. Only
// a granted unlock inside a nightmare window changes one (the unlock count);
// the window itself is never set by the app.
#include <QObject>
#include <QStringList>
#include <memory>
#include <qcoro/qcorotask.h>

namespace orv {

class ClockTimer;
class Preferences;
namespace lockin {
class LockInPlatform;
}

namespace lockinkeys {
inline const QString kEnabled = QStringLiteral("lockin_enabled");
inline const QString kUsageLimitMin = QStringLiteral("lockin_usage_limit_min");
inline const QString kBaseWaitSec = QStringLiteral("lockin_base_wait_sec");
inline const QString kBaseCards = QStringLiteral("lockin_base_cards");
inline const QString kSelectedCount = QStringLiteral("lockin_selected_count");
inline const QString kAndroidPackages = QStringLiteral("lockin_android_packages");
inline const QString kNightmareUntil = QStringLiteral("lockin_nightmare_until");
inline const QString kNightmareUnlocks = QStringLiteral("lockin_nightmare_unlocks");
}  // namespace lockinkeys

class LockInProvider : public QObject {
  Q_OBJECT
 public:
  struct Services {
    Preferences* prefs = nullptr;              // required
    lockin::LockInPlatform* platform = nullptr;  // null: the desktop adapter (owned)
  };
  // Sets the defaults and starts loading the settings (not awaited).
  explicit LockInProvider(Services services, QObject* parent = nullptr);
  ~LockInProvider() override;

  // ---- settings (stored) ----
  bool enabled = false;
  int usageLimitMin = 10;
  int baseWaitSec = 60;
  int baseCards = 5;
  int selectedCount = 0;
  QStringList androidPackages;
  qint64 nightmareUntil = 0;  // epoch ms
  int nightmareUnlocks = 0;

  // ---- the unlock window (not stored) ----
  qint64 unlockUntil = 0;  // epoch ms; 0: none
  int remainingUnlockSeconds = 0;  // 0 ... 86400
  bool countdownRunning() const;

  bool isNightmareActive() const;
  int unlockMultiplier() const;
  // Seconds of focus or review that earn an unlock.
  int unlockWaitSeconds() const;

  // Asks the runner to unlock for usageLimitMin minutes; true when granted.
  QCoro::Task<bool> grantUnlock();
  QCoro::Task<void> refreshLockStatus();
  QCoro::Task<void> loadLockInSettings();
  // Writes the eight keys in their fixed order; fails when a write fails.
  QCoro::Task<void> saveLockInSettings();
  // A load has finished (tests wait for it).
  bool loaded() const { return loaded_; }

 Q_SIGNALS:
  void changed();

 private:
  void startUnlockCountdown();
  void recomputeRemaining();
  Preferences& prefs() const;

  Services services_;
  std::unique_ptr<lockin::LockInPlatform> ownedPlatform_;
  std::unique_ptr<ClockTimer> countdown_;
  std::shared_ptr<bool> alive_;
  bool loaded_ = false;
};

}  // namespace orv
