/*
 * Turns a stored user document and computed study statistics into one UserProfile value.
 * fetchUserProfile reads the document, passes its data to computeUserStats and hands both results
 * to buildUserProfile, which reads the fields through ProfileFieldReader and applies the
 * fallbacks. The reader treats a wrongly typed field as missing and notes its dotted name in a
 * shared list, which ends as one debug line. gtReviewEnabledIn takes part in that build and also
 * works alone on a document, while setGtReviewEnabled writes the field it reads.
 */
#include "account/UserProfile.h"

#include <cmath>

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/cloud/DocumentStore.h"
#include "studylog/UserStats.h"

namespace orv {

using cloud::Map;
using cloud::Value;

// Starts from a full copy and overwrites the members that are set. Set is not the same as
// non-empty: {.bio = QString()} clears the bio, while leaving bio out keeps it. A new Changes
// member needs its own line here, or it has no effect.
UserProfile UserProfile::copyWith(const Changes& c) const {
  UserProfile p = *this;
  if (c.displayName) p.displayName = *c.displayName;
  if (c.bio) p.bio = *c.bio;
  if (c.orvy) p.orvy = *c.orvy;
  if (c.orvyPackId) p.orvyPackId = *c.orvyPackId;
  if (c.orvyPoses) p.orvyPoses = *c.orvyPoses;
  if (c.currentStreak) p.currentStreak = *c.currentStreak;
  if (c.synapseBalance) p.synapseBalance = *c.synapseBalance;
  if (c.todaySeconds) p.todaySeconds = *c.todaySeconds;
  if (c.weekSeconds) p.weekSeconds = *c.weekSeconds;
  if (c.monthSeconds) p.monthSeconds = *c.monthSeconds;
  if (c.lifetimeSeconds) p.lifetimeSeconds = *c.lifetimeSeconds;
  if (c.longestSessionSeconds) p.longestSessionSeconds = *c.longestSessionSeconds;
  if (c.consistencyPercent) p.consistencyPercent = *c.consistencyPercent;
  if (c.totalKmRun) p.totalKmRun = *c.totalKmRun;
  if (c.totalRunningSeconds) p.totalRunningSeconds = *c.totalRunningSeconds;
  if (c.totalWorkoutSeconds) p.totalWorkoutSeconds = *c.totalWorkoutSeconds;
  if (c.isRunning) p.isRunning = *c.isRunning;
  if (c.secondsElapsed) p.secondsElapsed = *c.secondsElapsed;
  return p;
}

// changeUsername counts changes under the key its own QDateTime overload makes, and
// buildUserProfile looks the count up with this one, so the two formats must stay the same.
QString usernameMonthKey(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM")); }

namespace {

// Typed reads of one map; a present value of another type is recorded under
// its dotted name and read as missing.
class ProfileFieldReader {
 public:
  // Keeps a reference to map, so the map must outlive the reader. A null list turns reporting off
  // without changing what is read.
  ProfileFieldReader(const Map& map, QString prefix, QStringList* ignored)
      : map_(map), prefix_(std::move(prefix)), ignored_(ignored) {}

  // Tells two kinds of missing apart: an absent or null value returns none quietly, a value of
  // another type goes through wrong() and is reported. The other typed reads follow the same
  // steps.
  std::optional<QString> text(const QString& key) const {
    const Value* v = present(key);
    if (!v) return std::nullopt;
    if (auto s = v->asString()) return s;
    return wrong(key);
  }
  // An integer; a whole, finite double is accepted as the integer it holds.
  std::optional<qint64> integer(const QString& key) const {
    const Value* v = present(key);
    if (!v) return std::nullopt;
    if (auto i = v->asInt()) return i;
    // The bound stays below 2^63 (about 9.22e18), so the cast cannot overflow. 42.0 reads as 42;
    // 42.5, infinity and NaN are reported and read as missing.
    if (auto d = v->asDouble(); d && std::isfinite(*d) && std::trunc(*d) == *d && std::abs(*d) < 9.0e18) {
      return qint64(*d);
    }
    return wrong<qint64>(key);
  }
  std::optional<double> number(const QString& key) const {
    const Value* v = present(key);
    if (!v) return std::nullopt;
    if (auto d = v->asNumber()) return d;
    return wrong<double>(key);
  }
  std::optional<bool> boolean(const QString& key) const {
    const Value* v = present(key);
    if (!v) return std::nullopt;
    if (auto b = v->asBool()) return b;
    return wrong<bool>(key);
  }
  std::optional<cloud::Timestamp> timestamp(const QString& key) const {
    const Value* v = present(key);
    if (!v) return std::nullopt;
    if (auto t = v->asTimestamp()) return t;
    return wrong<cloud::Timestamp>(key);
  }
  // A map field (an empty map when missing or wrongly typed).
  ProfileFieldReader sub(const QString& key) const {
    const Value* v = present(key);
    if (v && !v->isMap()) wrong<bool>(key);
    // The grown prefix gives nested names such as "preferences.synapseBalance". A missing map
    // yields a reader on the shared empty map, so callers go on reading without a check.
    return ProfileFieldReader(v && v->isMap() ? v->map() : emptyMap(), prefix_ + key + QLatin1Char('.'), ignored_);
  }
  const Map& map() const { return map_; }
  const QString& prefix() const { return prefix_; }

 private:
  static const Map& emptyMap() {
    // Static because readers hold a reference to it after this call returns.
    static const Map empty;
    return empty;
  }
  // A stored null counts as missing, as it does for every reader of the document.
  const Value* present(const QString& key) const {
    const Value* v = map_.find(key);
    return v && !v->isNull() ? v : nullptr;
  }
  // The default type serves text(); the other reads name theirs. The list is not deduplicated, so
  // a field read twice with reporting on appears twice.
  template <class T = QString>
  std::optional<T> wrong(const QString& key) const {
    if (ignored_) ignored_->append(prefix_ + key);
    return std::nullopt;
  }
  const Map& map_;
  QString prefix_;
  QStringList* ignored_;
};

bool isGtCategory(const QString& category) {
  return category == QLatin1String("NEET UG aspirant") || category == QLatin1String("NEET PG aspirant");
}

}  // namespace

bool gtReviewEnabledIn(const Map& document, QStringList* ignoredFields) {
  const ProfileFieldReader doc(document, QString(), ignoredFields);
  const ProfileFieldReader quiet(document, QString(), nullptr);  // the category is reported where it is read
  return doc.boolean(QStringLiteral("isGtReviewEnabled"))
      .value_or(isGtCategory(quiet.text(QStringLiteral("category")).value_or(QString())));
}

UserProfile buildUserProfile(const QString& uid, const Map& document, const UserStats& stats, const QDateTime& now,
                             QStringList* ignoredFields) {
  const ProfileFieldReader doc(document, QString(), ignoredFields);
  UserProfile p;
  p.uid = uid;
  // Each fallback is read only when the step before it is missing.
  if (auto name = doc.text(QStringLiteral("displayName"))) {
    p.displayName = *name;
  } else if (auto other = doc.text(QStringLiteral("name"))) {
    p.displayName = *other;
  }
  p.username = doc.text(QStringLiteral("username")).value_or(QString());
  p.bio = doc.text(QStringLiteral("bio")).value_or(QString());
  p.category = doc.text(QStringLiteral("category")).value_or(QString());
  p.orvy = doc.text(QStringLiteral("orvy")).value_or(kDefaultProfileOrvy);
  p.orvyPackId = doc.text(QStringLiteral("orvyPackId")).value_or(QString());
  const ProfileFieldReader poses = doc.sub(QStringLiteral("orvyPoses"));
  // Goes back through text() by key rather than using value directly, so a pose with a wrong type
  // is reported and left out while the others load.
  for (const auto& [pose, value] : poses.map()) {
    if (auto image = poses.text(pose)) p.orvyPoses.insert(pose, *image);
  }
  p.currentStreak = doc.integer(QStringLiteral("currentStreak")).value_or(stats.currentStreak);
  p.topStreak = doc.integer(QStringLiteral("topStreak")).value_or(0);
  const ProfileFieldReader prefs = doc.sub(QStringLiteral("preferences"));
  // The preferences map is asked first, then the top level. With no balance in preferences, 120 at
  // the top level and no score in either place, balance and score both become 120.
  if (auto coins = prefs.integer(QStringLiteral("synapseBalance"))) {
    p.synapseBalance = *coins;
  } else {
    p.synapseBalance = doc.integer(QStringLiteral("synapseBalance")).value_or(0);
  }
  // A user with no score anywhere shows the coin balance as the score.
  if (auto score = prefs.integer(QStringLiteral("synapseScore"))) {
    p.synapseScore = *score;
  } else {
    p.synapseScore = doc.integer(QStringLiteral("synapseScore")).value_or(p.synapseBalance);
  }
  // Looks at the current month's key alone, so the count reads 0 once the month turns, without a
  // reset being stored.
  p.usernameChangesThisMonth =
      doc.sub(QStringLiteral("usernameChanges")).integer(usernameMonthKey(now.date())).value_or(0);
  if (auto at = doc.timestamp(QStringLiteral("lastUsernameChange"))) {
    p.lastUsernameChange = QDateTime::fromMSecsSinceEpoch(at->toMs(), now.timeZone());
  }
  p.todaySeconds = stats.todaySeconds;
  p.weekSeconds = stats.weekSeconds;
  p.monthSeconds = stats.monthSeconds;
  p.lifetimeSeconds = stats.lifetimeSeconds;
  p.longestSessionSeconds = stats.longestSessionSeconds;
  p.totalMcqs = stats.totalMcqs;
  p.totalMcqScore = stats.totalMcqScore;
  p.consistencyPercent = stats.consistencyPercent;
  p.totalKmRun = doc.number(QStringLiteral("totalKmRun")).value_or(0.0);
  p.totalRunningSeconds = doc.integer(QStringLiteral("totalRunningSeconds")).value_or(0);
  p.totalWorkoutSeconds = doc.integer(QStringLiteral("totalWorkoutSeconds")).value_or(0);
  p.isGtReviewEnabled = gtReviewEnabledIn(document, ignoredFields);
  p.isRunning = doc.boolean(QStringLiteral("isRunning")).value_or(false);
  p.secondsElapsed = doc.integer(QStringLiteral("secondsElapsed")).value_or(0);
  p.activeRoomId = doc.text(QStringLiteral("activeRoomId"));
  p.activeRoomName = doc.text(QStringLiteral("activeRoomName"));
  return p;
}

// The store is held by reference across both awaits and must outlive the task; uid is taken by
// value so that it lives in the coroutine.
QCoro::Task<UserProfile> fetchUserProfile(cloud::DocumentStore& store, QString uid) {
  const QString path = cloud::userDocPath(uid);
  const cloud::DocumentSnapshot snap = co_await store.getDocument(path);
  // A missing document goes on as an empty map, so the statistics are still computed and the
  // profile gets its defaults.
  const Map data = snap.exists ? snap.data : Map();
  const UserStats stats = co_await computeUserStats(store, uid, data);
  QStringList ignored;
  UserProfile profile = buildUserProfile(uid, data, stats, Clock::instance().now(), &ignored);
  if (!ignored.isEmpty()) {
    debugLine(QStringLiteral("fetchUserProfile: ignored wrongly typed fields of ") + path + QStringLiteral(": ") +
              ignored.join(QStringLiteral(", ")));
  }
  co_return profile;
}

QCoro::Task<void> setGtReviewEnabled(QString uid, bool enabled, cloud::DocumentStore* store) {
  // Thrown inside the coroutine, so the caller meets it when awaiting the task.
  if (!store) throw AppError(QStringLiteral("The cloud store is not available."), QStringLiteral("unavailable"));
  const QString path = cloud::userDocPath(uid);
  cloud::Map fields;
  fields.set(QStringLiteral("isGtReviewEnabled"), enabled);
  co_await store->setMerge(path, std::move(fields));
}

}  // namespace orv
