// Rules of each user's own data: users/{uid}, its sub-collections and the
// username reservations. How to add a collection: AccessRules.h.
#include <QDateTime>
#include <QTimeZone>

#include "platform/backend/AccessRules.h"
#include "platform/cloud/ScoreClock.h"

namespace orv::backend {

namespace {

// What other signed-in users may read of users/{uid}: what profiles,
// leaderboards, rooms and the buddy search show. The rest (e-mail, settings,
// joined rooms, bans, notification state) is the owner's.
const QStringList kPublicProfileFields = {
    QStringLiteral("username"),          QStringLiteral("displayName"),
    QStringLiteral("name"),              QStringLiteral("photoUrl"),
    QStringLiteral("bio"),               QStringLiteral("category"),
    QStringLiteral("orvy"),              QStringLiteral("orvyPackId"),
    QStringLiteral("orvyPoses"),         QStringLiteral("currentStreak"),
    QStringLiteral("topStreak"),         QStringLiteral("synapseScore"),
    QStringLiteral("synapseBalance"),    QStringLiteral("preferences.synapseScore"),
    QStringLiteral("preferences.synapseBalance"), QStringLiteral("lifetimeSeconds"),
    QStringLiteral("longestSessionSeconds"), QStringLiteral("dailyMcqs"),
    QStringLiteral("secondsElapsed"),    QStringLiteral("isRunning"),
    QStringLiteral("activeRoomId"),      QStringLiteral("activeRoomName"),
    QStringLiteral("totalKmRun"),        QStringLiteral("totalRunningSeconds"),
    QStringLiteral("totalWorkoutSeconds"), QStringLiteral("isGtReviewEnabled"),
    QStringLiteral("studyPartnerId"),    QStringLiteral("studyPartnerQuestions"),
};

// Fields of users/{uid} that only the back end writes (moderation, admin
// rights, and the statistics the app reads but never writes); a client's
// write that changes one is refused.
const QStringList kBackEndUserFields = {QStringLiteral("isPermaBanned"),   QStringLiteral("roomBanUntil"),
                                        QStringLiteral("isAdmin"),         QStringLiteral("admin"),
                                        QStringLiteral("lifetimeSeconds"), QStringLiteral("longestSessionSeconds"),
                                        QStringLiteral("currentStreak"),   QStringLiteral("topStreak")};

// The owner's sub-collections of users/{uid}, one document level each.
const char* const kOwnCollections[] = {
    "dailyStats", "daily_stats", "study_sessions", "subjects",  "subjectStats",   "breaks",   "currentSession",
    "todos",      "gt_reviews",  "recall_cards",   "recall_decks", "recall_folders",
};

Refusal backEndFieldsUntouched(const RuleRequest& r) {
  const QSet<QString> changed = r.changedFields();
  for (const QString& f : kBackEndUserFields)
    if (changed.contains(f)) return QStringLiteral("%1 is written by the back end only").arg(f);
  return std::nullopt;
}

constexpr int kUsernameChangesPerMonth = 2;
constexpr qint64 kMaxUtcOffsetMs = 14LL * 3600 * 1000;  // the furthest any local clock is from UTC

QString lowerUsername(const std::optional<cloud::Map>& user) {
  return user ? user->value(QStringLiteral("username")).toString().trimmed().toLower() : QString();
}

// The month keys ("yyyy-MM") that are the current month somewhere on earth now.
QStringList currentMonthKeys(qint64 nowMs) {
  QStringList keys;
  for (qint64 offset : {-kMaxUtcOffsetMs, qint64(0), kMaxUtcOffsetMs}) {
    const QString key = QDateTime::fromMSecsSinceEpoch(nowMs + offset, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM"));
    if (!keys.contains(key)) keys << key;
  }
  return keys;
}

// The profile's username is never another user's reservation, and its
// changes are counted honestly: usernameChanges moves only by one, in the
// current month, to at most two a month, and never goes down.
Refusal usernameChangeHonest(const RuleRequest& r) {
  if (r.op() == cloud::AccessRequest::Op::Delete) return std::nullopt;
  const cloud::Map before = r.before().value(QStringLiteral("usernameChanges")).map();
  const cloud::Map after = r.after().value(QStringLiteral("usernameChanges")).map();
  for (const auto& [month, count] : before)
    if (after.value(month).toInt(0) < count.toInt(0)) return QStringLiteral("usernameChanges never go down");
  const QStringList months = currentMonthKeys(r.nowMs());
  int counted = 0;
  for (const auto& [month, count] : after) {
    const qint64 was = before.value(month).toInt(0);
    if (count.toInt(0) == was) continue;
    if (!months.contains(month) || count.toInt(0) != was + 1 || count.toInt(0) > kUsernameChangesPerMonth)
      return QStringLiteral("a username changes at most twice a month");
    ++counted;
  }
  if (!r.changedFields().contains(QStringLiteral("username"))) return std::nullopt;
  // Every change or removal of a name the profile had is counted once (so
  // the monthly limit holds); the first name is free.
  const bool hadName = !r.before().value(QStringLiteral("username")).toString().isEmpty();
  if (hadName && counted != 1) return QStringLiteral("a username change is counted in usernameChanges");
  const QString lower = r.after().value(QStringLiteral("username")).toString().trimmed().toLower();
  if (lower.isEmpty() || !cloud::isValidDocumentId(lower)) return std::nullopt;
  const std::optional<cloud::Map> held = r.get(QStringLiteral("usernames/") + lower);
  if (held && held->value(QStringLiteral("uid")).toString() != r.param(QStringLiteral("uid")))
    return QStringLiteral("the username is another user's");
  return std::nullopt;
}

// The score only grows by what studying can earn (platform/cloud/ScoreClock.h):
// every gain moves synapseScoreClock forward by its points' time, and the
// clock never runs more than a day ahead of the back end's time, so since
// the clock was first set the score gained at most one day's points per day
// (a score with no clock yet starts two days back). Falls (a season's reset,
// an older device's write) are free; a score that is no whole number counts
// as none, as its readers take it.
Refusal scoreGainsEarned(const RuleRequest& r) {
  if (r.op() == cloud::AccessRequest::Op::Delete) return std::nullopt;
  const cloud::Map& before = r.before();
  const cloud::Map& after = r.after();
  const cloud::Value& clock = after.value(cloud::scoreClockField());
  const cloud::Value& wasClock = before.value(cloud::scoreClockField());
  if (!(clock == wasClock)) {
    if (!clock.isInt()) return QStringLiteral("synapseScoreClock is a time in milliseconds, kept once set");
    if (wasClock.isInt() && *clock.asInt() < *wasClock.asInt()) return QStringLiteral("synapseScoreClock never goes back");
    if (*clock.asInt() > r.nowMs() + cloud::kScoreDayMs) return QStringLiteral("synapseScoreClock runs at most a day ahead");
  }
  const qint64 gain = cloud::documentScore(after) - cloud::documentScore(before);
  if (gain <= 0) return std::nullopt;
  const qint64 from = wasClock.isInt() ? *wasClock.asInt() : r.nowMs() - 2 * cloud::kScoreDayMs;
  if (!clock.isInt() || *clock.asInt() < from + gain * cloud::kScoreMsPerPoint)
    return QStringLiteral("a score gain of %1 moves synapseScoreClock by %2 ms").arg(gain).arg(gain * cloud::kScoreMsPerPoint);
  return std::nullopt;
}

// usernames/{name} = {uid}: reserved by the user whose profile takes the
// name in the same commit (giving back the name it held), freed by its holder
// when the profile no longer has it; so a user holds one name.
bool holdsUsername(const RuleRequest& r) {
  if (!r.signedIn()) return false;
  const QString name = r.param(QStringLiteral("name"));
  const bool heldByCaller = !r.exists() || r.before().value(QStringLiteral("uid")).toString() == r.uid();
  if (!heldByCaller) return false;
  const QString userPath = QStringLiteral("users/") + r.uid();
  const std::optional<cloud::Map> profile = r.get(userPath);
  if (r.op() == cloud::AccessRequest::Op::Delete) return lowerUsername(profile) != name;
  if (r.after().value(QStringLiteral("uid")).toString() != r.uid() || lowerUsername(profile) != name) return false;
  const QString previous = lowerUsername(r.getStored(userPath));
  if (previous.isEmpty() || previous == name || !cloud::isValidDocumentId(previous)) return true;
  const std::optional<cloud::Map> old = r.get(QStringLiteral("usernames/") + previous);
  return !old || old->value(QStringLiteral("uid")).toString() != r.uid();
}

// A day document holds at most the seconds the day has had so far (in the
// time zone furthest ahead), never more than a day's, and never a day that
// has not begun.
Refusal dayTotalsBounded(const RuleRequest& r) {
  // (A document whose id is no day counts for no day: a day's seconds at most.)
  const QDate day = QDate::fromString(r.param(QStringLiteral("id")), QStringLiteral("yyyy-MM-dd"));
  const qint64 most = day.isValid() ? periodSecondsSoFar(day, 86400, r.nowMs()) : 86400;
  if (most <= 0) return QStringLiteral("no day document for a day that has not begun");
  for (const QString& f : {QStringLiteral("totalSeconds"), QStringLiteral("longestSession")}) {
    const cloud::Value& v = r.after().value(f);
    if (!v.isNull() && (!v.isNumber() || v.toInt() < 0 || v.toInt() > most))
      return QStringLiteral("%1 is a number of seconds from 0 to %2").arg(f).arg(most);
  }
  return std::nullopt;
}

}  // namespace

void addUserRules(RuleSet& rules) {
  const QString user = QStringLiteral("users/{uid}");
  rules.allow(user, ops::All, when::owner());
  rules.allow(user, ops::Read, when::admin);
  rules.allow(user, ops::Read, when::signedIn, kPublicProfileFields);
  rules.require(user, ops::Create | ops::Update, backEndFieldsUntouched);
  rules.require(user, ops::Create | ops::Update, usernameChangeHonest);
  rules.require(user, ops::Create | ops::Update, scoreGainsEarned);
  // The back end's notifications of the user (ticket replies): read, never
  // written, by the user (removed with the account).
  rules.allow(user + QStringLiteral("/inbox/{id}"), ops::Read | ops::Delete, when::owner());

  for (const char* collection : kOwnCollections) {
    const QString path = user + QLatin1Char('/') + QLatin1String(collection) + QStringLiteral("/{id}");
    rules.allow(path, ops::All, when::owner());
  }
  // Profiles show other users' studied time per day.
  for (const char* days : {"dailyStats", "daily_stats"}) {
    const QString path = user + QLatin1Char('/') + QLatin1String(days) + QStringLiteral("/{id}");
    rules.allow(path, ops::Read, when::signedIn, {QStringLiteral("totalSeconds")});
    rules.require(path, ops::Create | ops::Update, dayTotalsBounded);
  }

  const QString username = QStringLiteral("usernames/{name}");
  rules.allow(username, ops::Read, when::signedIn);
  rules.allow(username, ops::Write, holdsUsername);
}

}  // namespace orv::backend
