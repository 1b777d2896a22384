// PartnerProvider's state: the own document's keys, sign-in and sign-out,
// pairing as seen through the own document, and the listener errors.
#include <QSignalSpy>

#include "BuddyFixture.h"
#include "common/Diagnostics.h"

namespace orv::test {
namespace {

class PartnerStateTest : public BuddyTest {};

TEST_F(PartnerStateTest, AbsentKeysTakeTheirDefaultsAndAMissingDocumentChangesNothing) {
  auth_->signIn("ann");
  PartnerProvider& p = partner();
  QSignalSpy spy(&p, &PartnerProvider::changed);
  processEvents();
  EXPECT_EQ(p.uid(), QStringLiteral("ann"));
  EXPECT_FALSE(p.studyPartnerEnabled());  // no document yet
  // The document holds only a username, so every setting checked below has to come from its
  // default. Waiting on studyPartnerEnabled works because it is false until the first snapshot and
  // true by default after it.
  await(peer("ann").setMerge("users/ann", {{"username", "ann"}}));
  ASSERT_TRUE(waitUntil([&] { return p.studyPartnerEnabled(); }));
  EXPECT_EQ(p.maxPartnerChatsPerDay(), 10);
  EXPECT_TRUE(p.studyPartnerChatEnabled());
  EXPECT_TRUE(p.showStudyBuddyOrvy());
  EXPECT_FALSE(p.muteStudyPartnerChat());
  EXPECT_FALSE(p.hasBuddy());
  EXPECT_EQ(p.buddyPairId(), QString());
  EXPECT_GE(spy.count(), 1);
}

TEST_F(PartnerStateTest, AWronglyTypedKeyStopsTheSnapshotThereAndIsReported) {
  signInWithDoc("ann");
  PartnerProvider& p = partner();
  // Created after sign-in has settled, so the count covers only the snapshot with the bad key.
  QSignalSpy spy(&p, &PartnerProvider::changed);
  DiagnosticsCapture diag;
  // 12.0 is a double, so it is refused although it is a whole number. The chat flag is read before
  // it and still changes to false; showStudyBuddyOrvy is read after it and stays true.
  await(peer("ann").setMerge(
      "users/ann",
      {{"studyPartnerChatEnabled", false}, {"maxPartnerChatsPerDay", 12.0}, {"showStudyBuddyOrvy", false}}));
  // Polls the value because this snapshot emits no changed signal to wait for.
  ASSERT_TRUE(waitUntil([&] { return !p.studyPartnerChatEnabled(); }));
  processEvents();
  EXPECT_EQ(p.maxPartnerChatsPerDay(), 10);  // the wrong key and the ones after it keep their values
  EXPECT_TRUE(p.showStudyBuddyOrvy());
  EXPECT_EQ(spy.count(), 0);
  EXPECT_TRUE(diag.contains("PartnerProvider settings error: field maxPartnerChatsPerDay is not an integer"))
      << diag.lines().join("\n").toStdString();
}

TEST_F(PartnerStateTest, AnEmptyBuddyIdCountsAsNoBuddy) {
  signInWithDoc("ann", {{"studyPartnerId", ""}});
  // The empty string is kept as a present value, so testing the optional alone does not tell
  // whether there is a buddy.
  EXPECT_TRUE(partner().studyPartnerId().has_value());
  EXPECT_FALSE(partner().hasBuddy());
  EXPECT_EQ(partner().buddyPairId(), QString());
}

TEST_F(PartnerStateTest, PairingFollowsTheOwnDocumentAndUnpairingClearsTheBuddyState) {
  signInWithDoc("b7");
  pairWith("b7", "a9", "Asha");
  PartnerProvider& p = partner();
  // a9 comes first although b7 is the signed-in user, so an id that began with the own uid would
  // fail here.
  EXPECT_EQ(p.buddyPairId(), QStringLiteral("a9_b7"));
  EXPECT_TRUE(p.partnerChatEnabled());
  // Stamped with the test clock, so the status counts as fresh when isBuddyOnline is checked.
  await(peer("a9").setMerge("users/a9",
                            {{"partnerStatus", cloud::Map{{"isRunning", true}, {"lastUpdated", clock_->nowMs()}}}}));
  ASSERT_TRUE(waitUntil([&] { return p.partnerLiveStatus().has_value(); }));
  EXPECT_TRUE(p.isBuddyOnline());

  await(peer("b7").update("users/b7", {{"studyPartnerId", cloud::Value::deleteField()}}));
  ASSERT_TRUE(waitUntil([&] { return !p.hasBuddy(); }));
  // These checks do not wait: the buddy's state must already be gone once hasBuddy turns false.
  EXPECT_FALSE(p.partnerLiveStatus().has_value());
  EXPECT_EQ(p.partnerName(), QString());
  EXPECT_TRUE(p.challenges().empty());
}

TEST_F(PartnerStateTest, SignOutResetsSilentlyAndTheSameUserRestartsNothing) {
  // Both lists start filled, so finding them empty after sign-out shows they were cleared.
  signInWithDoc("b7", {{"blockedUsers", cloud::Array{"x"}}, {"studyPartnerQuestions", cloud::Array{"Goal?"}}});
  pairWith("b7", "a9");
  PartnerProvider& p = partner();
  QSignalSpy spy(&p, &PartnerProvider::changed);
  auth_->signIn("b7");  // the stream delivering the same user again
  processEvents();
  EXPECT_EQ(spy.count(), 0);
  EXPECT_TRUE(p.hasBuddy());

  auth_->signOutNow();
  processEvents();
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(p.uid(), QString());
  EXPECT_FALSE(p.hasBuddy());
  // Back to the value from before any document, not to the default of true that an absent key
  // gives.
  EXPECT_FALSE(p.studyPartnerEnabled());
  EXPECT_TRUE(p.blockedUsers().isEmpty());
  EXPECT_TRUE(p.studyPartnerQuestions().isEmpty());
  EXPECT_EQ(p.partnerName(), QString());
  // Nothing of the old buddy arrives afterwards.
  await(peer("a9").setMerge("users/a9", {{"displayName", "Changed"}}));
  processEvents();
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(PartnerStateTest, SetShowBuddyOrvyWritesAndTheFieldFollowsTheSnapshot) {
  signInWithDoc("ann");
  await(partner().setShowBuddyOrvy(false));
  // The write being done does not mean the snapshot has arrived, hence the second wait.
  ASSERT_TRUE(waitUntil([&] { return !partner().showStudyBuddyOrvy(); }));
  EXPECT_EQ(await(store().getDocument("users/ann")).get("showStudyBuddyOrvy"), cloud::Value(false));
}

}  // namespace
}  // namespace orv::test
