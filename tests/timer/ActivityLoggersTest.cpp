/*
 * Tests the two wheel sheets that add MCQs or a running distance to the current day. The last
 * logged value in the preferences decides the row a sheet opens on; pressing the button adds to
 * the day's total and replaces that value. The tests drive the real widgets in one window and read
 * the results back from the study data and the preferences. A sheet must be gone before the next
 * one opens, or a lookup could return the old wheel.
 */
#include "timer/ui/ActivityLoggers.h"

#include <gtest/gtest.h>

#include "common/DayKeys.h"
#include "common/ui/AppContext.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/WheelPicker.h"
#include "common/ui/Widgets.h"
#include "studylog/StudyDataProvider.h"
#include "support/TestSupport.h"
#include "timer/ActivityLog.h"
#include "timer/TimerScreenFixture.h"

using namespace orv;

namespace {

class ActivityLoggersTest : public test::TimerScreenTest {
 protected:
  void SetUp() override {
    TimerScreenTest::SetUp();
    window_ = std::make_unique<QWidget>();
    window_->resize(600, 800);
    window_->show();
    test::processEvents();
  }
  void TearDown() override {
    // The window goes before the base fixture, so a sheet still open in it does not outlive what
    // the fixture set up.
    window_.reset();
    TimerScreenTest::TearDown();
  }
  // Each lookup searches the window again and gives null when no sheet is open, so no pointer to a
  // closed sheet is kept.
  QWidget* sheet(const char* name) const { return window_->findChild<QWidget*>(QString::fromLatin1(name)); }
  ui::WheelPicker* wheel() const { return window_->findChild<ui::WheelPicker*>(QStringLiteral("loggerWheel")); }
  ui::FlatButton* logButton() const { return window_->findChild<ui::FlatButton*>(QStringLiteral("loggerLogButton")); }
  StudyDataProvider& data() { return context_->studyData(); }
  // Waits until no sheet is left (closing animates out, then deletes).
  bool sheetGone() {
    return test::waitUntil([this] { return !wheel(); });
  }

  std::unique_ptr<QWidget> window_;
};

}  // namespace

TEST_F(ActivityLoggersTest, StartingValuesFromTheLastLoggedOnes) {
  // Nothing stored starts at 50; stored counts are held to 0..500, and a stored 0 stays 0 instead
  // of turning into the default.
  const struct {
    std::optional<qint64> stored;
    int want;
  } mcq[] = {{std::nullopt, 50}, {30, 30}, {900, 500}, {-3, 0}, {0, 0}};
  for (const auto& c : mcq) {
    if (c.stored)
      prefs_->setInt(kLastMcqCountKey, *c.stored);
    else
      prefs_->remove(kLastMcqCountKey);
    EXPECT_EQ(initialMcqCount(*prefs_), c.want) << c.stored.value_or(-999);
  }
  // Rows are half kilometres, so the index is the distance times two, rounded and held to 0..200:
  // 5.25 gives 10.5 and lands on 11. A stored whole number counts too, while a string reads as
  // nothing stored.
  const struct {
    QVariant stored;
    int want;
  } km[] = {{QVariant(), 0}, {5.25, 11}, {5.0, 10}, {250.0, 200}, {-1.0, 0}, {qint64(7), 14}, {QStringLiteral("x"), 0}};
  for (const auto& c : km) {
    ASSERT_TRUE(prefs_->setMany({{kLastRunningKmKey, c.stored}}));
    EXPECT_EQ(initialRunningIndex(*prefs_), c.want) << c.stored.toString().toStdString();
  }
  const QList<double> distances = runningDistances();
  ASSERT_EQ(distances.size(), 201);
  EXPECT_EQ(distances.last(), 100.0);
  EXPECT_EQ(runningDistanceLabel(distances[11]), QStringLiteral("5.5 km"));
}

