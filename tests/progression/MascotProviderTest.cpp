/*
 * Drives MascotProvider against a fake store, where the test decides when a snapshot, an error or
 * a failed write arrives. Binding a user opens two listeners, one on the active packs and one on
 * the user's document. What they deliver, joined with the built-in starters and the stored
 * preference, becomes the owned, equipped and listed packs. Equipping and purchasing go the other
 * way, through a merge write on the user's document. The spy on changed counts notifications, so
 * the tests also fix when the provider stays silent.
 */
#include "progression/MascotProvider.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "common/Diagnostics.h"
#include "progression/FakeMascotStore.h"
#include "support/CloudFixture.h"
#include "support/TestSupport.h"

using namespace orv;
using cloud::Map;
using cloud::Value;

namespace {

using orv::test::s;

auth::AuthUser user(const char* uid) {
  auth::AuthUser u;
  u.uid = s(uid);
  return u;
}

const QString kPacks = QStringLiteral("orvyPacks");

// Waits for the task to finish and lets its exception through to the caller, which the
// EXPECT_THROW checks below depend on.
void run(QCoro::Task<void> task) { orv::test::await(std::move(task)); }

// The argument that matters is sortOrder, which decides the place in ids(). The image is the same
// for each document, so do not tell packs apart by it.
Map catalogueDoc(const char* name, qint64 sortOrder) {
  return Map{{s("name"), name}, {s("priceSynapse"), 300}, {s("isActive"), true}, {s("sortOrder"), sortOrder},
             {s("poses"), Map{{s("normal"), "assets/images/packs/nova/normal.png"}}}};
}

class MascotProviderTest : public orv::test::ProfileTest {
 protected:
  // The base fixture goes first because the provider is built on its prefs_. The spy is attached
  // last, after construction, so its count starts with what the test itself does.
  void SetUp() override {
    ProfileTest::SetUp();
    provider_ = std::make_unique<MascotProvider>(&store_, *prefs_);
    spy_ = std::make_unique<QSignalSpy>(provider_.get(), &MascotProvider::changed);
  }
  // Reverse order of SetUp: the spy goes before the object it watches, and the provider before the
  // base fixture whose prefs_ it was given.
  void TearDown() override {
    spy_.reset();
    provider_.reset();
    ProfileTest::TearDown();
  }
  QStringList ids() const {
    QStringList out;
    for (const MascotPack& p : provider_->allPacks()) out << p.id;
    return out;
  }
  // Binding itself emits changed once. Clearing the spy here lets tests count from zero.
  void bindAlice() {
    provider_->bindMascotUser(user("alice"));
    spy_->clear();
  }

  // Declared before provider_, which holds its address, so that it is also destroyed after it.
  orv::test::FakeMascotStore store_;
  std::unique_ptr<MascotProvider> provider_;
  std::unique_ptr<QSignalSpy> spy_;
};

}  // namespace

TEST_F(MascotProviderTest, UnboundHoldsTheStartersOnly) {
  EXPECT_EQ(ids(), (QStringList{s("headphone_boy"), s("headphone_girl")}));
  EXPECT_EQ(provider_->ownedIds(), (QStringList{s("headphone_boy"), s("headphone_girl")}));
  EXPECT_EQ(provider_->equippedId(), s("headphone_boy"));
  EXPECT_EQ(provider_->currentPackOrDefault().id, s("headphone_boy"));
  EXPECT_TRUE(provider_->isPackOwned(s("headphone_girl")));
  EXPECT_FALSE(provider_->isPackOwned(s("nova")));
  EXPECT_FALSE(provider_->packById(s("nova")).has_value());
  EXPECT_TRUE(store_.listeners.empty());
  // Binding nobody while unbound changes nothing.
  provider_->bindMascotUser(std::nullopt);
  EXPECT_EQ(spy_->count(), 0);
}

