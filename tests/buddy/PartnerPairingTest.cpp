// Requests, answering, removing, blocking, the search and the questions.
#include "BuddyFixture.h"

namespace orv::test {
namespace {

// Takes one signed-in user through finding, asking, accepting, leaving and blocking a study buddy,
// with peer stores playing the other users. A typical test writes the others' documents, signs in,
// calls the provider and reads the store back. A refused call is checked by its message, where an
// empty string means success. The provider's own view is filled by listeners, so those checks wait
// until the change has arrived.
class PartnerPairingTest : public BuddyTest {
 protected:
  // A pending request from sender to the signed-in user, as the sender wrote it.
  QString incomingFrom(const QString& sender) {
    const QString path = await(peer(sender).add("studyPartnerRequests", {{"senderId", sender},
                                                                         {"senderName", sender},
                                                                         {"recipientId", partner().uid()},
                                                                         {"status", "pending"},
                                                                         {"createdAt", clock_->nowMs()}}));
    EXPECT_TRUE(waitUntil([&] { return partner().pendingBuddyRequestCount() > 0; }));
    // The path is the collection and the id joined by a slash; the part after the slash is the
    // bare id needed to answer the request.
    return path.section('/', 1);
  }
};

TEST_F(PartnerPairingTest, RequestCarriesTheRecipientsQuestionsWithTheAnswersByPosition) {
  await(peer("bob").setMerge(
      "users/bob", {{"username", "Bobby"}, {"studyPartnerQuestions", cloud::Array{"Exam?", "Hours?", "City?"}}}));
  signInWithDoc("ann", {{"equippedOrvy", "assets/images/girl.png"}, {"equippedOrvyPackId", "headphone_girl"}});
  // Two answers for three questions: the third question is still sent, with an empty answer, so
  // the positions keep matching.
  await(partner().sendPartnerRequest("bob", {"NEET", "6"}));
  const auto sent = await(store().getQuery(cloud::Query("studyPartnerRequests")));
  ASSERT_EQ(sent.size(), 1);
  const cloud::Map& d = sent.docs[0].data;
  EXPECT_EQ(d.keys(), (QStringList{"senderId", "senderName", "senderOrvy", "recipientId", "recipientName", "answers",
                                   "status", "createdAt"}));
  EXPECT_EQ(d.value("senderName"), cloud::Value("ann"));
  EXPECT_EQ(d.value("senderOrvy"), cloud::Value("assets/images/girl.png"));
  EXPECT_EQ(d.value("recipientName"), cloud::Value("Bobby"));
  EXPECT_EQ(d.value("createdAt"), cloud::Value(clock_->nowMs()));
  const PartnerRequest r = parsePartnerRequest(d, sent.docs[0].id);
  EXPECT_EQ(r.answers, (QList<PartnerAnswer>{{"Exam?", "NEET"}, {"Hours?", "6"}, {"City?", ""}}));
  ASSERT_TRUE(waitUntil([&] { return partner().sentBuddyRequests().size() == 1; }));
  EXPECT_EQ(partner().sentBuddyRequests()[0].recipientId, QStringLiteral("bob"));
}

TEST_F(PartnerPairingTest, EveryRefusalOfARequestInOrder) {
  // Each of these users meets a different check: off has the feature switched off, blocker has ann
  // on the block list and mine is on ann's. The later ghost has no document at all.
  await(peer("off").setMerge("users/off", {{"studyPartnerEnabled", false}}));
  await(peer("blocker").setMerge("users/blocker", {{"blockedUsers", cloud::Array{"ann"}}}));
  await(peer("bob").setMerge("users/bob", {{"username", "bob"}}));
  await(peer("mine").setMerge("users/mine", {{"username", "mine"}}));
  signInWithDoc("ann", {{"blockedUsers", cloud::Array{"mine"}}});
  PartnerProvider& p = partner();
  EXPECT_EQ(failure(p.sendPartnerRequest("ann", {})), QStringLiteral("You cannot send a request to yourself."));
  EXPECT_EQ(failure(p.sendPartnerRequest("mine", {})), QStringLiteral("You have blocked this user."));
  EXPECT_EQ(failure(p.sendPartnerRequest("ghost", {})), QStringLiteral("User not found."));
  EXPECT_EQ(failure(p.sendPartnerRequest("off", {})), QStringLiteral("This user has not enabled study buddy."));
  EXPECT_EQ(failure(p.sendPartnerRequest("blocker", {})), QStringLiteral("Unable to send request to this user."));
  // Bob's document holds no studyPartnerEnabled, and the request still goes through: a missing
  // switch counts as on.
  EXPECT_EQ(failure(p.sendPartnerRequest("bob", {})), QString());
  EXPECT_EQ(failure(p.sendPartnerRequest("bob", {})), QStringLiteral("Request already sent."));
  // Declined, a new request may go.
  const QString first = await(store().getQuery(cloud::Query("studyPartnerRequests"))).docs[0].path;
  await(peer("bob").update(first, {{"status", "rejected"}}));
  EXPECT_EQ(failure(p.sendPartnerRequest("bob", {})), QString());
  // The second request to bob is still pending, yet the refusal speaks of the buddy, so that check
  // comes before the one for a request already sent.
  pairWith("ann", "carl");
  EXPECT_EQ(failure(p.sendPartnerRequest("bob", {})), QStringLiteral("You already have a study buddy."));
}

TEST_F(PartnerPairingTest, AcceptingPairsBothDocumentsInOneCommit) {
  await(peer("bob").setMerge("users/bob", {{"username", "bob"}}));
  signInWithDoc("ann");
  const QString id = incomingFrom("bob");
  // One call by ann changes her own document, bob's document and the request.
  await(partner().respondToPartnerRequest(id, true));
  EXPECT_EQ(await(store().getDocument("users/bob")).get("studyPartnerId"), cloud::Value("ann"));
  EXPECT_EQ(await(store().getDocument("studyPartnerRequests/" + id)).get("status"), cloud::Value("accepted"));
  // Ann's side is read from the provider, so studyPartnerId() is dereferenced after the wait has
  // shown a buddy.
  ASSERT_TRUE(waitUntil([&] { return partner().hasBuddy() && partner().pendingBuddyRequestCount() == 0; }));
  EXPECT_EQ(*partner().studyPartnerId(), QStringLiteral("bob"));
}

TEST_F(PartnerPairingTest, AnswerRefusals) {
  await(peer("bob").setMerge("users/bob", {{"username", "bob"}}));
  await(peer("cat").setMerge("users/cat", {{"username", "cat"}}));
  signInWithDoc("ann");
  PartnerProvider& p = partner();
  EXPECT_EQ(failure(p.respondToPartnerRequest("nope", true)), QStringLiteral("This request is no longer available."));
  // Both requests have to arrive before the pairing with dan, so that the refusal is due to ann's
  // buddy and not to an unknown request.
  const QString fromBob = incomingFrom("bob");
  const QString fromCat = incomingFrom("cat");
  pairWith("ann", "dan");
  EXPECT_EQ(failure(p.respondToPartnerRequest(fromBob, true)), QStringLiteral("You already have a study buddy."));
  EXPECT_EQ(failure(p.respondToPartnerRequest(fromCat, false)), QString());  // declining while paired
  EXPECT_EQ(await(store().getDocument("studyPartnerRequests/" + fromCat)).get("status"), cloud::Value("rejected"));
  EXPECT_EQ(await(store().getDocument("users/cat")).get("studyPartnerId"), cloud::Value());
}

// Accepting used to write the sender's studyPartnerId blindly: a sender who had
// paired with someone else since sending lost that pairing to a half-pair.
TEST_F(PartnerPairingTest, AcceptingRefusesASenderWhoPairedWithSomeoneElseSince) {
  await(peer("bob").setMerge("users/bob", {{"username", "bob"}}));
  signInWithDoc("ann");
  const QString id = incomingFrom("bob");
  // Bob pairs with cat after sending. Both sides are written to make a full pair, while his
  // request to ann stays pending.
  await(peer("bob").setMerge("users/bob", {{"studyPartnerId", "cat"}}));
  await(peer("cat").setMerge("users/cat", {{"studyPartnerId", "bob"}}));
  EXPECT_EQ(failure(partner().respondToPartnerRequest(id, true)),
            QStringLiteral("This user already has a study buddy."));
  // The refusal leaves everything as it was: bob keeps cat, ann gets no buddy field and the
  // request can still be answered.
  EXPECT_EQ(await(store().getDocument("users/bob")).get("studyPartnerId"), cloud::Value("cat"));
  EXPECT_FALSE(await(store().getDocument("users/ann")).has("studyPartnerId"));
  EXPECT_EQ(await(store().getDocument("studyPartnerRequests/" + id)).get("status"), cloud::Value("pending"));
}

TEST_F(PartnerPairingTest, RemovingDeletesTheFieldOnBothSidesAndKeepsTheRest) {
  signInWithDoc("ann");
  pairWith("ann", "bob");
  await(partner().removePartner());
  // The field has to be gone, not merely emptied, which is why this asks has().
  EXPECT_FALSE(await(store().getDocument("users/ann")).has("studyPartnerId"));
  EXPECT_FALSE(await(store().getDocument("users/bob")).has("studyPartnerId"));
  ASSERT_TRUE(waitUntil([&] { return !partner().hasBuddy(); }));
  await(partner().removePartner());  // nothing left to remove
}

TEST_F(PartnerPairingTest, BlockingTheBuddyUnpairsAndDeletesTheRequestsBothWays) {
  await(peer("bob").setMerge("users/bob", {{"username", "bob"}}));
  await(peer("cat").setMerge("users/cat", {{"username", "cat"}}));
  signInWithDoc("ann");
  const QString fromBob = incomingFrom("bob");
  await(partner().respondToPartnerRequest(fromBob, true));
  ASSERT_TRUE(waitUntil([&] { return partner().hasBuddy(); }));
  // An older request of ann's that bob declined, and one to cat.
  const QString declined =
      await(store().add("studyPartnerRequests", {{"senderId", "ann"}, {"recipientId", "bob"}, {"status", "pending"}}));
  // Bob declines as the recipient. With the next line there are three requests: his accepted one,
  // ann's declined one to him and her pending one to cat.
  await(peer("bob").update(declined, {{"status", "rejected"}}));
  await(store().add("studyPartnerRequests", {{"senderId", "ann"}, {"recipientId", "cat"}, {"status", "pending"}}));

  await(partner().blockUser("bob"));
  ASSERT_TRUE(waitUntil([&] { return !partner().hasBuddy() && partner().isUserBlocked("bob"); }));
  EXPECT_FALSE(await(store().getDocument("users/bob")).has("studyPartnerId"));
  EXPECT_EQ(await(store().getDocument("users/bob")).get("blockedUsers"), cloud::Value());  // theirs is untouched
  // Requests between the two are deleted in either direction, whether accepted or rejected. The
  // one to cat has no part in the block and stays.
  const auto left = await(store().getQuery(cloud::Query("studyPartnerRequests")));
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left.docs[0].data.value("recipientId"), cloud::Value("cat"));
  await(partner().blockUser("bob"));
  EXPECT_EQ(await(store().getDocument("users/ann")).get("blockedUsers"), cloud::Value(cloud::Array{"bob"}));
}

TEST_F(PartnerPairingTest, SearchMatchesTrimmedCaseFoldedNamesAndHidesBlockedBothWays) {
  await(peer("u1").setMerge("users/u1", {{"username", "Annabel"}, {"studyPartnerEnabled", true}, {"score", 3}}));
  await(peer("u2").setMerge("users/u2", {{"name", "JoANNe"}, {"studyPartnerEnabled", true}}));
  await(peer("u3").setMerge(
      "users/u3", {{"username", "Annie"}, {"studyPartnerEnabled", true}, {"blockedUsers", cloud::Array{"me"}}}));
  await(peer("u4").setMerge("users/u4", {{"username", "Hannah"}, {"studyPartnerEnabled", true}}));
  await(peer("u5").setMerge("users/u5", {{"username", "Anna"}}));  // no flag: never found
  await(peer("u6").setMerge("users/u6", {{"username", "Bert"}, {"studyPartnerEnabled", true}}));
  signInWithDoc("me", {{"studyPartnerEnabled", true}, {"username", "Annette"}, {"blockedUsers", cloud::Array{"u4"}}});
  auto ids = [&](const QString& q) {
    QStringList out;
    // The result has no value when a newer search overtook it; nothing overlaps here, so it is
    // dereferenced directly.
    const auto found = await(partner().searchUsers(q));
    for (const cloud::Map& m : *found) out.append(m.value("id").toString());
    return out;
  };
  // The query becomes ann. Annabel starts with it and joanne, found by name for want of a
  // username, has it in the middle. Annie blocks the searcher, Hannah is blocked, Bert does not
  // match, and the searcher's own Annette is left out.
  EXPECT_EQ(ids("  ANN "), (QStringList{"u1", "u2"}));
  EXPECT_EQ(ids(""), (QStringList{"u1", "u2", "u6"}));
  // Another user's document shows its public profile only: no "score".
  const auto first = await(partner().searchUsers("annabel"))->front();
  // The id is no field of the stored document; the search adds it.
  EXPECT_EQ(first.keys(), (QStringList{"id", "username", "studyPartnerEnabled"}));
}

// Sign-up leaves the switch out of the user document, which the holder reads
// as on; the search asks for documents that hold it, so the user's own app
// writes the default down and others then find the user by name. A switch
// that is off stays off.
TEST_F(PartnerPairingTest, AUserWhoseDocumentLacksTheSwitchIsFoundOnceTheirAppRan) {
  // Reads the store, because the provider would show a missing switch as on and hide whether it
  // was written.
  const auto stored = [&](const QString& uid) {
    return await(store().getDocument("users/" + uid)).get("studyPartnerEnabled");
  };
  signInWithDoc("bob");
  ASSERT_TRUE(waitUntil([&] { return stored("bob") == cloud::Value(true); }));
  provider_.reset();
  signInWithDoc("cat", {{"studyPartnerEnabled", false}});
  // Gives cat's app time to write the default, so the check below shows that a stored false is
  // left alone.
  processEvents();
  provider_.reset();
  EXPECT_EQ(stored("cat"), cloud::Value(false));
  signInWithDoc("me", {{"studyPartnerEnabled", true}});
  const auto found = await(partner().searchUsers("B"));
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->front().value("id"), cloud::Value("bob"));
  EXPECT_TRUE(await(partner().searchUsers("cat"))->empty());
}

