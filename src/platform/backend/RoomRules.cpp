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
#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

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

using RoomOp = cloud::AccessRequest::Op;

const QString kCountField = QStringLiteral("participantCount");
const QString kApprovalMethod = QStringLiteral("Join after approval");
constexpr int kMaxRoomNameChars = 100;  // a member's name and nickname in a room
constexpr int kMaxChatChars = 200;
constexpr int kMaxNoticeChars = 300;
constexpr qint64 kMessageClockSlackMs = 24LL * 3600 * 1000;

// What everybody signed in reads of a room: everything but the passcode's
// hash, which only the room's admin reads (a join proves the passcode
// instead, see rooms/{code}/passcodes/{uid}).
const QStringList kRoomPublicFields = {
    QStringLiteral("name"),           QStringLiteral("adminId"),          QStringLiteral("bannedUsers"),
    QStringLiteral("isPrivate"),      kCountField,                         QStringLiteral("createdAt"),
    QStringLiteral("category"),       QStringLiteral("dailyTimeGoal"),    QStringLiteral("capacity"),
    QStringLiteral("description"),    QStringLiteral("hasPassword"),      QStringLiteral("joinMethod"),
    QStringLiteral("signupQuestions"), QStringLiteral("groupNickname"),   QStringLiteral("groupOrvy"),
    QStringLiteral("environmentId"),  QStringLiteral("syncedTimerState"), QStringLiteral("syncedTimerDuration"),
    QStringLiteral("syncedTimerStartedAt"), QStringLiteral("syncedTimerRemaining"), QStringLiteral("syncedTimerType"),
    QStringLiteral("chatEnabled"),    QStringLiteral("dailyMessageLimit"), QStringLiteral("chatAllowedUsers"),
    QStringLiteral("showJoinLeaveMessages"), QStringLiteral("blockedUsers"), QStringLiteral("activeChallenges"),
    QStringLiteral("presentDays"),    QStringLiteral("totalStudySeconds"),
};
// Room fields no client changes after the creation (the back end's totals, the door's key, the owner).
const QStringList kFixedRoomFields = {QStringLiteral("adminId"), QStringLiteral("password"), QStringLiteral("hasPassword"),
                                      QStringLiteral("presentDays"), QStringLiteral("totalStudySeconds")};

QStringList roomList(const cloud::Map& data, const QString& field) { return data.value(field).toStringList(); }
QString roomText(const cloud::Map& data, const QString& field) { return data.value(field).toString(); }

QString roomPathOf(const RuleRequest& r) { return QStringLiteral("rooms/") + r.param(QStringLiteral("code")); }
QString memberPath(const QString& room, const QString& uid) { return room + QStringLiteral("/participants/") + uid; }

// The room of a member document, request or notice, as the request leaves it.
std::optional<cloud::Map> roomOf(const RuleRequest& r) { return r.get(roomPathOf(r)); }

bool isTextWithin(const cloud::Value& v, int max) { return v.isString() && v.toString().size() <= max; }

bool isAdminOfRoomOf(const RuleRequest& r) {
  const auto room = roomOf(r);
  return r.signedIn() && room && roomText(*room, QStringLiteral("adminId")) == r.uid();
}

qint64 capacityOf(const cloud::Map& room) {
  const cloud::Value& capacity = room.value(QStringLiteral("capacity"));
  return capacity.isNumber() ? capacity.toInt() : 50;
}

// The member count moves with the seats: in every commit that writes the
// room or adds or removes one of its participant documents, the count
// changes by exactly as many seats as the commit adds or removes, and never
// goes below zero. (A room the commit deletes has no count left to keep.)
Refusal countMovesWithSeats(const RuleRequest& r) {
  const QString path = roomPathOf(r);
  const std::optional<cloud::Map> room = r.get(path);
  if (!room) return std::nullopt;
  const std::optional<cloud::Map> stored = r.getStored(path);
  const cloud::Value& after = room->value(kCountField);
  const QString members = path + QStringLiteral("/participants");
  const qint64 seats = r.count(members) - r.countStored(members);
  // A room without a count (written before there was one) keeps none until a seat moves.
  if (after.isNull() && (!stored || stored->value(kCountField).isNull()) && seats == 0) return std::nullopt;
  if (!after.isInt() || *after.asInt() < 0) return QStringLiteral("participantCount must be a whole number, at least 0");
  // A new room counts the seats it has (its creator's, and any a removed room left behind).
  if (!stored) {
    if (*after.asInt() != r.count(members)) return QStringLiteral("a new room counts its seats");
    return std::nullopt;
  }
  const qint64 before = stored->value(kCountField).toInt(0);
  if (*after.asInt() - before != seats)
    return QStringLiteral("participantCount moves only with the seats the same commit adds or removes");
  return std::nullopt;
}

