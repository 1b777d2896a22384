#pragma once
// The read model of one user as the profile screen, the score sheet and the
// settings show it, assembled from the user document users/{uid} and the
// user statistics of the study log. A UserProfile is a value: every change is
// a copy made with copyWith.
//
// Reading is lenient towards other users' documents: a field stored with
// another type than expected counts as missing (its default or fallback
// applies) and the rest of the profile loads.
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace orv {
namespace cloud {
class DocumentStore;
class Map;
}  // namespace cloud
struct UserStats;

inline const QString kDefaultProfileName = QStringLiteral("Orvanian");
inline const QString kDefaultProfileOrvy = QStringLiteral("assets/images/orvy_free.png");

struct UserProfile {
  QString uid;
  QString displayName = kDefaultProfileName;
  QString username;
  QString bio;
  QString category;
  QString orvy = kDefaultProfileOrvy;
  QString orvyPackId;
  QMap<QString, QString> orvyPoses;  // pose name -> image
  qint64 currentStreak = 0;
  qint64 topStreak = 0;
  qint64 synapseBalance = 0;  // coins
  qint64 synapseScore = 0;
  qint64 usernameChangesThisMonth = 0;
  std::optional<QDateTime> lastUsernameChange;  // local time
  qint64 todaySeconds = 0;
  qint64 weekSeconds = 0;
  qint64 monthSeconds = 0;
  qint64 lifetimeSeconds = 0;
  qint64 longestSessionSeconds = 0;
  qint64 totalMcqs = 0;
  qint64 totalMcqScore = 0;
  double consistencyPercent = 0.0;
  double totalKmRun = 0.0;
  qint64 totalRunningSeconds = 0;
  qint64 totalWorkoutSeconds = 0;
  bool isGtReviewEnabled = false;
  bool isRunning = false;
  qint64 secondsElapsed = 0;
  std::optional<QString> activeRoomId;
  std::optional<QString> activeRoomName;

  // The fields copyWith may replace; an unset member keeps the old value.
  struct Changes {
    std::optional<QString> displayName;
    std::optional<QString> bio;
    std::optional<QString> orvy;
    std::optional<QString> orvyPackId;
    std::optional<QMap<QString, QString>> orvyPoses;
    std::optional<qint64> currentStreak;
    std::optional<qint64> synapseBalance;
    std::optional<qint64> todaySeconds;
    std::optional<qint64> weekSeconds;
    std::optional<qint64> monthSeconds;
    std::optional<qint64> lifetimeSeconds;
    std::optional<qint64> longestSessionSeconds;
    std::optional<double> consistencyPercent;
    std::optional<double> totalKmRun;
    std::optional<qint64> totalRunningSeconds;
    std::optional<qint64> totalWorkoutSeconds;
    std::optional<bool> isRunning;
    std::optional<qint64> secondsElapsed;
  };
  //   profile.copyWith({.bio = text})
  UserProfile copyWith(const Changes& changes) const;

  // The name a profile is shown under: the username when set, else the display name.
  QString profileDisplayName() const { return username.isEmpty() ? displayName : username; }

  friend bool operator==(const UserProfile&, const UserProfile&) = default;
};

// "yyyy-MM" of a local date (the key of the usernameChanges map).
QString usernameMonthKey(const QDate& date);

// Builds the profile from the user document data (empty when the document is
// missing) and the statistics, at the local time now. Fields of the wrong type
// count as missing; their names are added to ignoredFields when given.
UserProfile buildUserProfile(const QString& uid, const cloud::Map& document, const UserStats& stats,
                             const QDateTime& now, QStringList* ignoredFields = nullptr);

// The GT review switch of a user document: its "isGtReviewEnabled" when it is
// stored as a boolean, else on for a "NEET UG aspirant" or "NEET PG aspirant"
// category. The one rule for every screen that shows the switch. A stored
// value of another type counts as missing (its name joins ignoredFields).
bool gtReviewEnabledIn(const cloud::Map& document, QStringList* ignoredFields = nullptr);

// One read of users/{uid} plus computeUserStats, built at the process clock's
// time. A missing document is no failure (every field takes its default); a
// failed read is passed on. Wrongly typed fields are left out with one debug
// line naming them.
QCoro::Task<UserProfile> fetchUserProfile(cloud::DocumentStore& store, QString uid);

// Merge-writes users/{uid} {isGtReviewEnabled: enabled} and completes when the
// write is done; a failed write, or no store, is thrown.
QCoro::Task<void> setGtReviewEnabled(QString uid, bool enabled, cloud::DocumentStore* store);

}  // namespace orv
