// The break log against the embedded cloud store.
#include <gtest/gtest.h>

#include "platform/cloud/Value.h"
#include "studylog/BreaksProvider.h"
#include "support/CloudFixture.h"
#include "support/FakeAuth.h"

namespace orv::test {
namespace {

class BreaksCloudTest : public CloudFixture {
 protected:
  void as(const QString& uid) {
    signIn(uid);
    auth_.setUser(FakeAuth::user(uid));
  }
  FakeAuth auth_;
};

TEST_F(BreaksCloudTest, AnAccountsBreaksReachItsOtherDevicesOnly) {
  as("alice");
  auto provider = std::make_unique<BreaksProvider>(*prefs_, &store(), &auth_);
  await(provider->addBreak("2026-03-10", 600, "Meals"));
  await(provider->addCustomTag("Walk"));
  const BreakRecord logged = provider->breaks().front();
  const auto doc = await(store().getDocument("users/alice/breaks/" + logged.id));
  ASSERT_TRUE(doc.exists);
  EXPECT_EQ(doc.data, logged.toMap());

  // A new device of alice's: nothing stored locally, everything arrives at sign-in.
  provider.reset();
  prefs_->removeKeys({"breaks_alice", "customTags_alice"});
  provider = std::make_unique<BreaksProvider>(*prefs_, &store(), &auth_);
  ASSERT_TRUE(waitUntil([&] { return provider->breaks().size() == 1 && provider->customTags().size() == 1; }));
  EXPECT_EQ(provider->breaks().front(), logged);
  EXPECT_EQ(provider->customTags(), QStringList{"Walk"});

  // bob on the same device neither sees nor uploads alice's log.
  as("bob");
  processEvents();
  EXPECT_TRUE(provider->breaks().empty());
  await(provider->addBreak("2026-03-10", 90, "Rest"));
  EXPECT_EQ(await(store().getQuery(cloud::Query("users/bob/breaks"))).size(), 1);
}

}  // namespace
}  // namespace orv::test