TEST_F(MascotProviderTest, BindingListensToActivePacksAndTheUserDocument) {
  prefs_->setString(s("equippedOrvyPackId"), s("nova"));
  provider_->bindMascotUser(user("alice"));
  // The stored id is shown at once, owned or not.
  EXPECT_EQ(provider_->equippedId(), s("nova"));
  EXPECT_EQ(spy_->count(), 1);
  ASSERT_EQ(store_.listenerCount(kPacks), 1);
  // Inactive packs are held back by the query itself, so the provider must send this filter: the
  // fake hands over whatever documents a test delivers.
  const auto& filters = store_.find(kPacks)->query.filters();
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].field, s("isActive"));
  EXPECT_EQ(filters[0].op, cloud::FilterOp::Equal);
  EXPECT_EQ(filters[0].value, Value(true));
  EXPECT_EQ(store_.listenerCount(s("users/alice")), 1);

  // The same uid again is a no-op.
  provider_->bindMascotUser(user("alice"));
  EXPECT_EQ(store_.listenerCount(kPacks), 1);
  EXPECT_EQ(spy_->count(), 1);
}

TEST_F(MascotProviderTest, UserDocumentDecidesOwnedAndEquipped) {
  bindAlice();
  store_.deliverDoc(s("users/alice"), Map{{s("ownedOrvyPackIds"), Value::fromStringList({s("nova"), s("headphone_girl")})},
                                          {s("equippedOrvyPackId"), "nova"}});
  // Starters come first and are owned without being stored. headphone_girl is in the document too
  // but appears once, so the result is a union, not a concatenation.
  EXPECT_EQ(provider_->ownedIds(), (QStringList{s("headphone_boy"), s("headphone_girl"), s("nova")}));
  EXPECT_EQ(provider_->equippedId(), s("nova"));
  EXPECT_EQ(prefs_->stringOr(s("equippedOrvyPackId")), s("nova"));
  EXPECT_EQ(spy_->count(), 1);
  // nova is equipped but not in the catalogue (yet): the default pack shows.
  EXPECT_EQ(provider_->currentPackOrDefault().id, s("headphone_boy"));

  // An equipped id that is not owned falls back to the default.
  store_.deliverDoc(s("users/alice"), Map{{s("equippedOrvyPackId"), "blaze"}});
  // This document has no owned list, so nova is lost as well and blaze is not among the two
  // starters. Each delivery replaces the owned ids instead of adding to the earlier ones.
  EXPECT_EQ(provider_->equippedId(), s("headphone_boy"));
  EXPECT_EQ(provider_->ownedIds(), (QStringList{s("headphone_boy"), s("headphone_girl")}));
  // The fallback is stored too, so the next binding on this installation starts from the corrected
  // id and not from nova.
  EXPECT_EQ(prefs_->stringOr(s("equippedOrvyPackId")), s("headphone_boy"));

  // A missing document or wrongly typed fields read as the defaults.
  store_.deliverDoc(s("users/alice"), Map{{s("ownedOrvyPackIds"), "nova"}, {s("equippedOrvyPackId"), 3}});
  EXPECT_EQ(provider_->equippedId(), s("headphone_boy"));
  store_.deliverDoc(s("users/alice"), std::nullopt);
  EXPECT_EQ(provider_->ownedIds().size(), 2);
  // Four deliveries, four notifications: each one emits, even the last two, which left the ids as
  // they were.
  EXPECT_EQ(spy_->count(), 4);
}

