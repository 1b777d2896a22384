// The timer page in a signed-in window: Start and Stop, the header, the
// layouts, the clock, the subject picker and the dialogs.
#include "app/HomeFixture.h"
#include "studylog/StudyDataProvider.h"
#include "timer/TimerPageModel.h"
#include "timer/ui/TimerClock.h"
#include "timer/ui/TimerPage.h"
#include "timer/ui/TimerPageWidgets.h"
#include "timer/TimerTestSeam.h"

using namespace orv;
using timerpage::PageLayout;

namespace {
// Builds on the signed-in home window. Tests get the page through page() and look up its inner
// widgets by object name, so a renamed object breaks them at run time, not at compile time.
class TimerPageTest : public test::HomeTest {
 protected:
  // Null comes back when no shell was built or its current page is of another type. The EXPECT
  // records the failure but does not end the caller, so a test that dereferences the result needs
  // its own ASSERT.
  TimerPage* page(QSize size = {1280, 800}) {
    HomeShell* shell = home(size);
    auto* p = qobject_cast<TimerPage*>(shell ? shell->currentPage() : nullptr);
    EXPECT_TRUE(p);
    return p;
  }
  // One entry per two-digit group, hours first: 3600 seconds reads 01, 00, 00.
  QStringList clockTexts() { return find<DigitRow>("clockDigitRow")->tileTexts(); }
};
}  // namespace

TEST_F(TimerPageTest, StartRunsTheClockEverySecondAndStopLogsTheSegment) {
  TimerPage* p = page();
  ASSERT_TRUE(p);
  auto* button = find<StartStopButton>("startStopButton");
  EXPECT_EQ(button->accessibleName(), QStringLiteral("Start timer"));
  p->startOrStop();
  EXPECT_TRUE(timer().isRunning());
  // The timer's state is checked right after the call, while the button's accessible name is read
  // after pending events have been handled.
  test::processEvents();
  EXPECT_EQ(button->accessibleName(), QStringLiteral("Stop timer"));
  run(1);
  EXPECT_EQ(clockTexts(), QStringList({"00", "00", "01"}));
  // run() adds to the time already on the clock: 1 + 64 = 65 seconds, which the tiles show as 00,
  // 01, 05. The logged duration and the snack's "1 min 5s" come from the same 65.
  run(64);
  EXPECT_EQ(clockTexts(), QStringList({"00", "01", "05"}));
  p->startOrStop();
  EXPECT_FALSE(timer().isRunning());
  ASSERT_EQ(context_->studyData().sessions().size(), 1);
  EXPECT_EQ(context_->studyData().sessions()[0].durationSeconds, 65);
  auto* snack = find<ui::SnackMessage>("sessionLoggedSnack");
  ASSERT_TRUE(snack);
  EXPECT_EQ(snack->subtitle(), QStringLiteral("1 min 5s"));
  // Maps the button's corner into window coordinates. Its own geometry is relative to its parent
  // and could not be compared with the snack's.
  const QRect buttonRect(button->mapTo(button->window(), QPoint()), button->size());
  EXPECT_FALSE(snack->geometry().intersects(buttonRect)) << "the snack sits above the start button";
  EXPECT_TRUE(p->lastStopTime().has_value()) << "the mascot sleeps only until the next stop";
}

TEST_F(TimerPageTest, TheClockShowsTheTotalLineOnlyWithoutTimelapse) {
  page();
  // Plants a total of one hour without running the clock. In timelapse mode the tiles themselves
  // show that total, so a separate total line would repeat it.
  TimerTestSeam(timer()).setTodayTotal(3600);
  display().setTimelapseMode(true);
  TimerTestSeam(timer()).announce();
  auto* clock = find<TimerClock>("timerClock");
  EXPECT_EQ(clockTexts(), QStringList({"01", "00", "00"}));
  EXPECT_FALSE(clock->showsTotalLine());
  // With timelapse off the two values part: the tiles fall back to the current run, still zero,
  // and the planted hour moves to the total line.
  display().setTimelapseMode(false);
  display().setUseFlipClock(false);
  test::processEvents();
  EXPECT_TRUE(clock->showsTotalLine());
  EXPECT_EQ(clock->totalTodayText(), QStringLiteral("Total Today: 01:00:00"));
  EXPECT_EQ(clockTexts(), QStringList({"00", "00", "00"}));
  EXPECT_FALSE(find<DigitRow>("clockDigitRow")->usesRollingCounters()) << "plain two-digit texts";
  timer().startTimer();
  // The opacity reaches zero gradually after the start, so the test polls for up to a second and
  // does not read it once.
  ASSERT_TRUE(test::waitUntil([&] { return clock->totalLineOpacity() == 0.0; }, 1000)) << "fades out while running";
}

