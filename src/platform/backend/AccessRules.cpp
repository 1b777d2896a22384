// Who may read and write what in the cloud store. Server callers (the back
// end's functions) are not checked; every other request comes through check().
//
//   reads                  everyone, except config/app (admins only)
//   any write              a signed-in caller
//   users/{uid}/**         the user uid, plus three writes into another user's
//                          document: pairing and unpairing (studyPartnerId set
//                          to, or removed from, the caller's uid), a room
//                          admin's approval (rooms added to joinedRooms), and a
//                          nudge (a new users/{uid}/nudges/{id} from the caller)
//   leaderboard_*/{id}     only entries whose id ends in "_" + the caller's uid
//   usernames/{name}       only reservations held for the caller's uid
//   config/**              admins only
//   announcements/**       admins only (the back end posts them)
//   users/{uid}            isPermaBanned and roomBanUntil: the back end only
//   rooms/{code}           created by a signed-in caller as its admin under a
//                          free code of six A-Z0-9 characters, with one member
//                          and nobody banned; changed and deleted by its admin
//                          only (adminId never changes); anyone else only moves
//                          participantCount by one (a seat: not when blocked,
//                          not past capacity) and takes only itself out of
//                          bannedUsers
//   rooms/{code}/participants/{uid}
//                          written by uid in an existing room that has not
//                          blocked it, never its warningTicket; written and
//                          deleted by the room's admin; deleted by uid
//   roomReports/{id}       only reports whose reporterUid is the caller, under
//                          the id reporterUid + "_" + targetUid
#include "platform/backend/AccessRules.h"

#include <QRegularExpression>
#include <QSet>

