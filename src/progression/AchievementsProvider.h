#pragma once
// AchievementsProvider: which achievements are unlocked (and when), which have
// had their coins paid, and which unlocked since the timer page last showed
// them. Every change of the timer's figures re-checks the locked achievements.
//
// The state belongs to the signed-in account: it is kept under preference keys
// of that uid ("achievements@<uid>", "achievements_claimed@<uid>"; the plain
// "achievements" and "achievements_claimed" hold the signed-out state) and
// mirrored into users/{uid} {achievements, achievementsClaimed}. A change of
// user drops the previous user's state and loads the new user's, so no account
// inherits another's unlocks or claims.
#include <QDateTime>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "progression/Achievements.h"

namespace orv {

class Preferences;
class ScoreLedger;
namespace auth {
class AuthService;
struct AuthUser;
}  // namespace auth
namespace cloud {
class DocumentStore;
}

// Where the achievements read the timer's figures: implemented over the timer
// by the composition root. changed() follows every change of the figures.
class TimerFiguresSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual TimerFigures figures() const = 0;
 Q_SIGNALS:
  void changed();
};

// None is owned. prefs is required; without a store or an account service
// nothing reaches the cloud and the signed-out state is kept.
struct AchievementsServices {
  cloud::DocumentStore* store = nullptr;
  auth::AuthService* auth = nullptr;
  Preferences* prefs = nullptr;
};

class AchievementsProvider : public QObject {
  Q_OBJECT
 public:
  // Claimed coins are paid into ledger, which must outlive the provider.
  AchievementsProvider(std::unique_ptr<TimerFiguresSource> figures, ScoreLedger& ledger, AchievementsServices services,
                       QObject* parent = nullptr);
  ~AchievementsProvider() override;

  // Preference keys of the state of uid (none: signed out).
  static QString unlockedKey(const std::optional<QString>& uid);
  static QString claimedKey(const std::optional<QString>& uid);
  // The stored form of an unlock time: local ISO-8601 with milliseconds, no zone.
  static QString timeText(const QDateTime& time);

  // The timer's figures now, as the checks read them.
  TimerFigures figures() const { return figures_->figures(); }
  // One pass over the locked achievements (the figures' listener). A pass that
  // starts while another runs, or while a user's state is being loaded,
  // returns at once.
  QCoro::Task<void> checkAchievements();
  // Pays the coins of an unlocked, unclaimed achievement; returns them, or 0.
  qint64 claimAchievement(const QString& id);

  QStringList newlyUnlockedAchievements() const { return newlyUnlockedIds_; }
  // Empties the queue without notifying.
  void clearNewlyUnlocked() { newlyUnlockedIds_.clear(); }
  const QMap<QString, QDateTime>& unlockedAt() const { return unlockedAt_; }
  QStringList claimedIds() const { return claimedIds_; }
  bool isReady() const { return isReady_; }
  bool isChecking() const { return isChecking_; }
  const std::optional<QString>& boundUid() const { return uid_; }

  // Loads the state of the current user from the preferences (synchronous)
  // and then merges the user's cloud copy.
  QCoro::Task<void> fetchCloudAchievements();
  void saveAchievementsLocal();
  QCoro::Task<void> syncAchievementsToCloud();

  // The preference store the achievements and the day counts are kept in.
  Preferences& prefs() const;

 Q_SIGNALS:
  void changed();

 private:
  void bindUser(const std::optional<auth::AuthUser>& user);
  void loadAchievements();
  QCoro::Task<void> startUp(quint64 generation);
  cloud::DocumentStore* store() const;
  std::optional<auth::AuthUser> cloudUser() const;

  std::unique_ptr<TimerFiguresSource> figures_;
  ScoreLedger& ledger_;
  AchievementsServices services_;
  QPointer<auth::AuthService> auth_;
  QMetaObject::Connection figuresConnection_;
  QMetaObject::Connection authConnection_;
  QMetaObject::Connection storedDaysConnection_;
  // The stored days' counts, read once and kept until one of their keys
  // changes (the timer stores today's once a minute): a pass each second of
  // a run does not read every preference key again.
  std::optional<StoredDayCounts> storedCounts_;
  std::optional<QString> uid_;
  quint64 generation_ = 0;  // advances at every change of user
  bool isChecking_ = false;
  bool isReady_ = false;
  QMap<QString, QDateTime> unlockedAt_;
  QStringList claimedIds_;
  QStringList newlyUnlockedIds_;
};

}  // namespace orv
