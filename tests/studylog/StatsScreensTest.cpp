// The statistics screens in a real (offscreen) window: the Focus On sheet, the
// subjects page, "Sync Data", and the three reports over a seeded month. With
// ORVANE_SCREENSHOT_DIR set, the share test also copies each exported card there.
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "studylog/StatsScreensFixture.h"
#include "app/MainWindow.h"
#include "common/DayKeys.h"
#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Capture.h"
#include "common/ui/Fonts.h"
#include "common/ui/GradientPage.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/TabBar.h"
#include "common/ui/ThemeProvider.h"
#include "common/ui/Widgets.h"
#include "progression/AchievementsProvider.h"
#include "progression/ui/MascotAssets.h"
#include "studylog/BreaksProvider.h"
#include "studylog/DayLog.h"
#include "studylog/ShareExport.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/StudyReports.h"
#include "studylog/ui/AnalyticsScreen.h"
#include "studylog/ui/DayLogDialogs.h"
#include "studylog/ui/FocusOnSheet.h"
#include "studylog/ui/ReportWidgets.h"
#include "studylog/ui/SubjectsScreen.h"
#include "support/StudySeed.h"
#include "support/TestSupport.h"
#include "support/UiProbe.h"
#include "app/LayerLinks.h"
#include "timer/TimerProvider.h"
#include "timer/StudyLogLink.h"

using namespace orv;

using test::StatsScreens;

// Drives the screens as a user would: opens a sheet or pushes a page, finds widgets by object
// name, clicks them, and compares the visible text with the state of the providers. For the
// reports the expected figures are computed by the same functions in reports::, from the timer,
// the study data and the breaks, so these tests check that the screens show those figures, not the
// arithmetic behind them. The timer and the study log are linked by the fixture, which is why a
// pick or an edit in one is checked in the other. An action has to be followed by settle(),
// processEvents() or a wait before the next lookup, since widgets appear and vanish through the
// event loop.
TEST_F(StatsScreens, FocusOnSheetListsPicksAndFollowsTheSwitches) {
  openFocusOnSheet(*context_, root_);
  settle();
  ASSERT_NE(find(QStringLiteral("focusOnSheet")), nullptr);
  EXPECT_NE(find(QStringLiteral("emptyText")), nullptr);

  // Switching a tracker on replaces the empty text by its card at once.
  auto* sw = window_->findChild<ui::ToggleSwitch*>(QStringLiteral("trackerSwitch_mcqs"));
  ASSERT_NE(sw, nullptr);
  sw->toggle();
  test::processEvents();
  EXPECT_TRUE(study().mcqsEnabled());
  EXPECT_EQ(find(QStringLiteral("emptyText")), nullptr);
  EXPECT_NE(find(QStringLiteral("subjectCard_mcqs")), nullptr);

  // A new subject becomes the active one when there is none, and lists before the trackers.
  const QString id = QCoro::waitFor(study().addSubject(QStringLiteral("  Anatomy "), 0xFFFF6B6B));
  study().addSubjectSeconds(id, todayKey(), 3725);
  test::processEvents();
  // The object name holds the subject's id, so the card can only be found once the sheet has been
  // rebuilt for the new subject.
  QWidget* card = find(QStringLiteral("subjectCard_") + id);
  ASSERT_NE(card, nullptr);
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds; the line drops the 5.
  EXPECT_EQ(labelText(card, QStringLiteral("dayLine")), QStringLiteral("1h 2m today"));
  // A smaller y is higher up. y() counts from the parent widget, so the comparison needs both
  // cards in the same parent.
  EXPECT_LT(card->y(), find(QStringLiteral("subjectCard_mcqs"))->y());

  // Another task text first, so that "MCQs" further down can only come from the pick.
  timer().setCurrentTask(QStringLiteral("Something else"));
  click(find(QStringLiteral("subjectCard_mcqs")));
  EXPECT_EQ(study().activeSubjectId().value_or(QString()), QStringLiteral("mcqs"));
  EXPECT_EQ(timer().selectedSubjectId().value_or(QString()), QStringLiteral("mcqs"));
  EXPECT_EQ(timer().currentTask(), QStringLiteral("MCQs"));
  // Gives the sheet time to go away; a lookup right after the click could still find it.
  settle();
  EXPECT_EQ(find(QStringLiteral("focusOnSheet")), nullptr);  // closed by the pick

  // Switching off the active tracker clears the active subject; the timer keeps its choice.
  study().setMcqsEnabled(false);
  EXPECT_FALSE(study().activeSubjectId().has_value());
  EXPECT_EQ(timer().selectedSubjectId().value_or(QString()), QStringLiteral("mcqs"));
}