// A seat created or deleted by this commit.
bool seatCreatedNow(const RuleRequest& r, const QString& room, const QString& uid) {
  return r.get(memberPath(room, uid)).has_value() && !r.getStored(memberPath(room, uid)).has_value();
}
bool seatChangedNow(const RuleRequest& r, const QString& room, const QString& uid) {
  return r.get(memberPath(room, uid)).has_value() != r.getStored(memberPath(room, uid)).has_value();
}

// The admin's approval of uid's request in this commit: pending before, approved after.
bool approvedNow(const RuleRequest& r, const QString& room, const QString& uid) {
  const QString path = room + QStringLiteral("/requests/") + uid;
  const std::optional<cloud::Map> before = r.getStored(path);
  const std::optional<cloud::Map> after = r.get(path);
  return before && after && roomText(*before, QStringLiteral("status")) == QLatin1String("pending") &&
         roomText(*after, QStringLiteral("status")) == QLatin1String("approved");
}

// An admin's approval adds the room to the applicant's joinedRooms: only
// rooms the caller administers, each in the commit that approves the
// applicant's pending request and seats the applicant, and nothing else
// changes. Without a user document the approval creates one holding only
// joinedRooms.
bool isRoomApproval(const RuleRequest& r) {
  const QString applicant = r.param(QStringLiteral("uid"));
  if (!r.signedIn() || applicant == r.uid() || r.op() == RoomOp::Delete || !r.changesOnly({QStringLiteral("joinedRooms")}))
    return false;
  const QStringList before = roomList(r.before(), QStringLiteral("joinedRooms"));
  const QStringList after = roomList(r.after(), QStringLiteral("joinedRooms"));
  bool added = false;
  for (const QString& room : before)
    if (!after.contains(room)) return false;
  for (const QString& code : after) {
    if (before.contains(code)) continue;
    if (!cloud::isValidDocumentId(code)) return false;
    const QString room = QStringLiteral("rooms/") + code;
    const std::optional<cloud::Map> doc = r.get(room);
    if (!doc || roomText(*doc, QStringLiteral("adminId")) != r.uid()) return false;
    if (!approvedNow(r, room, applicant) || !seatCreatedNow(r, room, applicant)) return false;
    added = true;
  }
  return added;
}

bool isHashOrEmpty(const QString& stored) {
  static const QRegularExpression hash(QStringLiteral("^[0-9a-f]{64}$"));
  return stored.isEmpty() || hash.match(stored).hasMatch();
}

// hasPassword tells everybody whether a passcode is asked (they cannot read
// the hash): true with a passcode; absent or false without one.
bool saysWhetherPasscodeAsked(const cloud::Map& room, const QString& password) {
  const cloud::Value& says = room.value(QStringLiteral("hasPassword"));
  return password.isEmpty() ? (says.isNull() || says == cloud::Value(false)) : says == cloud::Value(true);
}

bool createsRoom(const RuleRequest& r) {
  static const QRegularExpression codePattern(QStringLiteral("^[A-Z0-9]{6}$"));
  const cloud::Map& a = r.after();
  const QString password = roomText(a, QStringLiteral("password"));
  return r.signedIn() && codePattern.match(r.param(QStringLiteral("code"))).hasMatch() &&
         roomText(a, QStringLiteral("adminId")) == r.uid() && a.value(kCountField).toInt(-1) == 1 &&
         roomList(a, QStringLiteral("bannedUsers")).isEmpty() && roomList(a, QStringLiteral("blockedUsers")).isEmpty() &&
         isHashOrEmpty(password) && saysWhetherPasscodeAsked(a, password) &&
         !a.contains(QStringLiteral("presentDays")) && !a.contains(QStringLiteral("totalStudySeconds"));
}

// An older room's passcode stored as plain text (not the hash) was never a
// secret: its readers compare it as it is.
bool showsPlainPasscode(const RuleRequest& r) {
  const QString stored = roomText(r.before(), QStringLiteral("password"));
  return r.signedIn() && !isHashOrEmpty(stored);
}

bool isRoomsAdmin(const RuleRequest& r) {
  return r.signedIn() && roomText(r.before(), QStringLiteral("adminId")) == r.uid();
}

