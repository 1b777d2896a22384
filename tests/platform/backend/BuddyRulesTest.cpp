// The back end's rules of the study buddy: pairing, nudges, requests, the
// pair's chat and challenges. Each rule is tried by the user it is for, by
// another signed-in user (carol) and by a signed-out client.
#include "platform/backend/AccessRules.h"
#include "support/CloudFixture.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::errorCode;

namespace {

// Gives each test three users with documents of their own, alice, bob and carol, each acting
// through a client from as(), beside the signed-out client from nobody(). A test can therefore
// switch users from one line to the next without signing anybody in or out. Refusals and successes
// are compared as error codes, with the constants denied and ok. Dan appears in some tests as a
// user for whom no document is made here.
class BuddyRulesTest : public orv::test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    for (const char* uid : {"alice", "bob", "carol"})
      await(as(uid).set(QStringLiteral("users/") + uid, Map{{"username", uid}, {"email", QString(uid) + "@x.org"}}));
  }
  EmbeddedDocumentStore& as(const QString& uid) { return clientFor(uid); }
  EmbeddedDocumentStore& nobody() { return store(); }  // never signed in here

  // A pending request from sender to recipient, written by the sender.
  QString requestFrom(const QString& sender, const QString& recipient) {
    return await(as(sender).add(QStringLiteral("studyPartnerRequests"),
                                Map{{"senderId", sender}, {"recipientId", recipient}, {"status", "pending"}}));
  }
  // The accept batch of request (path) from sender, committed by the recipient's client.
  static WriteBatch acceptBatch(const QString& path, const QString& sender, const QString& recipient) {
    // All three writes go in one commit, so that the request's status and both users' fields
    // change together or not at all. The tests reuse this batch with the wrong caller, or with a
    // false sender, to see it refused.
    WriteBatch b;
    b.update(path, Map{{"status", "accepted"}});
    // section('/', 1) drops the collection's name: studyPartnerRequests/r1 becomes r1. The
    // recipient's document thus names the request it was paired by, and the merge keeps its
    // username and email.
    b.set(QStringLiteral("users/") + recipient, Map{{"studyPartnerId", sender}, {"studyPartnerRequestId", path.section('/', 1)}},
          SetOptions::Merge());
    b.set(QStringLiteral("users/") + sender, Map{{"studyPartnerId", recipient}}, SetOptions::Merge());
    return b;
  }
  // alice and bob paired through bob's request.
  void pairAliceAndBob() {
    const QString path = requestFrom("bob", "alice");
    // A failed ASSERT returns from this helper only; the calling test would still run on, with
    // alice and bob unpaired.
    ASSERT_EQ(errorCode(as("alice").commit(acceptBatch(path, "bob", "alice"))), QString());
  }
  static Value partnerOf(EmbeddedDocumentStore& s, const QString& uid) {
    return await(s.getDocument(QStringLiteral("users/") + uid)).get("studyPartnerId");
  }

  const QString denied = QStringLiteral("permission-denied");
  // errorCode gives an empty string for a call that succeeded.
  const QString ok;
};

// The live status is the buddy's alone; the block list is seen only by the
// users on it (to anybody else it reads as empty, which is what the search
// and the request checks need).
TEST_F(BuddyRulesTest, OthersReadTheBuddyFieldsButNotThePrivateOnes) {
  await(as("bob").update("users/bob", Map{{"studyPartnerEnabled", true},
                                          {"partnerStatus", Map{{"isRunning", true}}},
                                          {"blockedUsers", Array{Value("dan")}}}));
  // A signed-in stranger's read succeeds with the private fields left out of the data, so a hidden
  // field has to be looked for in the result and not in the error code.
  const Map seen = await(as("carol").getDocument("users/bob")).data;
  EXPECT_EQ(seen.value("studyPartnerEnabled"), Value(true));
  EXPECT_FALSE(seen.contains("partnerStatus"));
  EXPECT_FALSE(seen.contains("blockedUsers"));
  EXPECT_FALSE(seen.contains("email"));
  EXPECT_EQ(await(as("dan").getDocument("users/bob")).data.value("blockedUsers"), Value(Array{Value("dan")}));
  // A signed-out client is refused the whole document instead of getting a trimmed one.
  EXPECT_EQ(errorCode(nobody().getDocument("users/bob")), denied);
  pairAliceAndBob();
  // Pairing opens partnerStatus to alice but not the block list, since she is not on it.
  const Map buddy = await(as("alice").getDocument("users/bob")).data;
  EXPECT_EQ(buddy.value("partnerStatus").map().value("isRunning"), Value(true));
  EXPECT_FALSE(buddy.contains("blockedUsers"));
}

