#pragma once
// The attendance of a room's members against the room's daily goal (whole
// hours): which days of a month or a week each member was present, the count
// and rate of attended days and the time studied. Pure: "now" is passed in, in
// the clock's time zone, and dates are stepped as calendar days.
#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "rooms/RoomDayTotals.h"
#include "rooms/RoomRecords.h"

namespace orv {

enum class AttendanceMode { Monthly, Weekly };
// "Monthly", "Weekly".
QString attendanceModeName(AttendanceMode mode);

// Monthly: the same day of the previous or next month (clamped to its last
// day); weekly: 7 days. Never after now; no lower bound.
QDateTime stepAttendancePeriod(AttendanceMode mode, const QDateTime& focused, int direction, const QDateTime& now);
// "MMM yyyy", or "Week of " + the Monday as "MMM d".
QString attendancePeriodLabel(AttendanceMode mode, const QDateTime& focused);

// What the rules need of one member.
struct AttendanceMember {
  std::optional<QDate> joinDate;  // the local date of joinedAt when it is above 0
  QSet<QString> dayOffs;          // "yyyy-MM-dd"
  static AttendanceMember of(const RoomParticipant& participant, const QTimeZone& zone);
  bool isBeforeJoining(QDate day) const { return joinDate && day < *joinDate; }
  bool isDayOff(QDate day) const;
};

// At least the goal and more than 0 seconds (a goal of 0 makes every studied day count).
bool isAttendancePresent(qint64 seconds, int dailyGoalHours);

enum class AttendanceCell { NotCounted, Present, DayOff, Absent };

struct AttendanceMonth {
  int lead = 0;      // empty cells before day 1 (Monday 0 … Sunday 6)
  int days = 0;      // D, the days of the month
  std::vector<AttendanceCell> cells;  // days 1..D
  int presentDays = 0;  // q
  int countedDays = 0;  // E
  int rate = 0;         // q / E × 100, rounded half away from zero; 0 when E < 1
};
AttendanceMonth attendanceMonth(const AttendanceMember& member, const DayTotals& days, QDate focused,
                                const QDateTime& now, int dailyGoalHours);

struct AttendanceWeekDay {
  QDate date;
  QString weekday;  // "Mon" … "Sun"
  QString symbol;   // "-", "✅", "🏖️" or "❌"
  QString time;     // formatDurationShort of the day; empty on a day not yet come
};
struct AttendanceWeek {
  std::vector<AttendanceWeekDay> days;  // Monday … Sunday
  int presentDays = 0;                  // n, over the days that have come
  qint64 totalSeconds = 0;              // over the days that have come
};
AttendanceWeek attendanceWeek(const AttendanceMember& member, const DayTotals& days, QDate focused,
                              const QDateTime& now, int dailyGoalHours);

// How many loaded days have more than 0 seconds: the rows' order, most first.
int attendanceActiveDays(const DayTotals& days);

// "0m", "59m", "1h", "1h 1m".
QString formatDurationShort(qint64 seconds);

// The sheet's information line.
QString attendanceGoalLine(int dailyGoalHours);

}  // namespace orv
