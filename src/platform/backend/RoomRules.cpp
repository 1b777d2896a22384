// Rules of the study rooms: room reports, and a room admin's approval written
// into the member's user document. How to add a collection: AccessRules.h.
#include "platform/backend/AccessRules.h"

namespace orv::backend {

namespace {

// roomReports/{reporterUid}_{targetUid}: the reporter files (and later
// replaces) it in their own name; the moderators' resolution is the back
// end's. Reporters read their own reports (the daily limit counts them).
const QStringList kResolutionFields = {QStringLiteral("resolved"), QStringLiteral("resolution"),
                                       QStringLiteral("resolvedAt"), QStringLiteral("resolvedBy")};

// The id names the reporter, so a reporter may also look for a report not filed yet.
bool isReportersOwn(const RuleRequest& r) {
  return r.signedIn() && (r.param(QStringLiteral("id")).startsWith(r.uid() + QLatin1Char('_')) ||
                          r.before().value(QStringLiteral("reporterUid")).toString() == r.uid());
}

bool filesReport(const RuleRequest& r) {
  const QString me = r.uid();
  return r.signedIn() && r.param(QStringLiteral("id")).startsWith(me + QLatin1Char('_')) &&
         r.after().value(QStringLiteral("reporterUid")).toString() == me &&
         (!r.exists() || r.before().value(QStringLiteral("reporterUid")).toString() == me);
}

Refusal resolutionUntouched(const RuleRequest& r) {
  for (const QString& f : kResolutionFields)
    if (r.after().contains(f)) return QStringLiteral("%1 is written by the back end only").arg(f);
  return std::nullopt;
}

// A room admin's approval adds the room to the member's joinedRooms: rooms
// are only added, each one the caller administers, and nothing else changes.
bool isRoomApproval(const RuleRequest& r) {
  if (!r.signedIn() || r.op() != cloud::AccessRequest::Op::Update || !r.changesOnly({QStringLiteral("joinedRooms")}))
    return false;
  const QStringList before = r.before().value(QStringLiteral("joinedRooms")).toStringList();
  const QStringList after = r.after().value(QStringLiteral("joinedRooms")).toStringList();
  for (const QString& room : before)
    if (!after.contains(room)) return false;
  for (const QString& room : after) {
    if (before.contains(room)) continue;
    const std::optional<cloud::Map> doc = cloud::isValidDocumentId(room) ? r.get(QStringLiteral("rooms/") + room) : std::nullopt;
    if (!doc || doc->value(QStringLiteral("adminId")).toString() != r.uid()) return false;
  }
  return true;
}

}  // namespace

void addRoomRules(RuleSet& rules) {
  const QString report = QStringLiteral("roomReports/{id}");
  rules.allow(report, ops::Read, isReportersOwn);
  rules.allow(report, ops::Read, when::admin);
  rules.allow(report, ops::Create | ops::Update, filesReport);
  rules.require(report, ops::Create | ops::Update, resolutionUntouched);

  rules.allow(QStringLiteral("users/{uid}"), ops::Update, isRoomApproval);
}

}  // namespace orv::backend
