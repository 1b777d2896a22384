// Rules of the study buddy: requests, pairing and nudges. How to add a
// collection: AccessRules.h.
#include "platform/backend/AccessRules.h"

namespace orv::backend {

namespace {

const QString kPartnerField = QStringLiteral("studyPartnerId");

// Pairing sets the caller as the other user's buddy; unpairing removes the
// caller from it. Nothing else of that document changes.
bool isPairingWrite(const RuleRequest& r) {
  if (!r.signedIn() || r.op() != cloud::AccessRequest::Op::Update || !r.changesOnly({kPartnerField})) return false;
  if (r.after().contains(kPartnerField)) return r.after().value(kPartnerField).toString() == r.uid();
  return r.before().value(kPartnerField).toString() == r.uid();
}

// A nudge is a new document in the buddy's nudges, sent in the caller's name
// by the user's buddy.
bool isNudge(const RuleRequest& r) {
  if (!r.signedIn() || r.after().value(QStringLiteral("fromId")).toString() != r.uid()) return false;
  const std::optional<cloud::Map> buddy = r.get(QStringLiteral("users/") + r.param(QStringLiteral("uid")));
  return buddy && buddy->value(kPartnerField).toString() == r.uid();
}

// studyPartnerRequests/{id}: seen by its sender and its recipient; sent in
// the caller's own name.
bool isPartyToRequest(const RuleRequest& r) {
  const cloud::Map& data = r.exists() ? r.before() : r.after();
  return r.signedIn() && (data.value(QStringLiteral("senderId")).toString() == r.uid() ||
                          data.value(QStringLiteral("recipientId")).toString() == r.uid());
}

bool sendsRequest(const RuleRequest& r) {
  return r.signedIn() && r.after().value(QStringLiteral("senderId")).toString() == r.uid() &&
         r.after().value(QStringLiteral("recipientId")).toString() != r.uid();
}

}  // namespace

void addBuddyRules(RuleSet& rules) {
  rules.allow(QStringLiteral("users/{uid}"), ops::Update, isPairingWrite);

  const QString nudge = QStringLiteral("users/{uid}/nudges/{id}");
  rules.allow(nudge, ops::Read | ops::Delete, when::owner());
  rules.allow(nudge, ops::Create, isNudge);

  const QString request = QStringLiteral("studyPartnerRequests/{id}");
  rules.allow(request, ops::Read, isPartyToRequest);
  rules.allow(request, ops::Create, sendsRequest);
  rules.allow(request, ops::Update | ops::Delete, isPartyToRequest);
}

}  // namespace orv::backend
