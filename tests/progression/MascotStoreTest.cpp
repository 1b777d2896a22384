// The mascot store: grid columns, price buttons, the preview's poses, and
// buying: one atomic write of ownership and balance, nothing taken when it
// fails, never charged twice.
#include "ProgressionFixture.h"
#include "common/ui/Overlay.h"
#include "progression/MascotProvider.h"
#include "progression/MascotStore.h"
#include "timer/TimerTestSeam.h"

using namespace orv;
using namespace orv::test;

TEST(MascotStoreRules, ColumnsAndButtonLabels) {
  // The widths fit width / 200 in whole numbers, held between 2 and 6: 399 gives 1 and is raised
  // to 2, 1199 gives 5, 3000 gives 15 and is cut to 6.
  for (const auto& [width, columns] : std::vector<std::pair<int, int>>{{399, 2}, {400, 2}, {600, 3}, {1199, 5}, {1200, 6}, {3000, 6}})
    EXPECT_EQ(storeGridColumns(width), columns) << width;
  using S = PackButtonState;
  // The first flag wins outright. With it false, the second separates Available from Locked.
  EXPECT_EQ(packButtonState(true, true, false), S::Equipped);
  EXPECT_EQ(packButtonState(false, false, false), S::Locked);
  EXPECT_EQ(packButtonState(false, true, false), S::Available);
  struct Case {
    S state;
    bool owned;
    qint64 price;
    QString compact, full;
  };
  // Available alone has three labels: ownership is looked at first, so an owned pack reads Equip
  // whatever its price, and then a price of 0 reads Get Free. Compact labels show the same price
  // for Locked and Available, so there the text does not tell the two apart.
  for (const Case& c : {Case{S::Equipped, true, 0, "✓  Equipped", "✓  Equipped"},
                        Case{S::Locked, false, 300, "⚡ 300", "Need 300 Synapse"},
                        Case{S::Available, true, 300, "Equip", "Equip"},
                        Case{S::Available, false, 300, "⚡ 300", "⚡ Get for 300 Synapse"},
                        Case{S::Available, false, 0, "Get Free", "Get Free"}}) {
    EXPECT_EQ(packButtonLabel(c.state, c.owned, c.price, true), c.compact);
    EXPECT_EQ(packButtonLabel(c.state, c.owned, c.price, false), c.full);
  }
  EXPECT_EQ(notEnoughCoinsMessage(300), QStringLiteral("You need 300 Synapse."));
  ASSERT_EQ(previewPoses().size(), 6u);
  EXPECT_EQ(previewPoses().front().second, QStringLiteral("Studying"));
}

namespace {
class MascotStoreTest : public ProgressionFixture {
 protected:
  // The pack is written before the provider is bound, and the wait lets the catalogue listener
  // deliver it, because nova() needs it present. A balance of 300 against a price of 200 pays for
  // one purchase and leaves 100, the number the tests look for.
  void SetUp() override {
    ProgressionFixture::SetUp();
    signInUser(QStringLiteral("ana"));
    cloud::Map pack;
    pack.set(QStringLiteral("name"), QStringLiteral("Nova"));
    pack.set(QStringLiteral("priceSynapse"), 200);
    pack.set(QStringLiteral("isActive"), true);
    pack.set(QStringLiteral("sortOrder"), 5);
    await(adminClient().setMerge(QStringLiteral("orvyPacks/nova"), pack));  // the catalogue is the admins'
    mascot().bindMascotUser(auth_->currentUser());
    waitUntil([&] { return mascot().packById(QStringLiteral("nova")).has_value(); });
    TimerTestSeam(timer()).setBalance(300);
  }
  MascotProvider& mascot() { return context_->mascot(); }
  ScoreLedger& ledger() {
    timer();  // the ledger comes with the timer, here on the fake cloud
    return context_->score();
  }
  // Returns a copy, so a test holds the pack as it was at the call. The catalogue must already
  // contain nova, since the optional is dereferenced without a check.
  MascotPack nova() { return *mascot().packById(QStringLiteral("nova")); }
};
}  // namespace

TEST_F(MascotStoreTest, APurchaseWritesOwnershipAndBalanceTogether) {
  // Takes the price from the ledger, 300 - 200 = 100, and equips the pack in the same step, so no
  // separate equip call follows.
  const PackActionResult r = await(buyOrEquipPack(mascot(), ledger(), nova()));
  EXPECT_EQ(r.kind, PackActionResult::Kind::Bought);
  EXPECT_EQ(timer().ledger().synapseBalance(), 100);
  EXPECT_TRUE(mascot().isPackOwned(QStringLiteral("nova")));
  EXPECT_EQ(mascot().equippedId(), QStringLiteral("nova"));
  const auto doc = await(store().getDocument(QStringLiteral("users/ana")));
  EXPECT_EQ(doc.get(QStringLiteral("ownedOrvyPackIds")).toStringList(), QStringList{"nova"});
  // The balance sits inside the preferences map while the owned ids are at the top level. One
  // purchase has to reach both places.
  EXPECT_EQ(doc.get(QStringLiteral("preferences.synapseBalance")).toInt(), 100);
  // A second tap on the bought pack equips it; nothing more is taken.
  EXPECT_EQ(await(buyOrEquipPack(mascot(), ledger(), nova())).kind, PackActionResult::Kind::Equipped);
  EXPECT_EQ(timer().ledger().synapseBalance(), 100);
}

TEST_F(MascotStoreTest, AFailedWriteKeepsTheCoinsAndTheOwnership) {
  signIn(QStringLiteral("bob"));  // the store now writes as someone else: users/ana is refused
  // The provider stays bound to ana, so the purchase still aims at her document and the store
  // turns it down. The result reports this as a kind with an error text instead of an exception.
  const PackActionResult r = await(buyOrEquipPack(mascot(), ledger(), nova()));
  EXPECT_EQ(r.kind, PackActionResult::Kind::Failed);
  EXPECT_FALSE(r.error.isEmpty());
  // Balance, ownership and equipped pack are all back at their values from before the tap.
  // Checking just one would miss a half-undone purchase.
  EXPECT_EQ(timer().ledger().synapseBalance(), 300);
  EXPECT_FALSE(mascot().isPackOwned(QStringLiteral("nova")));
  EXPECT_EQ(mascot().equippedId(), QStringLiteral("headphone_boy"));
}

TEST_F(MascotStoreTest, TwoQuickTapsChargeOnce) {
  auto first = buyOrEquipPack(mascot(), ledger(), nova());
  // Started before the first is awaited, so it meets a purchase that may still be under way.
  // Awaiting in between would test the plain second tap instead.
  auto second = buyOrEquipPack(mascot(), ledger(), nova());
  const auto a = await(std::move(first));
  const auto b = await(std::move(second));
  EXPECT_EQ(a.kind, PackActionResult::Kind::Bought);
  // The exact kind is left open. What counts is that one call alone reports a purchase and that
  // the balance drops by 200 once.
  EXPECT_NE(b.kind, PackActionResult::Kind::Bought);
  EXPECT_EQ(timer().ledger().synapseBalance(), 100);
}

TEST_F(MascotStoreTest, NotEnoughCoinsChangesNothing) {
  // One below the price of 200, the closest balance that must still be refused.
  TimerTestSeam(timer()).setBalance(199);
  EXPECT_EQ(await(buyOrEquipPack(mascot(), ledger(), nova())).kind, PackActionResult::Kind::NotEnoughCoins);
  EXPECT_EQ(timer().ledger().synapseBalance(), 199);
  EXPECT_FALSE(mascot().isPackOwned(QStringLiteral("nova")));
}