TEST_F(BuddyRulesTest, PairingIsWrittenOnlyByTheAcceptBatchOfAPendingRequestTheOtherSent) {
  // This request stays pending through the refused commits below, so the accept that finally works
  // also shows that none of them used it up.
  const QString fromBob = requestFrom("bob", "alice");
  // Without the request, or in another's name.
  WriteBatch bare;
  bare.set("users/bob", Map{{"studyPartnerId", "alice"}}, SetOptions::Merge());
  bare.set("users/alice", Map{{"studyPartnerId", "bob"}}, SetOptions::Merge());
  EXPECT_EQ(errorCode(as("alice").commit(bare)), denied);
  EXPECT_EQ(errorCode(as("carol").commit(acceptBatch(fromBob, "bob", "alice"))), denied);
  EXPECT_EQ(errorCode(nobody().commit(acceptBatch(fromBob, "bob", "alice"))), denied);
  // A request alice sent herself pairs nobody: only its recipient answers it.
  const QString fromAlice = requestFrom("alice", "carol");
  // The batch claims carol as the sender, while the stored request says that alice sent it to
  // carol.
  EXPECT_EQ(errorCode(as("alice").commit(acceptBatch(fromAlice, "carol", "alice"))), denied);
  EXPECT_EQ(partnerOf(as("carol"), "carol"), Value());
  // The recipient's batch pairs both.
  EXPECT_EQ(errorCode(as("alice").commit(acceptBatch(fromBob, "bob", "alice"))), ok);
  EXPECT_EQ(partnerOf(as("alice"), "bob"), Value("alice"));
  // Once answered, the request pairs nobody again (after an unpairing).
  await(as("bob").update("users/bob", Map{{"studyPartnerId", Value::deleteField()}}));
  // Both sides are free again, so the replay below cannot be refused because of an existing buddy.
  await(as("alice").update("users/alice", Map{{"studyPartnerId", Value::deleteField()}}));
  WriteBatch replay;
  // The batch names bob's request by its id but does not change its status, which is accepted by
  // now; an old id alone must not pair the two.
  replay.set("users/alice", Map{{"studyPartnerId", "bob"}, {"studyPartnerRequestId", fromBob.section('/', 1)}},
             SetOptions::Merge());
  replay.set("users/bob", Map{{"studyPartnerId", "alice"}}, SetOptions::Merge());
  EXPECT_EQ(errorCode(as("alice").commit(replay)), denied);
}

TEST_F(BuddyRulesTest, AcceptingLeavesASenderPairedElsewhereAndOtherFieldsAlone) {
  const QString fromBob = requestFrom("bob", "alice");
  const QString fromCarol = requestFrom("carol", "bob");
  ASSERT_EQ(errorCode(as("bob").commit(acceptBatch(fromCarol, "carol", "bob"))), ok);  // bob pairs with carol
  // Bob's request to alice is still pending and alice is its recipient, yet accepting it would
  // overwrite bob's pairing with carol.
  EXPECT_EQ(errorCode(as("alice").commit(acceptBatch(fromBob, "bob", "alice"))), denied);
  EXPECT_EQ(partnerOf(as("alice"), "bob"), Value("carol"));
  // The sender's document: the buddy field only.
  const QString fromDan = requestFrom("dan", "alice");
  await(as("dan").set("users/dan", Map{{"username", "dan"}}));
  WriteBatch more = acceptBatch(fromDan, "dan", "alice");
  // This is a second write to dan's document in the same batch. Alice and dan are both unpaired
  // and his request is pending, so the username is the part that is out of bounds, and it brings
  // down the whole commit.
  more.set("users/dan", Map{{"studyPartnerId", "alice"}, {"username", "mallory"}}, SetOptions::Merge());
  EXPECT_EQ(errorCode(as("alice").commit(more)), denied);
}

