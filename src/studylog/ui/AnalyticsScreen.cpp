/*
 * Lays out a screen with a top bar above four report tabs and runs a data sync from the button in
 * that bar. The tab view gets its pages from a callback that maps an index to a report, and each
 * page goes through scaledPage(). The sync runs as a coroutine that shows a snack at the start and
 * another with the outcome, so it has to cope with a screen that went away meanwhile.
 */
#include "studylog/ui/AnalyticsScreen.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/GradientPage.h"
#include "common/ui/MaxWidthLayout.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/TabBar.h"
#include "studylog/SyncData.h"
#include "studylog/ui/GtReviewEntry.h"
#include "studylog/ui/ReportWidgets.h"
#include "studylog/ui/Reports.h"

namespace orv {

namespace {

// The planner's grand-test review page, as the registration makes it (an empty page without a maker).
QWidget* createGtReviewPage(AppContext& app) {
  if (const GtReviewPageMaker& make = app.gtReviewPage()) return make();
  auto* empty = new QWidget;
  empty->setObjectName(QStringLiteral("gtReviewPage"));
  return empty;
}

// A page scrolled vertically, at most 960 wide and centred from 720 on.
QWidget* scaledPage(QWidget* page) {
  return ui::transparentScrollArea(new ui::MaxWidthBox(page, 960));
}

class AnalyticsScreen : public ui::GradientPage {
 public:
  explicit AnalyticsScreen(AppContext& app) : app_(app) {
    setObjectName(QStringLiteral("analyticsScreen"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* sync = new ui::GlyphButton(ui::Glyph::Sync, QStringLiteral("Sync Data"), nullptr, 40);
    sync->setObjectName(QStringLiteral("syncButton"));
    sync->setColor(ui::currentTheme().text);
    connect(sync, &ui::GlyphButton::clicked, this, [this] { runSync(); });
    col->addWidget(ui::pageTopBar(this, QStringLiteral("Analytics"), {sync}));
    auto* tabs = new ui::TabView(
        {QStringLiteral("DAILY"), QStringLiteral("WEEKLY"), QStringLiteral("MONTHLY"), QStringLiteral("GT REVIEW")},
        [this](int index) -> QWidget* {
          // The cases follow the order of the titles above, so a new or moved title needs the same
          // change here. Index 3, GT REVIEW, is served by the default branch.
          switch (index) {
            case 0: return scaledPage(createDailyReport(app_));
            case 1: return scaledPage(createWeeklyReport(app_));
            case 2: return scaledPage(createMonthlyReport(app_));
            default: return scaledPage(createGtReviewPage(app_));
          }
        },
        this);
    tabs->setObjectName(QStringLiteral("analyticsTabs"));
    tabs->tabBar()->setLabelFont(ui::familyFont(QStringLiteral("Outfit"), 15));
    tabs->tabBar()->setColors(ui::currentTheme().accent, ui::currentTheme().text);
    col->addWidget(tabs, 1);
  }

 private:
  void runSync() {
    ui::showSnack(this, QStringLiteral("Syncing data..."), 1000);
    AppContext& app = app_;
    QPointer<AnalyticsScreen> self(this);
    // The lambda captures nothing and takes its values as parameters, because parameters are kept
    // in the coroutine frame, while captures would die with the temporary lambda at the first
    // suspension.
    [](QPointer<AnalyticsScreen> self, SyncDataTasks tasks) -> QCoro::Task<void> {
      const SyncDataResult result = co_await runSyncData(std::move(tasks));
      // The screen may be deleted during the wait, or still exist without being mounted; in both
      // cases the outcome is dropped silently.
      if (!self || !ui::isMounted(self)) co_return;
      if (result.succeeded())
        ui::showSnack(self, QStringLiteral("Sync Complete"), 2000);
      else
        ui::showSnack(self, QStringLiteral("Sync failed. ") + result.failureMessage());
    }(self, syncDataTasks(app.studyTimer(), app.studyData(), app.recallBridge()));
  }

  AppContext& app_;
};

}  // namespace

QWidget* createAnalyticsScreen(AppContext& app) { return new AnalyticsScreen(app); }

}  // namespace orv
