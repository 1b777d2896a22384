// The planner screen in a real (offscreen) window: the calendar and its cells,
// the filters, the upcoming exams, the day view with its task actions and rest
// days, and the task sheet.
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include "common/DayKeys.h"
#include "planner/PlannerFixtures.h"
#include "planner/ui/ExamStrip.h"
#include "timer/TimerTestSeam.h"

using namespace orv;

namespace {

using test::PlannerScreenTest;
const QDate kToday = test::kPlannerToday;

TEST_F(PlannerScreenTest, OpensOnThisMonthWithNothingSelected) {
  EXPECT_FALSE(screen_->selectedDay().has_value());
  EXPECT_EQ(text("dayViewNoSelection"), QStringLiteral("Tap a day to view tasks"));
  EXPECT_EQ(text("plannerTitle"), QStringLiteral("Study Log"));
  EXPECT_EQ(find(QStringLiteral("plannerFilterButton"))->toolTip(), QStringLiteral("Filter View"));
  ASSERT_NE(cell(kToday), nullptr);
  EXPECT_TRUE(cell(kToday)->data().isToday);
  EXPECT_EQ(screen_->calendar()->rowHeight(), 72);
  EXPECT_EQ(screen_->calendar()->rowCount(), 5);  // March 2026: Sunday the 1st to Tuesday the 31st
  EXPECT_FALSE(screen_->examStrip()->isVisibleTo(window_.get()));

  // Week format and back; the arrows move by a page and set the focused day.
  click(find(QStringLiteral("calendarFormatButton")));
  EXPECT_EQ(screen_->calendar()->rowCount(), 1);
  click(find(QStringLiteral("calendarNext")));
  EXPECT_EQ(screen_->focusedDay(), kToday.addDays(7));
  click(find(QStringLiteral("calendarFormatButton")));
  click(find(QStringLiteral("calendarPrevious")));
  EXPECT_EQ(screen_->focusedDay(), QDate(2026, 2, 17));
  EXPECT_EQ(screen_->calendar()->rowCount(), 4);
}

TEST_F(PlannerScreenTest, TasksFromTheSheetReachCellsDayViewAndExams) {
  click(cell(kToday));
  EXPECT_EQ(text("dayViewCount"), QStringLiteral("No tasks yet"));
  EXPECT_EQ(text("dayViewFirstTaskHint"), QStringLiteral("Tap \"Add\" to create your first task!"));
  EXPECT_EQ(text("dayViewEmptyTimeline"), QStringLiteral("A full day of potential!"));
  EXPECT_EQ(find(QStringLiteral("dayViewProgress")), nullptr);

  // An empty title is refused silently and the sheet stays open.
  click(find(QStringLiteral("dayViewAdd")));
  EXPECT_EQ(text("taskSheetTitle"), QStringLiteral("Add Task"));
  EXPECT_EQ(text("taskSheetDate"), QStringLiteral("Tuesday, 10 March"));
  find<QLineEdit>(QStringLiteral("taskSheetTitleField"))->setText(QStringLiteral("   "));
  sheet()->save();
  settle(100);
  ASSERT_NE(sheet(), nullptr);
  find<QLineEdit>(QStringLiteral("taskSheetTitleField"))->setText(QStringLiteral("  Anatomy  "));
  sheet()->save();
  EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }));
  addTask(QStringLiteral("Physiology"));
  addTask(QStringLiteral("Grand Test"), /*exam=*/true);

  const auto tasks = screen_->store().tasksForDay(kToday);
  ASSERT_EQ(tasks.size(), 3);
  EXPECT_EQ(tasks[0].title, QStringLiteral("Anatomy"));
  EXPECT_EQ(tasks[0].color, 0xFF6C63FFu);
  EXPECT_FALSE(tasks[0].startTime.has_value());
  EXPECT_EQ(screen_->calendar()->rowHeight(), 110);
  const ui::DayCellData c = cell(kToday)->data();
  EXPECT_EQ(c.chips.size(), 2);
  EXPECT_EQ(c.more, 1);
  EXPECT_TRUE(c.examDay);
  ASSERT_EQ(screen_->examStrip()->cards().size(), 1);
  EXPECT_EQ(screen_->examStrip()->cards()[0]->countdownText(), QStringLiteral("D-Day"));
  EXPECT_EQ(findAll(QStringLiteral("plannerTaskCard")).size(), 3);

  // A tap on a card completes it; the options sheet deletes without asking.
  click(findAll(QStringLiteral("plannerTaskCard"))[0]);
  EXPECT_EQ(text("dayViewCount"), QStringLiteral("1 of 3 completed"));
  auto* second = findAll(QStringLiteral("plannerTaskCard"))[1];
  click(second, QPoint(second->width() - 28, 22));  // the menu button
  settle(250);
  click(find(QStringLiteral("taskOptionDelete")));
  settle(250);
  EXPECT_EQ(screen_->store().tasksForDay(kToday).size(), 2);
  // A swipe from the end towards the start removes the card at once.
  auto* exam = findAll(QStringLiteral("plannerTaskCard"))[1];
  reveal(exam);
  send(exam, QEvent::MouseButtonPress, QPoint(exam->width() - 60, 20), Qt::LeftButton);
  send(exam, QEvent::MouseMove, QPoint(140, 22), Qt::LeftButton);
  send(exam, QEvent::MouseButtonRelease, QPoint(140, 22), Qt::NoButton);
  settle(100);
  EXPECT_EQ(screen_->store().tasksForDay(kToday).size(), 1);
  EXPECT_FALSE(screen_->examStrip()->isVisibleTo(window_.get()));

  // Saved locally (signed out): a new planner sees them.
  EXPECT_TRUE(prefs_->stringOr("local_todos").contains("Anatomy"));
}

