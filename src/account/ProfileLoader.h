#pragma once
// What the profile screen shows and how it is loaded: which user, whether it
// is the signed-in user, the live local values that replace the stored ones on
// one's own profile, the overlay of a room member's mirrored state when the
// profile was opened from a seat, and the per-day totals of the focus map and
// the month calendar. The screen owns one ProfileScreenState and draws it.
#include <QDate>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "account/UserProfile.h"
#include "platform/auth/AuthService.h"
#include "progression/MascotPack.h"

namespace orv {
namespace auth {
class AuthService;
}
namespace cloud {
class DocumentStore;
}
class MascotProvider;
class StudyDataProvider;
class TimerProvider;

// Local date (midnight) -> seconds studied that day.
using ProfileDayTotals = QMap<QDate, qint64>;

// A room member's mirrored state, as a profile opened from a seat reads it.
struct ProfileParticipant {
  QString uid;
  QString name = QStringLiteral("Unknown");
  QString orvy;
  QString orvyPackId;
  QMap<QString, QString> orvyPoses;
  qint64 secondsElapsed = 0;
  bool isRunning = false;
  qint64 lastUpdatedMs = 0;  // epoch ms of the member's last update
  // Running and updated less than 180 s before nowMs.
  bool isLive(qint64 nowMs) const { return isRunning && nowMs - lastUpdatedMs < 180 * 1000; }
};

// The own user's local values that replace the stored ones.
struct OwnLiveValues {
  QMap<QDate, qint64> timerDayTotals;  // finished seconds per date
  qint64 todayTotal = 0;
  qint64 elapsedSeconds = 0;
  qint64 sessionSeconds = 0;
  qint64 longestToday = 0;
  qint64 streak = 0;
  qint64 synapseBalance = 0;
  double totalRunningKm = 0.0;  // the study log's trackers (0 when it is not at hand)
  qint64 totalRunningSeconds = 0;
  qint64 totalWorkoutSeconds = 0;
};
OwnLiveValues liveValuesOf(const TimerProvider& timer, const StudyDataProvider* studyData);

// The seat overlay: name (unless empty), mascot of another user (unless empty),
// live running state and the member's elapsed seconds.
UserProfile applyParticipant(const UserProfile& profile, const ProfileParticipant& participant, bool ownProfile,
                             qint64 nowMs);
// The own profile's live values; dayTotals receives the per-day totals (today
// raised to the timer's running total when that is larger).
UserProfile applyOwnLiveValues(const UserProfile& profile, const OwnLiveValues& live, const QDateTime& now,
                               ProfileDayTotals& dayTotals);

class ProfileScreenState : public QObject {
  Q_OBJECT
 public:
  struct Services {
    cloud::DocumentStore* store = nullptr;  // null: no cloud (every load fails "unavailable")
    auth::AuthService* auth = nullptr;      // null: no account (never the own profile)
    // The own user's live values, or none when the timer is not at hand.
    std::function<std::optional<OwnLiveValues>()> liveValues;
    // False once the screen is no longer shown (then loads end without a change).
    std::function<bool()> stillShown;
  };

  // isOwnProfile is fixed here: a signed-in user whose uid is the target uid.
  ProfileScreenState(QString uid, std::optional<ProfileParticipant> participant, Services services,
                     QObject* parent = nullptr);
  ~ProfileScreenState() override;

  // The uid input, else the participant's uid, else "".
  QString targetUid() const;
  bool isOwnProfile() const { return own_; }
  const std::optional<ProfileParticipant>& participant() const { return participant_; }
  const std::optional<UserProfile>& profile() const { return profile_; }
  const ProfileDayTotals& dayTotals() const { return dayTotals_; }
  bool isLoading() const { return loading_; }
  const std::optional<QString>& errorText() const { return error_; }

  // Fills profile and day totals and ends the loading (a failure sets the
  // error text and keeps the previous values). Loads may overlap; the last to
  // finish sets the state.
  QCoro::Task<void> load();
  // Starts load() without waiting (a reload keeps the content shown).
  void reload();
  // "Retry": back to the loading view, then load.
  void retry();
  // Replaces the shown profile in place (the optimistic bio edit).
  void replaceProfile(const UserProfile& profile);

  // The signed-in user, none without one (or without an account service).
  std::optional<auth::AuthUser> signedInUser() const;
  // The own profile's edits (saveBio, setProfileMascot) and the admin check on
  // this state's services; failures, and a missing store ("unavailable"),
  // reach the caller.
  QCoro::Task<void> saveBio(QString uid, QString bio);
  QCoro::Task<void> setMascot(MascotProvider& mascot, QString uid, MascotPack pack, QString image);
  QCoro::Task<bool> hasAdminClaim();

 Q_SIGNALS:
  void changed();
  // After each successful load (the screen runs its reveal).
  void loaded();

 private:
  bool shown() const;
  QString uid_;
  std::optional<ProfileParticipant> participant_;
  Services services_;
  bool own_ = false;
  std::optional<UserProfile> profile_;
  ProfileDayTotals dayTotals_;
  bool loading_ = true;
  std::optional<QString> error_;
  std::shared_ptr<bool> alive_;
};

}  // namespace orv
