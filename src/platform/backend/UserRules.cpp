// Rules of each user's own data: users/{uid}, its sub-collections and the
// username reservations. How to add a collection: AccessRules.h.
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
    "todos",      "gt_reviews",  "recall_cards",   "recall_decks", "recall_folders", "inbox",
};

Refusal backEndFieldsUntouched(const RuleRequest& r) {
  const QSet<QString> changed = r.changedFields();
  for (const QString& f : kBackEndUserFields)
    if (changed.contains(f)) return QStringLiteral("%1 is written by the back end only").arg(f);
  return std::nullopt;
}

// usernames/{name} = {uid}: held by one user, who alone may change or free it.
bool holdsUsername(const RuleRequest& r) {
  if (!r.signedIn()) return false;
  const bool heldByCaller = !r.exists() || r.before().value(QStringLiteral("uid")).toString() == r.uid();
  const bool keptForCaller =
      r.op() == cloud::AccessRequest::Op::Delete || r.after().value(QStringLiteral("uid")).toString() == r.uid();
  return heldByCaller && keptForCaller;
}

}  // namespace

void addUserRules(RuleSet& rules) {
  const QString user = QStringLiteral("users/{uid}");
  rules.allow(user, ops::All, when::owner());
  rules.allow(user, ops::Read, when::admin);
  rules.allow(user, ops::Read, when::signedIn, kPublicProfileFields);
  rules.require(user, ops::Create | ops::Update, backEndFieldsUntouched);

  for (const char* collection : kOwnCollections) {
    const QString path = user + QLatin1Char('/') + QLatin1String(collection) + QStringLiteral("/{id}");
    rules.allow(path, ops::All, when::owner());
  }
  // Profiles show other users' studied time per day.
  for (const char* days : {"dailyStats", "daily_stats"})
    rules.allow(user + QLatin1Char('/') + QLatin1String(days) + QStringLiteral("/{id}"), ops::Read, when::signedIn,
                {QStringLiteral("totalSeconds")});

  const QString username = QStringLiteral("usernames/{name}");
  rules.allow(username, ops::Read, when::signedIn);
  rules.allow(username, ops::Write, holdsUsername);
}

}  // namespace orv::backend
