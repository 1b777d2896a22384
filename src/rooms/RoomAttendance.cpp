/*
 * Turns a member's seconds per day into attendance marks, counts and a rate for one month or one
 * week. Both views judge a day with isAttendancePresent and with the member's join date and days
 * off, in the same order of precedence. They look at calendar dates only, so the join date and
 * "now" must be taken in the same time zone.
 */
#include "rooms/RoomAttendance.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "common/DayKeys.h"
#include "rooms/RoomRankings.h"

namespace orv {

QString attendanceModeName(AttendanceMode mode) {
  return mode == AttendanceMode::Monthly ? QStringLiteral("Monthly") : QStringLiteral("Weekly");
}

// A direction of 0 counts as forward. Stepping by month can lose the day: March 31 back gives the
// end of February, and forward again March 28 or 29.
QDateTime stepAttendancePeriod(AttendanceMode mode, const QDateTime& focused, int direction, const QDateTime& now) {
  const int dir = direction < 0 ? -1 : 1;
  const QDateTime next = mode == AttendanceMode::Monthly ? focused.addMonths(dir) : focused.addDays(7 * dir);
  return next > now ? now : next;
}

QString attendancePeriodLabel(AttendanceMode mode, const QDateTime& focused) {
  const QDate day = focused.date();
  if (mode == AttendanceMode::Monthly) return formatRoomDate(day, QStringLiteral("MMM yyyy"));
  // dayOfWeek() is 1 for Monday, so a Thursday (4) steps back 3 days and a Sunday (7) steps back
  // 6.
  return QStringLiteral("Week of ") + formatRoomDate(day.addDays(1 - day.dayOfWeek()), QStringLiteral("MMM d"));
}

AttendanceMember AttendanceMember::of(const RoomParticipant& participant, const QTimeZone& zone) {
  AttendanceMember m;
  // Without a join time the date stays empty, and then no day counts as before joining.
  if (participant.joinedAt > 0) m.joinDate = QDateTime::fromMSecsSinceEpoch(participant.joinedAt, zone).date();
  m.dayOffs = QSet<QString>(participant.dayOffs.cbegin(), participant.dayOffs.cend());
  return m;
}

bool AttendanceMember::isDayOff(QDate day) const { return dayOffs.contains(dayKey(day)); }

// A negative goal acts like 0. With a goal of 2 hours, 7200 seconds is present and 7199 isn't.
// Widening to 64 bits comes before the multiplication so that a large goal can't overflow.
bool isAttendancePresent(qint64 seconds, int dailyGoalHours) {
  return seconds > 0 && seconds >= qint64(std::max(0, dailyGoalHours)) * 3600;
}

AttendanceMonth attendanceMonth(const AttendanceMember& member, const DayTotals& days, QDate focused,
                                const QDateTime& now, int dailyGoalHours) {
  AttendanceMonth month;
  const QDate first(focused.year(), focused.month(), 1);
  const QDate today = now.date();
  const bool current = today.year() == first.year() && today.month() == first.month();
  month.days = first.daysInMonth();
  month.lead = first.dayOfWeek() - 1;
  for (int d = 1; d <= month.days; ++d) {
    const QDate day = first.addDays(d - 1);
    const qint64 seconds = days.value(day, 0);
    const bool present = isAttendancePresent(seconds, dailyGoalHours);
    if (present) ++month.presentDays;
    // The order decides: a day before joining or still to come stays uncounted whatever was
    // studied, and enough study on a day off shows as present.
    if (member.isBeforeJoining(day) || (current && day > today))
      month.cells.push_back(AttendanceCell::NotCounted);
    else if (present)
      month.cells.push_back(AttendanceCell::Present);
    else if (member.isDayOff(day))
      month.cells.push_back(AttendanceCell::DayOff);
    else
      month.cells.push_back(AttendanceCell::Absent);
  }
  const QDate last = first.addDays(month.days - 1);
  month.countedDays = current ? today.day() : month.days;
  if (member.joinDate && member.joinDate->year() == first.year() && member.joinDate->month() == first.month()) {
    // Whole calendar days from the join date to the period's end, counting both.
    const QDate end = current ? today : last;
    // Joined on the 12th with today the 20th gives 8 + 1 = 9 days. The clamp keeps a join date
    // later than today at 1 instead of a negative count.
    month.countedDays = std::clamp(int(member.joinDate->daysTo(end)) + 1, 1, month.days);
  }
  // 4 present of 9 counted days is 44.4, so 44; 7 of 8 is 87.5, so 88. Days off remain in the
  // divisor.
  month.rate = month.countedDays < 1
                   ? 0
                   : int(std::lround(double(month.presentDays) * 100.0 / double(month.countedDays)));
  return month;
}

AttendanceWeek attendanceWeek(const AttendanceMember& member, const DayTotals& days, QDate focused,
                              const QDateTime& now, int dailyGoalHours) {
  AttendanceWeek week;
  const QDate monday = focused.addDays(1 - focused.dayOfWeek());
  const QDate today = now.date();
  for (int i = 0; i < 7; ++i) {
    AttendanceWeekDay cell;
    cell.date = monday.addDays(i);
    cell.weekday = formatRoomDate(cell.date, QStringLiteral("ddd"));
    const bool notYet = cell.date > today;
    const qint64 seconds = days.value(cell.date, 0);
    const bool present = isAttendancePresent(seconds, dailyGoalHours);
    if (notYet || member.isBeforeJoining(cell.date))
      cell.symbol = QStringLiteral("-");
    else if (present)
      cell.symbol = QStringLiteral("✅");
    else if (member.isDayOff(cell.date))
      cell.symbol = QStringLiteral("🏖️");
    else
      cell.symbol = QStringLiteral("❌");
    // Only days still to come are left out here. A day before joining has "-" as its symbol but
    // keeps its time and adds to the total, as does a day below the goal.
    if (!notYet) {
      cell.time = formatDurationShort(seconds);
      if (present) ++week.presentDays;
      week.totalSeconds += seconds;
    }
    week.days.push_back(cell);
  }
  return week;
}

// The daily goal plays no part: one second of study makes a day active.
int attendanceActiveDays(const DayTotals& days) {
  return int(std::count_if(days.cbegin(), days.cend(), [](qint64 s) { return s > 0; }));
}

// Leftover seconds are dropped, not rounded: 59 gives "0m" and 7199 gives "1h 59m". Full hours
// omit the minutes, so 7200 is "2h".
QString formatDurationShort(qint64 seconds) {
  if (seconds <= 0) return QStringLiteral("0m");
  const qint64 h = seconds / 3600;
  const qint64 m = (seconds % 3600) / 60;
  if (h < 1) return QString::number(m) + QLatin1Char('m');
  QString out = QString::number(h) + QLatin1Char('h');
  if (m >= 1) out += QLatin1Char(' ') + QString::number(m) + QLatin1Char('m');
  return out;
}

QString attendanceGoalLine(int dailyGoalHours) {
  return QStringLiteral("To get an attendance, study for the minimum group time: %1h").arg(dailyGoalHours);
}

}  // namespace orv
