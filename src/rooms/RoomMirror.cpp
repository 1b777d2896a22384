// RoomProvider: the mirror passes that write the member's own state into the
// member's document of every joined room, and the room-seconds bookkeeping.
//
// Room seconds are what the member studied while a member of the room: each
// pass adds the growth of today's seconds since the previous pass. A pass
// takes its delta and advances the mark before its first wait, and each room's
// total is advanced before that room's write waits, so overlapping passes never
// count a second twice.
#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "platform/cloud/Timeout.h"
#include "rooms/RoomProvider.h"
#include "rooms/RoomSources.h"

namespace orv {

using cloud::Map;
using cloud::Value;

namespace {
constexpr qint64 kMirrorWriteTimeoutMs = 10000;
}  // namespace

QCoro::Task<void> RoomProvider::syncAllJoinedRooms() {
  QPointer<RoomProvider> guard(this);
  lastSyncMs_ = nowMs();
  const qint64 today = sources_->timer().todaySeconds;
  const qint64 delta = lastPushedTodaySeconds_ ? std::max<qint64>(0, today - *lastPushedTodaySeconds_) : 0;
  lastPushedTodaySeconds_ = today;
  QStringList codes;
  for (const auto& r : joinedRooms_) codes.append(r->id);
  for (const QString& code : codes) {
    const JoinedRoom* r = findRoom(code);
    if (!r || r->viewOnly) continue;
    co_await syncSpecificRoom(code, delta);
    if (!guard) co_return;
  }
}

Map RoomProvider::mirroredMemberFields() const {
  const RoomTimerReading t = sources_->timer();
  const RoomMascotReading m = sources_->mascot();
  Map fields;
  fields.set(QStringLiteral("name"), roomUserName_);
  fields.set(QStringLiteral("nickname"), roomUserName_);
  fields.set(QStringLiteral("orvy"), m.normalImage);
  fields.set(QStringLiteral("orvyPackId"), m.packId);
  Map poses;
  for (auto it = m.poses.begin(); it != m.poses.end(); ++it) poses.set(it.key(), it.value());
  fields.set(QStringLiteral("orvyPoses"), std::move(poses));
  fields.set(QStringLiteral("currentTask"), t.task);
  fields.set(QStringLiteral("secondsElapsed"), t.todaySeconds);
  fields.set(QStringLiteral("isRunning"), t.isRunning);
  fields.set(QStringLiteral("lastUpdated"), nowMs());
  fields.set(QStringLiteral("synapseScore"), t.score);
  fields.set(QStringLiteral("dayOffs"), Value::fromStringList(t.dayOffs));
  return fields;
}

QCoro::Task<void> RoomProvider::syncSpecificRoom(QString code, qint64 deltaSeconds) {
  QPointer<RoomProvider> guard(this);
  if (!services_.auth->currentUser()) co_return;
  const JoinedRoom* joined = findRoom(code);
  if (!joined || joined->viewOnly) co_return;
  try {
    Map fields = mirroredMemberFields();
    if (seededRooms_.contains(code)) {
      const qint64 total = roomSecondsByRoom_.value(code, 0) + pendingRoomDeltas_.take(code) + deltaSeconds;
      roomSecondsByRoom_[code] = total;
      fields.set(QStringLiteral("roomSecondsElapsed"), total);
      fields.set(QStringLiteral("joinedAt"), roomJoinedAtByRoom_.value(code, nowMs()));
    } else {
      if (deltaSeconds > 0) pendingRoomDeltas_[code] += deltaSeconds;
      reportOnError(seedRoomBaselineFromCloud(code), QStringLiteral("_seedRoomBaselineFromFirestore failed"),
                    {{QStringLiteral("roomId"), code}});
    }
    const QString path = RoomPaths::participant(code, roomUserId_);
    // Only the first write of a join may create the document: a member who was
    // kicked, or whose room was deleted, while a write was in flight must stay out.
    const bool mayCreate = mayCreateParticipant_.remove(code);
    try {
      if (mayCreate)
        co_await cloud::withTimeout(store().setMerge(path, std::move(fields)), kMirrorWriteTimeoutMs);
      else
        co_await cloud::withTimeout(store().update(path, std::move(fields)), kMirrorWriteTimeoutMs);
    } catch (const cloud::CloudError& e) {
      if (guard && mayCreate) mayCreateParticipant_.insert(code);  // the next pass tries the first write again
      if (e.code() == QLatin1String("not-found")) {
        debugLine(QStringLiteral("Room member document gone [") + code + QStringLiteral("]: not written again"));
        if (guard) dropRoomOfGoneSeat(code);
        co_return;
      }
      throw;
    }
    if (!guard) co_return;
    if (challengeHooks_.progressFields) {
      Map progress = challengeHooks_.progressFields(code);
      if (!progress.isEmpty())
        reportOnError(store().update(path, std::move(progress)),
                      QStringLiteral("sync challenge progress to participant doc"));
    }
    if (challengeHooks_.enforceStrict && isRoomAdmin(code)) challengeHooks_.enforceStrict(code);
  } catch (const std::exception& e) {
    if (!guard) co_return;
    auto* cloudError = dynamic_cast<const cloud::CloudError*>(&e);
    if (cloudError && cloudError->code() == QLatin1String("permission-denied") && !services_.auth->currentUser())
      co_return;
    reportError(e, QString(), QStringLiteral("_syncSpecificRoom failed"), {{QStringLiteral("roomId"), code}});
  }
}

QCoro::Task<void> RoomProvider::seedRoomBaselineFromCloud(QString code) {
  QPointer<RoomProvider> guard(this);
  if (seededRooms_.contains(code) || seedingRooms_.contains(code)) co_return;
  seedingRooms_.insert(code);
  try {
    const cloud::DocumentSnapshot own = co_await store().getDocument(RoomPaths::participant(code, roomUserId_));
    if (!guard) co_return;
    if (!seededRooms_.contains(code) && seedingRooms_.contains(code)) {
      qint64 seconds = 0;
      qint64 joinedAt = nowMs();
      if (own.exists) {
        seconds = own.data.value(QStringLiteral("roomSecondsElapsed")).toInt(0);
        if (own.data.contains(QStringLiteral("joinedAt"))) joinedAt = own.data.value(QStringLiteral("joinedAt")).toInt(joinedAt);
      }
      roomSecondsByRoom_[code] = seconds + pendingRoomDeltas_.take(code);
      roomJoinedAtByRoom_[code] = joinedAt;
      seededRooms_.insert(code);
      Q_EMIT participantsChanged(code);
    }
  } catch (const std::exception& e) {
    if (guard) {
      seedingRooms_.remove(code);
      reportError(e, QString(), QStringLiteral("_seedRoomBaselineFromFirestore failed"),
                  {{QStringLiteral("roomId"), code}});
    }
    co_return;
  }
  if (guard) seedingRooms_.remove(code);
}

}  // namespace orv
