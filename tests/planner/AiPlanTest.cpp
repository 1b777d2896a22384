// The AI study plan from the planner's "AI Plan" button, in a real (offscreen)
// window, signed in on the embedded back end whose local planner answers: the
// form's defaults, the refusals, a plan for an exam 30 days away reaching the
// calendar and the cloud, and clearing it.
#include <QComboBox>

#include "common/DayKeys.h"
#include "planner/PlannerFixtures.h"

using namespace orv;

namespace {

using test::AiPlanTest;

TEST_F(AiPlanTest, TheFormOpensWithItsDefaultsAndRefusesWithoutAUserOrAFutureExam) {
  openPlanner();
  ui::AiStudyPlannerDialog* d = openDialog();
  ASSERT_NE(d, nullptr);
  const QDateTime now = clock_->now();
  EXPECT_EQ(find<ui::FlatButton>("aiPlanStartDate")->text(), ui::planDateButtonText(now.addSecs(24 * 3600)));
  EXPECT_EQ(find<ui::FlatButton>("aiPlanExamDate")->text(), ui::planDateButtonText(now.addSecs(45 * 24 * 3600)));
  EXPECT_EQ(ui::planDateButtonText(QDateTime(QDate(2027, 1, 15), QTime())), QStringLiteral("15/1/2027"));
  EXPECT_EQ(d->form().request().subjects.size(), 19);
  EXPECT_EQ(d->form().request().mcqTarget, 100);
  EXPECT_TRUE(d->form().request().useTemplate);
  EXPECT_EQ(studyPlanDays(d->form().startDate, d->form().examDate), 44);
  EXPECT_NE(find("aiPlanTemplateRow"), nullptr);
  EXPECT_EQ(find("aiPlanOtherExam"), nullptr);
  // "Other" asks for a name and takes the template off.
  find<QComboBox>("aiPlanExam")->setCurrentText(QStringLiteral("Other"));
  settle(50);
  EXPECT_NE(find("aiPlanOtherExam"), nullptr);
  EXPECT_EQ(find("aiPlanTemplateRow"), nullptr);
  EXPECT_FALSE(d->form().request().useTemplate);

  d->onGeneratePlan();
  ASSERT_TRUE(test::waitUntil([&] { return d->errorText().has_value(); }));
  EXPECT_EQ(*d->errorText(), QStringLiteral("Exception: You must be signed in to generate a plan."));
  EXPECT_EQ(find<ui::TextBlock>("aiPlanError")->text(), *d->errorText());
  EXPECT_FALSE(d->generating());

  signUp();
  d->setExamDate(d->form().startDate.addSecs(3600));
  d->onGeneratePlan();
  ASSERT_TRUE(test::waitUntil([&] { return *d->errorText() != QLatin1String("Exception: You must be signed in to generate a plan."); }));
  EXPECT_EQ(*d->errorText(), QStringLiteral("Exception: Exam date must be in the future."));
  EXPECT_EQ(aiTasks(), 0);
  EXPECT_NE(dialog(), nullptr);  // the form stays, with its values
}

TEST_F(AiPlanTest, APlanForAnExamThirtyDaysAwayFillsTheCalendarAndClears) {
  const auth::AuthUser user = signUp();
  openPlanner();
  ui::AiStudyPlannerDialog* d = openDialog();
  ASSERT_NE(d, nullptr);
  find<QComboBox>("aiPlanGt")->setCurrentText(QStringLiteral("Once a week"));
  d->setStartDate(midnight(0));
  d->setExamDate(midnight(30));
  static_cast<ui::FlatButton*>(find("aiPlanGenerate"))->click();
  ASSERT_TRUE(test::waitUntil([&] { return dialog() == nullptr; }, 5000));
  EXPECT_EQ(snack(), QStringLiteral("AI Study Plan Generated!"));

  // Every day from today to the day before the exam; each study item with its "Daily MCQs".
  const QDate today = clock_->now().date();
  int study = 0, mcqs = 0, tests = 0;
  for (int i = 0; i < 30; ++i) {
    const QList<PlannerTask> day = screen_->store().tasksForDay(today.addDays(i));
    EXPECT_FALSE(day.isEmpty()) << i;
    for (const PlannerTask& t : day) {
      EXPECT_TRUE(t.aiGenerated);
      if (t.title == QLatin1String("Daily MCQs")) {
        ++mcqs;
        EXPECT_EQ(t.mcqTarget, 100);
      } else if (t.title == QLatin1String("Grand Test")) ++tests;
      else ++study;
    }
  }
  EXPECT_TRUE(screen_->store().tasksForDay(today.addDays(30)).isEmpty());
  EXPECT_EQ(tests, 4);  // the Sundays of 2026-03-10 .. 2026-04-08
  EXPECT_EQ(mcqs, study);
  EXPECT_EQ(aiTasks(), study + mcqs + tests);
  // The calendar shows them, and the cloud has them.
  EXPECT_FALSE(screen_->calendar()->cellFor(today)->data().chips.isEmpty());
  ASSERT_TRUE(test::waitUntil([&] {
    return test::await(secondClient(user.uid).getQuery(cloud::Query(PlannerStore::todosPath(user.uid)))).size() == aiTasks();
  }));

  // A task of the user's own survives the clearing.
  PlannerTask own;
  own.id = screen_->store().newTaskId();
  own.title = QStringLiteral("Buy notes");
  screen_->store().appendTask(dayKey(today), own);
  screen_->chooseFilter(QStringLiteral("clear_ai"));
  settle();
  static_cast<ui::FlatButton*>(find("confirmAccept"))->click();
  ASSERT_TRUE(test::waitUntil([&] { return snack() == QLatin1String("AI Schedule Cleared"); }));
  EXPECT_EQ(aiTasks(), 0);
  EXPECT_EQ(screen_->store().tasksForDay(today).size(), 1);
  ASSERT_TRUE(test::waitUntil([&] {
    return test::await(secondClient(user.uid).getQuery(cloud::Query(PlannerStore::todosPath(user.uid)))).size() == 1;
  }));
}

}  // namespace
