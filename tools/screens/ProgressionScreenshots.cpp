// Writes screenshots of the progression screens into ORVANE_SCREENSHOT_DIR
// (run by tools/progression-screenshots). The boards are filled by several
// users writing their own entries through the access rules.
#include "ShotFolder.h"
#include "progression/ProgressionFixture.h"
#include "common/ui/Overlay.h"
#include "common/ui/TabBar.h"
#include "progression/AchievementsProvider.h"
#include "progression/Tiers.h"
#include "progression/ui/HallOfFameScreen.h"
#include "progression/ui/LeaderboardTab.h"
#include "progression/ui/TierViews.h"
#include "progression/ui/MascotStoreScreen.h"
#include "progression/ui/SynapseScoreSheet.h"
#include "progression/MascotProvider.h"
#include "timer/TimerTestSeam.h"
#include <QMouseEvent>

using namespace orv;
using namespace orv::test;

namespace {
// Shoots the progression screens on the shared fixture, which provides the window, the clients and
// the sign-in. Boards and packs are written to the cloud store, while the signed-in user's own
// score, tier, streak and balance are set in the timer through its seam.
class ProgressionScreenshots : public shots::ShotFixture<ProgressionFixture> {
 protected:
  void SetUp() override {
    // The base runs first, since out_ and the clock come from it. The time set here must match the
    // board keys in seedBoards: 11 March 2026 is the daily key, and 9 March, the Monday of that
    // week, the weekly one.
    ShotFixture::SetUp();
    if (!out_.isEmpty()) clock_->setNow(localTime(2026, 3, 11, 15));
  }
  void save(const QString& name) {
    waitUntil([] { return false; }, 500);
    // Widgets given to deleteLater may outlast a plain wait, so their deletion is forced before
    // the window is grabbed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(shots::save(window_.get(), out_, name));
  }
  // Gives the users distinct totals, so their order on the boards is definite. The first twelve
  // take the listed names, later ones are called "Student 12" and so on.
  void seedBoards(int users) {
    static const char* names[] = {"Aarav Mehta", "Diya", "Kabir Rao", "Meera", "Ishaan", "Zoya Khan", "Rohan",
                                  "Anaya", "Vivaan", "Sara", "Arjun", "Tara"};
    for (int i = 0; i < users; ++i) {
      // Padded to three digits, so index 7 becomes u007; the tab test relies on this when it signs
      // in as u029.
      const QString uid = QStringLiteral("u%1").arg(i, 3, 10, QLatin1Char('0'));
      auto& client = secondClient(uid);
      const QString name = i < 12 ? QString::fromLatin1(names[i]) : QStringLiteral("Student %1").arg(i);
      auto write = [&](const QString& coll, const QString& field, const QString& key, qint64 seconds) {
        cloud::Map m;
        m.set(QStringLiteral("uid"), uid);
        m.set(QStringLiteral("name"), name);
        m.set(field, key);
        m.set(QStringLiteral("totalSeconds"), seconds);
        // Users 1, 5, 9 and so on get a category; for the others the field is left out.
        if (i % 4 == 1) m.set(QStringLiteral("category"), QStringLiteral("NEET PG"));
        // One document per period and user, such as leaderboard_daily/2026-03-11_u007, written by
        // that user's client.
        await(client.setMerge(coll + QLatin1Char('/') + key + QLatin1Char('_') + uid, m));
      };
      // From 36000 s (10 h) each user has 611 s less than the one before: u029 has 18281 s and the
      // last of forty 12171 s. Up to 59 users the total stays above zero.
      write(QStringLiteral("leaderboard_daily"), QStringLiteral("dateStr"), QStringLiteral("2026-03-11"), 36000 - i * 611);
      // The weekly board gets two entries, of 90000 and 83000 s. No monthly entry is written.
      if (i < 2) write(QStringLiteral("leaderboard_weekly"), QStringLiteral("weekStr"), QStringLiteral("2026-03-09"), 90000 - i * 7000);
    }
  }
  void openTab(int index) {
    auto* tabs = find<ui::TabView>(QStringLiteral("hallOfFameTabs"));
    tabs->tabBar()->setCurrentIndex(index);
    // Deletes what the switch discarded, so the search below cannot return an outgoing tab.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    processEvents();
    waitUntil([&] {
      auto* t = window_->findChild<LeaderboardPeriodTab*>();
      // Tabs 0 to 2 are period boards and must finish loading; for tabs 3 and 4 the condition
      // holds at once.
      return index > 2 || (t && !t->isLoading());
    }, 5000);
  }
};
}  // namespace