// One pass through the page: a blank name is refused, a valid one is added and becomes active
// because it is the first, and archiving it leaves no active subject because there is no other to
// take over.
TEST_F(StatsScreens, SubjectsPageAddsRefusesBlankNamesAndArchives) {
  push(createSubjectsScreen(context_->studyData()), QStringLiteral("SubjectsScreen"));
  EXPECT_EQ(labelText(window_.get(), QStringLiteral("activeHeader")), QStringLiteral("Studying subjects 0"));
  EXPECT_NE(find(QStringLiteral("noArchived")), nullptr);

  click(find(QStringLiteral("addSubjectRow")));
  settle();
  auto* dialog = find(QStringLiteral("subjectDialog"));
  ASSERT_NE(dialog, nullptr);
  // This pointer is used again for the second try, which works because a refused save keeps the
  // same dialog and its field.
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("subjectName"));
  name->setText(QStringLiteral("   "));
  // The button is looked up as a plain QWidget and then cast without a check, so the object named
  // saveButton has to stay a ui::FlatButton.
  static_cast<ui::FlatButton*>(dialog->findChild<QWidget*>(QStringLiteral("saveButton")))->click();
  settle();
  EXPECT_NE(find(QStringLiteral("subjectDialog")), nullptr);  // refused, still open
  EXPECT_TRUE(study().subjects().isEmpty());
  name->setText(QStringLiteral(" Pharmacology "));
  static_cast<ui::FlatButton*>(dialog->findChild<QWidget*>(QStringLiteral("saveButton")))->click();
  settle();
  ASSERT_EQ(study().subjects().size(), 1);
  // The blanks around the typed name are gone.
  EXPECT_EQ(study().subjects()[0].name, QStringLiteral("Pharmacology"));
  // The test picks no colour, so this is the one the dialog saves when the user leaves the choice
  // alone.
  EXPECT_EQ(study().subjects()[0].colorValue, 0xFFFF6B6B);
  EXPECT_EQ(study().activeSubjectId(), study().subjects()[0].id);

  const QString id = study().subjects()[0].id;
  auto* row = find(QStringLiteral("subjectRow_") + id);
  ASSERT_NE(row, nullptr);
  // Triggers the row's action directly, without a menu having to be opened.
  row->findChild<QAction*>(QStringLiteral("archiveAction"))->trigger();
  test::processEvents();
  EXPECT_TRUE(study().subjects()[0].isArchived);
  EXPECT_FALSE(study().activeSubjectId().has_value());
  EXPECT_EQ(labelText(window_.get(), QStringLiteral("archivedHeader")), QStringLiteral("Archived 1"));
  EXPECT_NE(find(QStringLiteral("archivedRow_") + id), nullptr);
}

// Nobody is signed in here. The sync has to end with the step that failed and the reason, and must
// not announce success.
TEST_F(StatsScreens, SyncDataSignedOutReportsTheFailedStepNotSuccess) {
  push(createAnalyticsScreen(*context_), QStringLiteral("AnalyticsScreen"));
  auto* sync = find<ui::GlyphButton>(QStringLiteral("syncButton"));
  ASSERT_NE(sync, nullptr);
  sync->click();
  // The sync runs on after the click and first shows an interim text. Waiting for a text that is
  // neither empty nor the interim one makes the check below look at the result.
  ASSERT_TRUE(test::waitUntil([&] {
    const QString text = test::snackText(window_.get());
    return !text.isEmpty() && text != QLatin1String("Syncing data...");
  }));
  EXPECT_EQ(test::snackText(window_.get()), QStringLiteral("Sync failed. Flash cards: User not logged in."));
}