bool adminEditsRoom(const RuleRequest& r) {
  if (!isRoomsAdmin(r)) return false;
  const QSet<QString> changed = r.changedFields();
  for (const QString& f : kFixedRoomFields)
    if (changed.contains(f)) return false;
  return true;
}

// Someone other than the admin takes or gives back their own seat (the seat's
// document is created or deleted by the same commit), lifting only their own
// kick; a seat is taken only within capacity and never when blocked.
bool movesOwnSeat(const RuleRequest& r) {
  if (!r.signedIn() || !r.changesOnly({kCountField, QStringLiteral("bannedUsers")})) return false;
  const QString room = roomPathOf(r);
  if (!seatChangedNow(r, room, r.uid())) return false;
  const qint64 before = r.before().value(kCountField).toInt(0);
  const qint64 after = r.after().value(kCountField).toInt(0);
  if (after > before) {
    if (roomList(r.after(), QStringLiteral("blockedUsers")).contains(r.uid())) return false;
    if (after > capacityOf(r.after())) return false;
  }
  const QStringList was = roomList(r.before(), QStringLiteral("bannedUsers"));
  QStringList withoutMe = was;
  withoutMe.removeAll(r.uid());
  const QStringList now = roomList(r.after(), QStringLiteral("bannedUsers"));
  return now == was || now == withoutMe;
}

bool deletesRoom(const RuleRequest& r) { return isRoomsAdmin(r) || r.isAdmin(); }

// The account bans of the user document (the back end's moderation).
bool isAccountBanned(const RuleRequest& r) {
  const std::optional<cloud::Map> user = r.get(QStringLiteral("users/") + r.uid());
  if (!user) return false;
  if (user->value(QStringLiteral("isPermaBanned")) == cloud::Value(true)) return true;
  const cloud::Value& until = user->value(QStringLiteral("roomBanUntil"));
  return until.isNumber() && until.toInt() > r.nowMs();
}

// The passcode is proven by the caller's proof document holding the
// passcode's hash (see passcodes below); a room without one asks for nothing.
bool passcodeProven(const RuleRequest& r, const cloud::Map& room) {
  const QString stored = roomText(room, QStringLiteral("password"));
  if (stored.isEmpty()) return true;
  const std::optional<cloud::Map> proof = r.get(roomPathOf(r) + QStringLiteral("/passcodes/") + r.uid());
  return proof && roomText(*proof, QStringLiteral("hash")) == stored;
}

// A member's own seat: taken in a room that exists, admits without approval,
// has a free seat, has neither blocked nor (after this commit) kicked the
// caller, whose passcode the caller proved, by an account without a room ban.
bool takesOwnSeat(const RuleRequest& r) {
  if (!r.signedIn() || r.param(QStringLiteral("uid")) != r.uid()) return false;
  const auto room = roomOf(r);
  if (!room || roomList(*room, QStringLiteral("blockedUsers")).contains(r.uid()) ||
      roomList(*room, QStringLiteral("bannedUsers")).contains(r.uid()))
    return false;
  if (roomText(*room, QStringLiteral("joinMethod")) == kApprovalMethod) return false;
  if (room->value(kCountField).toInt(0) > capacityOf(*room)) return false;
  if (r.after().contains(QStringLiteral("warningTicket"))) return false;
  return passcodeProven(r, *room) && !isAccountBanned(r);
}

// The creator's seat, written with the room it creates.
bool seatsCreator(const RuleRequest& r) {
  if (!r.signedIn() || r.param(QStringLiteral("uid")) != r.uid()) return false;
  const auto room = roomOf(r);
  return room && !r.getStored(roomPathOf(r)) && roomText(*room, QStringLiteral("adminId")) == r.uid() &&
         !r.after().contains(QStringLiteral("warningTicket"));
}

bool updatesOwnMember(const RuleRequest& r) {
  if (!r.signedIn() || r.param(QStringLiteral("uid")) != r.uid()) return false;
  const auto room = roomOf(r);
  if (!room || roomList(*room, QStringLiteral("blockedUsers")).contains(r.uid())) return false;
  return r.before().value(QStringLiteral("warningTicket")) == r.after().value(QStringLiteral("warningTicket"));
}

