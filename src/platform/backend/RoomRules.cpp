// Rules of the study rooms: the rooms, their members, notices and join
// requests, room reports, and a room admin's approval written into the
// member's user document. How to add a collection: AccessRules.h.
//
//   rooms/{code}       read by signed-in users; created by a signed-in caller
//                      as its admin under a free code of six A-Z0-9 characters,
//                      with one member and nobody banned; changed and deleted
//                      by its admin only (adminId never changes); anyone else
//                      only moves participantCount by one (a seat: not when
//                      blocked, not past capacity) and takes only itself out
//                      of bannedUsers
//   .../participants/{uid}
//                      written by uid in an existing room that has not blocked
//                      it, never its warningTicket, and created by uid only in
//                      a room that admits without approval; written and deleted
//                      by the room's admin (never created for a blocked user);
//                      deleted by uid, and by anyone once the room is gone (the
//                      admin's leave deletes both at once)
//                      (a member's challenge progress only by uid itself)
//   .../messages/{id}  read by signed-in users; added only by the room's
//                      members and its admin: a chat message or shared deck
//                      in the caller's own name, while chat is on and the
//                      caller is not left out by chatAllowedUsers; notices
//                      (type "system") by any member
//   .../requests/{uid} filed by uid as a pending request of its own, read and
//                      withdrawn by uid; read by the room's admin, who only
//                      answers it (the status, approved or rejected)
#include <QRegularExpression>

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

QStringList roomList(const cloud::Map& data, const QString& field) { return data.value(field).toStringList(); }

// The room of a member document, request or notice, as the request leaves it.
std::optional<cloud::Map> roomOf(const RuleRequest& r) {
  return r.get(QStringLiteral("rooms/") + r.param(QStringLiteral("code")));
}

bool isAdminOfRoomOf(const RuleRequest& r) {
  const auto room = roomOf(r);
  return r.signedIn() && room && room->value(QStringLiteral("adminId")).toString() == r.uid();
}

bool createsRoom(const RuleRequest& r) {
  static const QRegularExpression codePattern(QStringLiteral("^[A-Z0-9]{6}$"));
  return r.signedIn() && codePattern.match(r.param(QStringLiteral("code"))).hasMatch() &&
         r.after().value(QStringLiteral("adminId")).toString() == r.uid() &&
         r.after().value(QStringLiteral("participantCount")).toInt(-1) == 1 &&
         roomList(r.after(), QStringLiteral("bannedUsers")).isEmpty() &&
         roomList(r.after(), QStringLiteral("blockedUsers")).isEmpty();
}

bool isRoomsAdmin(const RuleRequest& r) {
  return r.signedIn() && r.before().value(QStringLiteral("adminId")).toString() == r.uid();
}

bool adminEditsRoom(const RuleRequest& r) {
  return isRoomsAdmin(r) && r.after().value(QStringLiteral("adminId")).toString() == r.uid();
}

// Someone other than the admin: a seat taken or given back, lifting only its own kick.
bool movesOneSeat(const RuleRequest& r) {
  if (!r.signedIn() || !r.changesOnly({QStringLiteral("participantCount"), QStringLiteral("bannedUsers")})) return false;
  const qint64 before = r.before().value(QStringLiteral("participantCount")).toInt(0);
  const qint64 after = r.after().value(QStringLiteral("participantCount")).toInt(0);
  if (after - before != 1 && after - before != -1) return false;
  if (after > before) {
    if (roomList(r.after(), QStringLiteral("blockedUsers")).contains(r.uid())) return false;
    const cloud::Value& capacity = r.after().value(QStringLiteral("capacity"));
    if (after > (capacity.isNumber() ? capacity.toInt() : 50)) return false;
  }
  const QStringList was = roomList(r.before(), QStringLiteral("bannedUsers"));
  QStringList withoutMe = was;
  withoutMe.removeAll(r.uid());
  const QStringList now = roomList(r.after(), QStringLiteral("bannedUsers"));
  return now == was || now == withoutMe;
}

bool deletesRoom(const RuleRequest& r) { return isRoomsAdmin(r) || r.isAdmin(); }

bool writesOwnMember(const RuleRequest& r) {
  if (!r.signedIn() || r.param(QStringLiteral("uid")) != r.uid()) return false;
  const auto room = roomOf(r);
  if (!room || roomList(*room, QStringLiteral("blockedUsers")).contains(r.uid())) return false;
  // In an approval room only the admin's approval seats a member.
  if (r.op() == cloud::AccessRequest::Op::Create &&
      room->value(QStringLiteral("joinMethod")).toString() == QLatin1String("Join after approval"))
    return false;
  return r.before().value(QStringLiteral("warningTicket")) == r.after().value(QStringLiteral("warningTicket"));
}