TEST_F(ProgressionScreenshots, HallOfFameTabs) {
  seedBoards(40);
  signInUser(QStringLiteral("u029"));
  TimerProvider& t = timer();
  TimerTestSeam(t).setScore(5200);
  TimerTestSeam(t).setClaimedTier(2);
  show(createHallOfFameScreen(*context_), QSize(1100, 820));
  openTab(0);
  save(QStringLiteral("hall-of-fame-daily"));
  openTab(1);
  save(QStringLiteral("hall-of-fame-weekly"));
  openTab(2);
  save(QStringLiteral("hall-of-fame-monthly"));
  openTab(3);
  save(QStringLiteral("hall-of-fame-tiers"));
  showTierUnlockedDialog(window_.get(), 75, *tierAtLevel(3));
  save(QStringLiteral("tier-unlocked-dialog"));
  // Left open, the dialog would cover the achievements shot.
  ui::OverlayHost::find(window_.get())->topLayer()->close();
  TimerTestSeam(t).setElapsed(20000);
  TimerTestSeam(t).setStreak(5);
  auto& achievements = context_->achievements();
  // The elapsed time and streak are set first; the check then runs over them once the provider is
  // ready, and the claim comes last.
  waitUntil([&] { return achievements.isReady(); });
  await(achievements.checkAchievements());
  achievements.claimAchievement(QStringLiteral("first_pulse"));
  openTab(4);
  waitUntil([] { return false; }, 100);
  save(QStringLiteral("hall-of-fame-achievements"));
}

TEST_F(ProgressionScreenshots, ScoreSheetStoreAndPreview) {
  signInUser(QStringLiteral("shot"));
  TimerProvider& t = timer();
  TimerTestSeam(t).setScore(5200);
  TimerTestSeam(t).setClaimedTier(2);
  TimerTestSeam(t).setBalance(260);
  TimerTestSeam(t).setSeasonHistory({SeasonHistoryEntry{1, 4, QStringLiteral("Adept")}});
  const QDate today = clock_->today();
  // Today has 12300 s (3 h 25 min). The day before yesterday is missing, which leaves a gap, and
  // the oldest day has 59 s, just short of a minute.
  QMap<QDate, qint64> days{{today, 3 * 3600 + 25 * 60}, {today.addDays(-1), 5400}, {today.addDays(-3), 15000},
                           {today.addDays(-4), 59}};
  auto* page = show(new QWidget, QSize(1100, 820));
  openSynapseScoreSheet(context_->score(), page, 5200, 10, days);
  save(QStringLiteral("score-sheet"));
  ui::OverlayHost::find(window_.get())->topLayer()->close();
  waitUntil([] { return false; }, 300);

  // Makes Nova at 200, Pixel at 500 and Sage at 0. With the balance of 260 set above, the store
  // shows one priced pack within reach, one beyond it and one that costs nothing.
  for (int i = 0; i < 3; ++i) {
    cloud::Map pack;
    pack.set(QStringLiteral("name"), QStringList{"Nova", "Pixel", "Sage"}[i]);
    pack.set(QStringLiteral("rarity"), QStringList{"rare", "epic", "common"}[i]);
    pack.set(QStringLiteral("priceSynapse"), QList<int>{200, 500, 0}[i]);
    pack.set(QStringLiteral("isActive"), true);
    pack.set(QStringLiteral("sortOrder"), 5 + i);
    cloud::Map poses;
    poses.set(QStringLiteral("normal"), QStringLiteral("assets/images/orvies/headphone_girl/normal.png"));
    poses.set(QStringLiteral("fire"), QStringLiteral("assets/images/orvies/headphone_girl/fire.png"));
    pack.set(QStringLiteral("poses"), poses);
    await(adminClient().setMerge(QStringLiteral("orvyPacks/pack") + QString::number(i), pack));
  }
  context_->mascot().bindMascotUser(auth_->currentUser());
  // The packs arrive from the cloud after the bind, so the store opens once the three are in.
  waitUntil([&] { return context_->mascot().cloudPacks().size() == 3; });
  window_.reset();
  show(createMascotStoreScreen(*context_), QSize(1100, 820));
  save(QStringLiteral("mascot-store"));
  auto* card = find<QWidget>(QStringLiteral("packCard_headphone_girl"));
  ASSERT_TRUE(card);
  // Despite its name this is a button release, sent without a press before it. sendEvent delivers
  // it at once, so the card has handled it before the next shot.
  QMouseEvent press(QEvent::MouseButtonRelease, QPointF(20, 20), card->mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                    Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(card, &press);
  save(QStringLiteral("mascot-pack-preview"));
}