TEST_F(MascotProviderTest, CatalogueDeliveriesErrorsAndMalformedDocuments) {
  bindAlice();
  store_.deliverQuery(kPacks, {{s("nova"), catalogueDoc("Nova", 20)},
                               {s("headphone_girl"), catalogueDoc("Cloud Orva", 1)},
                               {s("first"), catalogueDoc("First", -1)},
                               {s("bare"), Map{{s("isActive"), true}}}});
  EXPECT_EQ(spy_->count(), 1);
  EXPECT_EQ(provider_->cloudPacks().size(), 4u);
  // Sort orders are -1, 0, 1, 20 and, for the bare document, the default 999. A cloud pack can
  // therefore stand before the starters, and the cloud headphone_girl replaces hers instead of
  // adding a sixth entry.
  EXPECT_EQ(ids(), (QStringList{s("first"), s("headphone_boy"), s("headphone_girl"), s("nova"), s("bare")}));
  EXPECT_EQ(provider_->packById(s("headphone_girl"))->name, s("Cloud Orva"));
  EXPECT_EQ(provider_->packById(s("bare"))->name, s("Mystery Orvie"));

  // One malformed document spoils the delivery: the packs so far stay, no notification.
  DiagnosticsCapture diag;
  // The well-formed "ok" pack is dropped along with the broken one, because the new list is taken
  // over as a whole or not at all.
  store_.deliverQuery(kPacks, {{s("ok"), catalogueDoc("Ok", 5)}, {s("broken"), Map{{s("priceSynapse"), "free"}}}});
  EXPECT_EQ(spy_->count(), 1);
  EXPECT_EQ(provider_->cloudPacks().size(), 4u);
  EXPECT_TRUE(diag.containsPrefix(s("listenMascotPacks error: ")));

  // A listener error leaves only the starters.
  store_.failListener(kPacks, s("permission-denied"));
  // Unlike a malformed delivery, a listener error does notify, since it empties the cloud packs
  // and so changes what is shown.
  EXPECT_EQ(spy_->count(), 2);
  EXPECT_TRUE(provider_->cloudPacks().empty());
  EXPECT_EQ(ids(), (QStringList{s("headphone_boy"), s("headphone_girl")}));
}

TEST_F(MascotProviderTest, ChangingOrSigningOutResetsAndDropsListeners) {
  bindAlice();
  store_.deliverQuery(kPacks, {{s("nova"), catalogueDoc("Nova", 20)}});
  store_.deliverDoc(s("users/alice"), Map{{s("ownedOrvyPackIds"), Value::fromStringList({s("nova")})},
                                          {s("equippedOrvyPackId"), "nova"}});
  ASSERT_EQ(provider_->equippedId(), s("nova"));

  // Another user: back to the starters before their data arrives; the stored
  // id of the installation is taken meanwhile.
  provider_->bindMascotUser(user("bob"));
  EXPECT_EQ(provider_->ownedIds().size(), 2);
  // nova was written to the preference by alice's delivery, and binding bob reads it from there
  // although bob does not own it. It holds just until his document arrives.
  EXPECT_EQ(provider_->equippedId(), s("nova"));
  EXPECT_EQ(store_.listenerCount(s("users/alice")), 0);
  EXPECT_EQ(store_.listenerCount(s("users/bob")), 1);
  // Still one: switching users must not leave a second catalogue listener behind.
  EXPECT_EQ(store_.listenerCount(kPacks), 1);
  store_.deliverDoc(s("users/bob"), Map{});
  // An empty document grants no packs, so nova fails the ownership test and the default returns.
  EXPECT_EQ(provider_->equippedId(), s("headphone_boy"));

  spy_->clear();
  provider_->bindMascotUser(std::nullopt);
  EXPECT_EQ(spy_->count(), 1);
  EXPECT_TRUE(store_.listeners.empty());
  EXPECT_TRUE(provider_->cloudPacks().empty());
  // Unbinding does not take the stored id the way binding does. It goes straight to the default
  // pack.
  EXPECT_EQ(provider_->equippedId(), s("headphone_boy"));
  EXPECT_FALSE(provider_->currentUid().has_value());
}

TEST_F(MascotProviderTest, EquipWritesTheCloudThenThePreference) {
  bindAlice();
  // Not owned: nothing at all.
  run(provider_->equipMascotPack(s("alice"), s("nova")));
  EXPECT_TRUE(store_.merges.empty());
  EXPECT_EQ(spy_->count(), 0);
  EXPECT_EQ(provider_->equippedId(), s("headphone_boy"));

  run(provider_->equipMascotPack(s("alice"), s("headphone_girl")));
  ASSERT_EQ(store_.merges.size(), 1u);
  EXPECT_EQ(store_.merges[0].path, s("users/alice"));
  // The write carries the one changed field. Being a merge, it leaves owned packs and balance in
  // the document alone.
  EXPECT_EQ(store_.merges[0].data, (Map{{s("equippedOrvyPackId"), "headphone_girl"}}));
  EXPECT_EQ(prefs_->stringOr(s("equippedOrvyPackId")), s("headphone_girl"));
  EXPECT_EQ(provider_->equippedId(), s("headphone_girl"));
  EXPECT_EQ(spy_->count(), 1);
}

