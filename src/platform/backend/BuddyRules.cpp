// Rules of the study buddy: requests, pairing, the pair's chat and
// challenges, and nudges. How to add a collection: AccessRules.h.
#include "platform/backend/AccessRules.h"

namespace orv::backend {

namespace {

using Op = cloud::AccessRequest::Op;

const QString kPartnerField = QStringLiteral("studyPartnerId");
const QString kAcceptedRequestField = QStringLiteral("studyPartnerRequestId");

// What other signed-in users read of users/{uid} for the buddy: the search
// and the request checks. The live status is the buddy's only; the block
// list is seen only by the users on it (the search and the request leave out
// whoever blocked the caller, and to everybody else the list reads as empty).
const QStringList kBuddyVisibleFields = {
    QStringLiteral("studyPartnerEnabled"), QStringLiteral("studyPartnerChatEnabled"), QStringLiteral("equippedOrvy"),
};

QString text(const cloud::Map& m, const QString& field) { return m.value(field).toString(); }

// Setting the caller as another user's buddy: only in the commit that
// accepts a pending request that user sent the caller (the caller's own
// document names that request and the same commit pairs the caller with
// that user), and only while that user has no other buddy. Clearing: only
// when the buddy is the caller.
bool isPairingWrite(const RuleRequest& r) {
  if (!r.signedIn() || r.op() != Op::Update || !r.changesOnly({kPartnerField})) return false;
  const QString other = r.param(QStringLiteral("uid"));
  if (!r.after().contains(kPartnerField)) return text(r.before(), kPartnerField) == r.uid();
  if (text(r.after(), kPartnerField) != r.uid()) return false;
  const QString previous = text(r.before(), kPartnerField);
  if (!previous.isEmpty() && previous != r.uid()) return false;
  const std::optional<cloud::Map> mine = r.get(QStringLiteral("users/") + r.uid());
  if (!mine || text(*mine, kPartnerField) != other) return false;
  const QString requestId = text(*mine, kAcceptedRequestField);
  if (requestId.isEmpty() || requestId.contains(QLatin1Char('/'))) return false;
  const QString requestPath = QStringLiteral("studyPartnerRequests/") + requestId;
  const std::optional<cloud::Map> request = r.get(requestPath);
  const std::optional<cloud::Map> stored = r.getStored(requestPath);
  return request && stored && text(*request, QStringLiteral("senderId")) == other &&
         text(*request, QStringLiteral("recipientId")) == r.uid() &&
         text(*request, QStringLiteral("status")) == QLatin1String("accepted") &&
         text(*stored, QStringLiteral("status")) == QLatin1String("pending");
}

// A nudge is a new document in the buddy's nudges, sent in the caller's name
// by the user's buddy.
bool isNudge(const RuleRequest& r) {
  if (!r.signedIn() || text(r.after(), QStringLiteral("fromId")) != r.uid()) return false;
  const std::optional<cloud::Map> buddy = r.get(QStringLiteral("users/") + r.param(QStringLiteral("uid")));
  return buddy && text(*buddy, kPartnerField) == r.uid();
}

// studyPartnerRequests/{id}: seen and deleted (a block's clean-up) by its
// sender and its recipient.
bool isPartyToRequest(const RuleRequest& r) {
  const cloud::Map& data = r.exists() ? r.before() : r.after();
  return r.signedIn() && (text(data, QStringLiteral("senderId")) == r.uid() ||
                          text(data, QStringLiteral("recipientId")) == r.uid());
}

// Sent in the caller's own name, pending, to someone else who has not blocked the caller.
bool sendsRequest(const RuleRequest& r) {
  if (!r.signedIn() || text(r.after(), QStringLiteral("senderId")) != r.uid()) return false;
  const QString recipient = text(r.after(), QStringLiteral("recipientId"));
  if (recipient.isEmpty() || recipient == r.uid() || recipient.contains(QLatin1Char('/'))) return false;
  if (text(r.after(), QStringLiteral("status")) != QLatin1String("pending")) return false;
  const std::optional<cloud::Map> to = r.get(QStringLiteral("users/") + recipient);
  return !to || !to->value(QStringLiteral("blockedUsers")).toStringList().contains(r.uid());
}

// Answered once, by its recipient: pending becomes accepted or rejected, nothing else changes.
bool answersBuddyRequest(const RuleRequest& r) {
  if (!r.signedIn() || text(r.before(), QStringLiteral("recipientId")) != r.uid()) return false;
  if (!r.changesOnly({QStringLiteral("status")})) return false;
  if (text(r.before(), QStringLiteral("status")) != QLatin1String("pending")) return false;
  const QString status = text(r.after(), QStringLiteral("status"));
  return status == QLatin1String("accepted") || status == QLatin1String("rejected");
}

// studyPartnerChats/{pairId}: the pair id is the two uids joined by "_".
bool inPair(const RuleRequest& r) {
  const QString pair = r.param(QStringLiteral("pairId"));
  return r.signedIn() && (pair.startsWith(r.uid() + QLatin1Char('_')) || pair.endsWith(QLatin1Char('_') + r.uid()));
}

// The two users of the pair are each other's buddies now.
bool pairedInPair(const RuleRequest& r) {
  if (!inPair(r)) return false;
  const std::optional<cloud::Map> mine = r.get(QStringLiteral("users/") + r.uid());
  const QString buddy = mine ? text(*mine, kPartnerField) : QString();
  if (buddy.isEmpty() || buddy.contains(QLatin1Char('/'))) return false;
  const QString pair = r.param(QStringLiteral("pairId"));
  if (pair != r.uid() + QLatin1Char('_') + buddy && pair != buddy + QLatin1Char('_') + r.uid()) return false;
  const std::optional<cloud::Map> theirs = r.get(QStringLiteral("users/") + buddy);
  return theirs && text(*theirs, kPartnerField) == r.uid();
}

bool postsMessage(const RuleRequest& r) {
  return pairedInPair(r) && text(r.after(), QStringLiteral("senderId")) == r.uid();
}

bool createsChallenge(const RuleRequest& r) {
  return pairedInPair(r) && text(r.after(), QStringLiteral("creatorId")) == r.uid();
}

// A progress update changes only the writer's own entries of `progress` and `completed`.
bool updatesOwnProgress(const RuleRequest& r) {
  if (!inPair(r) || !r.changesOnly({QStringLiteral("progress"), QStringLiteral("completed")})) return false;
  for (const QString& map : {QStringLiteral("progress"), QStringLiteral("completed")}) {
    const cloud::Map before = r.before().value(map).map();
    const cloud::Map after = r.after().value(map).map();
    QSet<QString> keys;
    for (const auto& [k, v] : before) keys.insert(k);
    for (const auto& [k, v] : after) keys.insert(k);
    for (const QString& k : keys) {
      if (k == r.uid()) continue;
      if (before.contains(k) != after.contains(k) || !(before.value(k) == after.value(k))) return false;
    }
  }
  return true;
}

// The user of users/{uid} has the caller as their buddy: the buddy compares
// their statistics with the caller's.
bool isTheirBuddy(const RuleRequest& r) {
  if (!r.signedIn()) return false;
  const std::optional<cloud::Map> doc = r.get(QStringLiteral("users/") + r.param(QStringLiteral("uid")));
  return doc && text(*doc, kPartnerField) == r.uid();
}

bool isOnTheirBlockList(const RuleRequest& r) {
  return r.signedIn() && r.before().value(QStringLiteral("blockedUsers")).toStringList().contains(r.uid());
}

}  // namespace

void addBuddyRules(RuleSet& rules) {
  const QString user = QStringLiteral("users/{uid}");
  rules.allow(user, ops::Read, when::signedIn, kBuddyVisibleFields);
  rules.allow(user, ops::Update, isPairingWrite);
  // The analytics comparison: what the buddy reads beyond the public profile.
  rules.allow(user, ops::Read, isOnTheirBlockList, {QStringLiteral("blockedUsers")});
  rules.allow(user, ops::Read, isTheirBuddy,
              {QStringLiteral("dailyRunningKm"), QStringLiteral("dayOffs"), QStringLiteral("partnerStatus")});
  rules.allow(user + QStringLiteral("/subjects/{id}"), ops::Read, isTheirBuddy,
              {QStringLiteral("name"), QStringLiteral("colorValue"), QStringLiteral("isArchived")});
  rules.allow(user + QStringLiteral("/subjectStats/{id}"), ops::Read, isTheirBuddy,
              {QStringLiteral("subjectId"), QStringLiteral("dateStr"), QStringLiteral("seconds")});

  const QString nudge = QStringLiteral("users/{uid}/nudges/{id}");
  rules.allow(nudge, ops::Read | ops::Delete, when::owner());
  rules.allow(nudge, ops::Create, isNudge);

  const QString request = QStringLiteral("studyPartnerRequests/{id}");
  rules.allow(request, ops::Read | ops::Delete, isPartyToRequest);
  rules.allow(request, ops::Create, sendsRequest);
  rules.allow(request, ops::Update, answersBuddyRequest);

  const QString message = QStringLiteral("studyPartnerChats/{pairId}/messages/{id}");
  rules.allow(message, ops::Read, inPair);
  rules.allow(message, ops::Create, postsMessage);

  const QString challenge = QStringLiteral("studyPartnerChats/{pairId}/challenges/{id}");
  rules.allow(challenge, ops::Read | ops::Delete, inPair);
  rules.allow(challenge, ops::Create, createsChallenge);
  rules.allow(challenge, ops::Update, updatesOwnProgress);
}

}  // namespace orv::backend