// The admin seats an applicant only in the commit that approves the
// applicant's pending request, never a blocked user; later the admin only
// sets or lifts a member's warning.
bool adminSeatsApplicant(const RuleRequest& r) {
  if (!isAdminOfRoomOf(r)) return false;
  const QString member = r.param(QStringLiteral("uid"));
  return !roomList(*roomOf(r), QStringLiteral("blockedUsers")).contains(member) &&
         approvedNow(r, roomPathOf(r), member);
}

bool adminWarnsMember(const RuleRequest& r) {
  return isAdminOfRoomOf(r) && r.changesOnly({QStringLiteral("warningTicket")});
}

bool deletesMember(const RuleRequest& r) {
  return r.signedIn() && (r.param(QStringLiteral("uid")) == r.uid() || !roomOf(r) || isAdminOfRoomOf(r));
}

// A member's mirrored seconds: today's at most a day's; the seconds in the
// room at most those since joining it, whose time is set once, at about the
// time of writing (a day either way for the member's clock).
Refusal memberSecondsBounded(const RuleRequest& r) {
  constexpr qint64 kDaySeconds = 86400;
  const cloud::Map& a = r.after();
  const cloud::Value& today = a.value(QStringLiteral("secondsElapsed"));
  if (!today.isNull() && (!today.isNumber() || today.toInt() < 0 || today.toInt() > kDaySeconds))
    return QStringLiteral("secondsElapsed is a number of seconds from 0 to 86400");
  const cloud::Value& joined = a.value(QStringLiteral("joinedAt"));
  const cloud::Value& wasJoined = r.before().value(QStringLiteral("joinedAt"));
  // (A room created by this commit starts every membership again.)
  const bool newRoom = !r.getStored(roomPathOf(r)).has_value();
  if (!wasJoined.isNull() && !(joined == wasJoined) && !newRoom) return QStringLiteral("joinedAt never changes");
  if (newRoom && !joined.isNull() && !(joined == wasJoined) &&
      (!joined.isInt() || qAbs(*joined.asInt() - r.nowMs()) > kDaySeconds * 1000))
    return QStringLiteral("joinedAt is the time of joining");
  if (wasJoined.isNull() && !joined.isNull() &&
      (!joined.isInt() || qAbs(*joined.asInt() - r.nowMs()) > kDaySeconds * 1000))
    return QStringLiteral("joinedAt is the time of joining");
  const cloud::Value& inRoom = a.value(QStringLiteral("roomSecondsElapsed"));
  if (inRoom.isNull()) return std::nullopt;
  const qint64 since = joined.isInt() ? (r.nowMs() - *joined.asInt()) / 1000 + kDaySeconds : kDaySeconds;
  if (!inRoom.isNumber() || inRoom.toInt() < 0 || inRoom.toInt() > since)
    return QStringLiteral("roomSecondsElapsed is at most the seconds since joining");
  return std::nullopt;
}

