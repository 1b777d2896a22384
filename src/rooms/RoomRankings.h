#pragma once
// The rankings of a room's members by study time for a day, a week (Monday to
// Sunday) or a calendar month, from the day totals loaded when the sheet opens
// and each member's live seconds of today. Pure: "now" is passed in, in the
// clock's time zone. Days are stepped as calendar days, so a week or a step
// that crosses a daylight-saving change still covers each date once.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>
#include <vector>

#include "rooms/RoomDayTotals.h"
#include "rooms/RoomRecords.h"

namespace orv {

enum class RankingsPeriod { Today, Weekly, Monthly };
// "Today", "Weekly", "Monthly".
QString rankingsPeriodName(RankingsPeriod period);

// The member's seconds on date: the stored total, and on today's date the
// larger of that and todaySeconds.
qint64 memberDaySeconds(const DayTotals& totals, QDate date, QDate today, qint64 todaySeconds);
// The member's seconds in the period around selected: "Today" on today is the
// live value alone; another day its memberDaySeconds; a week sums its seven
// dates; a month sums the stored dates of that month plus today when it is the
// current month.
qint64 memberPeriodSeconds(RankingsPeriod period, const QDateTime& selected, const QDateTime& now,
                           const DayTotals& totals, qint64 todaySeconds);
// One day, seven days or one calendar month back (−1) or forward (+1), never after now.
QDateTime stepRankingsDate(RankingsPeriod period, const QDateTime& selected, int direction, const QDateTime& now);
// "Today's Rankings", "MMM d, yyyy", "Week of MMM d" (the Monday), "MMMM yyyy".
QString rankingsTitle(RankingsPeriod period, const QDateTime& selected, const QDateTime& now);
// H:MM:SS with the hours unpadded: 0 → "0:00:00", 3725 → "1:02:05".
QString formatHms(qint64 seconds);

struct RankingEntry {
  RoomParticipant participant;
  qint64 seconds = 0;
};

struct RankingsBoard {
  std::vector<RankingEntry> rows;  // largest first (equal seconds keep the given order)
  qint64 leaderSeconds = 1;        // the first row's seconds; 1 without rows
  int myRank = 0;                  // the user's position from 1; 0 when not listed
  qint64 total = 0;
  qint64 average = 0;  // total / rows, truncated; 0 without rows
};

using TodaySecondsOf = std::function<qint64(const RoomParticipant&)>;

RankingsBoard buildRankingsBoard(const std::vector<RoomParticipant>& participants, const QString& userId,
                                 RankingsPeriod period, const QDateTime& selected, const QDateTime& now,
                                 const QHash<QString, DayTotals>& totals, const TodaySecondsOf& todaySeconds);
// The filled part of a row's bar: seconds / leader clamped to 0..1, 0 when the leader has under 1 s.
double rankingBarFraction(qint64 seconds, qint64 leaderSeconds);

// Month and weekday names of the sheets: English whatever the system's language.
QString formatRoomDate(const QDate& date, const QString& pattern);

}  // namespace orv