TEST_F(BuddyRulesTest, UnpairingClearsTheOthersFieldOnlyWhereItNamesTheCaller) {
  pairAliceAndBob();
  EXPECT_EQ(errorCode(as("carol").update("users/bob", Map{{"studyPartnerId", Value::deleteField()}})), denied);
  EXPECT_EQ(errorCode(nobody().update("users/bob", Map{{"studyPartnerId", Value::deleteField()}})), denied);
  // Alice is the buddy whom bob's field names, but she may only delete the field, not point it at
  // somebody else.
  EXPECT_EQ(errorCode(as("alice").update("users/bob", Map{{"studyPartnerId", "carol"}})), denied);
  WriteBatch remove;
  remove.update("users/alice", Map{{"studyPartnerId", Value::deleteField()}});
  remove.update("users/bob", Map{{"studyPartnerId", Value::deleteField()}});
  EXPECT_EQ(errorCode(as("alice").commit(remove)), ok);
  EXPECT_EQ(partnerOf(as("alice"), "bob"), Value());
  // Bob may write this name into his own document without a request; that alone is no pairing, as
  // the chat test shows for alice. Now that the field names carol, alice can no longer clear it.
  await(as("bob").update("users/bob", Map{{"studyPartnerId", "carol"}}));
  EXPECT_EQ(errorCode(as("alice").update("users/bob", Map{{"studyPartnerId", Value::deleteField()}})), denied);
}

TEST_F(BuddyRulesTest, ANudgeIsSentByTheBuddyInTheirOwnName) {
  const Map nudge{{"fromId", "bob"}, {"sentAt", Value::serverTimestamp()}};
  EXPECT_EQ(errorCode(as("bob").add("users/alice/nudges", nudge)), denied);  // not her buddy yet
  pairAliceAndBob();
  QString added;
  // The path is declared outside because EXPECT_NO_THROW runs its statement in a block of its own,
  // and the checks below need it.
  EXPECT_NO_THROW(added = await(as("bob").add("users/alice/nudges", nudge)));
  EXPECT_EQ(errorCode(as("bob").add("users/alice/nudges", Map{{"fromId", "carol"}})), denied);
  EXPECT_EQ(errorCode(as("carol").add("users/alice/nudges", Map{{"fromId", "carol"}})), denied);
  // The sender can create a nudge but cannot change, delete or even read it afterwards.
  EXPECT_EQ(errorCode(as("bob").update(added, Map{{"sentAt", 0}})), denied);
  EXPECT_EQ(errorCode(as("bob").remove(added)), denied);
  EXPECT_EQ(errorCode(as("bob").getDocument(added)), denied);
  // The buddy's right to add covers the nudges collection, not the inbox beside it.
  EXPECT_EQ(errorCode(as("bob").add("users/alice/inbox", nudge)), denied);
  EXPECT_EQ(errorCode(nobody().add("users/alice/nudges", nudge)), denied);
  EXPECT_EQ(errorCode(as("alice").getDocument(added)), ok);
  EXPECT_EQ(errorCode(as("alice").remove(added)), ok);  // the receiver's own document
}

