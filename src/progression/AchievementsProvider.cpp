/*
 * Unlocks achievements as the timer's figures reach their thresholds, pays coins when one is
 * claimed, and keeps the unlock times and claimed ids in preferences and in the user's cloud
 * document. Construction and a change of user both load the stored state at once, then merge the
 * cloud copy in a coroutine; after that, each change of the figures starts a check pass. The
 * coroutines share the members with the synchronous methods, so after a suspension they use them
 * only if the provider still exists and the generation is unchanged. An unlock or claim is saved
 * locally before it is sent to the cloud.
 */
#include "progression/AchievementsProvider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/Diagnostics.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/prefs/Preferences.h"
#include "progression/Achievements.h"
#include "progression/ScoreLedger.h"

namespace orv {

namespace {
const QString kUnlockedBase = QStringLiteral("achievements");
const QString kClaimedBase = QStringLiteral("achievements_claimed");
const QString kCloudUnlocked = QStringLiteral("achievements");
const QString kCloudClaimed = QStringLiteral("achievementsClaimed");

QString keyFor(const QString& base, const std::optional<QString>& uid) {
  return uid ? base + QLatin1Char('@') + *uid : base;
}

// Built outside the coroutines (brace-initialised maps inside them trip GCC).
cloud::Map cloudFields(const QMap<QString, QDateTime>& unlocked, const QStringList& claimed) {
  // Times use the same text form as the preference copy, so tryParseDate reads back either one.
  cloud::Map times;
  for (auto it = unlocked.constBegin(); it != unlocked.constEnd(); ++it)
    times.set(it.key(), AchievementsProvider::timeText(it.value()));
  cloud::Map fields;
  fields.set(kCloudUnlocked, std::move(times));
  fields.set(kCloudClaimed, cloud::Value::fromStringList(claimed));
  return fields;
}
}  // namespace

AchievementsProvider::AchievementsProvider(std::unique_ptr<TimerFiguresSource> figures, ScoreLedger& ledger,
                                           AchievementsServices services, QObject* parent)
    : QObject(parent), figures_(std::move(figures)), ledger_(ledger), services_(services) {
  Q_ASSERT_X(figures_ && services_.prefs, "AchievementsProvider", "figures and a preference store are required");
  auth_ = services_.auth;
  const auto user = auth_ ? auth_->currentUser() : std::nullopt;
  // An empty uid counts as signed out, the same rule bindUser applies.
  if (user && !user->uid.isEmpty()) uid_ = user->uid;
  // Needs uid_, which selects the keys, and comes before the figures are connected: a pass over an
  // empty map would unlock stored achievements again with a new time.
  loadAchievements();
  (void)startUp(generation_);
  figuresConnection_ = connect(figures_.get(), &TimerFiguresSource::changed, this, [this] { (void)checkAchievements(); });
  // Only drops the cache; the next pass that needs the counts scans the store again.
  storedDaysConnection_ = connect(services_.prefs, &Preferences::changed, this, [this](const QString& key) {
    if (isStoredDayCountKey(key)) storedCounts_.reset();
  });
  if (auth_)
    authConnection_ = connect(auth_, &auth::AuthService::authStateChanged, this,
                              [this] { bindUser(auth_ ? auth_->currentUser() : std::nullopt); });
}

// The connections are cut by hand because QObject would cut them only in its own destructor, after
// the members these lambdas use are gone.
AchievementsProvider::~AchievementsProvider() {
  disconnect(figuresConnection_);
  disconnect(authConnection_);
  disconnect(storedDaysConnection_);
}

QString AchievementsProvider::unlockedKey(const std::optional<QString>& uid) { return keyFor(kUnlockedBase, uid); }
QString AchievementsProvider::claimedKey(const std::optional<QString>& uid) { return keyFor(kClaimedBase, uid); }

// Converts to the clock's zone first, since the text carries none: 22:30 UTC in a zone two hours
// ahead is written as 00:30 of the next day.
QString AchievementsProvider::timeText(const QDateTime& time) {
  return time.toTimeZone(Clock::instance().timeZone()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

Preferences& AchievementsProvider::prefs() const { return *services_.prefs; }

cloud::DocumentStore* AchievementsProvider::store() const { return services_.store; }

// Gives a user only when cloud access fits the loaded state. The comparison with uid_ covers the
// time between the service changing its user and bindUser running, when the members still hold the
// previous user's data and must not go to the new user's document.
std::optional<auth::AuthUser> AchievementsProvider::cloudUser() const {
  if (!auth_) return std::nullopt;
  auto user = auth_->currentUser();
  if (!user || user->isAnonymous || user->uid.isEmpty() || std::optional<QString>(user->uid) != uid_)
    return std::nullopt;
  return user;
}

void AchievementsProvider::bindUser(const std::optional<auth::AuthUser>& user) {
  std::optional<QString> uid;
  if (user && !user->uid.isEmpty()) uid = user->uid;
  // A signal for the same account keeps the state, the queue and any running pass.
  if (uid == uid_) return;
  // A pass or fetch still running for the previous user drops its results.
  ++generation_;
  uid_ = uid;
  // The abandoned pass sees another generation and leaves this flag alone, so it must be reset
  // here or the new user's checks would return at once.
  isChecking_ = false;
  isReady_ = false;
  // Cleared before loading, because loadAchievements leaves the map untouched when the new user
  // has no stored record, and would then also take the old ids as claimed.
  unlockedAt_.clear();
  claimedIds_.clear();
  newlyUnlockedIds_.clear();
  loadAchievements();
  Q_EMIT changed();
  (void)startUp(generation_);
}

// Marks the state ready once the cloud merge has ended, also when it failed or there was no cloud
// user, because the fetch logs its errors instead of passing them on.
QCoro::Task<void> AchievementsProvider::startUp(quint64 generation) {
  QPointer<AchievementsProvider> self(this);
  co_await fetchCloudAchievements();
  if (!self || generation != generation_) co_return;
  isReady_ = true;
}

void AchievementsProvider::loadAchievements() {
  Preferences& preferences = prefs();
  const auto unlocked = preferences.getString(unlockedKey(uid_));
  if (unlocked) {
    try {
      QJsonParseError error;
      const QJsonDocument doc = QJsonDocument::fromJson(unlocked->toUtf8(), &error);
      if (error.error != QJsonParseError::NoError)
        throw AppError(QStringLiteral("not JSON: ") + error.errorString(), QStringLiteral("invalid-argument"));
      if (!doc.isObject()) throw AppError(QStringLiteral("not a JSON object"), QStringLiteral("invalid-argument"));
      // Reached only when the text is a JSON object; text that fails to parse leaves the map as it
      // was.
      unlockedAt_.clear();
      const QJsonObject object = doc.object();
      for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
          throw AppError(QStringLiteral("the time of ") + it.key() + QStringLiteral(" is not a text"),
                         QStringLiteral("invalid-argument"));
        const auto time = tryParseDate(it.value().toString());
        if (!time)
          throw AppError(QStringLiteral("the time of ") + it.key() + QStringLiteral(" is not a date-time"),
                         QStringLiteral("invalid-argument"));
        unlockedAt_.insert(it.key(), *time);
      }
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Error loading achievements: "), e);
    }
    Q_EMIT changed();
  }
  const auto claimed = preferences.getString(claimedKey(uid_));
  if (!claimed) {
    // Unlocks stored before claims existed count as claimed (no coins).
    claimedIds_ = unlockedAt_.keys();
    // With neither key stored there is nothing to convert. Otherwise the save creates the claimed
    // key, so the next load reads the claims as stored instead of deriving them again.
    if (!unlocked) return;
    try {
      saveAchievementsLocal();
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Error loading achievements: "), e);
    }
    return;
  }
  claimedIds_.clear();
  const QJsonDocument doc = QJsonDocument::fromJson(claimed->toUtf8());
  if (!doc.isArray()) return;
  for (const QJsonValue& v : doc.array()) {
    // An id stored as a number is taken as its text, so 7 becomes "7"; repeated ids are kept once,
    // at their first position.
    const QString id = v.isString() ? v.toString() : v.toVariant().toString();
    if (!claimedIds_.contains(id)) claimedIds_.append(id);
  }
}

// Merges by union: ids missing locally are added and nothing is removed. If a is stored locally at
// 10:00 and the cloud has a at 09:00 and b at 11:00, the result is a at 10:00 and b at 11:00.
QCoro::Task<void> AchievementsProvider::fetchCloudAchievements() {
  const auto user = cloudUser();
  if (!user) co_return;
  cloud::DocumentStore* cloudStore = store();
  if (!cloudStore) co_return;
  QPointer<AchievementsProvider> self(this);
  const quint64 generation = generation_;
  try {
    const QString path = cloud::userDocPath(user->uid);
    const cloud::DocumentSnapshot doc = co_await cloudStore->getDocument(path);
    // The user may have changed during the read; merging then would give this document's unlocks
    // to another account.
    if (!self || generation != generation_ || !doc.exists) co_return;
    bool changedAny = false;
    if (doc.data.contains(kCloudUnlocked)) {
      for (const auto& [id, value] : doc.data.value(kCloudUnlocked).map()) {
        if (unlockedAt_.contains(id)) continue;
        const auto text = value.asString();
        const auto time = text ? tryParseDate(*text) : std::nullopt;
        if (!time)
          throw AppError(QStringLiteral("the time of ") + id + QStringLiteral(" is not a date-time"),
                         QStringLiteral("invalid-argument"));
        unlockedAt_.insert(id, *time);
        changedAny = true;
      }
    }
    if (doc.data.contains(kCloudClaimed)) {
      for (const cloud::Value& v : doc.data.value(kCloudClaimed).array()) {
        const QString id = v.isString() ? *v.asString() : QString::number(v.toInt());
        if (claimedIds_.contains(id)) continue;
        claimedIds_.append(id);
        changedAny = true;
      }
    }
    if (changedAny) {
      // The merged state is written only locally. Ids the cloud lacks reach it with the next sync,
      // which sends both lists whole.
      saveAchievementsLocal();
      Q_EMIT changed();
    }
  } catch (const std::exception& e) {
    if (self) debugError(QStringLiteral("Error fetching cloud achievements: "), e);
  }
}

QCoro::Task<void> AchievementsProvider::checkAchievements() {
  // The flag stays set while the cloud write is suspended, so figures that change meanwhile start
  // no second pass.
  if (isChecking_) co_return;
  isChecking_ = true;
  QPointer<AchievementsProvider> self(this);
  const quint64 generation = generation_;
  try {
    const Preferences& preferences = prefs();
    // Read once, so every row of the pass is measured against the same moment.
    const TimerFigures figures = figures_->figures();
    std::optional<StoredDayCounts> counts;
    bool unlocked = false;
    for (const Achievement& a : achievementTable()) {
      if (unlockedAt_.contains(a.id)) continue;
      const bool scans = a.metric == QLatin1String("night_days") || a.metric == QLatin1String("after_1am_days") ||
                         a.metric == QLatin1String("deep_focus_days");
      // The scan waits until a locked achievement needs it; once those of these three metrics are
      // unlocked, passes no longer ask for the counts.
      if (scans && !counts) {
        if (!storedCounts_) storedCounts_ = storedDayCounts(preferences);
        counts = storedCounts_;
      }
      const double value = achievementMetricValue(a, figures, preferences, counts ? &*counts : nullptr);
      // Reaching the threshold exactly unlocks: 3600 against 3600 passes. The negated form also
      // keeps a row locked if the value is not a number.
      if (!(value >= a.threshold)) continue;
      unlockedAt_.insert(a.id, Clock::instance().now());
      // Until the cloud merge ends, an unlock is recorded but not queued as new, since the account
      // may already have it in the cloud.
      if (isReady_) newlyUnlockedIds_.append(a.id);
      unlocked = true;
    }
    if (unlocked) {
      // Comes before the suspension, so the unlocks are stored even if the provider or the user is
      // gone when the cloud answers.
      saveAchievementsLocal();
      co_await syncAchievementsToCloud();
      if (self && generation == generation_) Q_EMIT changed();
    }
  } catch (const std::exception& e) {
    if (self) debugError(QStringLiteral("Error checking achievements: "), e);
  }
  // Cleared on every path, so one failed pass never stops the checks of the run.
  if (self && generation == generation_) isChecking_ = false;
}

qint64 AchievementsProvider::claimAchievement(const QString& id) {
  if (!unlockedAt_.contains(id)) return 0;
  if (claimedIds_.contains(id)) return 0;
  const Achievement& row = achievementById(id);
  // An id loaded from storage or the cloud may have no row in the table; it pays nothing and stays
  // unclaimed.
  if (row.isEmpty()) return 0;
  // Recorded before paying, so a repeated call for this id, even one made while the balance
  // changes, returns 0.
  claimedIds_.append(id);
  ledger_.addSynapseBalance(row.coins);
  try {
    saveAchievementsLocal();
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Error saving achievements: "), e);
  }
  (void)syncAchievementsToCloud();
  Q_EMIT changed();
  return row.coins;
}

// Writes both lists in one call under the current uid's keys and throws if the store refuses, so
// callers need a try block.
void AchievementsProvider::saveAchievementsLocal() {
  QJsonObject times;
  for (auto it = unlockedAt_.constBegin(); it != unlockedAt_.constEnd(); ++it) times.insert(it.key(), timeText(it.value()));
  const QString unlocked = QString::fromUtf8(QJsonDocument(times).toJson(QJsonDocument::Compact));
  const QString claimed =
      QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(claimedIds_)).toJson(QJsonDocument::Compact));
  if (!prefs().setMany({{unlockedKey(uid_), unlocked}, {claimedKey(uid_), claimed}}))
    throw AppError(QStringLiteral("the achievements could not be stored"), QStringLiteral("unavailable"));
}

QCoro::Task<void> AchievementsProvider::syncAchievementsToCloud() {
  const auto user = cloudUser();
  if (!user) co_return;
  cloud::DocumentStore* cloudStore = store();
  if (!cloudStore) co_return;
  QPointer<AchievementsProvider> self(this);
  try {
    const QString path = cloud::userDocPath(user->uid);
    // The fields are built from the members before the coroutine suspends, so a later change of
    // user cannot alter what is sent.
    co_await cloudStore->setMerge(path, cloudFields(unlockedAt_, claimedIds_));
  } catch (const std::exception& e) {
    if (self) debugError(QStringLiteral("Error syncing achievements to cloud: "), e);
  }
}

}  // namespace orv
