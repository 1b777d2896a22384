// The planner's calendar maths, day-cell texts, upcoming exams, anchors and the
// rest-day rules against the real timer.
#include <gtest/gtest.h>

#include "common/DayKeys.h"
#include "common/Diagnostics.h"
#include "planner/DayAnchors.h"
#include "planner/PlannerTimer.h"
#include "planner/PlannerViews.h"
#include "timer/TimerTestSupport.h"
#include "timer/TimerTestSeam.h"

using namespace orv;

namespace {

// The page cells are QDate values in rows of seven, Sunday first, and a cell outside the focused
// month holds an invalid date. The loop below checks this for months of four, five and six rows.
TEST(PlannerCalendar, MonthPagesStartOnSundayAndLeaveNeighbouringDaysEmpty) {
  EXPECT_EQ(dayKey(QDate(2025, 3, 7)), QStringLiteral("2025-03-07"));
  EXPECT_EQ(sundayOf(QDate(2026, 12, 16)), QDate(2026, 12, 13));
  EXPECT_EQ(sundayOf(QDate(2026, 12, 13)), QDate(2026, 12, 13));  // a Sunday is its own week's start
  EXPECT_EQ(sundayOf(QDate(2026, 12, 19)), QDate(2026, 12, 13));  // Saturday ends it

  struct Case {
    QDate focused;
    int rows;
    int firstColumn;  // weekday column (0 = Sunday) of the 1st
  };
  // Rows follow from the first column plus the month's length, rounded up to whole weeks. December
  // 2026 gives 2 + 31 = 33 cells, so 5 rows; March 2025 gives 6 + 31 = 37, so 6.
  for (const Case& c : {Case{QDate(2026, 12, 16), 5, 2}, Case{QDate(2026, 2, 10), 4, 0},  // February 2026 fills 4 rows
                        Case{QDate(2025, 3, 31), 6, 6}, Case{QDate(2020, 1, 1), 5, 3}}) {
    const auto page = calendarPage(c.focused, CalendarFormat::Month);
    ASSERT_EQ(page.size(), c.rows) << c.focused.toString().toStdString();
    for (int i = 0; i < c.firstColumn; ++i) EXPECT_FALSE(page[0][size_t(i)].isValid());
    EXPECT_EQ(page[0][size_t(c.firstColumn)], QDate(c.focused.year(), c.focused.month(), 1));
    const QDate last = QDate(c.focused.year(), c.focused.month(), 1).addMonths(1).addDays(-1);
    // Counting the valid cells of the whole page also covers the tail after the last day: a single
    // filled cell from the next month would push the count past last.day().
    int count = 0;
    for (const auto& row : page)
      for (const QDate& d : row) count += d.isValid() ? 1 : 0;
    EXPECT_EQ(count, last.day());
  }

  // Unlike a month page, a week page fills all seven cells whatever month or year they fall in. 31
  // December 2026 is a Thursday, so its week runs from Sunday the 27th to 2 January.
  const auto week = calendarPage(QDate(2026, 12, 31), CalendarFormat::Week);
  ASSERT_EQ(week.size(), 1);
  EXPECT_EQ(week[0][0], QDate(2026, 12, 27));
  EXPECT_EQ(week[0][6], QDate(2027, 1, 2));  // a week page runs across the month's end
}

// hasPage tells whether a step leads to a page with a day in range, and stepPage gives the day to
// focus there. Where there is no such page, stepPage hands back the day it was given.
TEST(PlannerCalendar, PagesStayInsideTwentyTwentyToTwentyThirty) {
  EXPECT_FALSE(hasPage(QDate(2020, 1, 15), CalendarFormat::Month, -1));
  EXPECT_EQ(stepPage(QDate(2020, 1, 15), CalendarFormat::Month, -1), QDate(2020, 1, 15));
  EXPECT_TRUE(hasPage(QDate(2020, 1, 15), CalendarFormat::Month, 1));
  EXPECT_FALSE(hasPage(QDate(2030, 12, 1), CalendarFormat::Month, 1));
  // The day is cut to the length of the target month: the 31st becomes 28 February and does not
  // spill into March.
  EXPECT_EQ(stepPage(QDate(2026, 1, 31), CalendarFormat::Month, 1), QDate(2026, 2, 28));
  // The week of 1 January 2020 begins on 29 December 2019 and is still shown.
  EXPECT_TRUE(hasPage(QDate(2020, 1, 8), CalendarFormat::Week, -1));
  // One week back from 1 January 2020 is the week of 22 to 28 December 2019, which holds no day of
  // 2020, so there is no page.
  EXPECT_FALSE(hasPage(QDate(2020, 1, 1), CalendarFormat::Week, -1));
  // Seven days on would be 4 January 2031, past the range, but that week starts on 29 December
  // 2030 and so has a page. The focus is held at the last day allowed.
  EXPECT_EQ(stepPage(QDate(2030, 12, 28), CalendarFormat::Week, 1), QDate(2030, 12, 31));
  EXPECT_FALSE(hasPage(QDate(2030, 12, 31), CalendarFormat::Week, 1));
  EXPECT_EQ(calendarTitle(QDate(2026, 12, 16)), QStringLiteral("December 2026"));
}

TEST(PlannerCalendar, RowsFiltersAndCellTexts) {
  PlannerFilters f;
  EXPECT_EQ(calendarRowHeight(f, false), 72);
  EXPECT_EQ(calendarRowHeight(f, true), 110);
  f.flip(QStringLiteral("todos"));
  EXPECT_EQ(calendarRowHeight(f, true), 52);

  PlannerTask exam, todo, aiExam;
  exam.isExam = true;
  aiExam.isExam = aiExam.aiGenerated = true;
  EXPECT_TRUE(isTaskVisible(f, exam));
  EXPECT_FALSE(isTaskVisible(f, todo));  // "todos" off
  // The AI exam carries two flags. Exams are still on here, so it is hidden by the AI filter
  // alone: one filter that is off is enough.
  f.flip(QStringLiteral("ai_schedule"));
  EXPECT_FALSE(isTaskVisible(f, aiExam));
  f.flip(QStringLiteral("exams"));
  EXPECT_FALSE(isTaskVisible(f, exam));
  // An unknown filter name is answered with false.
  EXPECT_FALSE(f.flip(QStringLiteral("clear_ai")));

  // Seconds are cut off, not rounded, so 59 seconds read "0m" and 3725 (1 h, 2 min, 5 s) reads "1h
  // 2m". Exactly zero gives no text at all.
  for (const auto& [secs, text] : std::vector<std::pair<qint64, const char*>>{
           {0, ""}, {59, "0m"}, {45 * 60, "45m"}, {7200, "2h 0m"}, {3725, "1h 2m"}})
    EXPECT_EQ(formatStudyTime(secs), QString::fromLatin1(text)) << secs;
  // A second number of zero drops the slash part, and the line is empty only when both numbers are
  // zero.
  for (const auto& [a, s, text] : std::vector<std::tuple<qint64, qint64, const char*>>{
           {30, 60, "30/60 Qs"}, {30, 0, "30 Qs"}, {0, 0, ""}, {0, 20, "0/20 Qs"}})
    EXPECT_EQ(mcqLine(a, s), QString::fromLatin1(text));
}

TEST(PlannerCalendar, UpcomingExamsCountDownAndSkipDoneAndPastOnes) {
  const QDate today(2026, 3, 10);
  auto examTask = [](const char* title, bool done = false) {
    PlannerTask t;
    t.title = QString::fromLatin1(title);
    t.isExam = true;
    t.isDone = done;
    return t;
  };
  TasksByDay tasks;
  tasks["2026-04-24"] = {examTask("Far")};                       // 45 days
  tasks["2026-03-10"] = {examTask("Today"), PlannerTask{}};       // D-Day; the plain task is no exam
  tasks["2026-03-09"] = {examTask("Yesterday")};
  tasks["2026-03-25"] = {examTask("Done", true), examTask("Mid")};  // 15 days, crosses the DST change
  // Keys that are not dates must be passed over without an error; the size of 3 below shows that
  // neither of these two got in.
  tasks["bad-key"] = {examTask("Bad")};
  tasks["2026-3-x"] = {examTask("Bad too")};
  const auto exams = upcomingExams(tasks, today);
  ASSERT_EQ(exams.size(), 3);
  EXPECT_EQ(exams[0].task.title, QStringLiteral("Today"));
  EXPECT_EQ(exams[0].days, 0);
  // The three ring values fit 1 - days / 30, held at zero: 0 days give 1.0, 15 give 0.5, and 45
  // would give -0.5 but stay at 0.0.
  EXPECT_DOUBLE_EQ(exams[0].ringValue, 1.0);
  EXPECT_EQ(exams[1].task.title, QStringLiteral("Mid"));
  EXPECT_EQ(exams[1].days, 15);
  EXPECT_DOUBLE_EQ(exams[1].ringValue, 0.5);
  EXPECT_EQ(exams[2].days, 45);
  EXPECT_DOUBLE_EQ(exams[2].ringValue, 0.0);
}

TEST(PlannerDayView, AnchorTextsAndDayTexts) {
  // The rail text has no AM or PM, so half past midnight and half past noon look alike there. Hour
  // 0 is written as 12 in both forms.
  EXPECT_EQ(anchorRailTime(QTime(0, 30)), QStringLiteral("12:30"));
  EXPECT_EQ(anchorTime(QTime(0, 30)), QStringLiteral("12:30 AM"));
  EXPECT_EQ(anchorTime(QTime(12, 5)), QStringLiteral("12:05 PM"));
  EXPECT_EQ(anchorTime(QTime(22, 0)), QStringLiteral("10:00 PM"));
  EXPECT_EQ(anchorKey(QDate(2025, 3, 3), true), QStringLiteral("2025-03-03_wakeup"));
  EXPECT_EQ(sheetDateText(QDate(2025, 3, 3)), QStringLiteral("Monday, 3 March"));
  EXPECT_EQ(monthAbbrev(QDate(2025, 1, 3)), QStringLiteral("JAN"));
  EXPECT_EQ(completedText(2, 5), QStringLiteral("2 of 5 completed"));
  EXPECT_EQ(completedText(0, 0), QStringLiteral("No tasks yet"));
}

class PlannerAnchorsTest : public test::ProfileTest {};

TEST_F(PlannerAnchorsTest, FlagsPerDayAndOneTimePairForAllDays) {
  DayAnchors a = DayAnchors::load(*prefs_);
  EXPECT_EQ(a.wakeUp, QTime(6, 0));
  EXPECT_EQ(a.sleep, QTime(22, 0));
  EXPECT_TRUE(a.toggle(*prefs_, anchorKey(QDate(2025, 3, 3), true)));
  a.setWakeUp(*prefs_, QTime(5, 45));
  simulateRestart();
  // A second object is loaded after the restart, so what it reports can only come from the
  // preferences and not from the members of the first.
  DayAnchors b = DayAnchors::load(*prefs_);
  EXPECT_TRUE(b.isDone("2025-03-03_wakeup"));
  EXPECT_FALSE(b.isDone("2025-03-04_wakeup"));
  EXPECT_EQ(b.wakeUp, QTime(5, 45));
  // Switching a flag back stores an explicit false and keeps the key, as the JSON text on the next
  // line shows.
  EXPECT_FALSE(b.toggle(*prefs_, "2025-03-03_wakeup"));
  EXPECT_EQ(prefs_->stringOr("anchor_dones"), QStringLiteral("{\"2025-03-03_wakeup\":false}"));

  // The number 1 is not taken for true. A value of the wrong type empties the whole map and leaves
  // a diagnostic, which the capture must be in place to catch before load runs.
  prefs_->setString("anchor_dones", "{\"x_wakeup\": 1}");
  DiagnosticsCapture diag;
  EXPECT_TRUE(DayAnchors::load(*prefs_).dones.isEmpty());
  EXPECT_TRUE(diag.containsPrefix("Failed to load anchor dones: "));
}

class PlannerRestDayTest : public test::TimerTest {};

TEST_F(PlannerRestDayTest, PastDaysAndAFifthDayOfAMonthAreRefused) {
  // The test clock stands at 10 March 2026.
  TimerProvider& t = makeTimer();
  PlannerTimerLink link(&t);
  const QDate today(2026, 3, 10);
  EXPECT_EQ(toggleRestDay(link, today, today), RestDayOutcome::Added);
  EXPECT_TRUE(link.isDayOff("2026-03-10"));
  EXPECT_EQ(toggleRestDay(link, today.addDays(-1), today), RestDayOutcome::PastDay);
  EXPECT_FALSE(link.isDayOff("2026-03-09"));
  // With 10 March already marked, these three bring the month to four, so the 23rd would be the
  // fifth and is turned down. April has a count of its own.
  for (int d : {20, 21, 22}) EXPECT_EQ(toggleRestDay(link, QDate(2026, 3, d), today), RestDayOutcome::Added);
  EXPECT_EQ(toggleRestDay(link, QDate(2026, 3, 23), today), RestDayOutcome::MonthFull);
  EXPECT_FALSE(link.isDayOff("2026-03-23"));
  EXPECT_EQ(toggleRestDay(link, QDate(2026, 4, 1), today), RestDayOutcome::Added);  // another month
  // A marked day can always be unmarked, past or not.
  TimerTestSeam(t).markDayOff(QStringLiteral("2026-02-01"));
  // The seam marks the day directly, since toggleRestDay would refuse to add a past one. Removal
  // therefore has to be decided before the past-day rule is applied.
  EXPECT_EQ(toggleRestDay(link, QDate(2026, 2, 1), today), RestDayOutcome::Removed);
  EXPECT_FALSE(link.isDayOff("2026-02-01"));
}

}  // namespace
