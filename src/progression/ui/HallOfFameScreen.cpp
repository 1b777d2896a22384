/*
 * Assembles the Hall of Fame page: a title above a tab view with three leaderboards, the tiers and
 * the achievements. The tab view gets its labels and a function that builds the content for an
 * index, and each content widget is wrapped in a box that limits its width. Data comes from the
 * services of the AppContext.
 */
#include "progression/ui/HallOfFameScreen.h"

#include <QVBoxLayout>

#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/GradientPage.h"
#include "common/ui/MaxWidthLayout.h"
#include "common/ui/TabBar.h"
#include "progression/Leaderboards.h"
#include "progression/ui/AchievementViews.h"
#include "progression/ui/LeaderboardTab.h"
#include "progression/ui/ProgressionWidgets.h"
#include "progression/ui/TierViews.h"

namespace orv {

using namespace ui;

QWidget* createHallOfFameScreen(AppContext& app) {
  auto* page = new GradientPage;
  page->setObjectName(QStringLiteral("hallOfFameScreen"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const ThemeColors& theme = currentTheme();
  auto* title = makeLabel(QStringLiteral("Hall of Fame"), uiFont(22, 700), theme.text, page);
  title->setObjectName(QStringLiteral("hallOfFameTitle"));
  auto* titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(20, 18, 20, 8);
  titleRow->addWidget(title);
  column->addLayout(titleRow);

  // The position of a label is the index passed to the function below, so a new or moved label
  // needs the matching case changed as well.
  const QStringList labels{QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly"),
                           QStringLiteral("Tiers"), QStringLiteral("Achievements")};
  auto* tabs = new TabView(
      labels,
      [&app](int index) -> QWidget* {
        // A board's entry opens the user's profile as the registration opens profiles.
        auto board = [&app](const QString& scope) {
          // The three boards differ only in their scope.
          return new MaxWidthBox(new LeaderboardPeriodTab(&app.leaderboards(), scope, nullptr, true, app.openUserProfile()), 900);
        };
        switch (index) {
          case 0: return board(kScopeDaily);
          case 1: return board(kScopeWeekly);
          case 2: return board(kScopeMonthly);
          case 3: return new MaxWidthBox(new TiersTab(app.score()), 860);
          // Index 4, Achievements, is handled by the default, so every index yields a widget.
          default: return new MaxWidthBox(createAchievementsTab(app.achievements()), 960);
        }
      },
      page);
  tabs->setObjectName(QStringLiteral("hallOfFameTabs"));
  tabs->tabBar()->setObjectName(QStringLiteral("hallOfFameTabBar"));
  tabs->tabBar()->setLabelFont(outfit(15));
  tabs->tabBar()->setColors(theme.accent, theme.text);
  // The stretch factor gives the tabs all the height the title row leaves.
  column->addWidget(tabs, 1);
  return page;
}

}  // namespace orv