TEST_F(BuddyRulesTest, RequestsAreWrittenByTheSenderAndAnsweredOnceByTheRecipient) {
  const Map request{{"senderId", "bob"}, {"recipientId", "alice"}, {"status", "pending"}};
  EXPECT_EQ(errorCode(as("alice").add("studyPartnerRequests", request)), denied);  // in bob's name
  EXPECT_EQ(errorCode(nobody().add("studyPartnerRequests", request)), denied);
  EXPECT_EQ(errorCode(as("bob").add("studyPartnerRequests", Map{{"senderId", "bob"}, {"recipientId", "bob"}, {"status", "pending"}})),
            denied);  // to oneself
  EXPECT_EQ(errorCode(as("bob").add("studyPartnerRequests", Map{{"senderId", "bob"}, {"recipientId", "alice"}, {"status", "accepted"}})),
            denied);  // answered already
  const QString path = await(as("bob").add("studyPartnerRequests", request));
  // The same query counts 1 for alice and is refused to carol, who gets an error and not a count
  // of 0, since the filter asks for another user's requests.
  const Query toAlice = Query("studyPartnerRequests").whereEqual("recipientId", Value("alice"));
  EXPECT_EQ(await(as("alice").count(toAlice)), 1);
  EXPECT_EQ(errorCode(as("carol").getDocument(path)), denied);
  EXPECT_EQ(errorCode(as("carol").count(toAlice)), denied);
  EXPECT_EQ(errorCode(nobody().getDocument(path)), denied);
  // Answering: the recipient only, the status only, once.
  EXPECT_EQ(errorCode(as("bob").update(path, Map{{"status", "accepted"}})), denied);
  EXPECT_EQ(errorCode(as("carol").update(path, Map{{"status", "accepted"}})), denied);
  // A valid status does not help when another field is written along with it.
  EXPECT_EQ(errorCode(as("alice").update(path, Map{{"status", "accepted"}, {"answers", Array{}}})), denied);
  EXPECT_EQ(errorCode(as("alice").update(path, Map{{"status", "maybe"}})), denied);
  EXPECT_EQ(errorCode(as("alice").update(path, Map{{"status", "rejected"}})), ok);
  // Alice is still the recipient, but the status is no longer pending, so her first answer stands.
  EXPECT_EQ(errorCode(as("alice").update(path, Map{{"status", "accepted"}})), denied);
  // Deleted by either of the two (a block's clean-up).
  EXPECT_EQ(errorCode(as("carol").remove(path)), denied);
  EXPECT_EQ(errorCode(as("alice").remove(path)), ok);
}

TEST_F(BuddyRulesTest, ABlockedUsersRequestIsRefused) {
  // The block list belongs to alice, the recipient, so the rule has to look at her document when
  // bob writes his request.
  await(as("alice").update("users/alice", Map{{"blockedUsers", Array{Value("bob")}}}));
  const Map request{{"senderId", "bob"}, {"recipientId", "alice"}, {"status", "pending"}};
  EXPECT_EQ(errorCode(as("bob").add("studyPartnerRequests", request)), denied);
  // Carol's request to the same recipient passes: the list stops the users on it, not requests as
  // such.
  EXPECT_EQ(errorCode(as("carol").add("studyPartnerRequests", Map{{"senderId", "carol"}, {"recipientId", "alice"}, {"status", "pending"}})),
            ok);
}

TEST_F(BuddyRulesTest, ThePairsChatIsForTheTwoWhileTheyArePaired) {
  const Map fromAlice{{"senderId", "alice"}, {"text", "hi"}, {"type", "chat"}};
  // The chat's id is made of the two user ids joined by an underscore, here in alphabetical order.
  const QString chat = QStringLiteral("studyPartnerChats/alice_bob/messages");
  // Naming bob on her own side only is no pairing.
  await(as("alice").update("users/alice", Map{{"studyPartnerId", "bob"}}));
  EXPECT_EQ(errorCode(as("alice").add(chat, fromAlice)), denied);
  await(as("alice").update("users/alice", Map{{"studyPartnerId", Value::deleteField()}}));
  pairAliceAndBob();
  QString posted;
  EXPECT_NO_THROW(posted = await(as("alice").add(chat, fromAlice)));
  EXPECT_EQ(errorCode(as("bob").add(chat, fromAlice)), denied);  // in alice's name
  EXPECT_EQ(errorCode(as("carol").add(chat, Map{{"senderId", "carol"}, {"text", "x"}})), denied);
  EXPECT_EQ(errorCode(nobody().add(chat, fromAlice)), denied);
  EXPECT_EQ(errorCode(as("bob").getQuery(Query(chat))), ok);
  EXPECT_EQ(errorCode(as("carol").getQuery(Query(chat))), denied);
  EXPECT_EQ(errorCode(nobody().getDocument(posted)), denied);
  EXPECT_EQ(errorCode(as("bob").update(posted, Map{{"text", "edited"}})), denied);
  // Not even its writer can remove a posted message.
  EXPECT_EQ(errorCode(as("alice").remove(posted)), denied);
}