TEST_F(TimerPageTest, TheLayoutFollowsTheBodySize) {
  struct Case {
    QSize window;
    PageLayout layout;
  };
  // The body is the window less the rail (88) and the header (56).
  for (const Case& c : {Case{{1000 + 88, 756}, PageLayout::Wide}, Case{{1100 + 88, 756}, PageLayout::WideWithTodayCard},
                        Case{{639 + 88, 456}, PageLayout::Narrow}, Case{{900 + 88, 1056}, PageLayout::Narrow}}) {
    TimerPage* p = page(c.window);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->layout(), c.layout) << c.window.width() << "x" << c.window.height();
    EXPECT_EQ(p->todayCardShown(), c.layout == PageLayout::WideWithTodayCard);
    // Ends this session before the next case asks page() for a home window of another size.
    auth_.signOutNow();
  }
}

TEST_F(TimerPageTest, ImmersiveRunsShowOnlyTheTitleAndNoStreakChip) {
  TimerPage* p = page();
  TimerTestSeam(timer()).setStreak(3);
  TimerTestSeam(timer()).announce();
  EXPECT_TRUE(p->headerActionsShown());
  EXPECT_TRUE(p->streakChipShown());
  // Two rules are separated here. The mode by itself hides the streak chip, while the header
  // actions stay until the timer also runs and return when it stops.
  display().setImmersiveMode(true);
  EXPECT_FALSE(p->streakChipShown()) << "hidden in immersive mode, running or not";
  EXPECT_TRUE(p->headerActionsShown());
  timer().startTimer();
  EXPECT_FALSE(p->headerActionsShown());
  EXPECT_FALSE(find("timerMenuButton")->isVisible());
  timer().stopTimer();
  EXPECT_TRUE(p->headerActionsShown());
}

TEST_F(TimerPageTest, HeaderActionsOpenTheirScreens) {
  page();
  static_cast<PageIconButton*>(find("trendAnalyticsButton"))->click();
  EXPECT_EQ(nav()->topName(), QStringLiteral("AnalyticsScreen"));
  nav()->pop();
  // Waits until just the root route is left, so that the next button is pressed on the timer page
  // and the next topName() belongs to the screen it opens.
  ASSERT_TRUE(test::waitUntil([&] { return nav()->depth() == 1; }));
  static_cast<PageIconButton*>(find("plannerButton"))->click();
  EXPECT_EQ(nav()->topName(), QStringLiteral("PlannerScreen"));
  EXPECT_TRUE(find("plannerButton")->toolTip().isEmpty());
  EXPECT_EQ(find("standbyButton")->toolTip(), QStringLiteral("Standby mode"));
  nav()->pop();
  ASSERT_TRUE(test::waitUntil([&] { return nav()->depth() == 1; }));
  static_cast<PageIconButton*>(find("timerMenuButton"))->click();
  // The menu opens as a modal layer and not as a route, so it is checked through topLayer() and
  // not through the navigator's top name.
  ASSERT_TRUE(topLayer());
  EXPECT_EQ(topLayer()->kind(), ui::LayerKind::DrawerLeft);
  EXPECT_EQ(topLayer()->content()->objectName(), QStringLiteral("settingsScreen"));
}

TEST_F(TimerPageTest, TheFlashCardActivityWithoutDueCardsDoesNotStart) {
  // The tracker and the active subject are set before page() builds the window, so the picker
  // already shows the flash card activity when it is first read.
  context_->studyData().setRecallTrackerEnabled(true);
  context_->studyData().setActiveSubject(timerpage::kRecallActivity);
  TimerPage* p = page();
  EXPECT_EQ(find<SubjectPicker>("subjectPicker")->label(), context_->studyData().activeSubject()->name);
  // The start is refused: the timer stays stopped and a dialog takes its place on the top layer.
  p->startOrStop();
  EXPECT_FALSE(timer().isRunning());
  ASSERT_TRUE(topLayer());
  EXPECT_EQ(topLayer()->content()->objectName(), QStringLiteral("noDueCardsDialog"));
}

TEST_F(TimerPageTest, TheStreakChipOpensTheRulesAndStopOfMcqsOffersItsLogger) {
  TimerPage* p = page();
  p->openStreakRules();
  ASSERT_TRUE(topLayer());
  EXPECT_EQ(topLayer()->content()->objectName(), QStringLiteral("streakRulesDialog"));
  topLayer()->close();
  // No subject has been chosen in this test yet, so the picker shows its prompt.
  EXPECT_EQ(find<SubjectPicker>("subjectPicker")->label(), QStringLiteral("Select Subject"));

  timer().setSelectedSubject(QStringLiteral("mcqs"));
  timer().startTimer();
  // Gives the segment a length of three seconds before the stop.
  run(3);
  p->stop();
  // Searches the whole window by object name, so the sheet is found wherever it sits in the widget
  // tree.
  EXPECT_TRUE(window_->findChild<QWidget*>(QStringLiteral("mcqLoggerSheet"))) << "the MCQ logger follows the stop";
}