TEST_F(MascotProviderTest, FailedWritesReachTheCallerWithoutPreferenceOrNotification) {
  bindAlice();
  store_.failWritesWith = s("unavailable");
  EXPECT_THROW(run(provider_->equipMascotPack(s("alice"), s("headphone_girl"))), cloud::CloudError);
  EXPECT_EQ(provider_->equippedId(), s("headphone_boy"));  // nothing stored: the previous pack stays
  // The preference follows the cloud write, so a failed write leaves it unset and a restart cannot
  // show a pack the cloud did not record.
  EXPECT_EQ(prefs_->stringOr(s("equippedOrvyPackId")), QString());

  EXPECT_THROW(run(provider_->purchasePack(s("alice"), s("nova"))), cloud::CloudError);
  // purchasePack marks the pack as owned before its write finishes, so a failure has to take that
  // mark back. Without it the user would keep a pack that was not paid for.
  EXPECT_FALSE(provider_->isPackOwned(s("nova")));  // nothing stored: not owned
  EXPECT_EQ(provider_->equippedId(), s("headphone_boy"));
  EXPECT_EQ(spy_->count(), 0);

  // A uid that is not one path segment is refused before any write.
  store_.failWritesWith.reset();
  try {
    // With slashes in the uid, users/alice/x/y would name a document nested below alice's. The
    // pack is an owned starter, so the refusal can come only from the uid.
    run(provider_->equipMascotPack(s("alice/x/y"), s("headphone_boy")));
    ADD_FAILURE() << "accepted";
  } catch (const cloud::CloudError& e) {
    EXPECT_EQ(e.code(), s("invalid-argument"));
  }
  EXPECT_TRUE(store_.merges.empty());
}

TEST_F(MascotProviderTest, PurchaseOwnsAtOnceAndEquipsInOneMergeWrite) {
  bindAlice();
  // The task is kept instead of awaited: a QCoro task runs at once up to its first suspension,
  // which makes the state in the middle of the purchase visible.
  auto task = provider_->purchasePack(s("alice"), s("nova"), Map{{s("synapseBalance"), 40}});
  // Owned before the write finishes, so a second tap finds the pack owned.
  EXPECT_TRUE(provider_->isPackOwned(s("nova")));
  run(std::move(task));
  ASSERT_EQ(store_.merges.size(), 1u);
  const Map& written = store_.merges[0].data;
  EXPECT_EQ(written.value(s("synapseBalance")), Value(40));
  EXPECT_EQ(written.value(s("equippedOrvyPackId")), Value("nova"));
  // An array union adds the id to whatever list the document holds by then. Writing the full local
  // list could erase a pack bought on another device in the meantime.
  const cloud::Transform* owned = written.value(s("ownedOrvyPackIds")).transform();
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(owned->kind, cloud::Transform::Kind::ArrayUnion);
  EXPECT_EQ(*owned->operand, Value(cloud::Array{Value("nova")}));
  EXPECT_EQ(provider_->equippedId(), s("nova"));
  EXPECT_EQ(prefs_->stringOr(s("equippedOrvyPackId")), s("nova"));
  // One notification for the whole purchase, although ownership changed before the write and the
  // equipped pack after it.
  EXPECT_EQ(spy_->count(), 1);
  EXPECT_EQ(provider_->ownedIds().count(s("nova")), 1);
  // Buying again still writes, but the local list stays free of duplicates, matching the union on
  // the cloud side.
  run(provider_->purchasePack(s("alice"), s("nova")));
  EXPECT_EQ(provider_->ownedIds().count(s("nova")), 1);
}
