// Writes screenshots of the statistics screens over a seeded month into
// ORVANE_SCREENSHOT_DIR (run by tools/studylog-screenshots): the Focus On
// sheet, the subjects page and its dialogs, the daily, weekly and monthly
// reports with their share cards, and the log dialogs.
#include <QScrollArea>
#include <QScrollBar>

#include "ShotFolder.h"
#include "common/DayKeys.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "progression/AchievementsProvider.h"
#include "studylog/DayLog.h"
#include "studylog/StatsScreensFixture.h"
#include "studylog/ui/AnalyticsScreen.h"
#include "studylog/ui/DayLogDialogs.h"
#include "studylog/ui/FocusOnSheet.h"
#include "studylog/ui/ReportWidgets.h"
#include "studylog/ui/SubjectsScreen.h"

using namespace orv;

namespace {
// Photographs the statistics pages and the sheets and dialogs they open, all in one window over
// seeded data. The single test pushes a page or opens a layer, calls save, then calls closeTop
// before moving on. Everything shares that window, so the order of steps matters: a layer left
// open, a scrolled page or a new window size would show up in the pictures that follow.
class StudylogShots : public test::StatsScreens {
 protected:
  void SetUp() override {
    out_ = shots::folder();
    if (!out_.isEmpty()) StatsScreens::SetUp();
  }
  void TearDown() override {
    if (!out_.isEmpty()) StatsScreens::TearDown();
  }
  // Settles first, so that the scroll bar's maximum belongs to the finished layout. With scrollTo
  // null, or not a scroll area, the position is left as it is; a scroll to the bottom is not
  // undone afterwards.
  void save(const QString& name, QWidget* scrollTo = nullptr) {
    settle();
    if (scrollTo)
      if (auto* area = qobject_cast<QScrollArea*>(scrollTo)) area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    ASSERT_TRUE(shots::save(window_.get(), out_, name));
  }
  // Closes one layer only and does nothing when none is open, so stacked layers need one call
  // each.
  void closeTop() {
    if (auto* host = ui::OverlayHost::find(window_.get()))
      if (auto* top = host->topLayer()) top->close();
    settle();
  }
  QScrollArea* pageScroll() {
    // The search also returns areas on hidden tabs and inside other widgets. The first one that is
    // visible and holds a MaxWidthBox is taken as the page's own; null makes save skip the
    // scrolling.
    for (auto* a : window_->findChildren<QScrollArea*>())
      if (a->isVisibleTo(window_.get()) && a->widget() && a->widget()->inherits("orv::ui::MaxWidthBox")) return a;
    return nullptr;
  }
  QString out_;
};
}  // namespace

TEST_F(StudylogShots, EveryScreenAndDialog) {
  seedMonth();
  QCoro::waitFor(context_->achievements().checkAchievements());  // the daily report lists today's unlocks
  // Needs at least two seeded subjects; archiving index 3 further down needs four.
  study().setActiveSubject(study().subjects()[1].id);
  openFocusOnSheet(*context_, root_);
  save(QStringLiteral("focus-on-sheet"));
  window_->findChild<QWidget*>(QStringLiteral("trackersButton"));
  for (auto* b : window_->findChildren<QWidget*>(QStringLiteral("trackersButton"))) click(b);
  save(QStringLiteral("focus-on-sheet-trackers"));
  closeTop();

  push(createSubjectsScreen(context_->studyData()), QStringLiteral("SubjectsScreen"));
  // Archived while the page is open, so the picture has an archived subject to show.
  QCoro::waitFor(study().archiveSubject(study().subjects()[3].id));
  settle();
  save(QStringLiteral("subjects"));
  click(find(QStringLiteral("addSubjectRow")));
  save(QStringLiteral("subject-dialog"));
  static_cast<ui::FlatButton*>(find(QStringLiteral("customColor")))->click();
  save(QStringLiteral("subject-color-picker"));
  // Two closes: the color picker lies on top of the subject dialog.
  closeTop();
  closeTop();
  window_->navigator()->pop();
  settle();

  push(createAnalyticsScreen(*context_), QStringLiteral("AnalyticsScreen"));
  save(QStringLiteral("daily"));
  // pageScroll() runs before save settles, so it relies on the previous save having already
  // settled this page.
  save(QStringLiteral("daily-lower"), pageScroll());
  // Read once and used for both the edit and the delete dialog. That works because both are closed
  // without confirming; first() needs at least one entry for today.
  const auto entries = dayLogEntries(study().sessions(), breaks().breaks(), todayKey());
  QWidget* report = find(QStringLiteral("dailyReport"));
  openAddLogSheet(*context_, report, todayKey());
  save(QStringLiteral("add-log-sheet"));
  closeTop();
  openAddLogDialog(*context_, report, todayKey(), true);
  save(QStringLiteral("add-study-log"));
  closeTop();
  openEditLogDialog(*context_, report, entries.first(), todayKey());
  save(QStringLiteral("edit-log"));
  closeTop();
  openDeleteLogDialog(*context_, report, entries.first(), todayKey());
  save(QStringLiteral("delete-log"));
  closeTop();
  openBreakTagsDialog(*context_, report, todayKey());
  save(QStringLiteral("break-tags"));
  closeTop();
  // Looked up inside the report, since the weekly and monthly reports have a button of the same
  // name.
  report->findChild<ui::GlyphButton*>(QStringLiteral("shareButton"))->click();
  save(QStringLiteral("share-daily"));
  closeTop();
  report->findChild<QWidget*>(QStringLiteral("editMascot"));
  static_cast<ui::FlatButton*>(find(QStringLiteral("editMascot")))->click();
  save(QStringLiteral("mascot-picker"));
  closeTop();
  showTab(1);
  find(QStringLiteral("weeklyReport"))->findChild<ui::GlyphButton*>(QStringLiteral("shareButton"))->click();
  save(QStringLiteral("share-weekly"));
  closeTop();
  showTab(2);
  find(QStringLiteral("monthlyReport"))->findChild<ui::GlyphButton*>(QStringLiteral("shareButton"))->click();
  save(QStringLiteral("share-monthly"));
  closeTop();
  find(QStringLiteral("monthlyReport"))->findChild<ui::GlyphButton*>(QStringLiteral("previousButton"))->click();
  save(QStringLiteral("monthly-previous"));
  showTab(1);
  save(QStringLiteral("weekly"));
  save(QStringLiteral("weekly-lower"), pageScroll());
  showTab(2);
  save(QStringLiteral("monthly"));
  save(QStringLiteral("monthly-lower"), pageScroll());
  // Left to the end because nothing restores the wider window afterwards.
  window_->resize(420, 860);
  showTab(2);
  save(QStringLiteral("monthly-narrow"));
}
