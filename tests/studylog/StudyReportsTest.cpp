// The arithmetic of the statistics pages: texts, streaks, the rolling week,
// the calendar month (February, daylight-saving changes, Sunday-first cells)
// and the subject lookups.
#include <QTimeZone>
#include <gtest/gtest.h>

#include "common/Clock.h"
#include "studylog/StudyReports.h"
#include "progression/Achievements.h"
#include "support/TestSupport.h"

using namespace orv;
using namespace orv::reports;

namespace {

QDate D(int y, int m, int d) { return QDate(y, m, d); }

DaySeconds fromMap(QMap<QDate, qint64> map) {
  return [map](QDate d) { return map.value(d, 0); };
}

}  // namespace

TEST(StudyReportTexts, DayLinesAndDurations) {
  const std::pair<qint64, const char*> dayLines[] = {{0, "Not studied"},   {59, "Not studied"},  {60, "1m today"},
                                                     {3599, "59m today"}, {3600, "1h 0m today"}, {3725, "1h 2m today"}};
  for (const auto& [secs, text] : dayLines) EXPECT_EQ(dayLineText(secs), QString::fromUtf8(text)) << secs;

  EXPECT_EQ(formatHourMinute(3725), QStringLiteral("1:02"));
  EXPECT_EQ(formatHourMinute(59), QStringLiteral("0:00"));
  EXPECT_EQ(formatHoursMinutes(3725), QStringLiteral("1h 2m"));
  EXPECT_EQ(formatHoursMinutes(0), QStringLiteral("0h 0m"));
  // Week legends round to the nearest minute.
  EXPECT_EQ(hoursMinutesOfHours(3569 / 3600.0), QStringLiteral("0h 59m"));
  EXPECT_EQ(hoursMinutesOfHours(3570 / 3600.0), QStringLiteral("1h 0m"));
  EXPECT_EQ(hoursMinutesOfHours(3599 / 3600.0), QStringLiteral("1h 0m"));
  EXPECT_EQ(activityDurationText(45 * 60), QStringLiteral("45m"));
  EXPECT_EQ(activityDurationText(3900), QStringLiteral("1h 5m"));

  const std::pair<qint64, const char*> heat[] = {{119, ""}, {120, "2m"}, {3599, "59m"}, {3600, "1.0h"}, {9000, "2.5h"}};
  for (const auto& [secs, text] : heat) EXPECT_EQ(heatTimeLabel(secs), QString::fromUtf8(text)) << secs;

  EXPECT_EQ(sharePercentLabel(9.9, 100, 0.1), QString());
  EXPECT_EQ(sharePercentLabel(10, 100, 0.1), QStringLiteral("10%"));
  EXPECT_EQ(truncatedPercent(2, 3), 66);
  EXPECT_EQ(truncatedPercent(5, 0), 0);
}

TEST(StudyReportSubjects, UnknownIdsGetAPlaceholderNotAnotherSubjectsName) {
  const QList<Subject> all{{QStringLiteral("a"), QStringLiteral("Anatomy"), 0xFFFF6B6B, false},
                           {QStringLiteral("b"), QStringLiteral("Biology"), 0xFF4ECDC4, true}};
  EXPECT_EQ(dailySubjectOf(all, QStringLiteral("b")).name, QStringLiteral("Biology"));  // archived still named
  const Subject gone = dailySubjectOf(all, QStringLiteral("deleted-id"));
  EXPECT_EQ(gone.name, QStringLiteral("Deleted Subject"));
  EXPECT_EQ(gone.colorValue, 0xFF888888);
  EXPECT_EQ(gone.id, QStringLiteral("deleted-id"));
  EXPECT_EQ(dailySubjectOf(all, std::nullopt).name, QStringLiteral("Deleted Subject"));
  const Subject weekly = reportSubjectOf(all, QStringLiteral("x"));
  EXPECT_EQ(weekly.name, QStringLiteral("--"));
  EXPECT_EQ(weekly.colorValue, 0xFF888888);
}