// Walks through the three reports in one window. The edit in the middle changes the data, so the
// weekly and monthly figures are computed after it; figures taken earlier would not match the
// tiles.
TEST_F(StatsScreens, SeededMonthShowsInEachReportAndAnEditChangesTheDayTotal) {
  seedMonth();
  push(createAnalyticsScreen(*context_), QStringLiteral("AnalyticsScreen"));
  settle(100);
  // Daily: today's total and one timeline row per logged session and break.
  auto* daily = find(QStringLiteral("dailyReport"));
  ASSERT_NE(daily, nullptr);
  const reports::DayFigures day =
      reports::dayFigures(timerReadingsOf(timer()), study(), breaks().breaks(), clock_->today(), clock_->today());
  // Without study today the next check would only compare two empty totals.
  ASSERT_GT(day.total, 0);
  EXPECT_EQ(labelText(daily, QStringLiteral("dayTotal")), reports::formatHoursMinutes(day.total));
  // Serves twice: its size is the expected number of rows, and the session to edit is picked from
  // it.
  const auto entries = dayLogEntries(study().sessions(), breaks().breaks(), todayKey());
  int rows = 0;
  // findChildren also returns hidden widgets and those of deeper levels, hence the test on the
  // name and on visibility. isVisibleTo() also accepts rows that are scrolled out of view.
  for (auto* w : daily->findChildren<QWidget*>())
    if (w->objectName().startsWith(QLatin1String("logRow_")) && w->isVisibleTo(daily)) ++rows;
  EXPECT_EQ(rows, entries.size());

  // The achievements the month unlocks are unlocked today: listed under the timeline in table order.
  QCoro::waitFor(context_->achievements().checkAchievements());
  settle();
  const QStringList unlocked = reports::achievementsUnlockedOn(context_->achievements().unlockedAt(), todayKey());
  // An empty list would let the comparison with the card pass without showing anything.
  ASSERT_FALSE(unlocked.isEmpty());
  auto* card = find(QStringLiteral("unlockedCard"));
  ASSERT_NE(card, nullptr);
  QStringList shown;
  // mid(9) cuts off "unlocked_", which has nine characters, and leaves the achievement's id. The
  // ids are collected in the order of the child widgets, so comparing the lists checks their order
  // too.
  for (auto* w : card->findChildren<QWidget*>())
    if (w->objectName().startsWith(QLatin1String("unlocked_"))) shown << w->objectName().mid(9);
  EXPECT_EQ(shown, unlocked);

  // Editing the first timed session from its row: 15 more minutes on the day total.
  DayLogEntry timed;
  for (const auto& e : entries)
    if (e.type == DayLogEntry::Type::Study && !e.isManual) {
      timed = e;
      break;
    }
  // The id is still empty when the loop above found no timed session.
  ASSERT_FALSE(timed.id.isEmpty());
  // Read before saving, as the base for the difference below.
  const qint64 before = timer().todayTotal();
  auto* row = find(QStringLiteral("logRow_") + timed.id);
  ASSERT_NE(row, nullptr);
  row->findChild<ui::GlyphButton*>(QStringLiteral("editLog"))->click();
  settle();
  auto* edit = find(QStringLiteral("editLogDialog"));
  ASSERT_NE(edit, nullptr);
  auto* end = edit->findChild<QTimeEdit*>(QStringLiteral("endTime"));
  // The field takes a time of day without a date. An end of 23:50 would become 00:05, which is why
  // the expected span below is computed from the new time instead of being taken as 900 seconds
  // longer.
  const QDateTime newEnd = timed.endTime.addSecs(15 * 60);
  end->setTime(newEnd.time());
  static_cast<ui::FlatButton*>(edit->findChild<QWidget*>(QStringLiteral("saveButton")))->click();
  // The dialog goes away once the edit is saved, so the total is read only after that.
  ASSERT_TRUE(test::waitUntil([&] { return find(QStringLiteral("editLogDialog")) == nullptr; }));
  const qint64 newSpan = spanSeconds(timed.startTime, withTimeOfDay(timed.endTime, newEnd.time()));
  // The old duration goes out and the new span comes in. A session of 3000 seconds whose span
  // becomes 3900 raises the total by 900.
  EXPECT_EQ(timer().todayTotal(), before + newSpan - timed.duration);

  // Weekly and monthly: the totals the figures give.
  showTab(1);
  // The page's content appears some time after the tab is chosen, so the tiles are looked up only
  // once the breakdown exists.
  ASSERT_TRUE(test::waitUntil([&] { return find(QStringLiteral("subjectBreakdown")) != nullptr; }));
  const reports::WeekFigures week = reports::weekFigures(timerReadingsOf(timer()), study(), breaks().breaks(), clock_->today(), 0, {});
  EXPECT_EQ(labelText(find(QStringLiteral("tileTotal")), QStringLiteral("value")),
            reports::oneDecimal(week.totalHours) + QLatin1Char('h'));
  EXPECT_NE(find(QStringLiteral("subjectBreakdown")), nullptr);
  EXPECT_NE(find(QStringLiteral("mcqsPerDay")), nullptr);
  showTab(2);
  // The month page is built when its reads answer, later on a loaded machine.
  ASSERT_TRUE(test::waitUntil([&] { return find(QStringLiteral("heatMap")) != nullptr; }));
  const reports::MonthFigures month = reports::monthFigures(timerReadingsOf(timer()), study(), clock_->today(), 0, {});
  // Rules out that the tile and the figure agree merely because both are 0.
  EXPECT_GT(month.studyDays, 0);
  EXPECT_EQ(labelText(find(QStringLiteral("tileStudyDays")), QStringLiteral("value")), QString::number(month.studyDays));
  EXPECT_NE(find(QStringLiteral("heatMap")), nullptr);
}