namespace orv::backend {

namespace {

using cloud::AccessRequest;
using cloud::Map;
using cloud::Value;
using Op = AccessRequest::Op;

const std::optional<QString> kAllow = std::nullopt;

std::optional<QString> deny(const QString& why) {
  return QStringLiteral("Missing or insufficient permissions: ") + why;
}

bool isRead(Op op) { return op == Op::Get || op == Op::List; }

// Top-level fields whose value differs between before and after.
QSet<QString> changedFields(const Map* before, const Map* after) {
  static const Map kEmpty;
  const Map& b = before ? *before : kEmpty;
  const Map& a = after ? *after : kEmpty;
  QSet<QString> out;
  for (const auto& [key, value] : a)
    if (!b.contains(key) || !(b.value(key) == value)) out.insert(key);
  for (const auto& [key, value] : b)
    if (!a.contains(key)) out.insert(key);
  return out;
}

bool onlyChanges(const AccessRequest& r, const QString& field) {
  const QSet<QString> changed = changedFields(r.before, r.after);
  return changed.isEmpty() || (changed.size() == 1 && changed.contains(field));
}

QString text(const Map* data, const QString& field) { return data ? data->value(field).toString() : QString(); }

// Pairing sets the caller as the other user's buddy; unpairing removes the
// caller from it. Nothing else of that document changes.
bool isBuddyPairingWrite(const AccessRequest& r, const QString& me) {
  if (r.op != Op::Update || !onlyChanges(r, QStringLiteral("studyPartnerId"))) return false;
  const bool hasAfter = r.after && r.after->contains(QStringLiteral("studyPartnerId"));
  if (hasAfter) return text(r.after, QStringLiteral("studyPartnerId")) == me;
  return text(r.before, QStringLiteral("studyPartnerId")) == me;
}

// The admin of rooms/{code} as stored before the request (empty: no such room).
QString roomAdminOf(const AccessRequest& r, const QString& code) {
  if (!r.existing) return QString();
  const std::optional<Map> room = r.existing(QStringLiteral("rooms/") + code);
  return room ? room->value(QStringLiteral("adminId")).toString() : QString();
}

// A room admin's approval adds the room to the member's joinedRooms; rooms
// are only added, never removed, each added one is administered by the
// caller, and nothing else changes.
bool isRoomApprovalWrite(const AccessRequest& r, const QString& me) {
  if (r.op != Op::Update || !onlyChanges(r, QStringLiteral("joinedRooms"))) return false;
  const QStringList before = r.before ? r.before->value(QStringLiteral("joinedRooms")).toStringList() : QStringList();
  const QStringList after = r.after ? r.after->value(QStringLiteral("joinedRooms")).toStringList() : QStringList();
  for (const QString& room : before)
    if (!after.contains(room)) return false;
  for (const QString& room : after)
    if (!before.contains(room) && roomAdminOf(r, room) != me) return false;
  return true;
}

// Fields of the user document that only the back end's moderation writes.
bool changesAccountBans(const AccessRequest& r) {
  if (r.op == Op::Delete) return false;
  const QSet<QString> changed = changedFields(r.before, r.after);
  return changed.contains(QStringLiteral("isPermaBanned")) || changed.contains(QStringLiteral("roomBanUntil"));
}

// A nudge is a new document in the buddy's nudges, sent in the caller's name.
bool isNudgeWrite(const AccessRequest& r, const QStringList& seg, const QString& me) {
  return r.op == Op::Create && seg.size() == 4 && seg[2] == QLatin1String("nudges") &&
         text(r.after, QStringLiteral("fromId")) == me;
}

std::optional<QString> checkUsers(const AccessRequest& r, const QStringList& seg, const QString& me) {
  if (seg.size() == 2 && changesAccountBans(r)) return deny(QStringLiteral("room bans are set by the back end"));
  if (seg.size() >= 2 && seg[1] == me) return kAllow;
  if (seg.size() == 2 && (isBuddyPairingWrite(r, me) || isRoomApprovalWrite(r, me))) return kAllow;
  if (isNudgeWrite(r, seg, me)) return kAllow;
  return deny(r.path + QStringLiteral(" belongs to another user"));
}

std::optional<QString> checkLeaderboard(const AccessRequest& r, const QStringList& seg, const QString& me) {
  if (seg.size() == 2 && seg[1].endsWith(QLatin1Char('_') + me)) return kAllow;
  return deny(r.path + QStringLiteral(" is another user's leaderboard entry"));
}

std::optional<QString> checkUsernames(const AccessRequest& r, const QString& me) {
  const bool heldByMe = !r.before || text(r.before, QStringLiteral("uid")) == me;
  const bool keptForMe = r.op == Op::Delete || text(r.after, QStringLiteral("uid")) == me;
  if (heldByMe && keptForMe) return kAllow;
  return deny(r.path + QStringLiteral(" is reserved for another user"));
}

QStringList textList(const Map* data, const QString& field) {
  return data ? data->value(field).toStringList() : QStringList();
}

// A new room: its admin is the caller, one member, nobody banned or blocked.
std::optional<QString> checkRoomCreate(const AccessRequest& r, const QString& code, const QString& me) {
  static const QRegularExpression codePattern(QStringLiteral("^[A-Z0-9]{6}$"));
  if (!codePattern.match(code).hasMatch()) return deny(QStringLiteral("a room code is six characters A-Z0-9"));
  if (text(r.after, QStringLiteral("adminId")) != me) return deny(QStringLiteral("a new room's admin is its creator"));
  if (r.after->value(QStringLiteral("participantCount")).toInt(-1) != 1)
    return deny(QStringLiteral("a new room has one member"));
  if (!textList(r.after, QStringLiteral("bannedUsers")).isEmpty() ||
      !textList(r.after, QStringLiteral("blockedUsers")).isEmpty())
    return deny(QStringLiteral("a new room bans nobody"));
  return kAllow;
}

// Someone other than the admin: a seat taken or given back (participantCount
// by one), taking only the caller out of bannedUsers.
std::optional<QString> checkRoomSeatWrite(const AccessRequest& r, const QString& me) {
  const QSet<QString> changed = changedFields(r.before, r.after);
  for (const QString& field : changed)
    if (field != QLatin1String("participantCount") && field != QLatin1String("bannedUsers"))
      return deny(r.path + QStringLiteral(": only the room's admin changes ") + field);
  const qint64 before = r.before->value(QStringLiteral("participantCount")).toInt(0);
  const qint64 after = r.after->value(QStringLiteral("participantCount")).toInt(0);
  if (after - before != 1 && after - before != -1)
    return deny(r.path + QStringLiteral(": a seat moves participantCount by one"));
  if (after > before) {
    if (textList(r.after, QStringLiteral("blockedUsers")).contains(me))
      return deny(r.path + QStringLiteral(": blocked from this room"));
    const Value& capacity = r.after->value(QStringLiteral("capacity"));
    if (after > (capacity.isNumber() ? capacity.toInt() : 50)) return deny(r.path + QStringLiteral(": the room is full"));
  }
  QStringList expected = textList(r.before, QStringLiteral("bannedUsers"));
  expected.removeAll(me);
  const QStringList banned = textList(r.after, QStringLiteral("bannedUsers"));
  if (banned != expected && banned != textList(r.before, QStringLiteral("bannedUsers")))
    return deny(r.path + QStringLiteral(": only the room's admin changes bannedUsers"));
  return kAllow;
}

std::optional<QString> checkParticipant(const AccessRequest& r, const QStringList& seg, const QString& me) {
  const QString& code = seg[1];
  if (roomAdminOf(r, code) == me && !me.isEmpty()) return kAllow;
  if (seg[3] != me) return deny(r.path + QStringLiteral(" is another member's"));
  if (r.op == Op::Delete) return kAllow;
  const std::optional<Map> room = r.resulting ? r.resulting(QStringLiteral("rooms/") + code) : std::nullopt;
  if (!room) return deny(r.path + QStringLiteral(": the room does not exist"));
  if (room->value(QStringLiteral("blockedUsers")).toStringList().contains(me))
    return deny(r.path + QStringLiteral(": blocked from this room"));
  const Value none;
  const Value& ticketBefore = r.before ? r.before->value(QStringLiteral("warningTicket")) : none;
  const Value& ticketAfter = r.after ? r.after->value(QStringLiteral("warningTicket")) : none;
  if (!(ticketBefore == ticketAfter)) return deny(r.path + QStringLiteral(": only the room's admin sets warnings"));
  return kAllow;
}

std::optional<QString> checkRooms(const AccessRequest& r, const QStringList& seg, const QString& me, bool admin) {
  if (seg.size() == 4 && seg[2] == QLatin1String("participants")) return checkParticipant(r, seg, me);
  if (seg.size() != 2) return kAllow;  // messages and requests
  if (r.op == Op::Create) return checkRoomCreate(r, seg[1], me);
  const bool roomAdmin = text(r.before, QStringLiteral("adminId")) == me;
  if (r.op == Op::Delete)
    return roomAdmin || admin ? kAllow : deny(r.path + QStringLiteral(": only the room's admin deletes it"));
  if (roomAdmin) {
    if (text(r.after, QStringLiteral("adminId")) != me) return deny(r.path + QStringLiteral(": adminId never changes"));
    return kAllow;
  }
  return checkRoomSeatWrite(r, me);
}

std::optional<QString> checkRoomReports(const AccessRequest& r, const QStringList& seg, const QString& me) {
  if (r.op == Op::Delete) return deny(QStringLiteral("reports are removed by the moderators"));
  if (seg.size() != 2 || text(r.after, QStringLiteral("reporterUid")) != me ||
      seg[1] != me + QLatin1Char('_') + text(r.after, QStringLiteral("targetUid")))
    return deny(r.path + QStringLiteral(" is not the caller's report"));
  return kAllow;
}

}  // namespace

bool hasAdminClaim(const QVariantMap& claims) {
  const QVariant v = claims.value(QStringLiteral("admin"));
  return v.typeId() == QMetaType::Bool && v.toBool();
}

std::optional<QString> AccessRules::check(const AccessRequest& r) const {
  if (r.caller.server) return kAllow;
  const QStringList seg = r.path.split(QLatin1Char('/'));
  const QString& collection = seg.value(0);
  const bool admin = r.caller.signedIn() && hasAdminClaim(r.caller.claims);

  if (isRead(r.op)) {
    if (r.path == QLatin1String("config/app") && !admin) return deny(QStringLiteral("config/app is for admins"));
    return kAllow;
  }

  if (!r.caller.signedIn()) return deny(QStringLiteral("sign in to write"));
  const QString& me = r.caller.uid;

  if (collection == QLatin1String("users")) return checkUsers(r, seg, me);
  if (collection == QLatin1String("leaderboard_daily") || collection == QLatin1String("leaderboard_weekly") ||
      collection == QLatin1String("leaderboard_monthly"))
    return checkLeaderboard(r, seg, me);
  if (collection == QLatin1String("usernames")) return checkUsernames(r, me);
  if (collection == QLatin1String("rooms")) return checkRooms(r, seg, me, admin);
  if (collection == QLatin1String("roomReports")) return checkRoomReports(r, seg, me);
  if (collection == QLatin1String("config") || collection == QLatin1String("announcements"))
    return admin ? kAllow : deny(r.path + QStringLiteral(" is for admins"));
  return kAllow;
}

}  // namespace orv::backend
