// RoomProvider: creating a room. The room and the creator's member document
// are written in one batch under a code that no room has yet (a create-only
// write: a drawn code that is taken is drawn again); the creator then joins as
// a rejoin (already counted, no notice). The wizard's name check and profile
// read are here too.
#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "platform/cloud/Timeout.h"
#include "rooms/RoomProvider.h"
#include "rooms/RoomSources.h"
#include "telemetry/AnalyticsService.h"

namespace orv {

using cloud::Map;
using cloud::Value;

namespace {
// This limit covers one commit, not the whole creation. Each newly drawn code gets the full 10000
// ms again.
constexpr qint64 kCreateRoomTimeoutMs = 10000;
// This counts every draw, the first included: a taken code on draws 1 to 4 leads to another draw,
// and on draw 5 the error goes to the caller.
constexpr int kCreateRoomCodeAttempts = 5;

// An empty category is logged as a null QVariant, so it stays apart from a real category text.
void logRoomCreated(int capacity, const QString& category) {
  AnalyticsService::logEvent(QStringLiteral("room_created"),
                             {{QStringLiteral("is_private"), 0},
                              {QStringLiteral("capacity"), capacity},
                              {QStringLiteral("category"), category.isEmpty() ? QVariant() : QVariant(category)}});
}

Value createRoomTextArray(const QStringList& texts) { return Value::fromStringList(texts); }
}  // namespace

// The provider can be destroyed while a call is pending, so guard is tested after a suspension
// before members are touched again. An empty result means that the provider went away; refusals
// and failures arrive as exceptions. The room is taken by value because the coroutine needs it
// after its first suspension.
QCoro::Task<QString> RoomProvider::createRoom(NewRoom room) {
  QPointer<RoomProvider> guard(this);
  logToCrashReport(QStringLiteral("createRoom: \"") + room.name + QStringLiteral("\" isPrivate=false cap=") +
                   QString::number(room.capacity));
  if (roomUserId_.isEmpty()) throw AppError(QStringLiteral("Not logged in."));
  // Copied before the first suspension, so the name check, the ban check and both documents use
  // one id even if roomUserId_ changes while a call is pending.
  const QString uid = roomUserId_;

  // A taken name is refused, unless it is the user's own room left empty by an
  // earlier attempt, which is removed first.
  const cloud::QuerySnapshot same =
      co_await store().getQuery(cloud::Query(RoomPaths::rooms()).whereEqual(QStringLiteral("name"), room.name));
  if (!guard) co_return QString();
  if (!same.empty()) {
    // This refers into same, which lives as long as the coroutine, so the path and id stay usable
    // across the removal below.
    const cloud::DocumentSnapshot& first = same.docs.front();
    const Value& admin = first.get(QStringLiteral("adminId"));
    // Both conditions must hold for a recovery: the user is the admin and the count is 0. The
    // user's own room with a count of 1 is refused, and so is another user's room with a count of
    // 0.
    if (!(admin == Value(uid)) || first.get(QStringLiteral("participantCount")).toInt(0) > 0)
      throw AppError(QStringLiteral("Group name already exists. Please choose a unique name."));
    logToCrashReport(QStringLiteral("createRoom: recovering own ghost room ") + first.id);
    bool removed = true;
    try {
      co_await store().remove(first.path);
    } catch (const std::exception& e) {
      reportError(e, QString(), QStringLiteral("createRoom ghost cleanup failed"),
                  {{QStringLiteral("orphanRoomId"), first.id}});
      // The failure is only noted here and thrown after the guard test, so a provider that has
      // gone away ends with an empty result instead of an error.
      removed = false;
    }
    if (!guard) co_return QString();
    if (!removed)
      throw AppError(QStringLiteral(
          "A previous create attempt left an orphaned room. Please try a different name or reopen the app."));
  }

  // An account ban would refuse the final join after the room is written:
  // refuse before writing. An unreadable user document lets the creation go
  // on, as it lets a join go on.
  std::optional<QString> banned;
  // The empty catch leaves banned unset, which the test below reads as no refusal.
  try {
    banned = roomAccountBanRefusal(co_await store().getDocument(RoomPaths::user(uid)), *services_.clock);
  } catch (...) {
  }
  if (!guard) co_return QString();
  if (banned) throw AppError(*banned);

  // Both readings are taken once before the loop, so a second draw writes the same mascot and
  // timer values; only the code and the time are new.
  const RoomMascotReading pack = sources_->mascot();
  const RoomTimerReading timer = sources_->timer();
  QString code;
  qint64 joinedAt = 0;  // as written in the seat: later writes must repeat it exactly
  // The loop has no end condition of its own. It ends by the break after a successful commit, by
  // an exception, or by the return when the provider is gone.
  for (int attempt = 1;; ++attempt) {
    code = services_.drawRoomCode ? services_.drawRoomCode() : generateRoomCode();
    // The check covers both sources of codes. A malformed code ends the creation at once; only a
    // taken one leads to another draw.
    if (!isValidRoomCode(code)) throw AppError(QStringLiteral("Room not found! Please check the 6-character code."));
    // One reading serves createdAt, joinedAt and lastUpdated, so the room and the seat carry the
    // same time.
    const qint64 now = nowMs();
    joinedAt = now;
    // The maps are built inside the loop because the batch takes them by move: after a taken code
    // they must be filled again. The count starts at 1 for the creator, whose member document is
    // in the same batch.
    Map doc{{QStringLiteral("name"), room.name},
            {QStringLiteral("adminId"), uid},
            {QStringLiteral("bannedUsers"), cloud::Array{}},
            {QStringLiteral("isPrivate"), false},
            {QStringLiteral("participantCount"), 1},
            {QStringLiteral("createdAt"), now},
            {QStringLiteral("category"), room.category},
            {QStringLiteral("dailyTimeGoal"), room.dailyTimeGoal},
            {QStringLiteral("capacity"), room.capacity},
            {QStringLiteral("description"), room.description},
            {QStringLiteral("password"), hashRoomPassword(services_.passwordPrefix, room.password)},
            // Only the admin reads the hash; everybody sees whether a passcode is asked.
            {QStringLiteral("hasPassword"), !room.password.isEmpty()},
            {QStringLiteral("joinMethod"), room.joinMethod},
            {QStringLiteral("signupQuestions"), createRoomTextArray(room.signupQuestions)},
            {QStringLiteral("groupNickname"), room.groupNickname},
            {QStringLiteral("groupOrvy"), room.groupOrvy},
            {QStringLiteral("environmentId"), kDefaultRoomWorld},
            {QStringLiteral("syncedTimerState"), QStringLiteral("idle")},
            {QStringLiteral("syncedTimerDuration"), 1500},
            {QStringLiteral("syncedTimerStartedAt"), nullptr},
            {QStringLiteral("syncedTimerRemaining"), nullptr},
            {QStringLiteral("syncedTimerType"), QStringLiteral("focus")},
            {QStringLiteral("chatEnabled"), false},
            {QStringLiteral("dailyMessageLimit"), kDefaultDailyMessageLimit},
            {QStringLiteral("chatAllowedUsers"), cloud::Array{}},
            {QStringLiteral("showJoinLeaveMessages"), true},
            {QStringLiteral("blockedUsers"), cloud::Array{}}};
    Map poses;
    for (auto it = pack.poses.begin(); it != pack.poses.end(); ++it) poses.set(it.key(), it.value());
    // The seat takes today's seconds from the timer but starts its room seconds at 0: with 3600
    // seconds studied today it holds secondsElapsed 3600 and roomSecondsElapsed 0. Without a
    // chosen groupOrvy the pack's normal image is used.
    Map member{{QStringLiteral("name"), roomUserName_},
               {QStringLiteral("nickname"), room.groupNickname},
               {QStringLiteral("orvy"), room.groupOrvy.isEmpty() ? pack.normalImage : room.groupOrvy},
               {QStringLiteral("orvyPackId"), pack.packId},
               {QStringLiteral("orvyPoses"), std::move(poses)},
               {QStringLiteral("currentTask"), timer.task},
               {QStringLiteral("secondsElapsed"), timer.todaySeconds},
               {QStringLiteral("roomSecondsElapsed"), 0},
               {QStringLiteral("joinedAt"), now},
               {QStringLiteral("isRunning"), timer.isRunning},
               {QStringLiteral("lastUpdated"), now},
               {QStringLiteral("synapseScore"), timer.score}};
    // A create-only write: a room that happens to hold the drawn code is never replaced.
    cloud::WriteBatch batch;
    batch.create(RoomPaths::room(code), std::move(doc));
    // A plain set is enough here, since the create above carries the test for a taken code.
    batch.set(RoomPaths::participant(code, uid), std::move(member));
    try {
      co_await cloud::withTimeout(store().commit(std::move(batch)), kCreateRoomTimeoutMs);
      break;
    } catch (const cloud::CloudError& e) {
      // A timeout does not tell whether the batch was written. Drawing another code here could
      // leave two rooms, so the creation ends instead.
      if (e.code() == QLatin1String("deadline-exceeded"))
        throw AppError(QStringLiteral("Connection to database timed out."), QStringLiteral("timeout"));
      // Only a taken code is worth another draw; other cloud errors go to the caller on the first
      // attempt.
      if (e.code() != QLatin1String("already-exists") || attempt >= kCreateRoomCodeAttempts) throw;
    }
    if (!guard) co_return QString();
  }
  if (!guard) co_return QString();
  logRoomCreated(room.capacity, room.category);
  // The local records are set before joinRoom runs and repeat what the batch wrote: 0 room seconds
  // and the same joinedAt. A pending delta left under this code is dropped, so it cannot be added
  // to the new room.
  roomSecondsByRoom_[code] = 0;
  roomJoinedAtByRoom_[code] = joinedAt;
  pendingRoomDeltas_.remove(code);
  seededRooms_.insert(code);
  JoinOptions asCreator;
  asCreator.rejoin = true;
  asCreator.nickname = room.groupNickname;
  asCreator.orvy = room.groupOrvy;
  // A co_await is not allowed inside a catch handler, so the exception is kept and the cleanup
  // runs after the block.
  std::exception_ptr joinFailure;
  try {
    co_await joinRoom(code, asCreator);
  } catch (...) {
    joinFailure = std::current_exception();
  }
  if (!guard) co_return QString();
  if (joinFailure) {
    // A room nobody is in would keep its name taken for ever.
    logToCrashReport(QStringLiteral("createRoom: final join failed, deleting ") + code);
    // The cleanup reports its own store errors without throwing them, so the caller gets the join
    // failure. After this await only local values are used.
    co_await deleteCreatedRoom(code);
    std::rethrow_exception(joinFailure);
  }
  co_return code;
}

// Undoes what createRoom did, first in the local records and then in the store. The members are
// used before the suspension, so no guard is needed. The code is taken by value to stay valid
// while the commit is pending.
QCoro::Task<void> RoomProvider::deleteCreatedRoom(QString code) {
  roomSecondsByRoom_.remove(code);
  roomJoinedAtByRoom_.remove(code);
  seededRooms_.remove(code);
  mayCreateParticipant_.remove(code);
  try {
    cloud::WriteBatch batch;
    batch.remove(RoomPaths::participant(code, roomUserId_));
    batch.remove(RoomPaths::room(code));
    co_await store().commit(std::move(batch));
  } catch (const std::exception& e) {
    // Not rethrown, because createRoom still has the join failure to pass on.
    reportError(e, QString(), QStringLiteral("createRoom orphan cleanup failed"),
                {{QStringLiteral("orphanRoomId"), code}});
  }
}

// One match is enough, hence the limit. The name is compared as given, so the caller must trim it
// the way newRoomFromInputs does. The user's own empty room also counts as taken here, although
// createRoom would remove it. A failed query throws to the caller.
QCoro::Task<bool> RoomProvider::isRoomNameTaken(QString name) {
  const cloud::QuerySnapshot same =
      co_await store().getQuery(cloud::Query(RoomPaths::rooms()).whereEqual(QStringLiteral("name"), name).limit(1));
  co_return !same.empty();
}

// Without a signed-in user or a user document the profile keeps its defaults. A failed read is not
// caught here.
QCoro::Task<CreatorProfile> RoomProvider::loadCreatorProfile() {
  CreatorProfile profile;
  const auto user = cloudUser();
  if (!user) co_return profile;
  const cloud::DocumentSnapshot doc = co_await store().getDocument(RoomPaths::user(user->uid));
  if (!doc.exists) co_return profile;
  // A missing field and one of another type both give nullopt, which lets the next choice apply.
  auto text = [&](const char* field) {
    const Value& v = doc.get(QString::fromLatin1(field));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
  };
  // displayName is used only when username is not a string; an empty username still counts as one.
  profile.nickname = text("username").value_or(text("displayName").value_or(QString()));
  profile.orvy = text("orvy").value_or(QString());
  co_return profile;
}

}  // namespace orv
