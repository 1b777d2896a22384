// The period and calendar maths of the rankings and the attendance: day,
// Monday-week and month sums, stepping (month clamping, never into the
// future, across daylight-saving changes), the titles, the attendance rules,
// rows and rates, and the two duration formats.
#include <QTimeZone>

#include "rooms/RoomAttendance.h"
#include "rooms/RoomRankings.h"
#include "support/TestSupport.h"

using namespace orv;

namespace {

// Feeds fixed Berlin times and hand-made day totals to the ranking and attendance functions and
// compares the answers with values worked out by hand. The current time is an argument wherever it
// matters, so the cases hold on whatever day they run. A selected date picks the period, stored
// totals supply its days, and in the rankings a separate live figure covers the current day. The
// zone is named, not taken from the machine, because several cases sit on Berlin's clock changes.
const QTimeZone kPeriodsZone("Europe/Berlin");

QDateTime periodsAt(int y, int m, int d, int h = 12, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min), kPeriodsZone);
}

DayTotals periodsDays(std::initializer_list<std::pair<QDate, qint64>> days) {
  DayTotals out;
  for (const auto& [d, s] : days) out.insert(d, s);
  return out;
}

}  // namespace

TEST(RoomRankingsMaths, PeriodSecondsUseLiveTodayAndStoredDays) {
  const QDateTime now = periodsAt(2026, 12, 16, 10);  // a Wednesday
  // The totals all differ, so a wrong sum points to the day that was missed or added. The week
  // runs from the 14th to the 20th, which leaves the 13th and the 21st outside it but inside
  // December.
  const DayTotals days = periodsDays({{QDate(2026, 12, 14), 100},
                                      {QDate(2026, 12, 15), 200},
                                      {QDate(2026, 12, 16), 5000},  // today, stored higher than live
                                      {QDate(2026, 12, 13), 400},   // the Sunday before: another week
                                      {QDate(2026, 11, 30), 800},
                                      {QDate(2026, 12, 21), 50}});  // a stored future day of next week
  struct Case {
    RankingsPeriod period;
    QDateTime selected;
    qint64 live;
    qint64 expected;
    const char* why;
  } cases[] = {
      {RankingsPeriod::Today, now, 300, 300, "today is the live value alone"},
      {RankingsPeriod::Today, now, 0, 0, "a member last seen yesterday shows 0 even with a stored total"},
      {RankingsPeriod::Today, now.addDays(-1), 300, 200, "yesterday: the stored total, no live value"},
      {RankingsPeriod::Weekly, now, 300, 100 + 200 + 5000, "this week: the larger of stored and live today"},
      {RankingsPeriod::Weekly, now, 9000, 100 + 200 + 9000, "this week: live above stored"},
      {RankingsPeriod::Weekly, now.addDays(-7), 9000, 400, "last week Monday to Sunday"},
      {RankingsPeriod::Monthly, now, 9000, 100 + 200 + 9000 + 400 + 50, "this month: stored dates plus today"},
      {RankingsPeriod::Monthly, periodsAt(2026, 11, 3), 9000, 800, "last month: its stored dates only"},
  };
  // With live at 9000 the stored 5000 for the 16th gives way, so the week is 100 + 200 + 9000 =
  // 9300. The month adds 400 and 50 for 9750, as it takes stored dates after today too. Past
  // periods ignore live, so last week stays at its Sunday's 400.
  for (const Case& c : cases)
    EXPECT_EQ(memberPeriodSeconds(c.period, c.selected, now, days, c.live), c.expected) << c.why;
  // Today counted once in a month where it is not stored.
  EXPECT_EQ(memberPeriodSeconds(RankingsPeriod::Monthly, now, now, {}, 70), 70);
}