TEST_F(PlannerScreenTest, FiltersHideTasksAndShrinkRows) {
  click(cell(kToday));
  addTask(QStringLiteral("Exam day"), true);
  for (const char* t : {"One", "Two", "Three"}) addTask(QString::fromLatin1(t));
  screen_->chooseFilter(QStringLiteral("todos"));
  settle(50);
  EXPECT_EQ(screen_->calendar()->rowHeight(), 52);
  EXPECT_EQ(cell(kToday)->data().chips.size(), 1);
  EXPECT_EQ(cell(kToday)->data().more, 0);
  EXPECT_EQ(findAll(QStringLiteral("plannerTaskCard")).size(), 1);
  screen_->chooseFilter(QStringLiteral("exams"));
  EXPECT_FALSE(cell(kToday)->data().examDay);
  EXPECT_TRUE(screen_->examStrip()->isVisibleTo(window_.get()));  // the strip ignores filters

  // The menu: MCQs only while MCQ tracking is on.
  std::unique_ptr<QMenu> menu(screen_->buildFilterMenu());
  QStringList labels;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) labels.append(a->text());
  EXPECT_EQ(labels, (QStringList{"Study Log", "Todos", "Exams", "AI Schedule", "Clear AI Schedule"}));
  EXPECT_FALSE(menu->actions()[1]->isChecked());

  // "Clear AI Schedule" asks first; "Delete" clears and says so even with no AI task.
  screen_->chooseFilter(QStringLiteral("clear_ai"));
  settle(200);
  EXPECT_EQ(text("confirmText"), QStringLiteral("Are you sure you want to delete all AI-generated tasks? This cannot be undone."));
  click(find(QStringLiteral("confirmAccept")));
  settle(200);
  EXPECT_EQ(snack(), QStringLiteral("AI Schedule Cleared"));
  EXPECT_EQ(screen_->store().tasksForDay(kToday).size(), 4);
}

TEST_F(PlannerScreenTest, RestDayChipFollowsTheTimersRules) {
  TimerProvider& timer = context_->timer();
  click(cell(kToday));
  click(find(QStringLiteral("restDayChip")));
  EXPECT_TRUE(timer.dayOffs().contains(QStringLiteral("2026-03-10")));
  EXPECT_EQ(find(QStringLiteral("restDayChip"))->property("text").toString(), QStringLiteral("Day Off"));
  EXPECT_TRUE(cell(kToday)->data().restDay);

  click(cell(kToday.addDays(-1)));
  click(find(QStringLiteral("restDayChip")));
  EXPECT_EQ(snack(), QStringLiteral("Cannot mark past days as day-off."));
  for (int d : {20, 21, 22}) timer.addDayOff(dayKey(QDate(2026, 3, d)));
  click(cell(QDate(2026, 3, 23)));
  click(find(QStringLiteral("restDayChip")));
  EXPECT_EQ(snack(), QStringLiteral("Maximum of 4 day-offs per month reached."));
  EXPECT_FALSE(timer.dayOffs().contains(QStringLiteral("2026-03-23")));
}

TEST_F(PlannerScreenTest, RunningTimerUpdatesTodaysCellWithoutNewWidgets) {
  const int cellsBefore = int(window_->findChildren<ui::DayCell*>().size());
  TimerProvider& timer = context_->timer();
  TimerTestSeam(timer).setShownRunning(true);
  TimerTestSeam(timer).setElapsed(45 * 60);
  TimerTestSeam(timer).announce();
  EXPECT_EQ(cell(kToday)->data().studyText, QStringLiteral("45m"));
  TimerTestSeam(timer).setElapsed(2 * 3600);
  TimerTestSeam(timer).announce();
  EXPECT_EQ(cell(kToday)->data().studyText, QStringLiteral("2h 0m"));
  EXPECT_EQ(int(window_->findChildren<ui::DayCell*>().size()), cellsBefore);
  TimerTestSeam(timer).setShownRunning(false);
  TimerTestSeam(timer).setElapsed(0);
}

}  // namespace
