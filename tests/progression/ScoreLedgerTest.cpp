// The score ledger on its own: what it pays, what it stores and what it merges
// into the user document, without a timer.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/Errors.h"
#include "platform/prefs/Preferences.h"
#include "progression/ScoreLedger.h"
#include "progression/Tiers.h"
#include "support/CloudFixture.h"

using namespace orv;

namespace {

struct LedgerRig {
  QTemporaryDir dir;
  std::unique_ptr<Preferences> prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
  std::unique_ptr<ScoreLedger> ledger = std::make_unique<ScoreLedger>(*prefs);
  std::vector<QVariantMap> merges;
  bool failMerges = false;
  LedgerRig() {
    ledger->setCloudMerge([this](QVariantMap fields) -> QCoro::Task<void> {
      merges.push_back(fields);
      if (failMerges) throw std::runtime_error("offline");
      co_return;
    });
  }
};

}  // namespace

TEST(ScoreLedger, ATierPaysOnceIsStoredAndMergesOnlyTheLedgersKeys) {
  LedgerRig rig;
  int changes = 0;
  QObject::connect(rig.ledger.get(), &ScoreLedger::changed, [&] { ++changes; });
  const Tier* second = tierAtLevel(2);
  ASSERT_TRUE(second);

  // Below the threshold nothing is paid, stored or merged.
  EXPECT_EQ(rig.ledger->claimTierReward(2), 0);
  EXPECT_TRUE(rig.merges.empty());

  rig.ledger->addSynapseBalance(5);
  rig.merges.clear();
  // A score that reaches the tier (stored as a later day would leave it).
  rig.prefs->setInt(scorekeys::kSynapseScore, tierClaimThreshold(2));
  rig.ledger->load();
  EXPECT_EQ(rig.ledger->claimTierReward(2), second->reward);
  EXPECT_EQ(rig.ledger->claimTierReward(2), 0);  // once
  EXPECT_EQ(rig.ledger->synapseBalance(), 5 + second->reward);
  EXPECT_EQ(rig.prefs->intOr(scorekeys::kSynapseBalance), 5 + second->reward);
  EXPECT_EQ(rig.prefs->intOr(scorekeys::kClaimedTierLevel), 2);
  ASSERT_EQ(rig.merges.size(), 1u);
  const QVariantMap cloudPrefs = rig.merges[0].value(QStringLiteral("preferences")).toMap();
  EXPECT_EQ(cloudPrefs.value(scorekeys::kClaimedTierLevel).toLongLong(), 2);
  EXPECT_FALSE(cloudPrefs.contains(QStringLiteral("selectedFont")));  // the timer's keys are the timer's
  EXPECT_EQ(changes, 2);

  // A failed merge keeps the paid coins and the stored values.
  rig.failMerges = true;
  rig.ledger->addSynapseBalance(-3);
  EXPECT_EQ(rig.ledger->synapseBalance(), 2 + second->reward);
  EXPECT_EQ(rig.prefs->intOr(scorekeys::kSynapseBalance), 2 + second->reward);
}

TEST(ScoreLedger, TheDailyCoinNeedsAnHourAndComesOncePerDay) {
  LedgerRig rig;
  rig.ledger->awardDailyCoin(QStringLiteral("2026-03-10"), 3599);
  EXPECT_EQ(rig.ledger->synapseBalance(), 0);
  rig.ledger->awardDailyCoin(QString(), 7200);  // no day yet
  EXPECT_EQ(rig.ledger->synapseBalance(), 0);
  rig.ledger->awardDailyCoin(QStringLiteral("2026-03-10"), 3600);
  rig.ledger->awardDailyCoin(QStringLiteral("2026-03-10"), 7200);
  EXPECT_EQ(rig.ledger->synapseBalance(), 1);
  rig.ledger->awardDailyCoin(QStringLiteral("2026-03-11"), 3600);
  EXPECT_EQ(rig.ledger->synapseBalance(), 2);
  EXPECT_EQ(rig.prefs->getString(scorekeys::kLastSynapseAwardDate), QStringLiteral("2026-03-11"));
}

// The Hall of Fame's cloud score: the user document's top-level synapseScore
// as the owner's read returns it.
TEST(ScoreLedger, TheCloudScoreIsTheUserDocumentsScore) {
  LedgerRig rig;
  EXPECT_EQ(test::await(rig.ledger->cloudScore()), std::nullopt);  // no reads installed
  std::optional<QVariantMap> doc;
  ScoreLedger::CloudReads reads;
  reads.userDocument = [&doc]() -> QCoro::Task<std::optional<QVariantMap>> { co_return doc; };
  rig.ledger->setCloudReads(std::move(reads));
  struct Case {
    std::optional<QVariantMap> doc;
    std::optional<qint64> score;
  };
  for (const Case& c : {Case{std::nullopt, std::nullopt},  // signed out, or no document
                        Case{QVariantMap{}, 0},
                        Case{QVariantMap{{"synapseScore", QVariant()}}, 0},
                        Case{QVariantMap{{"synapseScore", 4200}}, 4200},
                        Case{QVariantMap{{"synapseScore", qint64(1) << 40}}, qint64(1) << 40}}) {
    doc = c.doc;
    EXPECT_EQ(test::await(rig.ledger->cloudScore()), c.score);
  }
  doc = QVariantMap{{"synapseScore", QStringLiteral("4200")}};
  EXPECT_THROW(test::await(rig.ledger->cloudScore()), AppError);
}