bool adminWritesMember(const RuleRequest& r) {
  if (!isAdminOfRoomOf(r)) return false;
  return r.op() != cloud::AccessRequest::Op::Create ||
         !roomList(*roomOf(r), QStringLiteral("blockedUsers")).contains(r.param(QStringLiteral("uid")));
}

bool deletesMember(const RuleRequest& r) {
  return r.signedIn() && (r.param(QStringLiteral("uid")) == r.uid() || !roomOf(r) || isAdminOfRoomOf(r));
}

// The fields of a member's challenge progress, written by its own client only.
const QStringList kChallengeProgressFields = {QStringLiteral("challengeProgress"), QStringLiteral("challengeCompleted"),
                                              QStringLiteral("dailyChallengeProgress"),
                                              QStringLiteral("dailyChallengeCompleted")};

Refusal progressIsMembersOwn(const RuleRequest& r) {
  if (r.param(QStringLiteral("uid")) == r.uid()) return std::nullopt;
  const QSet<QString> changed = r.changedFields();
  for (const QString& f : kChallengeProgressFields)
    if (changed.contains(f)) return QStringLiteral("%1 is written by the member only").arg(f);
  return std::nullopt;
}

bool postsAsMember(const RuleRequest& r) {
  if (!r.signedIn()) return false;
  const auto room = roomOf(r);
  if (!room) return false;
  const bool admin = room->value(QStringLiteral("adminId")).toString() == r.uid();
  if (!admin && !r.get(QStringLiteral("rooms/") + r.param(QStringLiteral("code")) + QStringLiteral("/participants/") + r.uid()))
    return false;
  const cloud::Value& type = r.after().value(QStringLiteral("type"));
  if (type.isString() && type.toString() == QLatin1String("system")) return true;
  if (r.after().value(QStringLiteral("senderId")).toString() != r.uid()) return false;
  if (room->value(QStringLiteral("chatEnabled")) != cloud::Value(true)) return false;
  const QStringList allowed = roomList(*room, QStringLiteral("chatAllowedUsers"));
  return allowed.isEmpty() || allowed.contains(r.uid());
}

bool isOwnRequest(const RuleRequest& r) { return r.signedIn() && r.param(QStringLiteral("uid")) == r.uid(); }

bool filesOwnRequest(const RuleRequest& r) {
  return isOwnRequest(r) && r.after().value(QStringLiteral("userId")).toString() == r.uid() &&
         r.after().value(QStringLiteral("status")).toString() == QLatin1String("pending");
}

bool answersJoinRequest(const RuleRequest& r) {
  const QString status = r.after().value(QStringLiteral("status")).toString();
  return isAdminOfRoomOf(r) && r.exists() && r.changesOnly({QStringLiteral("status")}) &&
         (status == QLatin1String("approved") || status == QLatin1String("rejected"));
}

}  // namespace

void addRoomRules(RuleSet& rules) {
  const QString room = QStringLiteral("rooms/{code}");
  rules.allow(room, ops::Read, when::signedIn);
  rules.allow(room, ops::Create, createsRoom);
  rules.allow(room, ops::Update, adminEditsRoom);
  rules.allow(room, ops::Update, movesOneSeat);
  rules.allow(room, ops::Delete, deletesRoom);

  const QString member = QStringLiteral("rooms/{code}/participants/{uid}");
  rules.allow(member, ops::Read, when::signedIn);
  rules.allow(member, ops::Create | ops::Update, writesOwnMember);
  rules.allow(member, ops::Create | ops::Update, adminWritesMember);
  rules.allow(member, ops::Delete, deletesMember);
  rules.require(member, ops::Create | ops::Update, progressIsMembersOwn);

  const QString notice = QStringLiteral("rooms/{code}/messages/{id}");
  rules.allow(notice, ops::Read, when::signedIn);
  rules.allow(notice, ops::Create, postsAsMember);

  const QString request = QStringLiteral("rooms/{code}/requests/{uid}");
  rules.allow(request, ops::Read | ops::Delete, isOwnRequest);
  rules.allow(request, ops::Create | ops::Update, filesOwnRequest);
  rules.allow(request, ops::Read, isAdminOfRoomOf);
  rules.allow(request, ops::Update, answersJoinRequest);

  const QString report = QStringLiteral("roomReports/{id}");
  rules.allow(report, ops::Read, isReportersOwn);
  rules.allow(report, ops::Read, when::admin);
  rules.allow(report, ops::Create | ops::Update, filesReport);
  rules.require(report, ops::Create | ops::Update, resolutionUntouched);

  rules.allow(QStringLiteral("users/{uid}"), ops::Update, isRoomApproval);
}

}  // namespace orv::backend
