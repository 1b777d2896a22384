// RoomProvider: what the join screen reads before a join, the join requests of
// approval rooms (filed by the applicant, answered by the room's admin), and
// the admin's live list of pending requests.
#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "progression/MascotPack.h"
#include "rooms/RoomProvider.h"

namespace orv {

using cloud::DocumentSnapshot;
using cloud::Map;
using cloud::Value;

namespace {
QString requestText(const DocumentSnapshot& doc, const QString& field) {
  const Value& v = doc.get(field);
  return v.isString() ? v.toString() : QString();
}

// The built-in starter pack that has a pose drawn with image, if any.
const MascotPack* requestStarterPackFor(const QString& image) {
  for (const MascotPack& pack : starterPacks())
    for (const auto& [pose, path] : pack.poses)
      if (path == image) return &pack;
  return nullptr;
}
}  // namespace

QCoro::Task<JoinForm> RoomProvider::prefillJoinForm(QString code) {
  JoinForm form;
  code = normalizeRoomCode(code);
  const auto user = cloudUser();
  try {
    // A malformed code addresses no document: the form stays empty and the
    // join refuses it.
    if (!isValidRoomCode(code)) co_return form;
    auto roomRead = store().getDocument(RoomPaths::room(code));
    std::optional<QCoro::Task<DocumentSnapshot>> userRead;
    if (user) userRead.emplace(store().getDocument(RoomPaths::user(user->uid)));
    const DocumentSnapshot room = co_await std::move(roomRead);
    if (room.exists) {
      form.roomExists = true;
      form.roomName = requestText(room, QStringLiteral("name"));
      form.category = requestText(room, QStringLiteral("category"));
      form.description = requestText(room, QStringLiteral("description"));
      form.storedPassword = requestText(room, QStringLiteral("password"));
      form.hasPassword = room.get(QStringLiteral("hasPassword")) == Value(true) || !form.storedPassword.isEmpty();
      form.requiresApproval = room.get(QStringLiteral("joinMethod")) == Value(kJoinAfterApproval);
      if (form.requiresApproval) form.questions = roomTextList(room.data, QStringLiteral("signupQuestions"));
    }
    if (userRead) {
      const DocumentSnapshot doc = co_await std::move(*userRead);
      if (doc.exists) {
        // A field that is present is taken as it is, even when empty.
        if (doc.get(QStringLiteral("username")).isString())
          form.nickname = requestText(doc, QStringLiteral("username"));
        else if (doc.get(QStringLiteral("displayName")).isString())
          form.nickname = requestText(doc, QStringLiteral("displayName"));
        else
          form.nickname = QStringLiteral("Student");
        form.mascot = requestText(doc, QStringLiteral("orvy"));
      }
    }
  } catch (const std::exception& e) {
    reportError(e, QString(), QStringLiteral("JoinGroup profile prefill failed"), {{QStringLiteral("roomId"), code}});
  }
  co_return form;
}

QCoro::Task<void> RoomProvider::sendJoinRequest(QString code, JoinForm form, QStringList answers) {
  const auto user = cloudUser();
  if (!user) throw AppError(QStringLiteral("Not logged in"));
  code = normalizeRoomCode(code);
  if (!isValidRoomCode(code)) throw AppError(QStringLiteral("Room not found! Please check the 6-character code."));
  Map request{{QStringLiteral("userId"), user->uid},
              {QStringLiteral("nickname"), form.nickname},
              {QStringLiteral("orvy"), form.mascot},
              {QStringLiteral("questions"), Value::fromStringList(form.questions)},
              {QStringLiteral("answers"), Value::fromStringList(answers)},
              {QStringLiteral("status"), kRequestPending},
              {QStringLiteral("timestamp"), Value::serverTimestamp()}};
  // A whole write: a new request replaces an earlier one, answered or not.
  co_await store().set(RoomPaths::request(code, user->uid), std::move(request));
}

namespace {
constexpr int kRoomPasscodeTries = 5;                   // tries a window allows (the back end's limit)
constexpr int kRoomSharedPasscodeTries = 20;            // the room's, of accounts without a verified address
constexpr qint64 kRoomPasscodeWindowMs = 3600LL * 1000;  // the window's length

// The count a window of tries holds now (0 once the window is over), and its start.
std::pair<qint64, Value> roomTriesInWindow(const DocumentSnapshot& tries, qint64 now) {
  const Value& start = tries.data.value(QStringLiteral("windowStart"));
  const bool inWindow = tries.exists && start.asTimestamp() && now - start.asTimestamp()->toMs() < kRoomPasscodeWindowMs;
  if (!inWindow) return {0, Value::serverTimestamp()};
  return {tries.data.value(QStringLiteral("count")).toInt(0), start};
}
}  // namespace

QCoro::Task<RoomProvider::PasscodeCheck> RoomProvider::provePasscode(QString code, JoinForm form, QString typed) {
  if (!form.hasPassword) co_return PasscodeCheck::Opened;
  // What the reader sees of the passcode (the room's admin the hash, anybody
  // an older room's plain text) is compared here first.
  if (!form.storedPassword.isEmpty() && !roomPasswordMatches(services_.passwordPrefix, form.storedPassword, typed))
    co_return PasscodeCheck::Incorrect;
  const auto user = cloudUser();
  code = normalizeRoomCode(code);
  if (!user || typed.isEmpty() || !isValidRoomCode(code)) co_return PasscodeCheck::Incorrect;
  // The proof holds the passcode in its stored form: the hash, or an older room's plain text.
  const bool plain = !form.storedPassword.isEmpty() && form.storedPassword == typed;
  const QString hash = plain ? typed : hashRoomPassword(services_.passwordPrefix, typed);
  // A proof kept from an earlier join of this passcode needs no new try.
  const QString proofPath = RoomPaths::passcodeProof(code, user->uid);
  try {
    const DocumentSnapshot kept = co_await store().getDocument(proofPath);
    if (kept.exists && kept.data.value(QStringLiteral("hash")).toString() == hash) co_return PasscodeCheck::Opened;
  } catch (const cloud::CloudError& e) {
    if (e.code() != QLatin1String("permission-denied") && e.code() != QLatin1String("not-found")) throw;
  }
  // The try is counted first, in a commit of its own, so that a wrong one uses it up.
  const QString triesPath = RoomPaths::passcodeTries(code, user->uid);
  const QString sharedPath = store().caller().emailVerified ? QString() : RoomPaths::sharedPasscodeTries(code);
  const qint64 now = nowMs();
  auto limited = std::make_shared<bool>(false);
  auto countTry = [triesPath, sharedPath, hash, now, limited](cloud::Transaction& tx) -> QCoro::Task<void> {
    const auto [count, start] = roomTriesInWindow(co_await tx.get(triesPath), now);
    std::pair<qint64, Value> shared{0, Value()};
    if (!sharedPath.isEmpty()) shared = roomTriesInWindow(co_await tx.get(sharedPath), now);
    *limited = count >= kRoomPasscodeTries || shared.first >= kRoomSharedPasscodeTries;
    if (*limited) co_return;
    tx.set(triesPath, Map{{QStringLiteral("hash"), hash}, {QStringLiteral("count"), count + 1}, {QStringLiteral("windowStart"), start}});
    if (!sharedPath.isEmpty())
      tx.set(sharedPath, Map{{QStringLiteral("count"), shared.first + 1}, {QStringLiteral("windowStart"), shared.second}});
  };
  try {
    co_await store().runTransaction(countTry);
  } catch (const cloud::CloudError& e) {
    if (e.code() == QLatin1String("permission-denied")) co_return PasscodeCheck::TooManyTries;
    throw;
  }
  if (*limited) co_return PasscodeCheck::TooManyTries;
  Map proof{{QStringLiteral("hash"), hash}};
  try {
    co_await store().set(proofPath, std::move(proof));
  } catch (const cloud::CloudError& e) {
    if (e.code() == QLatin1String("permission-denied")) co_return PasscodeCheck::Incorrect;
    throw;
  }
  co_return PasscodeCheck::Opened;
}

cloud::ListenerRegistration RoomProvider::listenPendingRequests(
    const QString& code, QObject* context, std::function<void(std::vector<JoinRequest>)> onNext,
    std::function<void(const QString&)> onError) {
  if (!services_.store || !isValidRoomCode(code)) {
    if (onError) onError(QStringLiteral("invalid-argument"));
    return {};
  }
  const cloud::Query pending =
      cloud::Query(RoomPaths::requests(code)).whereEqual(QStringLiteral("status"), Value(kRequestPending));
  auto next = [onNext](const cloud::QuerySnapshot& snapshot) {
    std::vector<JoinRequest> requests;
    requests.reserve(snapshot.docs.size());
    for (const auto& doc : snapshot.docs) requests.push_back(JoinRequest::fromMap(doc.id, doc.data));
    onNext(std::move(requests));
  };
  auto error = [onError, code](const cloud::CloudError& e) {
    debugLine(QStringLiteral("Join requests stream error [") + code + QStringLiteral("]: ") + errorText(e));
    if (onError) onError(errorText(e));
  };
  return store().listenQuery(pending, context, next, error);
}

cloud::ListenerRegistration RoomProvider::listenRoomNotices(const QString& code, QObject* context, int limit,
                                                          std::function<void(QStringList)> onNext) {
  if (!services_.store || !isValidRoomCode(code)) return {};
  const cloud::Query newest =
      cloud::Query(RoomPaths::messages(code)).orderBy(QStringLiteral("timestamp")).limitToLast(limit);
  auto next = [onNext](const cloud::QuerySnapshot& snapshot) {
    QStringList texts;
    for (const auto& doc : snapshot.docs) texts.append(requestText(doc, QStringLiteral("text")));
    onNext(texts);
  };
  auto error = [code](const cloud::CloudError& e) {
    debugLine(QStringLiteral("Room messages stream error [") + code + QStringLiteral("]: ") + errorText(e));
  };
  return store().listenQuery(newest, context, next, error);
}

QCoro::Task<void> RoomProvider::answerJoinRequest(QString code, JoinRequest request, QString answer) {
  if (!isValidRoomCode(code) || !cloud::isValidDocumentId(request.id))
    throw AppError(QStringLiteral("Room not found! Please check the 6-character code."));
  const QString requestPath = RoomPaths::request(code, request.id);
  if (answer != kRequestApproved) {
    Map status;
    status.set(QStringLiteral("status"), kRequestRejected);
    co_await store().update(requestPath, std::move(status));
    co_return;
  }

  const DocumentSnapshot room = co_await store().getDocument(RoomPaths::room(code));
  if (!room.exists) throw AppError(QStringLiteral("Room no longer exists."));
  // A blocked user's seat would be a ghost nobody can fill: its own joins are refused.
  if (roomTextList(room.data, QStringLiteral("blockedUsers")).contains(request.id))
    throw AppError(QStringLiteral("This user is blocked from this room."));

  const QString nickname = request.nickname.value_or(QStringLiteral("Student"));
  QString mascot = request.orvy.value_or(QString());
  const MascotPack* starter = requestStarterPackFor(mascot);
  const MascotPack& pack = starter ? *starter : defaultPack();
  if (mascot.isEmpty()) mascot = pack.imageForPose(OrvyPose::normal);
  Map poses;
  for (const auto& [pose, path] : pack.poses) poses.set(poseName(pose), path);
  Map member{{QStringLiteral("name"), nickname},
             {QStringLiteral("nickname"), nickname},
             {QStringLiteral("orvy"), mascot},
             {QStringLiteral("orvyPackId"), pack.id},
             {QStringLiteral("orvyPoses"), std::move(poses)},
             {QStringLiteral("currentTask"), QString()},
             {QStringLiteral("secondsElapsed"), 0},
             {QStringLiteral("isRunning"), false},
             {QStringLiteral("lastUpdated"), nowMs()}};

  // All or nothing: a request marked approved always comes with the seat and
  // the membership, so a failure leaves it pending and the admin can retry.
  cloud::WriteBatch batch;
  batch.update(requestPath, Map{{QStringLiteral("status"), kRequestApproved}});
  // An applicant who holds a seat already (approved before, applied again)
  // keeps it: the answer is all there is to write.
  if ((co_await store().getDocument(RoomPaths::participant(code, request.id))).exists) {
    co_await store().commit(std::move(batch));
    co_return;
  }
  batch.set(RoomPaths::participant(code, request.id), std::move(member));
  Map seat;
  seat.set(QStringLiteral("participantCount"), Value::increment(1));
  // Approving lifts an earlier kick, or the member's app would refuse the room
  // it is given as a removal.
  if (roomTextList(room.data, QStringLiteral("bannedUsers")).contains(request.id))
    seat.set(QStringLiteral("bannedUsers"), Value::arrayRemove({Value(request.id)}));
  batch.update(RoomPaths::room(code), std::move(seat));
  Map joined;
  joined.set(QStringLiteral("joinedRooms"), Value::arrayUnion({Value(code)}));
  batch.set(RoomPaths::user(request.id), std::move(joined), cloud::SetOptions::Merge());
  co_await store().commit(std::move(batch));
}

}  // namespace orv
