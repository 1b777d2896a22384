// The planner screen in a real (offscreen) window: the calendar and its cells,
// the filters, the upcoming exams, the day view with its task actions and rest
// days, and the task sheet. With ORVANE_SCREENSHOT_DIR set, PlannerShots.*
// writes PNGs of the month, week and day views and of the sheets.
#include <QDir>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QTest>
#include <optional>
#include <gtest/gtest.h>

#include "common/ui/AppContext.h"
#include "app/MainWindow.h"
#include "common/ui/Navigator.h"
#include "common/DayKeys.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Capture.h"
#include "common/ui/Fonts.h"
#include "common/ui/GradientPage.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "planner/ui/DayView.h"
#include "planner/ui/ExamStrip.h"
#include "planner/ui/PlannerCalendar.h"
#include "planner/ui/PlannerScreen.h"
#include "planner/ui/TaskSheet.h"
#include "common/ui/ThemeProvider.h"
#include "support/TestSupport.h"
#include "timer/TimerProvider.h"
#include "support/TimerAccess.h"

using namespace orv;

namespace {

class PlannerScreenTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    static bool fonts = false;
    if (!fonts) fonts = !ui::loadBundledFonts().isEmpty();
    context_ = std::make_unique<AppContext>();
    AppContext::setCurrent(context_.get());
    ui::applyAppTheme(context_->theme().selectedStyle(), context_->theme().currentAccent());
    test::waitUntil([this] { return !context_->timer().currentDayKey().isEmpty(); });
    window_ = std::make_unique<MainWindow>();
    window_->resize(1000, 1400);
    window_->setRootView(new ui::GradientPage);
    window_->show();
    // Signed out: the planner works on the local copy only.
    screen_ = new PlannerScreen(PlannerServices{nullptr, nullptr, prefs_.get()}, &context_->timer(), &context_->studyData());
    window_->navigator()->push(screen_, QStringLiteral("PlannerScreen"), Navigator::Transition::None);
    settle();
  }
  void TearDown() override {
    window_.reset();
    context_.reset();
    AppContext::setCurrent(nullptr);
    ProfileTest::TearDown();
  }
  void settle(int ms = 300) {
    window_->navigator()->finishTransitionsForTests();
    test::waitUntil([] { return false; }, ms);
  }
  template <class T = QWidget>
  T* find(const QString& name) const {
    for (T* w : window_->findChildren<T*>(name))
      if (w->isVisibleTo(window_.get())) return w;
    return nullptr;
  }
  template <class T = QWidget>
  QList<T*> findAll(const QString& name) const {
    QList<T*> out;
    for (T* w : window_->findChildren<T*>(name))
      if (w->isVisibleTo(window_.get())) out.append(w);
    return out;
  }
  // Scrolls w into view first: events reach the widget under the window position.
  void reveal(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(p)) {
        area->ensureWidgetVisible(w, 0, 0);
        break;
      }
    test::processEvents();
  }
  // Mouse events go to the widget itself: the page's drag scroller holds back
  // presses on its viewport while the page can scroll.
  static void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  }
  void click(QWidget* w, std::optional<QPoint> at = std::nullopt) {
    ASSERT_NE(w, nullptr);
    reveal(w);
    const QPoint p = at.value_or(w->rect().center());
    send(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
    settle(50);
  }
  QString text(const QString& name) const {
    auto* t = find<ui::TextBlock>(name);
    return t ? t->text() : QStringLiteral("<none>");
  }
  ui::TaskSheet* sheet() const { return find<ui::TaskSheet>(QStringLiteral("taskSheet")); }
  // Adds a task through the sheet of the selected day.
  void addTask(const QString& title, bool exam = false) {
    click(find(QStringLiteral("dayViewAdd")));
    ASSERT_NE(sheet(), nullptr);
    find<QLineEdit>(QStringLiteral("taskSheetTitleField"))->setText(title);
    if (exam) sheet()->setExam(true);
    sheet()->save();
    // The sheet animates out; under load that takes longer than its 150 ms.
    test::waitUntil([&] { return sheet() == nullptr; });
    settle(100);
  }
  ui::DayCell* cell(QDate d) const { return screen_->calendar()->cellFor(d); }
  QString snack() const {
    auto* host = ui::OverlayHost::find(window_.get());
    return host && host->snack() ? host->snack()->text() : QString();
  }

  std::unique_ptr<AppContext> context_;
  std::unique_ptr<MainWindow> window_;
  PlannerScreen* screen_ = nullptr;
};

