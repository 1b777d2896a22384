/*
 * Feeds taps and wheel deltas into the picker and reads the results back from the theme, the tiles
 * and the scroll bar. Theme and picker are rebuilt for each test, and both tests use the one
 * fixture, whose picker works on theme_ by reference.
 */
#include <QScrollArea>
#include <QScrollBar>

#include "common/ui/ThemeProvider.h"
#include "settings/ui/RoomStylePicker.h"
#include "support/TestSupport.h"

using namespace orv;

namespace {
class RoomStylePickerTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    theme_ = std::make_unique<ThemeProvider>(*prefs_);
    picker_ = std::make_unique<RoomStylePicker>(*theme_);
    picker_->resize(500, RoomStylePicker::kHeight);
    picker_->show();
    test::processEvents();
  }
  void TearDown() override {
    // The picker was built on a reference to the theme, so it goes first.
    picker_.reset();
    theme_.reset();
    ProfileTest::TearDown();
  }
  std::unique_ptr<ThemeProvider> theme_;
  std::unique_ptr<RoomStylePicker> picker_;
};
}  // namespace

TEST_F(RoomStylePickerTest, TilesAndDotsSelectTheirStyleAndAccent) {
  ASSERT_EQ(picker_->tileCount(), 8);
  EXPECT_EQ(picker_->height(), 176);
  EXPECT_TRUE(picker_->tile(0)->isSelected());
  // The third dot of a tile that is not selected: its style and that accent in one step.
  picker_->tile(4)->tapDot(2);
  EXPECT_EQ(theme_->selectedStyle().id, QStringLiteral("sakura_night"));
  EXPECT_EQ(theme_->currentAccent().id, QStringLiteral("warm_coral"));
  EXPECT_TRUE(picker_->tile(4)->isSelected());
  EXPECT_FALSE(picker_->tile(0)->isSelected());
  // Tapping the selected tile keeps the accent.
  picker_->tile(4)->tap();
  EXPECT_EQ(theme_->currentAccent().id, QStringLiteral("warm_coral"));
  // Tapping a different tile does change the accent, from warm_coral to antique_gold.
  picker_->tile(1)->tap();
  EXPECT_EQ(theme_->currentAccent().id, QStringLiteral("antique_gold"));
}

TEST_F(RoomStylePickerTest, AWheelTurnedDownScrollsRightButNeverPastTheLastTile) {
  QScrollBar* bar = picker_->scrollArea()->horizontalScrollBar();
  // At the width of 500 there must be something left to scroll, or the checks below could not
  // hold.
  ASSERT_GT(bar->maximum(), 0);
  picker_->scrollPickerByWheel(QPointF(0, 100));  // one notch downwards
  ASSERT_TRUE(test::waitUntil([&] { return bar->value() == 100; }));
  // 100 - 30 = 70; adding both deltas would end at 75.
  picker_->scrollPickerByWheel(QPointF(-30, 5));  // the horizontal delta is the larger one
  ASSERT_TRUE(test::waitUntil([&] { return bar->value() == 70; }));
  picker_->scrollPickerByWheel(QPointF(0, 100000));
  ASSERT_TRUE(test::waitUntil([&] { return bar->value() == bar->maximum(); }));
}
