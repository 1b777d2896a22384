/*
 * Loads one user's profile and per-day totals and publishes them together. load() fetches the
 * profile, lays the participant's values over it, then either derives the figures from live timer
 * values or reads the daily totals from the store. It assigns the shown state only when all parts
 * have arrived, so a failed load leaves the previous profile in place. Since the screen can close
 * during a wait, a shared flag and the stillShown callback are checked before members are touched
 * again.
 */
#include "account/ProfileLoader.h"

#include <algorithm>

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "account/ProfileEditing.h"
#include "common/Errors.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/UserStats.h"
#include "timer/TimerProvider.h"

namespace orv {

OwnLiveValues liveValuesOf(const TimerProvider& timer, const StudyDataProvider* studyData) {
  OwnLiveValues v;
  v.timerDayTotals = timer.dayTotals();
  v.todayTotal = timer.todayTotal();
  v.elapsedSeconds = timer.elapsedSeconds();
  v.sessionSeconds = timer.sessionSeconds();
  v.longestToday = timer.longestToday();
  v.streak = timer.streak();
  v.synapseBalance = timer.ledger().synapseBalance();
  // Without a study data provider the running and workout figures keep their initial values.
  if (studyData) {
    v.totalRunningKm = studyData->totalRunningKm();
    v.totalRunningSeconds = studyData->totalRunningSeconds();
    v.totalWorkoutSeconds = studyData->totalWorkoutSeconds();
  }
  return v;
}

UserProfile applyParticipant(const UserProfile& profile, const ProfileParticipant& m, bool ownProfile,
                             qint64 nowMs) {
  UserProfile::Changes c;
  if (!m.name.isEmpty()) c.displayName = m.name;
  // For the user's own profile the mascot fields of the loaded profile win over the participant's
  // copy; for others the participant's non-empty values win.
  if (!ownProfile && !m.orvy.isEmpty()) c.orvy = m.orvy;
  if (!ownProfile && !m.orvyPackId.isEmpty()) c.orvyPackId = m.orvyPackId;
  if (!ownProfile && !m.orvyPoses.isEmpty()) c.orvyPoses = m.orvyPoses;
  // Running state and elapsed time are taken over without condition, for the own profile as well.
  c.isRunning = m.isLive(nowMs);
  c.secondsElapsed = m.secondsElapsed;
  return profile.copyWith(c);
}

UserProfile applyOwnLiveValues(const UserProfile& profile, const OwnLiveValues& live, const QDateTime& now,
                               ProfileDayTotals& dayTotals) {
  // The timer's map is keyed by calendar dates already; entries of one day add up.
  dayTotals.clear();
  for (auto it = live.timerDayTotals.begin(); it != live.timerDayTotals.end(); ++it) {
    dayTotals[it.key()] += it.value();
  }
  const QDate today = now.date();
  const qint64 running = live.todayTotal + live.elapsedSeconds;
  // The larger value replaces the day's total instead of being added. With 3600 s in the map, a
  // todayTotal of 3600 and 600 elapsed, today becomes 4200; adding would count the first hour
  // twice.
  if (dayTotals.value(today, 0) < running) dayTotals[today] = running;

  qint64 week = 0, month = 0, lifetime = 0;
  int activeDays = 0;
  for (auto it = dayTotals.begin(); it != dayTotals.end(); ++it) {
    // Days without study add nothing to the sums and do not count as active.
    if (it.value() <= 0) continue;
    lifetime += it.value();
    // A rolling window of seven days, today (0) back to six days ago (6), not the calendar week.
    if (it.key().daysTo(today) < 7) week += it.value();
    if (it.key().year() == today.year() && it.key().month() == today.month()) month += it.value();
    ++activeDays;
  }
  // QMap keeps its keys sorted, so the first key is the earliest date. firstKey() must not be
  // called on an empty map, hence the fallback to today.
  const QDate first = dayTotals.isEmpty() ? today : dayTotals.firstKey();
  // The + 1 counts both end days and keeps the divisor from being 0 when the first day is today.
  // From the 10th to the 14th are 5 days; 4 active ones give 80 percent.
  const double consistency =
      std::clamp(double(activeDays) / double(first.daysTo(today) + 1) * 100.0, 0.0, 100.0);

  return profile.copyWith({
      .currentStreak = live.streak,
      .synapseBalance = live.synapseBalance,
      .todaySeconds = dayTotals.value(today, 0),
      .weekSeconds = week,
      .monthSeconds = month,
      .lifetimeSeconds = lifetime,
      .longestSessionSeconds = std::max(live.sessionSeconds, live.longestToday),
      .consistencyPercent = consistency,
      .totalKmRun = live.totalRunningKm,
      .totalRunningSeconds = live.totalRunningSeconds,
      .totalWorkoutSeconds = live.totalWorkoutSeconds,
  });
}

ProfileScreenState::ProfileScreenState(QString uid, std::optional<ProfileParticipant> participant, Services services,
                                       QObject* parent)
    : QObject(parent),
      uid_(std::move(uid)),
      participant_(std::move(participant)),
      services_(std::move(services)),
      alive_(std::make_shared<bool>(true)) {
  // targetUid() reads uid_ and participant_, which the initializer list has already filled.
  // Ownership is decided once here and does not follow a later change of the signed-in user.
  const QString target = targetUid();
  if (services_.auth && !target.isEmpty()) {
    const auto user = services_.auth->currentUser();
    own_ = user && user->uid == target;
  }
}

// A suspended load() holds its own reference to the flag, so it can still read false after this
// object is gone.
ProfileScreenState::~ProfileScreenState() { *alive_ = false; }

QString ProfileScreenState::targetUid() const {
  // An explicit uid takes precedence over the participant's.
  if (!uid_.isEmpty()) return uid_;
  return participant_ ? participant_->uid : QString();
}

std::optional<auth::AuthUser> ProfileScreenState::signedInUser() const {
  return services_.auth ? services_.auth->currentUser() : std::nullopt;
}

namespace {
cloud::DocumentStore& profileStoreOrThrow(cloud::DocumentStore* store) {
  if (!store) throw AppError(QStringLiteral("The cloud store is not available."), QStringLiteral("unavailable"));
  return *store;
}
}  // namespace

QCoro::Task<void> ProfileScreenState::saveBio(QString uid, QString bio) {
  // The orv:: is needed because the member function of the same name hides the free one. No member
  // is used after the wait.
  co_await orv::saveBio(profileStoreOrThrow(services_.store), std::move(uid), std::move(bio));
}

QCoro::Task<void> ProfileScreenState::setMascot(MascotProvider& mascot, QString uid, MascotPack pack, QString image) {
  co_await setProfileMascot(profileStoreOrThrow(services_.store), mascot, std::move(uid), std::move(pack),
                            std::move(image));
}

QCoro::Task<bool> ProfileScreenState::hasAdminClaim() {
  if (!services_.auth) co_return false;
  co_return co_await services_.auth->hasAdminClaim();
}

// Without a callback the screen counts as shown.
bool ProfileScreenState::shown() const { return !services_.stillShown || services_.stillShown(); }

QCoro::Task<void> ProfileScreenState::load() {
  const QString target = targetUid();
  if (target.isEmpty()) {
    loading_ = false;
    error_ = QStringLiteral("No user specified.");
    Q_EMIT changed();
    co_return;
  }
  // Every step after a wait first checks that the screen (and this state) still exist.
  const std::shared_ptr<bool> alive = alive_;
  // Decided before the first wait: live values are used only for the own profile, while shown, and
  // when a source for them was given.
  const bool live = own_ && shown() && services_.liveValues;
  std::exception_ptr failure;
  try {
    cloud::DocumentStore* store = services_.store;
    if (!store) throw AppError(QStringLiteral("The cloud store is not available."), QStringLiteral("unavailable"));
    // The store may be destroyed during the first fetch; the guard then turns null and is tested
    // before the second read.
    QPointer<cloud::DocumentStore> storeGuard(store);
    UserProfile profile = co_await fetchUserProfile(*store, target);
    // The flag has to be tested first, because shown() reads a member. This exit leaves the
    // loading state and the error as they were.
    if (!*alive || !shown()) co_return;
    const Clock& clock = Clock::instance();
    if (participant_) profile = applyParticipant(profile, *participant_, own_, clock.nowMs());
    std::optional<OwnLiveValues> values;
    if (live) values = services_.liveValues();
    ProfileDayTotals days;
    if (values) {
      // Comes after the participant's values, so the totals are computed on top of them. It also
      // fills days, which makes the read from the store unnecessary.
      profile = applyOwnLiveValues(profile, *values, clock.now(), days);
    } else {
      if (!storeGuard) throw AppError(QStringLiteral("The cloud store is not available."), QStringLiteral("unavailable"));
      days = co_await getDailyStatsMap(*storeGuard, target);
      if (!*alive || !shown()) co_return;
    }
    profile_ = std::move(profile);
    dayTotals_ = std::move(days);
    loading_ = false;
    error_.reset();
    Q_EMIT changed();
    Q_EMIT loaded();
    co_return;
  } catch (...) {
    // The exception is only stored here, so the check that the object still exists can come before
    // any member is written.
    failure = std::current_exception();
  }
  if (!*alive || !shown()) co_return;
  loading_ = false;
  error_ = orv::errorText(failure);
  Q_EMIT changed();
}

void ProfileScreenState::reload() {
  // The coroutine frame outlives the dropped task and frees itself when done.
  (void)load();
}

void ProfileScreenState::retry() {
  // The loading state is announced before the fetch starts. reload() alone skips this and leaves
  // the current content showing until new data arrives.
  loading_ = true;
  error_.reset();
  Q_EMIT changed();
  reload();
}

void ProfileScreenState::replaceProfile(const UserProfile& profile) {
  // Day totals, loading state and error stay as they are. A load still running will overwrite this
  // profile when it succeeds.
  profile_ = profile;
  Q_EMIT changed();
}

}  // namespace orv