TEST(RoomRankingsMaths, SteppingClampsMonthsAndNeverPassesNow) {
  const QDateTime now = periodsAt(2026, 12, 16, 10);
  // A month step keeps the day number where the target month has it and otherwise takes that
  // month's last day. The cap returns now itself: 30 November plus a month is 30 December, past
  // the 16th, so the result is the 16th at 10:00 and not at the 12:00 it started from.
  struct Case {
    RankingsPeriod period;
    QDateTime from;
    int direction;
    QDateTime expected;
    const char* why;
  } cases[] = {
      {RankingsPeriod::Today, now, +1, now, "next from today stays at now"},
      {RankingsPeriod::Weekly, now, +1, now, "next from this week stays at now"},
      {RankingsPeriod::Monthly, now, +1, now, "next from this month stays at now"},
      {RankingsPeriod::Today, now, -1, now.addDays(-1), "previous day"},
      {RankingsPeriod::Weekly, now, -1, now.addDays(-7), "previous week"},
      {RankingsPeriod::Monthly, periodsAt(2026, 3, 31), -1, periodsAt(2026, 2, 28), "31 March back lands in February"},
      {RankingsPeriod::Monthly, periodsAt(2026, 1, 31), +1, periodsAt(2026, 2, 28), "31 January on: February, not March"},
      {RankingsPeriod::Monthly, periodsAt(2024, 1, 31), +1, periodsAt(2024, 2, 29), "a leap February"},
      {RankingsPeriod::Monthly, periodsAt(2026, 11, 30), +1, now, "into the current month, past now: now"},
      // Across the spring change (29 March in Berlin): one calendar day back,
      // where 24 hours back from 00:30 would land on Saturday.
      {RankingsPeriod::Today, periodsAt(2026, 3, 30, 0, 30), -1, periodsAt(2026, 3, 29, 0, 30), "spring change"},
      {RankingsPeriod::Weekly, periodsAt(2026, 11, 1, 23, 30), -1, periodsAt(2026, 10, 25, 23, 30), "autumn change"},
  };
  for (const Case& c : cases) {
    const QDateTime got = stepRankingsDate(c.period, c.from, c.direction, now);
    EXPECT_EQ(got, c.expected) << c.why << ": " << got.toString(Qt::ISODate).toStdString();
  }
}

TEST(RoomRankingsMaths, AWeekAcrossADaylightSavingChangeSumsItsSevenDates) {
  // Sunday 25 October 2026 has 25 hours in Berlin. Late that evening the week
  // still starts on Monday the 19th, and each of its dates counts once.
  const QDateTime sundayLate = periodsAt(2026, 10, 25, 23, 30);
  const QDateTime now = periodsAt(2026, 12, 16);
  DayTotals days;
  // Each date gets its own power of two, so a missed or doubled date changes the sum. The right
  // week gives 2 + 4 + … + 128 = 254; letting in the 18th would give 255, and the 26th 510.
  for (int i = 0; i < 9; ++i) days.insert(QDate(2026, 10, 18).addDays(i), qint64(1) << i);  // 18th … 26th
  const qint64 weekSum = (qint64(1) << 1) + (qint64(1) << 2) + (qint64(1) << 3) + (qint64(1) << 4) +
                         (qint64(1) << 5) + (qint64(1) << 6) + (qint64(1) << 7);  // 19th … 25th
  EXPECT_EQ(memberPeriodSeconds(RankingsPeriod::Weekly, sundayLate, now, days, 0), weekSum);
  // Counting hours instead of dates would fail here: 23:30 on the 25th less 6 × 24 hours is 00:30
  // on Tuesday the 20th, because of the extra hour.
  EXPECT_EQ(rankingsTitle(RankingsPeriod::Weekly, sundayLate, now), QStringLiteral("Week of Oct 19"));
  // The spring change's week, from its Sunday just after midnight.
  const QDateTime springSunday = periodsAt(2026, 3, 29, 0, 15);
  EXPECT_EQ(attendancePeriodLabel(AttendanceMode::Weekly, springSunday), QStringLiteral("Week of Mar 23"));
}

TEST(RoomRankingsMaths, TitlesAndClockText) {
  const QDateTime now = periodsAt(2026, 12, 16);
  EXPECT_EQ(rankingsTitle(RankingsPeriod::Today, now, now), QStringLiteral("Today's Rankings"));
  EXPECT_EQ(rankingsTitle(RankingsPeriod::Today, now.addDays(-1), now), QStringLiteral("Dec 15, 2026"));
  EXPECT_EQ(rankingsTitle(RankingsPeriod::Weekly, now, now), QStringLiteral("Week of Dec 14"));
  EXPECT_EQ(rankingsTitle(RankingsPeriod::Monthly, now, now), QStringLiteral("December 2026"));
  // Hours are not padded, while minutes and seconds take two digits: 3725 = 3600 + 2 × 60 + 5
  // gives 1:02:05. A negative count shows as zero.
  const std::pair<qint64, const char*> hms[] = {{0, "0:00:00"}, {59, "0:00:59"}, {3725, "1:02:05"}, {36000, "10:00:00"}, {-5, "0:00:00"}};
  for (const auto& [s, text] : hms) EXPECT_EQ(formatHms(s), QString::fromUtf8(text)) << s;
}