Refusal memberNamesBounded(const RuleRequest& r) {
  for (const QString& f : {QStringLiteral("name"), QStringLiteral("nickname")}) {
    const cloud::Value& v = r.after().value(f);
    if (!v.isNull() && (!v.isString() || v.toString().size() > kMaxRoomNameChars))
      return QStringLiteral("a member's %1 is a text of at most %2 characters").arg(f).arg(kMaxRoomNameChars);
  }
  return std::nullopt;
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

// rooms/{code}/passcodes/{uid}: the proof of a passcode, written by uid with
// the hash of the passcode it entered (an older room's plain text: that text)
// and accepted only when that is the room's; read by uid and by the room's
// admin, who alone read the stored hash.
// The passcode tried must be the one an earlier commit counted in
// rooms/{code}/passcodeTries/{uid} (so that a wrong guess, refused here, has
// still used up a try).
bool provesPasscode(const RuleRequest& r) {
  if (!r.signedIn() || r.param(QStringLiteral("uid")) != r.uid() || !r.changesOnly({QStringLiteral("hash")})) return false;
  const std::optional<cloud::Map> room = r.getStored(roomPathOf(r));
  const QString stored = room ? roomText(*room, QStringLiteral("password")) : QString();
  const QString hash = roomText(r.after(), QStringLiteral("hash"));
  const std::optional<cloud::Map> tried = r.getStored(roomPathOf(r) + QStringLiteral("/passcodeTries/") + r.uid());
  return !stored.isEmpty() && hash == stored && tried && roomText(*tried, QStringLiteral("hash")) == hash;
}

// rooms/{code}/passcodeTries/{uid} = {hash, count, windowStart}: each
// passcode uid tries is counted here first, in a commit of its own; at most
// kPasscodeTries in a window of kPasscodeWindowMs (the back end's clock),
// and a new window starts only once the last one is over. Never deleted by a
// client, so the count cannot be set back.
constexpr int kPasscodeTries = 5;
constexpr qint64 kPasscodeWindowMs = 3600LL * 1000;
// rooms/{code}/passcodeGuesses/shared = {count, windowStart}: the tries of
// callers without a verified e-mail address (anonymous and unverified
// accounts, which anybody makes freely), counted once more for the whole
// room in the commit that counts the caller's own try: at most
// kSharedPasscodeTries a window. Throw-away accounts use up this share and
// nothing else: callers with a verified address keep their own tries, and a
// member who proved the passcode once never tries it again.
constexpr int kSharedPasscodeTries = 20;
const QString kSharedGuesses = QStringLiteral("/passcodeGuesses/shared");

qint64 timestampMs(const cloud::Value& v) { return v.asTimestamp() ? v.asTimestamp()->toMs() : 0; }

// A window's count moved by one: within the window the count grows by one up
// to limit; once it is over (or at the first try) a new one starts now with one.
Refusal countedInWindow(const cloud::Map* before, const cloud::Map& after, qint64 nowMs, int limit) {
  constexpr qint64 kStampSlackMs = 5000;
  const cloud::Value& start = after.value(QStringLiteral("windowStart"));
  const cloud::Value wasStart = before ? before->value(QStringLiteral("windowStart")) : cloud::Value();
  const qint64 count = after.value(QStringLiteral("count")).toInt(-1);
  if (before && wasStart.isTimestamp() && nowMs - timestampMs(wasStart) < kPasscodeWindowMs) {
    if (!(start == wasStart) || count != before->value(QStringLiteral("count")).toInt(0) + 1)
      return QStringLiteral("a passcode try is counted by one in its window");
    if (count > limit) return QStringLiteral("Too many passcode tries: wait for the hour to pass");
    return std::nullopt;
  }
  if (!start.isTimestamp() || qAbs(timestampMs(start) - nowMs) > kStampSlackMs || count != 1)
    return QStringLiteral("a new window of passcode tries starts now with one try");
  return std::nullopt;
}

Refusal countsPasscodeTry(const RuleRequest& r) {
  const cloud::Map& a = r.after();
  for (const auto& [field, value] : a)
    if (field != QLatin1String("hash") && field != QLatin1String("count") && field != QLatin1String("windowStart"))
      return QStringLiteral("a passcode try has no field %1").arg(field);
  if (!isTextWithin(a.value(QStringLiteral("hash")), kMaxRoomNameChars)) return QStringLiteral("a passcode try holds its hash");
  if (const Refusal counted = countedInWindow(r.exists() ? &r.before() : nullptr, a, r.nowMs(), kPasscodeTries)) return counted;
  if (r.emailVerified()) return std::nullopt;
  const QString shared = roomPathOf(r) + kSharedGuesses;
  const std::optional<cloud::Map> sharedAfter = r.get(shared);
  if (!sharedAfter || sharedAfter == r.getStored(shared))
    return QStringLiteral("a try without a verified e-mail address is counted for the room too");
  return std::nullopt;
}

// The room's shared count moves only with an unverified caller's own try
// (the try's rule above), by one in its window.
Refusal countsSharedTry(const RuleRequest& r) {
  if (QLatin1Char('/') + r.path().section(QLatin1Char('/'), -2) != kSharedGuesses)
    return QStringLiteral("the room's passcode tries are one document");
  const cloud::Map& a = r.after();
  for (const auto& [field, value] : a)
    if (field != QLatin1String("count") && field != QLatin1String("windowStart"))
      return QStringLiteral("the room's passcode tries have no field %1").arg(field);
  const QString own = roomPathOf(r) + QStringLiteral("/passcodeTries/") + r.uid();
  const std::optional<cloud::Map> tried = r.get(own);
  if (!tried || tried == r.getStored(own)) return QStringLiteral("the room's passcode tries move with the caller's own");
  return countedInWindow(r.exists() ? &r.before() : nullptr, a, r.nowMs(), kSharedPasscodeTries);
}

bool countsUnverifiedTry(const RuleRequest& r) { return r.signedIn() && !r.emailVerified(); }

bool readsOwnDocument(const RuleRequest& r) { return r.signedIn() && r.param(QStringLiteral("uid")) == r.uid(); }

// The caller's seat in the room of the request, as the commit leaves it or
// (for a leave) as it was stored.
std::optional<cloud::Map> callersSeat(const RuleRequest& r) {
  const QString path = memberPath(roomPathOf(r), r.uid());
  if (auto seat = r.get(path)) return seat;
  return r.getStored(path);
}

// The room's chat is read by its members and its admin only.
bool readsRoomChat(const RuleRequest& r) {
  return r.signedIn() && (r.get(memberPath(roomPathOf(r), r.uid())).has_value() || isAdminOfRoomOf(r));
}

// A chat message or a shared deck: in the caller's own name (senderName is
// the caller's name in the room), while chat is on and the caller is not
// left out by chatAllowedUsers; a chat text of 1 to 200 characters.
Refusal checkMemberMessage(const RuleRequest& r, const cloud::Map& room, const cloud::Map& seat, const QString& type) {
  const cloud::Map& m = r.after();
  if (roomText(m, QStringLiteral("senderId")) != r.uid()) return QStringLiteral("a message is sent in the caller's own name");
  const cloud::Value& name = m.value(QStringLiteral("senderName"));
  if (!name.isString() || (name.toString() != roomText(seat, QStringLiteral("name")) &&
                           name.toString() != roomText(seat, QStringLiteral("nickname"))))
    return QStringLiteral("senderName is the sender's name in the room");
  if (room.value(QStringLiteral("chatEnabled")) != cloud::Value(true)) return QStringLiteral("chat is off in this room");
  const QStringList allowed = roomList(room, QStringLiteral("chatAllowedUsers"));
  if (!allowed.isEmpty() && !allowed.contains(r.uid())) return QStringLiteral("the caller may not chat in this room");
  const cloud::Value& body = m.value(QStringLiteral("text"));
  if (!isTextWithin(body, kMaxChatChars)) return QStringLiteral("a message's text has at most 200 characters");
  if (type == QLatin1String("chat")) {
    if (body.toString().trimmed().isEmpty()) return QStringLiteral("a chat message is not empty");
    if (m.contains(QStringLiteral("deckId")) || m.contains(QStringLiteral("deckName")))
      return QStringLiteral("a chat message shares no deck");
  } else {
    const cloud::Value& deck = m.value(QStringLiteral("deckId"));
    if (!deck.isNull() && (!deck.isString() || !cloud::isValidDocumentId(deck.toString())))
      return QStringLiteral("a shared deck's deckId names a deck");
    const cloud::Value& deckName = m.value(QStringLiteral("deckName"));
    if (!deckName.isNull() && !isTextWithin(deckName, kMaxRoomNameChars))
      return QStringLiteral("a deck's name has at most 100 characters");
  }
  return std::nullopt;
}

// A notice: joins and leaves by the member named, in the member's room name;
// removals, blocks and warnings by the room's admin.
Refusal checkNotice(const RuleRequest& r, const cloud::Map& room, const std::optional<cloud::Map>& seat) {
  const cloud::Map& m = r.after();
  if (m.contains(QStringLiteral("senderId")) || m.contains(QStringLiteral("senderName")) || m.contains(QStringLiteral("deckId")))
    return QStringLiteral("a notice has no sender");
  const cloud::Value& body = m.value(QStringLiteral("text"));
  if (!isTextWithin(body, kMaxNoticeChars)) return QStringLiteral("a notice has at most 300 characters");
  const QString kind = roomText(m, QStringLiteral("systemType"));
  if (kind == QLatin1String("join") || kind == QLatin1String("leave")) {
    const QString suffix = kind == QLatin1String("join") ? QStringLiteral(" joined the room") : QStringLiteral(" left the room");
    if (!seat || body.toString() != roomText(*seat, QStringLiteral("name")) + suffix)
      return QStringLiteral("a member posts its own join or leave only");
    return std::nullopt;
  }
  if (kind == QLatin1String("kick") || kind == QLatin1String("block") || kind == QLatin1String("warn")) {
    if (roomText(room, QStringLiteral("adminId")) != r.uid()) return QStringLiteral("only the room's admin posts this notice");
    return std::nullopt;
  }
  return QStringLiteral("no notice of kind %1").arg(kind);
}

// The local days ("yyyy-MM-dd") that are today somewhere on earth now.
QStringList currentDayKeys(qint64 nowMs) {
  constexpr qint64 kFurthestMs = 14LL * 3600 * 1000;
  QStringList keys;
  for (const qint64 offset : {-kFurthestMs, qint64(0), kFurthestMs}) {
    const QString key = QDateTime::fromMSecsSinceEpoch(nowMs + offset, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd"));
    if (!keys.contains(key)) keys << key;
  }
  return keys;
}

// rooms/{code}/chatCounts/{uid}: each message of uid in the room moves uid's
// count of the day ({day, count, lastChatAt, messageId}) in the same commit;
// a chat message comes at most dailyMessageLimit times a day and 2 s (the
// back end's clock) after the sender's last one. Shared decks are counted
// but never held back.
Refusal checkChatPace(const RuleRequest& r, const cloud::Map& room, const QString& type) {
  constexpr qint64 kSpacingMs = 2000, kStampSlackMs = 5000;
  const QString path = roomPathOf(r) + QStringLiteral("/chatCounts/") + r.uid();
  const std::optional<cloud::Map> after = r.get(path);
  const std::optional<cloud::Map> stored = r.getStored(path);
  if (!after || roomText(*after, QStringLiteral("messageId")) != r.param(QStringLiteral("id")))
    return QStringLiteral("a message moves its sender's chat count in the same commit");
  const QString day = roomText(*after, QStringLiteral("day"));
  const QString storedDay = stored ? roomText(*stored, QStringLiteral("day")) : QString();
  if (!currentDayKeys(r.nowMs()).contains(day) || day < storedDay) return QStringLiteral("the chat count's day is today");
  const qint64 expected = storedDay == day ? stored->value(QStringLiteral("count")).toInt(0) + 1 : 1;
  if (after->value(QStringLiteral("count")).toInt(-1) != expected) return QStringLiteral("the chat count moves by one");
  const cloud::Value& last = after->value(QStringLiteral("lastChatAt"));
  const cloud::Value& lastStored = stored ? stored->value(QStringLiteral("lastChatAt")) : cloud::Value();
  if (type != QLatin1String("chat")) {
    if (!(last == lastStored)) return QStringLiteral("lastChatAt is the time of the last chat message");
    return std::nullopt;
  }
  if (!last.isTimestamp() || qAbs(timestampMs(last) - r.nowMs()) > kStampSlackMs)
    return QStringLiteral("lastChatAt is the back end's time of sending");
  if (lastStored.isTimestamp() && r.nowMs() - timestampMs(lastStored) < kSpacingMs)
    return QStringLiteral("Slow down: 2 s between messages");
  const cloud::Value& limit = room.value(QStringLiteral("dailyMessageLimit"));
  const qint64 perDay = limit.isNumber() ? limit.toInt() : 20;
  if (perDay >= 1 && expected > perDay) return QStringLiteral("the room's daily message limit is reached");
  return std::nullopt;
}

bool countsOwnMessage(const RuleRequest& r) {
  if (!r.signedIn() || r.param(QStringLiteral("uid")) != r.uid()) return false;
  const QString id = roomText(r.after(), QStringLiteral("messageId"));
  if (!cloud::isValidDocumentId(id)) return false;
  const QString message = roomPathOf(r) + QStringLiteral("/messages/") + id;
  return r.get(message).has_value() && !r.getStored(message).has_value();
}

Refusal checkRoomMessage(const RuleRequest& r) {
  static const QStringList fields = {QStringLiteral("type"),      QStringLiteral("senderId"), QStringLiteral("senderName"),
                                     QStringLiteral("text"),      QStringLiteral("timestamp"), QStringLiteral("systemType"),
                                     QStringLiteral("deckId"),    QStringLiteral("deckName")};
  const cloud::Map& m = r.after();
  for (const auto& [field, value] : m)
    if (!fields.contains(field)) return QStringLiteral("a message has no field %1").arg(field);
  const cloud::Value& at = m.value(QStringLiteral("timestamp"));
  if (!at.isInt() || qAbs(*at.asInt() - r.nowMs()) > kMessageClockSlackMs)
    return QStringLiteral("a message's timestamp is the time of sending");
  const auto room = roomOf(r);
  if (!room) return QStringLiteral("the room does not exist");
  const auto seat = callersSeat(r);
  const cloud::Value& typeValue = m.value(QStringLiteral("type"));
  const QString type = typeValue.isNull() ? QStringLiteral("chat") : typeValue.toString();
  if (type == QLatin1String("system")) return checkNotice(r, *room, seat);
  if (type != QLatin1String("chat") && type != QLatin1String("shared_deck")) return QStringLiteral("no message of type %1").arg(type);
  if (!r.get(memberPath(roomPathOf(r), r.uid()))) return QStringLiteral("only the room's members write in its chat");
  if (Refusal why = checkMemberMessage(r, *room, *seat, type)) return why;
  return checkChatPace(r, *room, type);
}

bool isOwnRequest(const RuleRequest& r) { return r.signedIn() && r.param(QStringLiteral("uid")) == r.uid(); }

bool filesOwnRequest(const RuleRequest& r) {
  return isOwnRequest(r) && roomText(r.after(), QStringLiteral("userId")) == r.uid() &&
         roomText(r.after(), QStringLiteral("status")) == QLatin1String("pending") &&
         isTextWithin(r.after().value(QStringLiteral("nickname")), kMaxRoomNameChars);
}

// The admin answers a pending request once (approved or rejected).
bool answersJoinRequest(const RuleRequest& r) {
  const QString status = roomText(r.after(), QStringLiteral("status"));
  return isAdminOfRoomOf(r) && r.exists() && r.changesOnly({QStringLiteral("status")}) &&
         roomText(r.before(), QStringLiteral("status")) == QLatin1String("pending") &&
         (status == QLatin1String("approved") || status == QLatin1String("rejected"));
}

}  // namespace

void addRoomRules(RuleSet& rules) {
  const QString room = QStringLiteral("rooms/{code}");
  rules.allow(room, ops::Read, isRoomsAdmin);
  rules.allow(room, ops::Read, when::admin);
  rules.allow(room, ops::Read, when::signedIn, kRoomPublicFields);
  rules.allow(room, ops::Read, showsPlainPasscode, {QStringLiteral("password")});
  rules.allow(room, ops::Create, createsRoom);
  rules.allow(room, ops::Update, adminEditsRoom);
  rules.allow(room, ops::Update, movesOwnSeat);
  rules.allow(room, ops::Delete, deletesRoom);
  rules.require(room, ops::Create | ops::Update, countMovesWithSeats);

  const QString member = QStringLiteral("rooms/{code}/participants/{uid}");
  rules.allow(member, ops::Read, when::signedIn);
  rules.allow(member, ops::Create, takesOwnSeat);
  rules.allow(member, ops::Create, seatsCreator);
  rules.allow(member, ops::Update, updatesOwnMember);
  rules.allow(member, ops::Create, adminSeatsApplicant);
  rules.allow(member, ops::Update, adminWarnsMember);
  rules.allow(member, ops::Delete, deletesMember);
  rules.require(member, ops::Create | ops::Update, progressIsMembersOwn);
  rules.require(member, ops::Create | ops::Update, memberNamesBounded);
  rules.require(member, ops::Create | ops::Update, memberSecondsBounded);
  rules.require(member, ops::Create | ops::Delete, countMovesWithSeats);

  const QString proof = QStringLiteral("rooms/{code}/passcodes/{uid}");
  rules.allow(proof, ops::Get | ops::Delete, readsOwnDocument);
  rules.allow(proof, ops::Read | ops::Delete, isAdminOfRoomOf);
  rules.allow(proof, ops::Create | ops::Update, provesPasscode);

  const QString tries = QStringLiteral("rooms/{code}/passcodeTries/{uid}");
  rules.allow(tries, ops::Get, readsOwnDocument);
  rules.allow(tries, ops::Create | ops::Update, readsOwnDocument);
  rules.require(tries, ops::Create | ops::Update, countsPasscodeTry);

  const QString sharedTries = QStringLiteral("rooms/{code}/passcodeGuesses/{id}");
  rules.allow(sharedTries, ops::Get, when::signedIn);
  rules.allow(sharedTries, ops::Create | ops::Update, countsUnverifiedTry);
  rules.require(sharedTries, ops::Create | ops::Update, countsSharedTry);

  const QString notice = QStringLiteral("rooms/{code}/messages/{id}");
  rules.allow(notice, ops::Read, readsRoomChat);
  rules.allow(notice, ops::Create, when::signedIn);
  rules.require(notice, ops::Create, checkRoomMessage);

  const QString counts = QStringLiteral("rooms/{code}/chatCounts/{uid}");
  rules.allow(counts, ops::Get, readsOwnDocument);
  rules.allow(counts, ops::Create | ops::Update, countsOwnMessage);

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

  rules.allow(QStringLiteral("users/{uid}"), ops::Create | ops::Update, isRoomApproval);
}

}  // namespace orv::backend
