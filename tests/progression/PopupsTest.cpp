// Unlock pop-ups on a page: one per newly unlocked achievement with one burst
// of confetti, the queue emptied, and each pop-up closing only itself.
#include "ProgressionFixture.h"
#include "common/ui/Overlay.h"
#include "progression/AchievementsProvider.h"
#include "progression/ui/AchievementPopups.h"
#include "progression/ui/ProgressionWidgets.h"
#include "timer/TimerTestSeam.h"

using namespace orv;
using namespace orv::test;

namespace {
class PopupsTest : public ProgressionFixture {};
}  // namespace

TEST_F(PopupsTest, OnePopupPerUnlockAndEachClosesOnlyItself) {
  TimerProvider& t = timer();
  AchievementsProvider& p = context_->achievements();
  waitUntil([&] { return p.isReady(); });
  auto* page = show(new QWidget);
  watchNewlyUnlockedAchievements(*context_, page);
  processEvents();

  TimerTestSeam(t).setElapsed(3600);  // first_pulse and focus_initiated at once
  await(p.checkAchievements());
  processEvents();
  auto* host = ui::OverlayHost::find(window_.get());
  ASSERT_TRUE(host);
  QList<ui::ModalLayer*> popups = host->layers();
  ASSERT_EQ(popups.size(), 2);
  EXPECT_EQ(popups[0]->content()->objectName(), QStringLiteral("achievementUnlockedPopup_first_pulse"));
  EXPECT_EQ(popups[1]->content()->objectName(), QStringLiteral("achievementUnlockedPopup_focus_initiated"));
  EXPECT_TRUE(p.newlyUnlockedAchievements().isEmpty());
  auto* confetti = page->findChild<ui::ConfettiBurst*>(QStringLiteral("timerConfetti"));
  ASSERT_TRUE(confetti);
  EXPECT_TRUE(confetti->isPlaying());

  // The user closes the top pop-up and opens another screen 4 s later; when the
  // first pop-up's ten seconds are up it closes itself and nothing else.
  popups[1]->close();
  clock_->advance(4000);
  ui::ModalLayer* other = ui::showDialog(page, new QWidget);
  clock_->advance(6000);
  EXPECT_TRUE(popups[0]->isClosing());
  EXPECT_FALSE(other->isClosing());

  // A notification without new unlocks opens nothing.
  p.claimAchievement(QStringLiteral("first_pulse"));
  processEvents();
  EXPECT_FALSE(other->isClosing());
  EXPECT_EQ(host->topLayer(), other);
}
