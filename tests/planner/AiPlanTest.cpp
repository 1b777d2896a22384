// The AI study plan from the planner's "AI Plan" button, in a real (offscreen)
// window, signed in on the embedded back end whose local planner answers: the
// form's defaults, the refusals, a plan for an exam 30 days away reaching the
// calendar and the cloud, and clearing it. With ORVANE_SCREENSHOT_DIR set,
// AiPlanShots.* writes the dialog and a planned month.
#include <QComboBox>
#include <QDir>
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
#include "planner/ui/AiStudyPlannerDialog.h"
#include "planner/ui/PlannerCalendar.h"
#include "planner/ui/PlannerScreen.h"
#include "platform/auth/AuthFixture.h"
#include "platform/backend/StudyPlanFunction.h"
#include "platform/functions/StudyPlanClient.h"
#include "common/ui/ThemeProvider.h"
#include "timer/TimerProvider.h"

using namespace orv;

namespace {

class AiPlanTest : public test::AuthFixture {
 protected:
  void SetUp() override {
    AuthFixture::SetUp();
    static bool fonts = false;
    if (!fonts) fonts = !ui::loadBundledFonts().isEmpty();
    context_ = std::make_unique<AppContext>();
    AppContext::setCurrent(context_.get());
    ui::applyAppTheme(context_->theme().selectedStyle(), context_->theme().currentAccent());
    test::waitUntil([this] { return !context_->timer().currentDayKey().isEmpty(); });
    backend::EmbeddedBackend* backend = backend_.get();
    client_ = std::make_unique<functions::StudyPlanClient>(
        QString(), auth_.get(), [backend](const QByteArray& body, const QByteArray& authorization) {
          const backend::HttpsReply r = backend::serveGenerateStudyPlan(*backend, body, authorization);
          return functions::StudyPlanClient::LocalReply{r.status, r.body};
        });
    window_ = std::make_unique<MainWindow>();
    window_->resize(1000, 1300);
    window_->setRootView(new ui::GradientPage);
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    client_.reset();
    context_.reset();
    AppContext::setCurrent(nullptr);
    AuthFixture::TearDown();
  }
  void openPlanner() {
    screen_ = new PlannerScreen(PlannerServices{&store(), auth_.get(), prefs_.get()}, &context_->timer(),
                                &context_->studyData(), AiPlanServices{client_.get(), {"Core 45", "C45"}});
    window_->navigator()->push(screen_, QStringLiteral("PlannerScreen"), Navigator::Transition::None);
    settle();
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
  ui::AiStudyPlannerDialog* dialog() const { return find<ui::AiStudyPlannerDialog>(QStringLiteral("aiStudyPlannerDialog")); }
  ui::AiStudyPlannerDialog* openDialog() {
    static_cast<ui::FlatButton*>(find(QStringLiteral("aiPlanButton")))->click();
    settle();
    return dialog();
  }
  QString snack() const {
    auto* host = ui::OverlayHost::find(window_.get());
    return host && host->snack() ? host->snack()->text() : QString();
  }
  int aiTasks() const {
    int n = 0;
    for (const auto& list : screen_->store().tasksByDay())
      for (const auto& t : list) n += t.aiGenerated ? 1 : 0;
    return n;
  }
  QDateTime midnight(int daysFromToday) const { return QDateTime(clock_->now().date().addDays(daysFromToday), QTime(0, 0)); }

  std::unique_ptr<AppContext> context_;
  std::unique_ptr<functions::StudyPlanClient> client_;
  std::unique_ptr<MainWindow> window_;
  PlannerScreen* screen_ = nullptr;
};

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

class AiPlanShots : public AiPlanTest {
 protected:
  void SetUp() override {
    out_ = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (out_.isEmpty()) GTEST_SKIP() << "set ORVANE_SCREENSHOT_DIR to write screenshots";
    QDir().mkpath(out_);
    AiPlanTest::SetUp();
  }
  void TearDown() override {
    if (!out_.isEmpty()) AiPlanTest::TearDown();
  }
  void save(const QString& name) {
    settle(400);
    ASSERT_TRUE(ui::saveWidgetPng(window_.get(), out_ + QLatin1Char('/') + name + QStringLiteral(".png"), QRect(), 1.0));
  }
  QString out_;
};

TEST_F(AiPlanShots, DialogAndPlannedMonth) {
  signUp();
  openPlanner();
  ui::AiStudyPlannerDialog* d = openDialog();
  ASSERT_NE(d, nullptr);
  save(QStringLiteral("ai-plan-dialog"));
  d->setStartDate(midnight(0));
  d->setExamDate(midnight(0));
  d->onGeneratePlan();
  test::waitUntil([&] { return d->errorText().has_value(); });
  save(QStringLiteral("ai-plan-dialog-error"));
  d->setExamDate(midnight(30));
  static_cast<ui::FlatButton*>(find("aiPlanGenerate"))->click();
  test::waitUntil([&] { return dialog() == nullptr; }, 5000);
  save(QStringLiteral("ai-plan-month"));
  screen_->selectDay(clock_->now().date().addDays(1));
  save(QStringLiteral("ai-plan-day"));
}

}  // namespace