// Quick typing starts overlapping searches; an older one that finishes last
// used to replace the newer results on the screen.
TEST_F(PartnerPairingTest, AnOlderSearchOverlappedByANewerQueryIsDropped) {
  await(peer("u1").setMerge("users/u1", {{"username", "ann"}, {"studyPartnerEnabled", true}}));
  DeferredStore slow(store());  // answers one event-loop turn later, as a network would
  // Has to be set before signing in, so that the provider works on the slow store.
  providerStore_ = &slow;
  signInWithDoc("me");
  // Both searches start before either is awaited, so the first is still open when the second
  // begins. It then ends without a value, which differs from an empty list: that would mean nobody
  // matched.
  auto older = partner().searchUsers("a");
  auto newer = partner().searchUsers("an");
  EXPECT_FALSE(await(std::move(older)).has_value());
  ASSERT_TRUE(await(std::move(newer)).has_value());
  auto again = partner().searchUsers("an");
  EXPECT_EQ(await(std::move(again))->size(), 1u);
  // The slow store is a local of this test, so the provider using it has to go first instead of
  // living on in the fixture.
  provider_.reset();
}

TEST_F(PartnerPairingTest, QuestionsKeepTheFirstTenAndTheSwitchWritesWithMerge) {
  signInWithDoc("ann");
  QStringList twelve;
  for (int i = 1; i <= 12; ++i) twelve.append(QStringLiteral("Q%1").arg(i));
  await(partner().saveBuddyQuestions(twelve));
  // Ten of twelve remain, and Q10 as the last shows that the surplus is cut from the end.
  ASSERT_TRUE(waitUntil([&] { return partner().studyPartnerQuestions().size() == 10; }));
  EXPECT_EQ(partner().studyPartnerQuestions().last(), QStringLiteral("Q10"));
  await(partner().setStudyPartnerEnabled(false));
  ASSERT_TRUE(waitUntil([&] { return !partner().studyPartnerEnabled(); }));
  // The username from sign-in is still there, so the switch was merged in and did not replace the
  // document.
  EXPECT_EQ(await(store().getDocument("users/ann")).get("username"), cloud::Value("ann"));
}

}  // namespace
}  // namespace orv::test
