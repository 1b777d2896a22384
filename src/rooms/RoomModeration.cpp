// RoomProvider: the admin's moderation of members (kick, warning, block) and
// reports of users. A kick or block takes the member out in one transaction
// that lowers the count only when the member's document is still there, so a
// double tap or a member who has just left never drifts the count; its notice
// is posted once the writes succeeded.
#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "rooms/RoomProvider.h"
#include "rooms/RoomReports.h"

namespace orv {

using cloud::DocumentSnapshot;
using cloud::Map;
using cloud::Value;

// Makes no admin check of its own: kickParticipant and blockParticipant test isRoomAdmin and the
// uid before they call it. Their later message depends on the returned flag.
QCoro::Task<bool> RoomProvider::removeMember(QString code, QString targetUid, bool block) {
  const QString roomPath = RoomPaths::room(code);
  const QString memberPath = RoomPaths::participant(code, targetUid);
  bool wasMember = false;
  // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame, so
  // body is a named local that outlasts the transaction. wasMember is captured by reference for
  // the same reason: it stays in this suspended frame, and plain assignment means a repeated run
  // replaces the earlier answer.
  auto body = [&wasMember, roomPath, memberPath, targetUid, block](cloud::Transaction& tx) -> QCoro::Task<void> {
    const DocumentSnapshot member = co_await tx.get(memberPath);
    const DocumentSnapshot room = co_await tx.get(roomPath);
    wasMember = member.exists;
    // Thrown before a write is queued, so a missing room leaves the participant document
    // untouched.
    if (!room.exists) throw cloud::CloudError(QStringLiteral("not-found"), QStringLiteral("Room no longer exists."));
    Map fields;
    // The ban does not depend on member.exists: a user who left just before the tap is still
    // barred. The union adds a uid once, so repeating the kick leaves one entry. A block lands in
    // both lists, a kick only in bannedUsers.
    fields.set(QStringLiteral("bannedUsers"), Value::arrayUnion({Value(targetUid)}));
    if (block) fields.set(QStringLiteral("blockedUsers"), Value::arrayUnion({Value(targetUid)}));
    if (member.exists) {
      // With a count of 5, the first of two taps finds the document, deletes it and brings the
      // count to 4; the second finds none and leaves it at 4.
      fields.set(QStringLiteral("participantCount"), Value::increment(-1));
      tx.remove(memberPath);
    }
    tx.update(roomPath, std::move(fields));
  };
  co_await store().runTransaction(body);
  co_return wasMember;
}

// A caller who is not the admin, or a malformed uid, ends this quietly, whereas the warning and
// block methods throw for the same cases.
QCoro::Task<void> RoomProvider::kickParticipant(QString code, QString targetUid, QString targetName) {
  QPointer<RoomProvider> guard(this);
  if (!isRoomAdmin(code) || !cloud::isValidDocumentId(targetUid)) co_return;
  try {
    const bool removed = co_await removeMember(code, targetUid, /*block=*/false);
    if (!guard) co_return;
    // Looked up only after the await, because the room may have been left and its record freed in
    // the meantime; null then means no message.
    const JoinedRoom* r = room(code);
    if (removed && r && r->showJoinLeaveMessages)
      postSystemMessage(code, targetName + QStringLiteral(" was removed from the room"), QStringLiteral("kick"));
  } catch (const std::exception& e) {
    reportError(e, QString(), QStringLiteral("kickParticipant failed"),
                {{QStringLiteral("roomId"), code}, {QStringLiteral("targetId"), targetUid}});
  }
}

QCoro::Task<void> RoomProvider::setWarningTicket(QString code, QString targetUid, QString targetName, bool issue) {
  QPointer<RoomProvider> guard(this);
  if (!isRoomAdmin(code)) throw AppError(QStringLiteral("Only the room admin can issue warnings."));
  // Built before the first suspension from locals only, so it can still be thrown when the
  // provider is gone. With issue false it reads "Failed to remove warning."
  const QString failed = QStringLiteral("Failed to %1 warning.").arg(issue ? QStringLiteral("issue") : QStringLiteral("remove"));
  if (!cloud::isValidDocumentId(targetUid)) throw AppError(failed);
  try {
    // An update, not a merge: the document of a member who has just left is
    // not brought back as an "Unknown" member.
    Map fields;
    fields.set(QStringLiteral("warningTicket"), issue);
    co_await store().update(RoomPaths::participant(code, targetUid), std::move(fields));
  } catch (const std::exception& e) {
    if (guard)
      reportError(e, QString(), QStringLiteral("setWarningTicket failed"),
                  {{QStringLiteral("roomId"), code}, {QStringLiteral("targetId"), targetUid}});
    throw AppError(failed);
  }
  if (!guard) co_return;
  const QString name = targetName.isEmpty() ? QStringLiteral("A user") : targetName;
  // Posted without looking at showJoinLeaveMessages, unlike the kick and block messages.
  postSystemMessage(code,
                    issue ? name + QStringLiteral(" has been issued a warning by the admin ⚠️")
                          : name + QStringLiteral("'s warning has been removed by the admin"),
                    QStringLiteral("warn"));
}

QCoro::Task<void> RoomProvider::blockParticipant(QString code, QString targetUid, QString targetName) {
  QPointer<RoomProvider> guard(this);
  if (!isRoomAdmin(code)) throw AppError(QStringLiteral("Only the room admin can block users."));
  if (!cloud::isValidDocumentId(targetUid)) throw AppError(QStringLiteral("Failed to block user."));
  bool removed = false;
  try {
    removed = co_await removeMember(code, targetUid, /*block=*/true);
  } catch (const std::exception& e) {
    if (guard)
      reportError(e, QString(), QStringLiteral("blockParticipant failed"),
                  {{QStringLiteral("roomId"), code}, {QStringLiteral("targetId"), targetUid}});
    throw AppError(QStringLiteral("Failed to block user."));
  }
  if (!guard) co_return;
  const JoinedRoom* r = room(code);
  // When the user had no participant document, the block is stored all the same but nothing is
  // announced.
  if (removed && r && r->showJoinLeaveMessages)
    postSystemMessage(code, targetName + QStringLiteral(" was blocked from this room"), QStringLiteral("block"));
}

QCoro::Task<void> RoomProvider::reportUser(QString roomId, QString targetUid, QString targetName, QString reason) {
  if (roomUserId_.isEmpty() || !cloudUser()) throw AppError(QStringLiteral("Not logged in."));
  // The orv:: qualifier is required: inside the class the plain name finds this method, which
  // hides the free function.
  co_await orv::reportUser(store(), *services_.clock, roomUserId_, std::move(roomId), std::move(targetUid), std::move(targetName),
                           std::move(reason));
}

}  // namespace orv