TEST(RoomRankingsMaths, BoardSortsRanksAndAverages) {
  const QDateTime now = periodsAt(2026, 12, 16);
  auto person = [](const char* uid) {
    RoomParticipant p;
    p.uid = QString::fromUtf8(uid);
    return p;
  };
  const std::vector<RoomParticipant> members = {person("ana"), person("ben"), person("cy")};
  const QHash<QString, qint64> live = {{"ana", 100}, {"ben", 700}, {"cy", 300}};
  // For today the seconds come from the callback alone. The members go in as ana, ben, cy and come
  // out with the largest first: 700, 300, 100.
  const RankingsBoard board = buildRankingsBoard(members, QStringLiteral("cy"), RankingsPeriod::Today, now, now, {},
                                                 [&](const RoomParticipant& p) { return live.value(p.uid); });
  ASSERT_EQ(board.rows.size(), 3u);
  EXPECT_EQ(board.rows[0].participant.uid, QStringLiteral("ben"));
  EXPECT_EQ(board.rows[2].participant.uid, QStringLiteral("ana"));
  EXPECT_EQ(board.myRank, 2);
  EXPECT_EQ(board.leaderSeconds, 700);
  EXPECT_EQ(board.total, 1100);
  // 1100 over three members is 366.67, and the fraction is dropped.
  EXPECT_EQ(board.average, 366);  // truncated
  EXPECT_DOUBLE_EQ(rankingBarFraction(350, board.leaderSeconds), 0.5);

  const RankingsBoard empty = buildRankingsBoard({}, QStringLiteral("cy"), RankingsPeriod::Today, now, now, {}, {});
  // Rank 0 means the user is not on the board. The leader's figure is 1 here, not 0, so a bar can
  // still be divided by it.
  EXPECT_EQ(empty.myRank, 0);
  EXPECT_EQ(empty.leaderSeconds, 1);
  EXPECT_EQ(formatHms(empty.total), QStringLiteral("0:00:00"));
  EXPECT_EQ(formatHms(empty.average), QStringLiteral("0:00:00"));
  EXPECT_DOUBLE_EQ(rankingBarFraction(0, 0), 0.0);  // every member at 0: empty bars
}

TEST(RoomAttendanceMaths, PresenceFollowsTheGoal) {
  // The goal is in hours, so 2 asks for 7200 seconds. With a goal of 0 a single second is enough
  // but none is not, and a negative goal does not make an empty day present either.
  struct Case {
    qint64 seconds;
    int goal;
    bool present;
  } cases[] = {{1, 0, true}, {0, 0, false}, {7200, 2, true}, {7199, 2, false}, {0, -1, false}};
  for (const Case& c : cases) EXPECT_EQ(isAttendancePresent(c.seconds, c.goal), c.present) << c.seconds << "/" << c.goal;
}

TEST(RoomAttendanceMaths, MonthRowCountsFromTheJoinDate) {
  const QDateTime now = periodsAt(2026, 12, 14, 9);  // December 2026 starts on a Tuesday
  AttendanceMember joined;
  joined.joinDate = QDate(2026, 12, 10);
  joined.dayOffs = {QStringLiteral("2026-12-12"), QStringLiteral("2026-12-13")};
  DayTotals days;
  // Under a goal of one hour, the 10 seconds of the 12th fall short and the two hours of the 13th
  // do not, so the two day-offs land on either side of it.
  for (int d = 10; d <= 14; ++d) days.insert(QDate(2026, 12, d), d == 13 ? 7200 : (d == 12 ? 10 : 3600));
  const AttendanceMonth m = attendanceMonth(joined, days, now.date(), now, 1);
  // One blank place comes before the 1st in a row that starts on Monday.
  EXPECT_EQ(m.lead, 1);
  EXPECT_EQ(m.days, 31);
  EXPECT_EQ(m.presentDays, 4);  // 10, 11, 13 (a present day-off counts), 14
  // The 10th to the 14th, with the joining day and today included. The day-off on the 12th stays
  // in the count, so the rate is 4 / 5 and not 4 / 4.
  EXPECT_EQ(m.countedDays, 5);
  EXPECT_EQ(m.rate, 80);
  // The cells leave the lead out: a day's index is its number less one.
  EXPECT_EQ(m.cells[8], AttendanceCell::NotCounted);  // the 9th: before joining
  EXPECT_EQ(m.cells[11], AttendanceCell::DayOff);     // the 12th: a day-off below the goal
  EXPECT_EQ(m.cells[12], AttendanceCell::Present);    // the 13th: a present day-off
  EXPECT_EQ(m.cells[14], AttendanceCell::NotCounted); // the 15th: not yet come

  // A past month of 30 days, no join date: E = 30, 15 present days give 50 %.
  DayTotals november;
  for (int d = 1; d <= 15; ++d) november.insert(QDate(2026, 11, d), 3600);
  // The selected date only picks the month: the 20th does not cut the count short.
  const AttendanceMonth past = attendanceMonth({}, november, QDate(2026, 11, 20), now, 1);
  EXPECT_EQ(past.countedDays, 30);
  EXPECT_EQ(past.rate, 50);
  EXPECT_EQ(past.cells[29], AttendanceCell::Absent);
  // One present day in a past month joined on its 29th: 2 days counted, 50 %.
  AttendanceMember late;
  late.joinDate = QDate(2026, 11, 29);
  EXPECT_EQ(attendanceMonth(late, {{QDate(2026, 11, 30), 3600}}, QDate(2026, 11, 1), now, 1).rate, 50);
  // Rounding halves away from zero: 1 of 8 days is 12.5 % → 13.
  AttendanceMember eighth;
  // The 7th to the 14th is eight days, both ends counted.
  eighth.joinDate = QDate(2026, 12, 7);
  EXPECT_EQ(attendanceMonth(eighth, {{QDate(2026, 12, 7), 3600}}, now.date(), now, 1).rate, 13);
}