const QDate kToday(2026, 3, 10);  // the test clock's date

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
  timerState(timer).isRunning = true;
  timerState(timer).elapsedSeconds = 45 * 60;
  Q_EMIT timer.changed();
  EXPECT_EQ(cell(kToday)->data().studyText, QStringLiteral("45m"));
  timerState(timer).elapsedSeconds = 2 * 3600;
  Q_EMIT timer.changed();
  EXPECT_EQ(cell(kToday)->data().studyText, QStringLiteral("2h 0m"));
  EXPECT_EQ(int(window_->findChildren<ui::DayCell*>().size()), cellsBefore);
  timerState(timer).isRunning = false;
  timerState(timer).elapsedSeconds = 0;
}

// ---- screenshots ----------------------------------------------------------------

class PlannerShots : public PlannerScreenTest {
 protected:
  void SetUp() override {
    out_ = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (out_.isEmpty()) GTEST_SKIP() << "set ORVANE_SCREENSHOT_DIR to write screenshots";
    QDir().mkpath(out_);
    PlannerScreenTest::SetUp();
  }
  void TearDown() override {
    if (!out_.isEmpty()) PlannerScreenTest::TearDown();
  }
  void save(const QString& name) {
    settle(400);
    ASSERT_TRUE(ui::saveWidgetPng(window_.get(), out_ + QLatin1Char('/') + name + QStringLiteral(".png"), QRect(), 1.0));
  }
  QString out_;
};

TEST_F(PlannerShots, MonthWeekAndDayViews) {
  TimerProvider& timer = context_->timer();
  for (int d = 1; d < 10; ++d) timerState(timer).dayTotals.insert(QDate(2026, 3, d), qint64(d * 1700));
  timerState(timer).dayOffs.insert(QStringLiteral("2026-03-08"));
  PlanTasks plan;
  auto t = [&](const char* title, quint32 color, bool exam = false, bool done = false, int mcq = 0) {
    PlannerTask p;
    p.id = screen_->store().newTaskId();
    p.title = QString::fromLatin1(title);
    p.color = color;
    p.isExam = exam;
    p.isDone = done;
    p.mcqTarget = mcq;
    return p;
  };
  plan.append({"2026-03-09", {t("Anatomy ch. 4", 0xFF43C6AC, false, true), t("Biochem PYQs", 0xFFF7971E)}});
  plan.append({"2026-03-10", {t("Physiology: renal", 0xFF4FACFE), t("Daily MCQs", 0xFFFFD166, false, false, 100),
                              t("Pathology revision", 0xFFFF6584)}});
  plan.append({"2026-03-13", {t("Mock test 3", 0xFFFF6584, true)}});
  plan.append({"2026-03-18", {t("Pharmacology", 0xFFA18CD1)}});
  plan.append({"2026-03-28", {t("Grand Test 2", 0xFF6C63FF, true)}});
  plan.append({"2026-04-24", {t("Final exam", 0xFF06D6A0, true)}});
  screen_->store().addPlanTasks(plan);
  timerState(timer).isRunning = true;
  timerState(timer).elapsedSeconds = 3725;
  Q_EMIT timer.changed();
  save(QStringLiteral("planner-month"));
  click(cell(kToday));
  PlannerTask desc = screen_->store().tasksForDay(kToday)[0];
  desc.description = QStringLiteral("Chapters 1-3, do PYQs and the nephron diagrams before lunch");
  screen_->store().updateTask(dayKey(kToday), desc);
  screen_->store().toggleDone(dayKey(kToday), desc.id);
  settle();
  window_->findChild<QScrollArea*>(QStringLiteral("plannerScroll"))->verticalScrollBar()->setValue(10000);
  save(QStringLiteral("planner-day"));
  window_->findChild<QScrollArea*>(QStringLiteral("plannerScroll"))->verticalScrollBar()->setValue(0);
  click(find(QStringLiteral("calendarFormatButton")));
  save(QStringLiteral("planner-week"));
  click(find(QStringLiteral("dayViewAdd")));
  sheet()->setExam(true);
  sheet()->chooseColor(0xFF4FACFE);
  sheet()->setStartTime(QTime(9, 0));
  save(QStringLiteral("planner-task-sheet"));
  if (auto* host = ui::OverlayHost::find(window_.get())) host->topLayer()->close();
  settle();
  auto* card = findAll(QStringLiteral("plannerTaskCard"))[1];
  click(card, QPoint(card->width() - 28, 22));
  save(QStringLiteral("planner-task-options"));
  timerState(timer).isRunning = false;
  timerState(timer).elapsedSeconds = 0;
}

}  // namespace
