/*
 * Tests the focus view: first its text and bar-height helpers alone, then the widget against a
 * timer whose state is set through a test seam. The view follows the timer in two ways, by its
 * notifications and by a one-second tick, and chooses its sizes by the shape of its window. Its
 * button starts and stops the run, while a click on the digits closes the view and brings back the
 * page under it.
 */
#include "timer/ui/FocusView.h"

#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include "common/ui/AppContext.h"
#include "common/ui/Navigator.h"
#include "studylog/StudyDataProvider.h"
#include "support/TestSupport.h"
#include "timer/TimerProvider.h"
#include "timer/TimerScreenFixture.h"
#include "timer/ui/MascotPicture.h"
#include "timer/TimerTestSeam.h"

using namespace orv;

namespace {

using orv::test::s;

// An activity wins over the task, and a task that is empty or only spaces counts as none. The
// chosen text is put in upper case.
TEST(FocusViewText, ActivityLabelFallsBackToTheTaskThenStudying) {
  EXPECT_EQ(focusActivityText(s("Organic Chemistry"), s("General Study")), s("ORGANIC CHEMISTRY"));
  EXPECT_EQ(focusActivityText(QString(), s("General Study")), s("GENERAL STUDY"));
  EXPECT_EQ(focusActivityText(QString(), s("   ")), s("STUDYING"));
  EXPECT_EQ(focusActivityText(QString(), QString()), s("STUDYING"));
}

TEST(FocusViewText, BarHeightsAndTheStudiedTime) {
  EXPECT_EQ(focusBarHeight(0, 1, 96), 3);
  EXPECT_EQ(focusBarHeight(3600, 3600, 96), 92);       // (t / m) × (H − 4)
  // Half of the largest hour in an area 72 high: 1800 / 3600 × (72 − 4) = 34.
  EXPECT_EQ(focusBarHeight(1800, 3600, 72), 34);
  EXPECT_EQ(focusBarHeight(1, 3600, 72), 3);            // never below 3
  // Seconds are dropped, not rounded, so 3599 stays 59m. Hours appear from 3600 on, and then the
  // minutes show even when zero.
  const struct {
    qint64 total;
    const char* want;
  } texts[] = {{0, "0m"}, {59, "0m"}, {2700, "45m"}, {3599, "59m"}, {3600, "1h 0m"}, {5400, "1h 30m"}, {7500, "2h 5m"}};
  for (const auto& c : texts) EXPECT_EQ(focusStudiedText(c.total), s(c.want)) << c.total;
}

// The helper tests above have a suite name of their own because GoogleTest does not allow TEST and
// TEST_F in one suite.
class FocusViewTest : public test::TimerScreenTest {};

TEST_F(FocusViewTest, LandscapeAndPortraitLayouts) {
  FocusView view(*context_);
  view.resize(1920, 1080);
  view.show();
  test::processEvents();
  EXPECT_TRUE(view.isLandscape());
  EXPECT_EQ(view.digits()->digitSize(), 96);
  EXPECT_EQ(view.bars()->areaHeight(), 96);
  EXPECT_EQ(view.mascot()->height(), 160);
  EXPECT_EQ(view.digits()->fittedSize(), 96) << view.digits()->width();
  view.resize(800, 1000);
  test::processEvents();
  EXPECT_FALSE(view.isLandscape());
  EXPECT_EQ(view.digits()->digitSize(), 64);
  EXPECT_EQ(view.bars()->barWidth(), 4);
  EXPECT_EQ(view.mascot()->height(), 120);
  // A narrow window shrinks the digits to fit, never grows them.
  view.resize(260, 900);
  test::processEvents();
  EXPECT_LT(view.digits()->fittedSize(), 64);
  // The hint's width is taken as that of the nominal size 64, so it is scaled by fitted / 64
  // before the comparison; the extra pixel allows for rounding.
  EXPECT_LE(view.digits()->sizeHint().width() * view.digits()->fittedSize() / 64, view.digits()->width() + 1);
}

TEST_F(FocusViewTest, ShowsTheRunTheActivityTheMascotAndTheHours) {
  FocusView view(*context_);
  EXPECT_EQ(view.label()->text(), s("GENERAL STUDY"));
  EXPECT_FALSE(view.button()->isRunning());
  EXPECT_EQ(view.button()->accessibleName(), s("Start timer"));
  EXPECT_EQ(view.mascot()->picture().source(), s("assets/images/orvies/headphone_boy/sleeping.png"));
  EXPECT_EQ(view.bars()->barHeights(), QList<double>(24, 3));
  EXPECT_EQ(view.bars()->studiedText(), s("TODAY · 0m"));

  QList<qint64> hours(24, 0);
  // Hour 9 is the largest and sets the scale, so hour 10 gets half its height; together their 5400
  // s read as 1h 30m.
  hours[9] = 3600;
  hours[10] = 1800;
  TimerTestSeam(timer()).setHourly(hours);
  TimerTestSeam(timer()).setTask(s("  "));
  setRun(true, 600);  // pomodoro or not, the elapsed time counts up
  EXPECT_EQ(view.digits()->text(), s("00 : 10 : 00"));
  EXPECT_EQ(view.label()->text(), s("STUDYING"));
  EXPECT_TRUE(view.label()->isRunning());
  EXPECT_EQ(view.button()->accessibleName(), s("Pause timer"));
  EXPECT_EQ(view.mascot()->picture().source(), s("assets/images/orvies/headphone_boy/normal.png"));
  EXPECT_EQ(view.bars()->barHeights()[9], 68);  // the largest hour: H − 4
  EXPECT_EQ(view.bars()->barHeights()[10], 34);
  EXPECT_EQ(view.bars()->studiedText(), s("TODAY · 1h 30m"));
  setRun(true, 7200);
  EXPECT_EQ(view.mascot()->picture().source(), s("assets/images/orvies/headphone_boy/fire.png"));
  EXPECT_EQ(view.digits()->text(), s("02 : 00 : 00"));
  // A histogram of the wrong length counts as an empty day.
  TimerTestSeam(timer()).setHourly(QList<qint64>(5, 100));
  // Five entries of 100 s would read as 8m if they were summed.
  TimerTestSeam(timer()).announce();
  EXPECT_EQ(view.bars()->studiedText(), s("TODAY · 0m"));
}

TEST_F(FocusViewTest, TheOneSecondTickRedrawsWithoutANotification) {
  FocusView view(*context_);
  // The view already exists, so its first drawing cannot have picked up the 42; the tick has to
  // bring it.
  TimerTestSeam(timer()).setElapsed(42);  // changed without notifying
  clock_->advance(1000);
  EXPECT_EQ(view.digits()->text(), s("00 : 00 : 42"));
}

TEST_F(FocusViewTest, ButtonStartsAndStopsTapsElsewhereClose) {
  QWidget window;
  window.resize(1280, 800);
  auto* nav = new Navigator(&window);
  nav->resize(window.size());
  auto* root = new QWidget;
  nav->setRoot(root);
  window.show();
  test::processEvents();
  TimerTestSeam(timer()).setTask(s("Biology"));

  openFocusView(*context_, root);
  // Ending the opening transition at once lets the checks and clicks below meet the view in its
  // final place.
  nav->finishTransitionsForTests();
  auto* view = qobject_cast<FocusView*>(nav->top());
  ASSERT_TRUE(view);
  EXPECT_EQ(nav->topName(), s("FocusView"));
  test::processEvents();

  // This click must not also count as a tap on the view, which would close it and fail the check
  // on the top page.
  QTest::mouseClick(view->button(), Qt::LeftButton, {}, view->button()->rect().center());
  EXPECT_TRUE(timer().isRunning());
  EXPECT_EQ(timer().currentTask(), s("Biology"));  // the button leaves the task alone
  EXPECT_EQ(nav->top(), view);
  QTest::mouseClick(view->button(), Qt::LeftButton, {}, view->button()->rect().center());
  EXPECT_FALSE(timer().isRunning());

  // A tap on the digits (outside the button) closes the view.
  QTest::mouseClick(view->digits(), Qt::LeftButton, {}, QPoint(5, 5));
  nav->finishTransitionsForTests();
  EXPECT_EQ(nav->top(), root);
}

}  // namespace