TEST(RoomAttendanceMaths, WeekRowSymbolsAndTotals) {
  const QDateTime now = periodsAt(2026, 12, 16, 9);  // Wednesday
  AttendanceMember m;
  m.joinDate = QDate(2026, 12, 15);
  m.dayOffs = {QStringLiteral("2026-12-16")};
  const DayTotals days = {{QDate(2026, 12, 14), 9000}, {QDate(2026, 12, 15), 3660}};
  const AttendanceWeek week = attendanceWeek(m, days, now.date(), now, 1);
  QStringList symbols, times, names;
  for (const auto& d : week.days) {
    symbols << d.symbol;
    times << d.time;
    names << d.weekday;
  }
  EXPECT_EQ(names, (QStringList{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
  // Monday lies before the join date, so its symbol is a dash, yet its 9000 seconds are shown and
  // enter both totals below. Today is a day-off without seconds and reads 0m, while the days still
  // to come have no time text at all.
  EXPECT_EQ(symbols, (QStringList{"-", "✅", "🏖️", "-", "-", "-", "-"}));
  EXPECT_EQ(times, (QStringList{"2h 30m", "1h 1m", "0m", "", "", "", ""}));
  EXPECT_EQ(week.presentDays, 2);
  EXPECT_EQ(week.totalSeconds, 9000 + 3660);
  // A past week counts all seven days; a member without days shows 0 and "0m".
  const AttendanceWeek past = attendanceWeek({}, {}, QDate(2026, 12, 9), now, 1);
  // That week ended on Sunday the 13th, before now, and there is no join date, so a day without
  // seconds is an absence and not a dash.
  EXPECT_EQ(past.days.back().symbol, QStringLiteral("❌"));
  EXPECT_EQ(formatDurationShort(past.totalSeconds), QStringLiteral("0m"));
}

TEST(RoomAttendanceMaths, NavigationAndFormats) {
  const QDateTime now = periodsAt(2026, 12, 16);
  EXPECT_EQ(stepAttendancePeriod(AttendanceMode::Monthly, periodsAt(2026, 3, 31), -1, now), periodsAt(2026, 2, 28));
  // Clamping is not undone: the 31st became the 28th on the way back, and going forward keeps the
  // 28th.
  EXPECT_EQ(stepAttendancePeriod(AttendanceMode::Monthly, periodsAt(2026, 2, 28), +1, now), periodsAt(2026, 3, 28));
  EXPECT_EQ(stepAttendancePeriod(AttendanceMode::Monthly, now, +1, now), now);
  EXPECT_EQ(stepAttendancePeriod(AttendanceMode::Weekly, now, -1, now), now.addDays(-7));
  EXPECT_EQ(stepAttendancePeriod(AttendanceMode::Weekly, now.addDays(-3), +1, now), now);
  EXPECT_EQ(attendancePeriodLabel(AttendanceMode::Monthly, now), QStringLiteral("Dec 2026"));
  EXPECT_EQ(attendancePeriodLabel(AttendanceMode::Weekly, now), QStringLiteral("Week of Dec 14"));
  // Seconds are dropped, not rounded, so 7199 is 1h 59m. A full hour leaves the minutes out.
  const std::pair<qint64, const char*> shorts[] = {{0, "0m"}, {59, "0m"}, {60, "1m"}, {3600, "1h"}, {3660, "1h 1m"}, {7199, "1h 59m"}};
  for (const auto& [s, text] : shorts) EXPECT_EQ(formatDurationShort(s), QString::fromUtf8(text)) << s;
  EXPECT_EQ(attendanceGoalLine(3), QStringLiteral("To get an attendance, study for the minimum group time: 3h"));
}