TEST(StudyReportSubjects, SumsKeepFirstMetOrderAndSplitOffTrackers) {
  SubjectSums sums;
  addToSums(sums, QStringLiteral("z"), 10);
  addToSums(sums, QStringLiteral("running"), 600);
  addToSums(sums, QStringLiteral("a"), 5);
  addToSums(sums, QStringLiteral("z"), 20);
  addToSums(sums, QStringLiteral("workout"), 300);
  const SubjectSplit split = splitTrackers(sums);
  ASSERT_EQ(split.study.size(), 2);
  EXPECT_EQ(split.study[0].first, QStringLiteral("z"));
  EXPECT_EQ(split.study[0].second, 30);
  EXPECT_EQ(split.studyTotal, 35);
  EXPECT_EQ(split.runningSeconds, 600);
  EXPECT_EQ(split.workoutSeconds, 300);
}

TEST(StudyReportStreak, CountsBackFromTheShownDay) {
  // 4000, 0, 5000 (oldest first), shown on the last: 1.
  EXPECT_EQ(streakAsOfDay(D(2026, 3, 3), fromMap({{D(2026, 3, 1), 4000}, {D(2026, 3, 3), 5000}})), 1);
  // A day of 100 s after two days of 3600 s, before which a short day: 2.
  const auto seconds = fromMap({{D(2026, 3, 1), 3000}, {D(2026, 3, 2), 3600}, {D(2026, 3, 3), 3600}, {D(2026, 3, 4), 100}});
  EXPECT_EQ(streakAsOfDay(D(2026, 3, 4), seconds), 2);
  EXPECT_EQ(streakAsOfDay(D(2026, 3, 3), seconds), 2);
  EXPECT_EQ(streakAsOfDay(D(2026, 3, 1), seconds), 0);
  // Across a year end.
  EXPECT_EQ(streakAsOfDay(D(2026, 1, 1), fromMap({{D(2025, 12, 31), 3600}, {D(2026, 1, 1), 3600}})), 2);
}

TEST(StudyReportWeek, RollingWindowOfSevenDistinctDates) {
  const struct {
    QDate today;
    int offset;
    QDate first;
    QDate last;
  } cases[] = {
      {D(2026, 3, 9), 0, D(2026, 3, 3), D(2026, 3, 9)},
      {D(2026, 3, 9), 1, D(2026, 2, 24), D(2026, 3, 2)},
      {D(2026, 3, 31), 0, D(2026, 3, 25), D(2026, 3, 31)},    // over the spring change (29 March)
      {D(2026, 10, 28), 0, D(2026, 10, 22), D(2026, 10, 28)},  // over the autumn change (25 October)
      {D(2024, 3, 2), 0, D(2024, 2, 25), D(2024, 3, 2)},       // through 29 February
      {D(2026, 1, 3), 0, D(2025, 12, 28), D(2026, 1, 3)},
  };
  for (const auto& c : cases) {
    const QList<QDate> w = weekWindow(c.today, c.offset);
    ASSERT_EQ(w.size(), 7);
    EXPECT_EQ(w.first(), c.first) << c.today.toString().toStdString();
    EXPECT_EQ(w.last(), c.last);
    for (int i = 1; i < 7; ++i) EXPECT_EQ(w[i - 1].daysTo(w[i]), 1);
  }
  EXPECT_EQ(weekWindow(D(2026, 3, 9), -3).last(), D(2026, 3, 9));  // never ahead of today
  EXPECT_EQ(weekBarScale(5.9), 6.0);
  EXPECT_EQ(weekBarScale(8.0), 9.0);
}

