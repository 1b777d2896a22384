// RoomProvider: joining, viewing and leaving rooms, the room and participants
// listeners and the system notices.
#include <qcoro/qcorosignal.h>

#include <algorithm>

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "platform/cloud/Timeout.h"
#include "rooms/RoomProvider.h"
#include "telemetry/AnalyticsService.h"

namespace orv {

using cloud::DocumentSnapshot;
using cloud::Map;
using cloud::Value;

namespace {
const QString kJoinRoomNotFound = QStringLiteral("Room not found! Please check the 6-character code.");
const QString kJoinBlocked = QStringLiteral("You have been permanently blocked from this room.");
const QString kJoinRemoved = QStringLiteral("You have been removed from this room.");
const QString kJoinNeedsApproval =
    QStringLiteral("This room requires admin approval. Send a join request from the room's join screen.");
constexpr qint64 kJoinRoomReadTimeoutMs = 10000;

// The room read of a join, limited to 10 s.
QCoro::Task<DocumentSnapshot> joinRoomRead(cloud::DocumentStore& store, QString path) {
  try {
    co_return co_await cloud::withTimeout(store.getDocument(path), kJoinRoomReadTimeoutMs);
  } catch (const cloud::CloudError& e) {
    if (e.code() == QLatin1String("deadline-exceeded"))
      throw AppError(QStringLiteral("Connection to database timed out."), QStringLiteral("timeout"));
    throw;
  }
}

void logRoomJoined(bool isRejoin, const QString& code) {
  AnalyticsService::logEvent(QStringLiteral("room_joined"),
                             {{QStringLiteral("room_id"), code}, {QStringLiteral("is_rejoin"), isRejoin ? 1 : 0}});
}

void logRoomLeft(bool wasAdmin, const QString& code) {
  AnalyticsService::logEvent(QStringLiteral("room_left"),
                             {{QStringLiteral("room_id"), code}, {QStringLiteral("as_admin"), wasAdmin ? 1 : 0}});
}
}  // namespace

// ---------------------------------------------------------------------------
// Joining

QCoro::Task<void> RoomProvider::joinRoom(QString code, JoinOptions options) {
  QPointer<RoomProvider> guard(this);
  code = normalizeRoomCode(code);
  logToCrashReport(QStringLiteral("joinRoom: ") + code + QStringLiteral(" rejoin=") +
                   (options.rejoin ? QStringLiteral("true") : QStringLiteral("false")));
  // Only a well-formed code may become part of a path.
  if (!isValidRoomCode(code)) throw AppError(kJoinRoomNotFound);
  // Two joins of one code (the restore of saved rooms and the first user
  // document at start): the later one waits for the earlier.
  while (joinsInFlight_.contains(code)) {
    co_await qCoro(this, &RoomProvider::joinSettled);
    if (!guard) co_return;
  }
  if (JoinedRoom* existing = findRoom(code)) {
    if (existing->viewOnly) {
      co_await joinViewedRoom(code);
      co_return;
    }
    if (options.automatic) co_return;
    throw AppError(QStringLiteral("You are already in this room."));
  }
  if (roomUserId_.isEmpty()) throw AppError(QStringLiteral("Not logged in."));
  joinsInFlight_.insert(code);
  std::exception_ptr failure;
  try {
    co_await joinRoomSteps(code, options);
  } catch (...) {
    failure = std::current_exception();
  }
  if (guard) {
    joinsInFlight_.remove(code);
    Q_EMIT joinSettled(code);
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> RoomProvider::joinRoomSteps(QString code, JoinOptions options) {
  QPointer<RoomProvider> guard(this);
  const QString uid = roomUserId_;
  // The three reads at once.
  auto roomRead = joinRoomRead(store(), RoomPaths::room(code));
  auto userRead = store().getDocument(RoomPaths::user(uid));
  std::optional<QCoro::Task<DocumentSnapshot>> participantRead;
  if (!options.rejoin) participantRead.emplace(store().getDocument(RoomPaths::participant(code, uid)));

  const DocumentSnapshot roomDoc = co_await std::move(roomRead);
  if (!guard) co_return;
  if (!roomDoc.exists) throw AppError(kJoinRoomNotFound);
  const Value& nameValue = roomDoc.get(QStringLiteral("name"));
  const QString roomName = nameValue.isString() ? nameValue.toString() : QStringLiteral("Study Room");
  if (roomTextList(roomDoc.data, QStringLiteral("blockedUsers")).contains(uid)) throw AppError(kJoinBlocked);
  // A kick bars the joins the app makes by itself; entering the code again lifts it.
  const bool kicked = roomTextList(roomDoc.data, QStringLiteral("bannedUsers")).contains(uid);
  if (kicked && (options.rejoin || options.automatic)) throw AppError(kJoinRemoved);

  std::optional<QString> banned;
  try {
    banned = roomAccountBanRefusal(co_await std::move(userRead), *services_.clock);
  } catch (...) {
    // The user document could not be read: the join goes on.
  }
  if (!guard) co_return;
  if (banned) throw AppError(*banned);

  bool isRejoin = options.rejoin;
  if (!options.rejoin) {
    try {
      const DocumentSnapshot own = co_await std::move(*participantRead);
      if (!guard) co_return;
      isRejoin = own.exists;
      if (own.exists && !seededRooms_.contains(code)) {
        roomSecondsByRoom_[code] = own.data.value(QStringLiteral("roomSecondsElapsed")).toInt(0);
        roomJoinedAtByRoom_[code] = own.data.contains(QStringLiteral("joinedAt"))
                                        ? own.data.value(QStringLiteral("joinedAt")).toInt(nowMs())
                                        : nowMs();
        roomSecondsByRoom_[code] += pendingRoomDeltas_.take(code);
        seededRooms_.insert(code);
      }
    } catch (const std::exception& e) {
      if (!guard) co_return;
      reportError(e, QString(), QStringLiteral("joinRoom participant existence check failed"),
                  {{QStringLiteral("roomId"), code}});
    }
  }

  if (!isRejoin) {
    // Only the approval path (the admin wrote the member's document) enters an
    // approval room; a fresh join from anywhere else would skip the request.
    if (roomDoc.get(QStringLiteral("joinMethod")) == Value(kJoinAfterApproval)) throw AppError(kJoinNeedsApproval);
    const std::optional<QString> refusal = co_await claimRoomSeat(code);
    if (!guard) co_return;
    if (refusal) throw AppError(*refusal);
    roomSecondsByRoom_[code] = 0;  // (claimRoomSeat noted the seat's joinedAt)
    pendingRoomDeltas_.remove(code);
    seededRooms_.insert(code);
  } else if (!seededRooms_.contains(code)) {
    reportOnError(seedRoomBaselineFromCloud(code), QStringLiteral("_seedRoomBaselineFromFirestore failed"),
                  {{QStringLiteral("roomId"), code}});
  }

  // The record starts from the document just read; the listener keeps it current.
  auto record = std::make_unique<JoinedRoom>(code, roomName);
  applyRoomFields(*record, RoomDocumentFields::fromMap(roomDoc.data), /*viewMode=*/false);
  joinedRooms_.push_back(std::move(record));
  Q_EMIT changed();
  logRoomJoined(isRejoin, code);

  RoomProfile profile = roomProfiles_.value(code);
  if (!options.nickname.isEmpty()) profile.insert(QStringLiteral("nickname"), options.nickname);
  if (!options.orvy.isEmpty()) profile.insert(QStringLiteral("orvy"), options.orvy);
  profile.insert(QStringLiteral("roomName"), roomName);
  roomProfiles_.insert(code, profile);
  reportOnError(saveRoomProfiles(), QStringLiteral("saveRoomProfiles failed"));

  // The first write of a join may create the member's document; later ones never do.
  mayCreateParticipant_.insert(code);
  if (isRejoin) {
    reportOnError(syncSpecificRoom(code), QStringLiteral("rejoin _syncSpecificRoom"));
  } else {
    co_await syncSpecificRoom(code);
    if (!guard) co_return;
    if (!findRoom(code)) co_return;  // left meanwhile
    const Value& notices = roomDoc.get(QStringLiteral("showJoinLeaveMessages"));
    if (notices.isNull() || notices == Value(true))
      postSystemMessage(code, roomUserName_ + QStringLiteral(" joined the room"), QStringLiteral("join"));
  }

  std::exception_ptr userDocFailure;
  if (!options.skipUserDoc) {
    if (const auto user = cloudUser()) {
      Map fields;
      fields.set(QStringLiteral("joinedRooms"), Value::arrayUnion({Value(code)}));
      try {
        co_await store().setMerge(RoomPaths::user(user->uid), std::move(fields));
      } catch (...) {
        userDocFailure = std::current_exception();
      }
      if (!guard) co_return;
    }
  }
  // The record is followed even when the joinedRooms write failed: the seat is
  // taken and the membership real; this device restores it from the
  // participant document's existence at the next join of the code.
  if (JoinedRoom* joined = findRoom(code)) {
    startRoomListeners(*joined, /*viewMode=*/false);
    Q_EMIT changed();
  }
  if (userDocFailure) std::rethrow_exception(userDocFailure);
}

// The seat is the member's document and the count, written together: the
// back end accepts a count that moves only with the seats.
QCoro::Task<std::optional<QString>> RoomProvider::claimRoomSeat(QString code) {
  const QString path = RoomPaths::room(code);
  const QString uid = roomUserId_;
  const QString seatPath = RoomPaths::participant(code, uid);
  Map seat = mirroredMemberFields();
  seat.set(QStringLiteral("roomSecondsElapsed"), 0);
  seat.set(QStringLiteral("joinedAt"), nowMs());
  std::optional<QString> refusal;
  auto body = [&refusal, &seat, path, seatPath, uid](cloud::Transaction& tx) -> QCoro::Task<void> {
    refusal.reset();
    const DocumentSnapshot room = co_await tx.get(path);
    if (!room.exists) {
      refusal = QStringLiteral("Room no longer exists.");
      co_return;
    }
    const Value& capacityValue = room.get(QStringLiteral("capacity"));
    const qint64 capacity = capacityValue.isNumber() ? capacityValue.toInt() : kDefaultRoomCapacity;
    const qint64 count = room.get(QStringLiteral("participantCount")).toInt(0);
    if (count >= capacity) {
      refusal = QStringLiteral("This room is full (%1/%2 participants). Please try another room.").arg(count).arg(capacity);
      co_return;
    }
    Map fields;
    fields.set(QStringLiteral("participantCount"), Value::increment(1));
    if (roomTextList(room.data, QStringLiteral("bannedUsers")).contains(uid))
      fields.set(QStringLiteral("bannedUsers"), Value::arrayRemove({Value(uid)}));
    tx.set(seatPath, seat);
    tx.update(path, std::move(fields));
  };
  QPointer<RoomProvider> guard(this);
  co_await store().runTransaction(body);
  // The time the seat carries, not the time the commit came back: the access
  // rules refuse every later write with another joinedAt.
  if (guard && !refusal) roomJoinedAtByRoom_[code] = seat.value(QStringLiteral("joinedAt")).toInt(0);
  co_return refusal;
}

QCoro::Task<void> RoomProvider::joinViewedRoom(QString code) {
  JoinedRoom* viewed = findRoom(code);
  if (!viewed || !viewed->viewOnly) co_return;
  removeRoomRecord(code);  // cancels its listeners
  co_await joinRoom(code);
}

// ---------------------------------------------------------------------------
// Viewing

QCoro::Task<void> RoomProvider::viewRoom(QString code) {
  QPointer<RoomProvider> guard(this);
  code = normalizeRoomCode(code);
  if (findRoom(code)) co_return;
  if (!isValidRoomCode(code)) throw AppError(QStringLiteral("Room not found"));
  const DocumentSnapshot doc = co_await store().getDocument(RoomPaths::room(code));
  if (!guard) co_return;
  if (!doc.exists) throw AppError(QStringLiteral("Room not found"));
  if (findRoom(code)) co_return;
  const Value& name = doc.get(QStringLiteral("name"));
  auto record = std::make_unique<JoinedRoom>(code, name.isString() ? name.toString() : QStringLiteral("Study Room"));
  record->viewOnly = true;
  JoinedRoom& viewed = *record;
  joinedRooms_.push_back(std::move(record));
  startRoomListeners(viewed, /*viewMode=*/true);
  Q_EMIT changed();
}

// ---------------------------------------------------------------------------
// Listeners

void RoomProvider::startRoomListeners(JoinedRoom& room, bool viewMode) {
  const QString code = room.id;
  auto onRoom = [this, code, viewMode](const DocumentSnapshot& doc) {
    if (viewMode)
      onViewedRoomSnapshot(code, doc);
    else
      onRoomSnapshot(code, doc);
  };
  auto onParticipants = [this, code](const cloud::QuerySnapshot& snapshot) { onParticipantsSnapshot(code, snapshot); };
  cloud::ErrorCallback roomError, participantsError;
  if (!viewMode) {
    roomError = [code](const cloud::CloudError& e) {
      debugLine(QStringLiteral("Room stream error [") + code + QStringLiteral("]: ") + errorText(e));
    };
    participantsError = [code](const cloud::CloudError& e) {
      debugLine(QStringLiteral("Participants stream error [") + code + QStringLiteral("]: ") + errorText(e));
    };
  }
  room.roomSubscription = store().listenDocument(RoomPaths::room(code), this, onRoom, roomError);
  room.participantsSubscription =
      store().listenQuery(cloud::Query(RoomPaths::participants(code)), this, onParticipants, participantsError);
}

namespace {
void reportRoomFieldProblems(const QString& code, const QStringList& problems) {
  if (problems.isEmpty()) return;
  reportError(QStringLiteral("room fields of the wrong kind: ") + problems.join(QStringLiteral(", ")), QString(),
              QStringLiteral("room document skipped fields"), {{QStringLiteral("roomId"), code}});
}
}  // namespace

void RoomProvider::onRoomSnapshot(const QString& code, const DocumentSnapshot& doc) {
  JoinedRoom* r = findRoom(code);
  if (!r) return;
  if (!doc.exists) {
    // Deleted (by its admin, who may also have left): the member is told as
    // for a removal, and nothing is written into the room that is gone.
    dropRoomOfGoneSeat(code);
    return;
  }
  RoomDocumentFields f = RoomDocumentFields::fromMap(doc.data);
  reportRoomFieldProblems(code, f.problems);
  const bool banned = f.bannedUsers.contains(roomUserId_);
  applyRoomFields(*r, std::move(f), /*viewMode=*/false);
  if (banned || r->blockedUsers.contains(roomUserId_)) {
    removedRoomName_ = r->name;
    reportOnError(leaveRoom(code, /*removed=*/true), QStringLiteral("leaveRoom failed"));
    return;
  }
  Q_EMIT roomChanged(code);
}

void RoomProvider::onViewedRoomSnapshot(const QString& code, const DocumentSnapshot& doc) {
  JoinedRoom* r = findRoom(code);
  if (!r) return;
  if (!doc.exists) {
    reportOnError(leaveRoom(code), QStringLiteral("leaveRoom failed"));
    return;
  }
  applyRoomFields(*r, RoomDocumentFields::fromMap(doc.data), /*viewMode=*/true);
  Q_EMIT roomChanged(code);
}

// A viewed room takes neither the daily goal nor the challenges.
void RoomProvider::applyRoomFields(JoinedRoom& r, RoomDocumentFields f, bool viewMode) {
  r.adminId = f.adminId;
  r.environmentId = f.environmentId;
  r.chatEnabled = f.chatEnabled;
  r.dailyMessageLimit = f.dailyMessageLimit;
  r.chatAllowedUsers = f.chatAllowedUsers;
  r.showJoinLeaveMessages = f.showJoinLeaveMessages;
  r.blockedUsers = f.blockedUsers;
  if (viewMode) return;
  r.dailyTimeGoal = f.dailyTimeGoal;
  r.activeChallenges = std::move(f.activeChallenges);
}

// Each member's document is parsed on its own: one with a field of the wrong
// kind is skipped and reported, the others are shown.
void RoomProvider::onParticipantsSnapshot(const QString& code, const cloud::QuerySnapshot& snapshot) {
  JoinedRoom* r = findRoom(code);
  if (!r) return;
  std::vector<RoomParticipant> members;
  members.reserve(snapshot.docs.size());
  for (const auto& doc : snapshot.docs) {
    try {
      members.push_back(RoomParticipant::fromMap(doc.data, doc.id, *services_.clock));
    } catch (const std::exception& e) {
      reportError(e, QString(), QStringLiteral("participant document skipped"),
                  {{QStringLiteral("roomId"), code}, {QStringLiteral("targetId"), doc.id}});
    }
  }
  // The member's own document went (left on another device, removed, the
  // room deleted): the room is dropped here too, with the removal notice.
  const auto seated = [this](const std::vector<RoomParticipant>& list) {
    return std::any_of(list.begin(), list.end(), [this](const RoomParticipant& p) { return p.uid == roomUserId_; });
  };
  const bool seatGone = !r->viewOnly && seated(r->participants) && !seated(members);
  r->participants = std::move(members);
  if (seatGone) {
    dropRoomOfGoneSeat(code);
    return;
  }
  Q_EMIT participantsChanged(code);
}

void RoomProvider::dropRoomOfGoneSeat(const QString& code) {
  JoinedRoom* r = findRoom(code);
  if (!r || r->viewOnly) {
    if (r) reportOnError(leaveRoom(code), QStringLiteral("leaveRoom failed"));
    return;
  }
  removedRoomName_ = r->name;
  reportOnError(leaveRoom(code, /*removed=*/true), QStringLiteral("leaveRoom failed"));
}

void RoomProvider::postSystemMessage(const QString& code, const QString& text, const QString& systemType) {
  Map message;
  message.set(QStringLiteral("type"), QStringLiteral("system"));
  message.set(QStringLiteral("systemType"), systemType);
  message.set(QStringLiteral("text"), text);
  message.set(QStringLiteral("timestamp"), nowMs());
  auto write = [](cloud::DocumentStore& s, QString path, Map data) -> QCoro::Task<void> {
    co_await s.add(std::move(path), std::move(data));
  };
  reportOnError(write(store(), RoomPaths::messages(code), std::move(message)), QStringLiteral("postSystemMessage failed"),
                {{QStringLiteral("roomId"), code}});
}

// ---------------------------------------------------------------------------
// Leaving

QCoro::Task<void> RoomProvider::leaveRoom(QString code, bool removed) {
  QPointer<RoomProvider> guard(this);
  JoinedRoom* r = findRoom(code);
  if (!r) co_return;
  const bool wasAdmin = isRoomAdmin(code);
  const bool viewOnly = r->viewOnly;
  if (!viewOnly && !removed && r->showJoinLeaveMessages)
    postSystemMessage(code, roomUserName_ + QStringLiteral(" left the room"), QStringLiteral("leave"));
  removeRoomRecord(code);  // cancels both listeners
  savedRoomIds_.remove(code);
  roomSecondsByRoom_.remove(code);
  roomJoinedAtByRoom_.remove(code);
  seededRooms_.remove(code);
  pendingRoomDeltas_.remove(code);
  seedingRooms_.remove(code);
  mayCreateParticipant_.remove(code);
  logRoomLeft(wasAdmin, code);
  Q_EMIT changed();
  if (viewOnly) co_return;

  co_await leaveCleanup(code, wasAdmin, removed);
  if (!guard) co_return;
  if (const auto user = cloudUser()) {
    Map fields;
    fields.set(QStringLiteral("joinedRooms"), Value::arrayRemove({Value(code)}));
    reportOnError(store().update(RoomPaths::user(user->uid), std::move(fields)),
                  QStringLiteral("remove room from joinedRooms after leave"));
  }
}

QCoro::Task<void> RoomProvider::leaveCleanup(QString code, bool wasAdmin, bool removed) {
  const QString uid = roomUserId_;
  cloud::DocumentStore& s = store();
  // The seat and the count go together, and only a seat that is still there
  // (a second device's leave, or a kick that came first, took it already)
  // gives one back.
  auto memberCleanup = [](cloud::DocumentStore& st, QString room, QString member) -> QCoro::Task<void> {
    const QString seatPath = RoomPaths::participant(room, member);
    const QString roomPath = RoomPaths::room(room);
    auto body = [seatPath, roomPath, member](cloud::Transaction& tx) -> QCoro::Task<void> {
      const DocumentSnapshot seat = co_await tx.get(seatPath);
      if (!seat.exists) co_return;
      const DocumentSnapshot roomDoc = co_await tx.get(roomPath);
      tx.remove(seatPath);
      if (!roomDoc.exists) co_return;
      Map fields;
      fields.set(QStringLiteral("participantCount"), Value::increment(-1));
      fields.set(QStringLiteral("bannedUsers"), Value::arrayRemove({Value(member)}));
      tx.update(roomPath, std::move(fields));
    };
    co_await st.runTransaction(body);
  };
  bool fallBack = false;
  try {
    if (wasAdmin && !removed) {  // removed: the seat or the room is gone already
      // The room and all its members in one batch; messages and requests stay.
      const cloud::QuerySnapshot members = co_await s.getQuery(cloud::Query(RoomPaths::participants(code)));
      cloud::WriteBatch batch;
      for (const auto& doc : members.docs) batch.remove(doc.path);
      batch.remove(RoomPaths::room(code));
      co_await s.commit(std::move(batch));
    } else if (!removed) {
      co_await memberCleanup(s, code, uid);
    }
  } catch (const std::exception& e) {
    reportError(e, QString(), QStringLiteral("leaveRoom cleanup failed"),
                {{QStringLiteral("roomId"), code}, {QStringLiteral("wasAdmin"), wasAdmin}});
    fallBack = wasAdmin;
  }
  if (!fallBack) co_return;
  try {
    co_await memberCleanup(s, code, uid);
  } catch (...) {
  }
}

}  // namespace orv
