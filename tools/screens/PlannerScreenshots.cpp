// Writes screenshots of the planner into ORVANE_SCREENSHOT_DIR (run by
// tools/planner-screenshots): the month, week and day views with the task
// sheet and its options, the AI study plan dialog and a planned month, and the
// GT REVIEW page, on the fixtures the planner's tests use.
#include <QScrollBar>

#include "ShotFolder.h"
#include "common/DayKeys.h"
#include "planner/PlannerFixtures.h"
#include "timer/TimerTestSeam.h"

using namespace orv;

namespace {

// One of the planner's fixtures, writing the window as <folder>/<name>.png.
template <class Fixture>
class PlannerShot : public shots::ShotFixture<Fixture> {
 protected:
  // The base class depends on the template parameter, so its members are found only through
  // this->. A failed write ends save but not the test, which goes on to the next shot.
  void save(const QString& name) {
    this->settle(400);
    ASSERT_TRUE(shots::save(this->window_.get(), this->out_, name));
  }
};

using PlannerShots = PlannerShot<test::PlannerScreenTest>;
using AiPlanShots = PlannerShot<test::AiPlanTest>;
using GtReviewShots = PlannerShot<test::GtReviewScreenTest>;
const QDate kToday = test::kPlannerToday;

TEST_F(PlannerShots, MonthWeekAndDayViews) {
  TimerProvider& timer = context_->timer();
  // Each day gets 1700 s more than the one before: 1 March has 1700 s (28 min 20 s) and 9 March
  // 15300 s (4 h 15 min). The 8th keeps its 13600 s and is marked as a day off as well.
  for (int d = 1; d < 10; ++d) TimerTestSeam(timer).setDayTotal(QDate(2026, 3, d), qint64(d * 1700));
  TimerTestSeam(timer).markDayOff(QStringLiteral("2026-03-08"));
  PlanTasks plan;
  // Builds a task with an id from the store that the plan is added to below. The defaults give an
  // open, ordinary task without an MCQ target; the fifth argument sets one, as the 100 of "Daily
  // MCQs" does.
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
  TimerTestSeam(timer).setShownRunning(true);
  TimerTestSeam(timer).setElapsed(3725);
  // Announced once both values are in place, so a listener reads the running state together with
  // 3725 s (1 h 2 min 5 s).
  TimerTestSeam(timer).announce();
  save(QStringLiteral("planner-month"));
  click(cell(kToday));
  // Works on a copy of the day's first task, so the day must have at least one. The copy keeps its
  // id, by which the task is then toggled.
  PlannerTask desc = screen_->store().tasksForDay(kToday)[0];
  desc.description = QStringLiteral("Chapters 1-3, do PYQs and the nephron diagrams before lunch");
  screen_->store().updateTask(dayKey(kToday), desc);
  screen_->store().toggleDone(dayKey(kToday), desc.id);
  settle();
  // The scroll bar limits the value to its maximum, so a number this large means the bottom.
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
  // The sheet has to be gone before the card that lay beneath it is clicked.
  if (auto* host = ui::OverlayHost::find(window_.get())) host->topLayer()->close();
  settle();
  auto* card = findAll(QStringLiteral("plannerTaskCard"))[1];
  // The x position is counted from the right edge and so follows the card's width: on a card 400
  // wide the click lands at 372, 22.
  click(card, QPoint(card->width() - 28, 22));
  save(QStringLiteral("planner-task-options"));
  TimerTestSeam(timer).setShownRunning(false);
  TimerTestSeam(timer).setElapsed(0);
}

TEST_F(AiPlanShots, DialogAndPlannedMonth) {
  signUp();
  openPlanner();
  ui::AiStudyPlannerDialog* d = openDialog();
  ASSERT_NE(d, nullptr);
  save(QStringLiteral("ai-plan-dialog"));
  d->setStartDate(midnight(0));
  // With the start and the exam on the same day, generating ends in an error text, which the wait
  // below looks for.
  d->setExamDate(midnight(0));
  d->onGeneratePlan();
  test::waitUntil([&] { return d->errorText().has_value(); });
  save(QStringLiteral("ai-plan-dialog-error"));
  d->setExamDate(midnight(30));
  static_cast<ui::FlatButton*>(find("aiPlanGenerate"))->click();
  // The dialog closing itself is the sign that the plan is done; the wait allows 5 seconds for it.
  test::waitUntil([&] { return dialog() == nullptr; }, 5000);
  save(QStringLiteral("ai-plan-month"));
  screen_->selectDay(clock_->now().date().addDays(1));
  save(QStringLiteral("ai-plan-day"));
}

TEST_F(GtReviewShots, EmptyFormAndTrend) {
  openPage("NEET PG aspirant");
  test::waitUntil([&] { return find("gtEmpty") != nullptr; });
  save(QStringLiteral("gt-empty"));
  // Two tests are logged through the helper. The third is typed into the form by hand, so that the
  // filled form can be shot before it is saved.
  logGt("Grand Test 1", "180", "130", "150", "22", "20");
  logGt("Grand Test 2", "190", "150", "160", "14", "25");
  static_cast<ui::FlatButton*>(find("gtLogButton"))->click();
  settle();
  form()->field("gtFieldName")->setText("Grand Test 3");
  form()->field("gtFieldAttempted")->setText("195");
  form()->field("gtFieldCorrect")->setText("160");
  form()->field("gtFieldMaterial")->setText("170");
  form()->field("gtFieldRecall")->setText("9");
  form()->field("gtFieldBouncers")->setText("18");
  save(QStringLiteral("gt-log-form"));
  form()->save();
  test::waitUntil([&] { return form() == nullptr; });
  save(QStringLiteral("gt-trend"));
}

}  // namespace
