// The tier ladder and its claims: the compact score form, the refusal texts,
// and the Tiers tab whose CLAIM buttons are enabled by the same score the claim
// checks, pay once, survive a restart and say so when nothing was paid.
#include <QApplication>

#include "ProgressionFixture.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "progression/Tiers.h"
#include "progression/ui/ProgressionWidgets.h"
#include "progression/ui/TierViews.h"
#include "support/UiProbe.h"
#include "timer/TimerTestSeam.h"

using namespace orv;
using namespace orv::test;

TEST(TierTable, CompactScoresAndClaimRules) {
  for (const auto& [score, text] : std::vector<std::pair<qint64, QString>>{
           {999, "999"}, {1000, "1k"}, {1500, "1.5k"}, {1001, "1.0k"}, {12000, "12k"}, {130000, "130k"}})
    EXPECT_EQ(compactScore(score), text) << score;
  const Tier& apprentice = *tierAtLevel(2);
  EXPECT_TRUE(isTierReached(apprentice, 500));
  EXPECT_FALSE(isTierCompleted(apprentice, 1499));
  EXPECT_TRUE(isTierClaimable(apprentice, 1500, 0));
  EXPECT_FALSE(isTierClaimable(apprentice, 1500, 2));
  EXPECT_FALSE(isTierClaimable(*tierAtLevel(1), 500, 0));  // Novice pays nothing
  EXPECT_TRUE(isTierClaimable(*tierAtLevel(9), 130000, 8));
  EXPECT_EQ(tierClaimRefusal(3, 3000, 0),
            QStringLiteral("No Synapses paid: your score on this device is 3000 pts; the Scholar reward needs 4000 pts."));
  EXPECT_EQ(tierClaimRefusal(2, 9000, 3),
            QStringLiteral("No Synapses paid: the Apprentice reward has already been claimed this season."));
}

namespace {
class TiersTabTest : public ProgressionFixture {
 protected:
  ui::ClaimPill* claim(int level) { return find<ui::ClaimPill>(QStringLiteral("tierClaim%1").arg(level)); }
  TiersTab* openTab() {
    auto* tab = new TiersTab(context_->score());
    show(tab);
    processEvents();
    return tab;
  }
  QString snackText() const { return test::snackText(window_.get()); }
  ui::ModalLayer* topLayer() const { return test::topLayer(window_.get()); }
};
}  // namespace

TEST_F(TiersTabTest, ButtonsFollowTheTimersScoreAndPayOnceAcrossARestart) {
  TimerProvider& t = timer();
  TimerTestSeam(t).setScore(5000);
  TimerTestSeam(t).setBalance(10);
  openTab();
  ASSERT_TRUE(claim(2) && claim(3) && claim(4));
  EXPECT_FALSE(claim(2)->isLocked());
  EXPECT_FALSE(claim(3)->isLocked());
  EXPECT_TRUE(claim(4)->isLocked());  // Adept reached, not completed
  EXPECT_FALSE(claim(5));

  claim(3)->click();
  EXPECT_EQ(t.ledger().synapseBalance(), 85);
  EXPECT_EQ(t.ledger().claimedTierLevel(), 3);
  ui::ModalLayer* dialog = topLayer();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->content()->objectName(), QStringLiteral("tierUnlockedDialog"));
  auto* title = dialog->content()->findChild<ui::TextBlock*>(QStringLiteral("tierDialogTitle"));
  EXPECT_EQ(title->text(), QStringLiteral("Scholar!"));
  EXPECT_EQ(dialog->content()->findChild<ui::TextBlock*>(QStringLiteral("tierDialogReward"))->text(), QStringLiteral("+75"));
  dialog->close();
  processEvents();
  // The claim raised the level past Apprentice: both buttons are gone.
  EXPECT_FALSE(claim(2));
  EXPECT_FALSE(claim(3));

  // Stored: a restart keeps the balance and the claimed level, and the same
  // claim pays nothing again.
  window_.reset();
  restartContext();
  TimerProvider& again = timer();
  EXPECT_EQ(again.ledger().synapseBalance(), 85);
  EXPECT_EQ(again.ledger().claimedTierLevel(), 3);
  EXPECT_EQ(again.ledger().claimTierReward(3), 0);
  EXPECT_EQ(again.ledger().synapseBalance(), 85);
}

TEST_F(TiersTabTest, ACloudScoreAheadOfTheTimerIsReconciledBeforeAClaimCanPay) {
  signInUser(QStringLiteral("ana"));
  TimerProvider& t = timer();
  TimerTestSeam(t).setScore(3000);
  // The user's document says 5000 (another device scored more days).
  cloud::Map doc;
  doc.set(QStringLiteral("synapseScore"), 5000);
  await(backEndStore().setMerge(QStringLiteral("users/ana"), doc));
  timerCloud_->userDocs[QStringLiteral("ana")] = QVariantMap{
      {QStringLiteral("synapseScore"), 5000},
      {QStringLiteral("preferences"), QVariantMap{{QStringLiteral("synapseScore"), 5000},
                                                  {QStringLiteral("synapseBalance"), 0}}}};
  auto* tab = openTab();
  waitUntil([&] { return !tab->isLoadingScore(); });
  EXPECT_EQ(tab->cloudScore(), 5000);
  waitUntil([&] { return t.ledger().synapseScore() == 5000; });
  processEvents();
  ASSERT_TRUE(claim(3));
  EXPECT_FALSE(claim(3)->isLocked());
  claim(3)->click();
  EXPECT_EQ(t.ledger().claimedTierLevel(), 3);
  EXPECT_EQ(t.ledger().synapseBalance(), 75);
}

TEST_F(TiersTabTest, AClaimThatPaysNothingSaysWhy) {
  TimerProvider& t = timer();
  TimerTestSeam(t).setScore(3000);
  auto* tab = openTab();
  // The cloud showed more than the timer and could not be reconciled: the
  // ladder shows 5000, but Scholar's button stays locked by the timer's 3000.
  tab->applyCloudScore(5000);
  processEvents();
  ASSERT_TRUE(claim(3));
  EXPECT_TRUE(claim(3)->isLocked());
  // Should the timer's score drop under a shown, enabled button, a press says
  // that nothing was paid and why.
  ui::ClaimPill* apprentice = claim(2);
  ASSERT_TRUE(apprentice && !apprentice->isLocked());
  TimerTestSeam(t).setScore(1000);
  apprentice->click();
  EXPECT_EQ(t.ledger().synapseBalance(), 0);
  EXPECT_EQ(snackText(), tierClaimRefusal(2, 1000, 0));
  EXPECT_FALSE(apprentice->isBusy());
}