TEST(StudyReportMonth, SpansCellsAndChunks) {
  const struct {
    QDate today;
    int offset;
    QDate first;
    int days;
    int leading;
    int chunks;
  } cases[] = {
      {D(2026, 1, 15), 1, D(2025, 12, 1), 31, 1, 5},  // back over the year end; 1 Dec 2025 is a Monday
      {D(2026, 2, 10), 0, D(2026, 2, 1), 28, 0, 4},   // common February, starts on a Sunday
      {D(2024, 2, 10), 0, D(2024, 2, 1), 29, 4, 5},   // leap February, Thursday
      {D(2026, 3, 31), 0, D(2026, 3, 1), 31, 0, 5},   // the spring change inside the month
      {D(2026, 10, 25), 0, D(2026, 10, 1), 31, 4, 5}, // the autumn change day itself
      {D(2026, 8, 1), 0, D(2026, 8, 1), 31, 6, 5},    // starts on a Saturday
      {D(2026, 6, 3), 0, D(2026, 6, 1), 30, 1, 5},    // starts on a Monday
  };
  for (const auto& c : cases) {
    const MonthSpan span = monthSpan(c.today, c.offset);
    EXPECT_EQ(span.first, c.first);
    EXPECT_EQ(span.dayCount, c.days);
    EXPECT_EQ(span.last, c.first.addDays(c.days - 1));
    EXPECT_EQ(span.leadingCells, c.leading) << c.first.toString().toStdString();
    const MonthFigures f = monthTimeFigures(span, [](QDate) { return qint64(0); });
    EXPECT_EQ(f.days.size(), c.days);
    EXPECT_EQ(f.chunkHours.size(), c.chunks);
  }
  EXPECT_EQ(monthBarScale(14.9), 15.0);
  EXPECT_EQ(monthBarScale(20.0), 25.0);
}

TEST(StudyReportMonth, StudyDaysStreakAndHeatScale) {
  const MonthSpan span = monthSpan(D(2026, 3, 20), 0);
  MonthFigures f = monthTimeFigures(span, fromMap({{D(2026, 3, 3), 3600}, {D(2026, 3, 4), 5000}, {D(2026, 3, 5), 3599},
                                                   {D(2026, 3, 9), 3000}}));
  EXPECT_EQ(f.studyDays, 2);
  EXPECT_EQ(f.bestStreak, 2);
  EXPECT_EQ(f.totalSeconds, 3600 + 5000 + 3599 + 3000);  // a 50-minute day counts in the total only
  EXPECT_EQ(f.heatMax, 5000);
  f = monthTimeFigures(span, fromMap({{D(2026, 3, 3), 3600}, {D(2026, 3, 4), 5000}, {D(2026, 3, 5), 3600}}));
  EXPECT_EQ(f.studyDays, 3);
  EXPECT_EQ(f.bestStreak, 3);
  // A month whose best day is 40 minutes is drawn against one hour.
  f = monthTimeFigures(span, fromMap({{D(2026, 3, 7), 2400}}));
  EXPECT_EQ(f.heatMax, 3600);
  EXPECT_NEAR(heatIntensity(2400, f.heatMax), 2.0 / 3.0, 1e-9);
  EXPECT_EQ(heatTimeLabel(2400), QStringLiteral("40m"));
  // Chunk of exactly 0.1 hours: the chart draws it faint (threshold is "more than 0.1").
  f = monthTimeFigures(span, fromMap({{D(2026, 3, 8), 360}}));
  EXPECT_DOUBLE_EQ(f.chunkHours[1], 0.1);
}

TEST(StudyReportAchievements, UnlockedOnTheDayInTableOrder) {
  const auto& table = achievementTable();
  ASSERT_GE(table.size(), 3u);
  const QDate day(2026, 3, 1);
  const QMap<QString, QDateTime> unlocked{
      {table[2].id, QDateTime(day, QTime(23, 59, 59))},
      {table[0].id, QDateTime(day, QTime(0, 0, 0))},
      {table[1].id, QDateTime(day.addDays(1), QTime(0, 0, 0))},  // the next day
      {QStringLiteral("no_such_achievement"), QDateTime(day, QTime(12, 0))},
      {QStringLiteral("never"), QDateTime()},
  };
  EXPECT_EQ(achievementsUnlockedOn(unlocked, QStringLiteral("2026-03-01")), (QStringList{table[0].id, table[2].id}));
  EXPECT_EQ(achievementsUnlockedOn(unlocked, QStringLiteral("2026-03-02")), QStringList{table[1].id});
  EXPECT_TRUE(achievementsUnlockedOn(unlocked, QStringLiteral("2026-02-28")).isEmpty());
  // A moment given in UTC counts on its local date.
  const QDateTime noonLocal(day, QTime(12, 0));
  EXPECT_EQ(achievementsUnlockedOn({{table[0].id, noonLocal.toUTC()}}, QStringLiteral("2026-03-01")),
            QStringList{table[0].id});
}
