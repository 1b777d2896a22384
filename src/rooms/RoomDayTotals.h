#pragma once
// The members' studied seconds per day, as the rankings and the attendance of a
// room read them from each member's day documents (users/{uid}/dailyStats and
// the older users/{uid}/daily_stats, id "yyyy-MM-dd", field totalSeconds). The
// back end lets any signed-in user read exactly the totalSeconds of these
// documents, so a room's members see each other's day totals and nothing else.
//
// Both loads read the two collections at once and keep, per date, the larger
// value. They never fail: a read that fails (also a refusal) or an id of three
// parts that are not all numbers gives the member an empty map.
#include <QDate>
#include <QHash>
#include <QMap>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "platform/cloud/DocumentStore.h"

namespace orv {

struct RoomParticipant;
struct RoomServices;

// Local calendar date → seconds studied that day.
using DayTotals = QMap<QDate, qint64>;

// Folds day documents into totals: an id that does not split into exactly
// three parts at "-" is skipped, so is an impossible date (2026-02-30) and,
// when joinDate is set, a day before it; the value is totalSeconds truncated
// (0 when missing) and a date keeps its largest value (0 is never stored).
// Throws AppError for an id of three parts that are not all integers.
DayTotals foldDayTotals(const std::vector<cloud::DocumentSnapshot>& docs, std::optional<QDate> joinDate = std::nullopt);

// The rankings' totals of one member (every stored day).
QCoro::Task<DayTotals> loadMemberDailyTotals(const RoomServices& services, QString uid);
// The attendance's days of one member: the days before the local date of the
// member's joinedAt (when above 0) are left out.
QCoro::Task<DayTotals> loadMemberAttendanceDays(const RoomServices& services, RoomParticipant participant);

// Every member's days at once (the loads run together), keyed by uid:
// loadMemberDailyTotals, or loadMemberAttendanceDays with sinceJoining.
QCoro::Task<QHash<QString, DayTotals>> loadRoomMembersDays(RoomServices services, std::vector<RoomParticipant> members,
                                                           bool sinceJoining);

}  // namespace orv