TEST_F(BuddyRulesTest, EachSideWritesOnlyItsOwnChallengeProgress) {
  pairAliceAndBob();
  const QString challenges = QStringLiteral("studyPartnerChats/alice_bob/challenges");
  const Map challenge{{"creatorId", "alice"}, {"type", "study"}, {"progress", Map{}}, {"completed", Map{}}};
  EXPECT_EQ(errorCode(as("bob").add(challenges, challenge)), denied);  // in alice's name
  EXPECT_EQ(errorCode(as("carol").add("studyPartnerChats/alice_carol/challenges", Map{{"creatorId", "carol"}})), denied);
  EXPECT_EQ(errorCode(nobody().add(challenges, challenge)), denied);
  const QString path = await(as("alice").add(challenges, challenge));
  // A dotted key writes one entry of the nested map: progress.bob = 1.5 turns the empty progress
  // into {bob: 1.5} and would leave an entry of alice's alone. The key itself therefore tells
  // whose progress a write touches.
  EXPECT_EQ(errorCode(as("bob").update(path, Map{{"progress.bob", 1.5}, {"completed.bob", false}})), ok);
  EXPECT_EQ(errorCode(as("alice").update(path, Map{{"progress.alice", 2.0}})), ok);
  EXPECT_EQ(errorCode(as("bob").update(path, Map{{"progress.alice", 0.0}})), denied);
  EXPECT_EQ(errorCode(as("bob").update(path, Map{{"type", "km"}})), denied);
  EXPECT_EQ(errorCode(as("carol").update(path, Map{{"progress.carol", 1.0}})), denied);
  EXPECT_EQ(errorCode(nobody().update(path, Map{{"progress.bob", 9.0}})), denied);
  EXPECT_EQ(errorCode(as("carol").getDocument(path)), denied);
  EXPECT_EQ(errorCode(as("carol").remove(path)), denied);
  // Deletion is not tied to the creator: bob removes the challenge that alice made.
  EXPECT_EQ(errorCode(as("bob").remove(path)), ok);
}

TEST_F(BuddyRulesTest, TheBuddyReadsTheStatisticsTheComparisonShows) {
  await(as("bob").update("users/bob", Map{{"dayOffs", Array{Value("2026-01-01")}}, {"dailyRunningKm", Map{{"2026-01-02", 3.5}}}}));
  await(as("bob").set("users/bob/subjects/math", Map{{"name", "Math"}, {"notes", "private"}}));
  await(as("bob").set("users/bob/subjectStats/s1", Map{{"subjectId", "math"}, {"dateStr", "2026-01-02"}, {"seconds", 60}}));
  // Documents below users/bob are refused as a whole before the pairing, whereas the user document
  // itself is readable with fields left out.
  for (const char* path : {"users/bob/subjects/math", "users/bob/subjectStats/s1"}) {
    EXPECT_EQ(errorCode(as("alice").getDocument(path)), denied) << path;  // not paired yet
    EXPECT_EQ(errorCode(nobody().getDocument(path)), denied) << path;
  }
  EXPECT_FALSE(await(as("alice").getDocument("users/bob")).data.contains("dayOffs"));
  pairAliceAndBob();
  const Map subject = await(as("alice").getDocument("users/bob/subjects/math")).data;
  EXPECT_EQ(subject.value("name"), Value("Math"));
  // The buddy gets the subject documents trimmed too: name stays, notes is dropped.
  EXPECT_FALSE(subject.contains("notes"));
  EXPECT_EQ(await(as("alice").getQuery(Query("users/bob/subjectStats"))).size(), 1);
  const Map user = await(as("alice").getDocument("users/bob")).data;
  EXPECT_TRUE(user.contains("dayOffs"));
  EXPECT_FALSE(user.contains("email"));
  EXPECT_EQ(errorCode(as("carol").getDocument("users/bob/subjects/math")), denied);
  EXPECT_FALSE(await(as("carol").getDocument("users/bob")).data.contains("dayOffs"));
  EXPECT_EQ(errorCode(as("alice").set("users/bob/subjects/math", Map{{"name", "x"}})), denied);
}

}  // namespace
