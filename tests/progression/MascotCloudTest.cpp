// MascotProvider and the catalogue seed on the embedded cloud store.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "progression/MascotCatalogSeed.h"
#include "progression/MascotProvider.h"
#include "support/CloudFixture.h"

using namespace orv;
using orv::test::await;

namespace {

using orv::test::s;

class MascotCloudTest : public orv::test::CloudFixture {
 protected:
  // The catalogue is the admins' to write.
  void seed() { ASSERT_TRUE(await(seedMascotCatalog(adminClient()))); }
  QStringList packIds(const MascotProvider& p) const {
    QStringList out;
    for (const MascotPack& pack : p.allPacks()) out << pack.id;
    return out;
  }
};

}  // namespace

TEST_F(MascotCloudTest, SeedWritesOnceAndTheBoundProviderShowsIt) {
  seed();
  // A second seeding finds the catalogue filled.
  EXPECT_FALSE(await(seedMascotCatalog(adminClient())));

  // An inactive pack is not listed.
  cloud::Map hidden{{s("name"), "Hidden"}, {s("isActive"), false}, {s("sortOrder"), 1}};
  await(adminClient().set(s("orvyPacks/hidden"), hidden));

  signIn(s("alice"));
  MascotProvider provider(&store(), *prefs_);
  provider.bindMascotUser(auth::AuthUser{s("alice"), {}, {}, {}, false, false});
  ASSERT_TRUE(orv::test::waitUntil([&] { return provider.cloudPacks().size() == 3; }));
  EXPECT_EQ(packIds(provider),
            (QStringList{s("headphone_boy"), s("headphone_girl"), s("sprout"), s("nova"), s("blaze")}));
  const MascotPack sprout = *provider.packById(s("sprout"));
  EXPECT_EQ(sprout.rarity, s("common"));
  EXPECT_FALSE(sprout.hasPose(OrvyPose::phone));
  EXPECT_EQ(sprout.imageForPose(OrvyPose::phone), s("assets/images/packs/sprout/normal.png"));
}

TEST_F(MascotCloudTest, PurchaseOnOneDeviceReachesAnother) {
  seed();
  signIn(s("alice"));
  await(store().setMerge(s("users/alice"), cloud::Map{{s("username"), "alice"}, {s("synapseBalance"), 500}}));

  MascotProvider laptop(&store(), *prefs_);
  laptop.bindMascotUser(auth::AuthUser{s("alice"), {}, {}, {}, false, false});
  auto& phoneStore = secondClient(s("alice"));
  MascotProvider phone(&phoneStore, *prefs_);
  phone.bindMascotUser(auth::AuthUser{s("alice"), {}, {}, {}, false, false});
  ASSERT_TRUE(orv::test::waitUntil([&] { return phone.cloudPacks().size() == 3; }));

  await(laptop.purchasePack(s("alice"), s("nova"), cloud::Map{{s("synapseBalance"), 200}}));
  EXPECT_EQ(laptop.equippedId(), s("nova"));
  ASSERT_TRUE(orv::test::waitUntil([&] { return phone.equippedId() == s("nova"); }));
  EXPECT_TRUE(phone.isPackOwned(s("nova")));
  EXPECT_EQ(phone.currentPackOrDefault().name, s("Nova"));

  // The merge kept the other fields and applied the balance in the same write.
  const cloud::DocumentSnapshot doc = await(store().getDocument(s("users/alice")));
  EXPECT_EQ(doc.get(s("username")), cloud::Value("alice"));
  EXPECT_EQ(doc.get(s("synapseBalance")), cloud::Value(200));
  EXPECT_EQ(doc.get(s("ownedOrvyPackIds")).toStringList(), QStringList{s("nova")});

  // A second purchase of the same pack does not duplicate it; equipping a starter
  // from the phone switches the laptop too.
  await(laptop.purchasePack(s("alice"), s("nova")));
  await(phone.equipMascotPack(s("alice"), s("headphone_girl")));
  ASSERT_TRUE(orv::test::waitUntil([&] { return laptop.equippedId() == s("headphone_girl"); }));
  EXPECT_EQ(await(store().getDocument(s("users/alice"))).get(s("ownedOrvyPackIds")).toStringList(),
            QStringList{s("nova")});
}