TEST_F(ActivityLoggersTest, McqSheetAddsToTodayAndRemembersTheCount) {
  const QString today = todayKey();
  openMcqLogger(*context_, window_.get());
  ASSERT_TRUE(sheet("mcqLoggerSheet"));
  EXPECT_EQ(wheel()->currentIndex(), 50);
  EXPECT_EQ(wheel()->items().size(), 501);
  EXPECT_EQ(logButton()->text(), QStringLiteral("Log 50 MCQs"));
  wheel()->setCurrentIndex(30);
  EXPECT_EQ(logButton()->text(), QStringLiteral("Log 30 MCQs"));
  logButton()->click();
  EXPECT_EQ(data().mcqsForDay(today), 30);
  EXPECT_EQ(prefs_->getInt(kLastMcqCountKey), 30);
  ASSERT_TRUE(sheetGone());

  // The second time it opens on 30; logging again adds up.
  openMcqLogger(*context_, window_.get());
  EXPECT_EQ(wheel()->currentIndex(), 30);
  logButton()->click();
  EXPECT_EQ(data().mcqsForDay(today), 60);
  EXPECT_EQ(prefs_->getInt(kLastMcqCountKey), 30);
  ASSERT_TRUE(sheetGone());

  // Zero is allowed: nothing added, the count remembered.
  openMcqLogger(*context_, window_.get());
  wheel()->setCurrentIndex(0);
  logButton()->click();
  EXPECT_EQ(data().mcqsForDay(today), 60);
  EXPECT_EQ(prefs_->getInt(kLastMcqCountKey), 0);
}

TEST_F(ActivityLoggersTest, DistanceSheetLogsTheSelectedDistance) {
  prefs_->setDouble(kLastRunningKmKey, 5.25);
  openDistanceLogger(*context_, window_.get());
  ASSERT_TRUE(sheet("distanceLoggerSheet"));
  EXPECT_EQ(wheel()->currentIndex(), 11);
  EXPECT_EQ(wheel()->items().at(11), QStringLiteral("5.5 km"));
  EXPECT_EQ(logButton()->text(), QStringLiteral("Log 5.5 km"));
  // Row 6 is 6 × 0.5 = 3.0 km; logging it replaces the stored 5.25.
  wheel()->setCurrentIndex(6);
  EXPECT_EQ(logButton()->text(), QStringLiteral("Log 3.0 km"));
  logButton()->click();
  EXPECT_DOUBLE_EQ(data().runningKmForDay(todayKey()), 3.0);
  EXPECT_EQ(prefs_->getDouble(kLastRunningKmKey), 3.0);
  ASSERT_TRUE(sheetGone());
}

TEST_F(ActivityLoggersTest, DismissingLogsNothingAndTheDayIsTakenAtThePress) {
  openMcqLogger(*context_, window_.get());
  ASSERT_TRUE(wheel());
  ui::closeEnclosingLayer(wheel());  // a tap outside the sheet
  ASSERT_TRUE(sheetGone());
  EXPECT_TRUE(data().dailyMcqs().isEmpty());
  // The starting 50 is not stored just by opening the sheet.
  EXPECT_FALSE(prefs_->contains(kLastMcqCountKey));

  // Open before midnight, press after it: the new day is credited.
  clock_->setNow(test::localTime(2026, 3, 10, 23, 59, 0));
  openDistanceLogger(*context_, window_.get());
  wheel()->setCurrentIndex(2);
  // The clock moves while the sheet is open, so a day read at opening would put the 1.0 km of row
  // 2 on 10 March.
  clock_->setNow(test::localTime(2026, 3, 11, 0, 1, 0));
  logButton()->click();
  EXPECT_EQ(data().runningKmForDay(QStringLiteral("2026-03-10")), 0.0);
  EXPECT_DOUBLE_EQ(data().runningKmForDay(QStringLiteral("2026-03-11")), 1.0);
}

TEST_F(ActivityLoggersTest, NoSheetForAContextThatIsGone) {
  auto* page = new QWidget(window_.get());
  page->show();
  // The page is only marked as disposed and still exists as a widget, so a plain null check would
  // not stop the loggers here.
  ui::markDisposed(page);
  openMcqLogger(*context_, page);
  openDistanceLogger(*context_, page);
  EXPECT_FALSE(wheel());
}
