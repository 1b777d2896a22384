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
#include "platform/backend/AccessRules.h"

#include <QSet>

namespace orv::backend {

namespace {

using cloud::AccessRequest;
using cloud::Map;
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

// A room admin's approval adds the room to the member's joinedRooms; rooms
// are only added, never removed, and nothing else changes.
bool isRoomApprovalWrite(const AccessRequest& r) {
  if (r.op != Op::Update || !onlyChanges(r, QStringLiteral("joinedRooms"))) return false;
  const QStringList before = r.before ? r.before->value(QStringLiteral("joinedRooms")).toStringList() : QStringList();
  const QStringList after = r.after ? r.after->value(QStringLiteral("joinedRooms")).toStringList() : QStringList();
  for (const QString& room : before)
    if (!after.contains(room)) return false;
  return true;
}

// A nudge is a new document in the buddy's nudges, sent in the caller's name.
bool isNudgeWrite(const AccessRequest& r, const QStringList& seg, const QString& me) {
  return r.op == Op::Create && seg.size() == 4 && seg[2] == QLatin1String("nudges") &&
         text(r.after, QStringLiteral("fromId")) == me;
}

std::optional<QString> checkUsers(const AccessRequest& r, const QStringList& seg, const QString& me) {
  if (seg.size() >= 2 && seg[1] == me) return kAllow;
  if (seg.size() == 2 && (isBuddyPairingWrite(r, me) || isRoomApprovalWrite(r))) return kAllow;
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
  if (collection == QLatin1String("config") || collection == QLatin1String("announcements"))
    return admin ? kAllow : deny(r.path + QStringLiteral(" is for admins"));
  return kAllow;
}

}  // namespace orv::backend
