/*
 * Turns members' day documents into maps from date to studied seconds. The two loads for one
 * member differ only in the join date they pass to a shared coroutine, which queries both
 * collections, appends the older documents and folds the lot. Standard exceptions from reading or
 * folding end in that coroutine as an empty map, so one member's failure does not stop the load
 * for a whole room.
 */
#include "rooms/RoomDayTotals.h"

#include "common/Clock.h"
#include "common/Errors.h"
#include "rooms/RoomProvider.h"
#include "rooms/RoomRecords.h"

namespace orv {

DayTotals foldDayTotals(const std::vector<cloud::DocumentSnapshot>& docs, std::optional<QDate> joinDate) {
  DayTotals out;
  for (const cloud::DocumentSnapshot& doc : docs) {
    const QStringList parts = doc.id.split(QLatin1Char('-'));
    if (parts.size() != 3) continue;
    int numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      bool ok = false;
      // Parts are compared as numbers, so "2026-1-5" and "2026-01-05" fall on the same date.
      numbers[i] = parts[i].toInt(&ok);
      if (!ok) throw AppError(QStringLiteral("day document id %1 is not a date").arg(doc.id));
    }
    const QDate day(numbers[0], numbers[1], numbers[2]);
    if (!day.isValid()) continue;
    if (joinDate && day < *joinDate) continue;
    const qint64 seconds = doc.get(QStringLiteral("totalSeconds")).toInt(0);
    // The order of the documents does not matter: 1200 and 900 for one date give 1200 either way.
    // The default of 0 also keeps out zero and negative values.
    if (seconds > out.value(day, 0)) out.insert(day, seconds);
  }
  return out;
}

namespace {

QCoro::Task<DayTotals> loadMemberDays(cloud::DocumentStore* store, QString uid, std::optional<QDate> joinDate) {
  try {
    // Thrown into the handler below, so a null store ends like a failed read.
    if (!store) throw cloud::CloudError(QStringLiteral("unavailable"), QStringLiteral("No cloud store."));
    // Both collections at once.
    auto current = store->getQuery(cloud::Query(RoomPaths::dayTotals(uid)));
    // A QCoro task starts when it is called, so both queries are under way before the first
    // co_await.
    auto older = store->getQuery(cloud::Query(RoomPaths::olderDayTotals(uid)));
    std::vector<cloud::DocumentSnapshot> docs = (co_await std::move(current)).docs;
    const std::vector<cloud::DocumentSnapshot> olderDocs = (co_await std::move(older)).docs;
    docs.insert(docs.end(), olderDocs.begin(), olderDocs.end());
    co_return foldDayTotals(docs, joinDate);
  } catch (const std::exception&) {
    // A member whose days cannot be read counts with none; nobody is told.
  }
  co_return DayTotals{};
}

}  // namespace

// Not a coroutine itself: services is read before the call returns, so the reference need not
// outlive it. The store must live until the task ends.
QCoro::Task<DayTotals> loadMemberDailyTotals(const RoomServices& services, QString uid) {
  return loadMemberDays(services.store, std::move(uid), std::nullopt);
}

QCoro::Task<DayTotals> loadMemberAttendanceDays(const RoomServices& services, RoomParticipant participant) {
  std::optional<QDate> joinDate;
  if (participant.joinedAt > 0) {
    const Clock& clock = services.clock ? *services.clock : Clock::instance();
    // The whole day of joining counts: a member who joined at 23:30 on 5 March keeps all of 5
    // March and loses 4 March.
    joinDate = clock.toLocal(participant.joinedAt).date();
  }
  return loadMemberDays(services.store, participant.uid, joinDate);
}

QCoro::Task<QHash<QString, DayTotals>> loadRoomMembersDays(RoomServices services, std::vector<RoomParticipant> members,
                                                           bool sinceJoining) {
  std::vector<QCoro::Task<DayTotals>> loads;
  for (const RoomParticipant& p : members)
    loads.push_back(sinceJoining ? loadMemberAttendanceDays(services, p) : loadMemberDailyTotals(services, p.uid));
  QHash<QString, DayTotals> out;
  for (size_t i = 0; i < loads.size(); ++i) {
    // The loads are already running, so awaiting them in turn only collects results. Index i ties
    // a load to its member; a repeated uid keeps the later result.
    DayTotals days = co_await std::move(loads[i]);
    out.insert(members[i].uid, std::move(days));
  }
  co_return out;
}

}  // namespace orv
