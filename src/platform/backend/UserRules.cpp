// Rules of each user's own data: users/{uid}, its sub-collections and the
// username reservations. How to add a collection: AccessRules.h.
#include <QDateTime>
#include <QTimeZone>

#include "platform/backend/AccessRules.h"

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

// Fields of users/{uid} that only the back end writes (moderation and admin
// rights); a client's write that changes one is refused.
const QStringList kBackEndUserFields = {QStringLiteral("isPermaBanned"), QStringLiteral("roomBanUntil"),
                                        QStringLiteral("isAdmin"), QStringLiteral("admin")};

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
  for (const auto& [month, count] : after) {
    const qint64 was = before.value(month).toInt(0);
    if (count.toInt(0) == was) continue;
    if (!months.contains(month) || count.toInt(0) != was + 1 || count.toInt(0) > kUsernameChangesPerMonth)
      return QStringLiteral("a username changes at most twice a month");
  }
  if (!r.changedFields().contains(QStringLiteral("username"))) return std::nullopt;
  const QString lower = r.after().value(QStringLiteral("username")).toString().trimmed().toLower();
  if (lower.isEmpty() || !cloud::isValidDocumentId(lower)) return std::nullopt;
  const std::optional<cloud::Map> held = r.get(QStringLiteral("usernames/") + lower);
  if (held && held->value(QStringLiteral("uid")).toString() != r.param(QStringLiteral("uid")))
    return QStringLiteral("the username is another user's");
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
