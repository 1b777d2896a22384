// The planner's pickers and forms from the keyboard: the time picker takes a
// typed hour and minutes and confirms with Enter (without the Enter reaching
// the button below it), and the grand-test form saves with Enter and brings
// "Save GT Review" into view when Tab reaches it.
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include "planner/PlannerFixtures.h"

using namespace orv;

namespace {

using test::GtReviewScreenTest;
using test::PlannerScreenTest;

TEST_F(PlannerScreenTest, TheTimePickerTakesTypedDigitsAndEnterConfirms) {
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  // A day chosen from the keyboard.
  ui::DayCell* day = cell(QDate(2026, 3, 12));
  ASSERT_TRUE(day);
  EXPECT_TRUE(day->focusPolicy() & Qt::TabFocus);
  day->setFocus(Qt::TabFocusReason);
  QTest::keyClick(day, Qt::Key_Return);
  settle(100);
  EXPECT_TRUE(cell(QDate(2026, 3, 12))->data().isSelected);
  click(find(QStringLiteral("dayViewAdd")));
  ASSERT_NE(sheet(), nullptr);
  click(find(QStringLiteral("taskSheetStart")));
  settle(200);
  auto* hour = find<QLineEdit>(QStringLiteral("timePickerHour"));
  auto* minute = find<QLineEdit>(QStringLiteral("timePickerMinute"));
  ASSERT_TRUE(hour && minute);
  ASSERT_EQ(QApplication::focusWidget(), hour);
  EXPECT_EQ(hour->selectedText(), hour->text());  // typing replaces it
  QTest::keyClicks(hour, QStringLiteral("09"));
  ASSERT_EQ(QApplication::focusWidget(), minute);  // on to the minutes by itself
  QTest::keyClicks(minute, QStringLiteral("00"));
  QTest::keyClick(minute, Qt::Key_Return);
  // Closed (its fade takes longer on a busy machine), and not opened again.
  EXPECT_TRUE(test::waitUntil([&] { return find(QStringLiteral("plannerTimePicker")) == nullptr; }, 5000));
  settle(250);
  EXPECT_EQ(find(QStringLiteral("plannerTimePicker")), nullptr);
  EXPECT_EQ(sheet()->values().startTime, QTime(9, 0));

  // Up and Down step the field; a single digit that no second can follow moves on too.
  click(find(QStringLiteral("taskSheetEnd")));
  settle(200);
  hour = find<QLineEdit>(QStringLiteral("timePickerHour"));
  minute = find<QLineEdit>(QStringLiteral("timePickerMinute"));
  ASSERT_TRUE(hour && minute);
  QTest::keyClicks(hour, QStringLiteral("7"));
  ASSERT_EQ(QApplication::focusWidget(), minute);
  QTest::keyClicks(minute, QStringLiteral("59"));
  QTest::keyClick(minute, Qt::Key_Up);
  EXPECT_EQ(minute->text(), QStringLiteral("00"));
  QTest::keyClick(minute, Qt::Key_Enter);
  settle(250);
  EXPECT_EQ(sheet()->values().endTime, QTime(7, 0));

  // The task's card: Space completes it.
  find<QLineEdit>(QStringLiteral("taskSheetTitleField"))->setText(QStringLiteral("Anatomy"));
  sheet()->save();
  ASSERT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }));
  settle(100);
  QWidget* card = find(QStringLiteral("plannerTaskCard"));
  ASSERT_TRUE(card);
  EXPECT_TRUE(card->focusPolicy() & Qt::TabFocus);
  QTest::keyClick(card, Qt::Key_Space);
  settle(100);
  ASSERT_EQ(screen_->store().tasksForDay(QDate(2026, 3, 12)).size(), 1);
  EXPECT_TRUE(screen_->store().tasksForDay(QDate(2026, 3, 12))[0].isDone);
}

TEST_F(GtReviewScreenTest, TheFormSavesWithEnterAndTabReachesItsButton) {
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  openPage("NEET PG aspirant");
  static_cast<ui::FlatButton*>(find("gtLogButton"))->click();
  settle();
  ASSERT_NE(form(), nullptr);
  ASSERT_EQ(QApplication::focusWidget(), form()->field("gtFieldName"));
  // Tab walks the fields in reading order and ends on the button, scrolled into view.
  QWidget* at = QApplication::focusWidget();
  QStringList order;
  for (int i = 0; i < 12 && at && at->objectName() != QLatin1String("gtSaveButton"); ++i) {
    order << at->objectName();
    QTest::keyClick(at, Qt::Key_Tab);
    at = QApplication::focusWidget();
  }
  ASSERT_TRUE(at);
  EXPECT_EQ(at->objectName(), QStringLiteral("gtSaveButton"));
  EXPECT_EQ(order, (QStringList{"gtFieldName", "gtFieldTotal", "gtFieldAttempted", "gtFieldCorrect", "gtFieldWrong",
                                "gtFieldMaterial", "gtFieldRecall", "gtFieldBouncers"}));
  // Wholly inside the sheet's view and the window, once the sheet is up and the view has scrolled
  // (the sheet slides in; under load that takes longer than its 150 ms).
  EXPECT_TRUE(test::waitUntil([&] {
    return at->visibleRegion().boundingRect().height() == at->height() &&
           at->mapTo(window_.get(), QPoint(0, at->height())).y() <= window_->height();
  })) << at->mapTo(window_.get(), QPoint(0, at->height())).y();

  form()->field("gtFieldAttempted")->setText(QStringLiteral("150"));
  form()->field("gtFieldCorrect")->setText(QStringLiteral("120"));
  QTest::keyClick(form()->field("gtFieldCorrect"), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return form() == nullptr; }));
  ASSERT_EQ(provider_->reviews().size(), 1);
  EXPECT_EQ(provider_->reviews()[0].wrong, 30);
}

}  // namespace