// On each tab the same open sheet is used twice: first with a writable folder, which must give one
// new file, then with /proc, where no file can be created. The folder is put back before the next
// tab.
TEST_F(StatsScreens, EachCardIsExportedAsAPngAndAReadOnlyFolderWritesNothing) {
  seedMonth();
  QTemporaryDir downloads;
  // The folder is set through a free function and not on the fixture, so it stays in force until
  // it is set again; the last line of the test resets it.
  share::setShareImageFolder(downloads.path());
  push(createAnalyticsScreen(*context_), QStringLiteral("AnalyticsScreen"));
  // Both arrays are indexed by the tab number, so their order has to follow the order of the tabs.
  const char* reportsByTab[] = {"dailyReport", "weeklyReport", "monthlyReport"};
  const char* cards[] = {"dailyShareCard", "weeklyShareCard", "monthlyShareCard"};
  for (int tab = 0; tab < 3; ++tab) {
    showTab(tab);
    QWidget* report = find(QString::fromLatin1(reportsByTab[tab]));
    ASSERT_NE(report, nullptr);
    // The report and the sheet each have a child named shareButton, so each lookup starts from its
    // own parent. This one opens the sheet, the one in the sheet writes the image.
    report->findChild<ui::GlyphButton*>(QStringLiteral("shareButton"))->click();
    settle();
    QWidget* sheet = find(QStringLiteral("shareSheet"));
    ASSERT_NE(sheet, nullptr) << tab;
    QWidget* card = find(QString::fromLatin1(cards[tab]));
    ASSERT_NE(card, nullptr);
    const int before = QDir(downloads.path()).entryList(QDir::Files).size();
    clock_->advance(1);  // a new millisecond, a new name
    static_cast<ui::FlatButton*>(sheet->findChild<QWidget*>(QStringLiteral("shareButton")))->click();
    test::processEvents();
    const QStringList files = QDir(downloads.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), before + 1);
    // entryList sorts by name. The names differ in their time stamp, which grows with the clock,
    // so the last one is the file just written.
    const QString newest = QDir(downloads.path()).filePath(files.last());
    QImage image(newest);
    ASSERT_FALSE(image.isNull());
    // The image has one pixel for each pixel of the card widget, with no scaling.
    EXPECT_EQ(image.size(), card->size());
    EXPECT_EQ(test::snackText(window_.get()), QStringLiteral("✓  Saved to Downloads! Caption copied 📋"));
    if (tab == 1) {
      const auto week = reports::weekFigures(timerReadingsOf(timer()), study(), breaks().breaks(), clock_->today(), 0, {});
      // The caption on the clipboard is built from the week's figures, with 0 for the reviewed
      // cards.
      EXPECT_EQ(QGuiApplication::clipboard()->text(), share::weeklyCaption(week.totalHours, week.totalMcqs, 0));
    }
    // QFile::copy does not overwrite, so a card that already lies in that folder under this name
    // stays as it is.
    if (!qEnvironmentVariable("ORVANE_SCREENSHOT_DIR").isEmpty())
      QFile::copy(newest, qEnvironmentVariable("ORVANE_SCREENSHOT_DIR") + QStringLiteral("/card-%1.png").arg(tab));

    // A folder that cannot be written: the message, and no file.
    share::setShareImageFolder(QStringLiteral("/proc"));
    static_cast<ui::FlatButton*>(sheet->findChild<QWidget*>(QStringLiteral("shareButton")))->click();
    test::processEvents();
    // Only the start is fixed; the reason that follows comes from the failed write.
    EXPECT_TRUE(test::snackText(window_.get()).startsWith(QLatin1String("Could not share: ")));
    share::setShareImageFolder(downloads.path());
    // The sheet has to be gone before the next round, or the lookup of shareSheet could find the
    // old one.
    test::topLayer(window_.get())->close();
    settle();
  }
  share::setShareImageFolder(QString());
}
