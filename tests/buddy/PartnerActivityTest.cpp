// The live status publication, the buddy's status, nudges, the chat's unread
// flag and the challenge progress of one signed-in user.
#include "BuddyFixture.h"
#include "common/DayKeys.h"

namespace orv::test {
namespace {

// Drives one signed-in user's partner provider under a fake clock and checks what it stores and
// which alerts it raises. Peer stores play the other users; their writes reach the provider
// through listeners, so the tests pump events or wait before they read its state. Status writes
// are counted by a hook in the access policy, which has to be installed before the pairing if the
// first write is to count. The challenge tests build on this fixture and compare stored progress
// with the delivered copy.
class PartnerActivityTest : public BuddyTest {
 protected:
  // Signs in before pairing, so that the buddy arrives as a change. Pumping the events lets the
  // first status go out before the test continues.
  void pairAnnWithBob() {
    signInWithDoc("ann");
    pairWith("ann", "bob");
    processEvents();
  }
  cloud::Map publishedStatus() { return await(store().getDocument("users/ann")).get("partnerStatus").map(); }
  int statusWrites() {
    return int(std::count_if(writes_.begin(), writes_.end(), [](const QString& p) { return p == "users/ann"; }));
  }
  void countWrites() {
    // Uses the refusal hook as a spy: returning false lets the request through, so counting does
    // not alter the outcome. Reads, writes without a partnerStatus and the peers' writes to their
    // own documents are passed over.
    policy_->refuse = [this](const cloud::AccessRequest& r) {
      if (r.op != cloud::AccessRequest::Op::Get && r.op != cloud::AccessRequest::Op::List && r.after &&
          r.after->contains("partnerStatus") && r.path == "users/ann") {
        // Refuses before the append, so writes_ holds just the status writes this hook let
        // through.
        if (refuseStatus_) return true;
        writes_.append(r.path);
      }
      return false;
    };
  }
  QStringList writes_;
  bool refuseStatus_ = false;
};

TEST_F(PartnerActivityTest, StatusIsPublishedOnPairingThenAtMostOnce15SecondsAfterAChange) {
  countWrites();
  pairAnnWithBob();
  EXPECT_EQ(statusWrites(), 1);  // a buddy newly set publishes at once
  EXPECT_EQ(publishedStatus().value("isRunning"), cloud::Value(false));
  EXPECT_EQ(publishedStatus().value("orvy"), cloud::Value(defaultPack().imageForPose(OrvyPose::normal)));
  EXPECT_TRUE(publishedStatus().value("orvyPoses").map().contains("sleeping"));

  // The wait starts here. The second change, 10 000 ms later, leaves it alone: nothing is written
  // at 14 999 ms and the write comes at 15 000. A restarted wait would end at 25 000.
  timer().set(600, 0, true);
  clock_->advance(10'000);
  timer().set(600, 10, true);  // does not restart the wait
  clock_->advance(4'999);
  EXPECT_EQ(statusWrites(), 1);
  // Changes the reading just before the wait ends, to show that the values are taken at
  // publication: 600 + 15 gives 615, where the second change's 10 seconds would give 610.
  timer().reading.segmentSeconds = 15;
  clock_->advance(1);
  EXPECT_EQ(statusWrites(), 2);
  EXPECT_EQ(publishedStatus().value("totalSeconds"), cloud::Value(615));
  EXPECT_EQ(publishedStatus().value("sessionSeconds"), cloud::Value(15));
  EXPECT_EQ(publishedStatus().value("lastUpdated"), cloud::Value(clock_->nowMs()));

  // Stopped and unchanged: the hash holds every later publication back.
  timer().set(615, 0, false);
  // The total is still 615, but the timer has stopped and the segment fell from 15 to 0, so the
  // status differs and is written.
  clock_->advance(15'000);
  EXPECT_EQ(statusWrites(), 3);
  for (int i = 0; i < 4; ++i) {
    timer().set(615, 0, false);
    clock_->advance(15'000);
  }
  EXPECT_EQ(statusWrites(), 3);
}

TEST_F(PartnerActivityTest, NoPublicationWithoutABuddyOrWithTheFeatureOff) {
  countWrites();
  signInWithDoc("ann");
  timer().set(60, 0, false);
  clock_->advance(20'000);
  EXPECT_EQ(statusWrites(), 0);
  EXPECT_FALSE(partner().statusSyncPending());
  await(partner().setStudyPartnerEnabled(true));  // switching on publishes once, directly
  EXPECT_EQ(statusWrites(), 1);
}

// The hash used to be kept after a failed write, so the buddy saw the old
// status until something else changed (a stopped timer: for ever).
TEST_F(PartnerActivityTest, AFailedStatusWriteIsRetriedWithTheSameValues) {
  countWrites();
  pairAnnWithBob();
  refuseStatus_ = true;
  timer().set(900, 0, false);
  clock_->advance(15'000);
  // Zero means that no status is remembered. Had the hash of the refused status been kept, the
  // equal values set below would be held back as already published.
  EXPECT_EQ(partner().lastStatusHash(), 0u);
  EXPECT_EQ(publishedStatus().value("totalSeconds"), cloud::Value(0));
  refuseStatus_ = false;
  timer().set(900, 0, false);
  clock_->advance(15'000);
  EXPECT_EQ(publishedStatus().value("totalSeconds"), cloud::Value(900));
  EXPECT_NE(partner().lastStatusHash(), 0u);
}

TEST_F(PartnerActivityTest, BuddyGoingLiveNotifiesOnceAndGoesOfflineAfter180Seconds) {
  pairAnnWithBob();
  auto status = [&](bool running) {
    await(peer("bob").setMerge(
        "users/bob", {{"partnerStatus",
                       cloud::Map{{"isRunning", running}, {"sessionSeconds", 30}, {"lastUpdated", clock_->nowMs()}}}}));
    processEvents();
  };
  status(true);  // the first status seen never alerts
  ASSERT_TRUE(waitUntil([&] { return partner().isBuddyOnline(); }));
  EXPECT_TRUE(notifier_.shown.empty());
  // An alert needs a change from offline to online, so bob goes offline first. The next true
  // raises it; the one after that finds him online already and adds none.
  status(false);
  ASSERT_TRUE(waitUntil([&] { return !partner().isBuddyOnline(); }));
  status(true);
  ASSERT_TRUE(waitUntil([&] { return partner().isBuddyOnline(); }));
  status(true);
  EXPECT_EQ(shownTitles(), QStringList{s("📚 bob just started studying")});
  EXPECT_EQ(notifier_.shown[0].channel.id, QStringLiteral("buddy_alerts"));
  // The last status carries the present fake time, so its age is 179 999 ms here and 180 000 one
  // step later. No new document arrives; time alone takes bob offline.
  clock_->advance(179'999);
  EXPECT_TRUE(partner().isBuddyOnline());
  clock_->advance(1);
  EXPECT_FALSE(partner().isBuddyOnline());
}

TEST_F(PartnerActivityTest, NudgesFromTheBuddyAfterTheListenerStartedNotify) {
  // Nudges the rules would refuse now (bob was not ann's buddy yet, eve is a
  // former buddy) stand in the store as the back end left them.
  await(backEndStore().add("users/ann/nudges", {{"sentAt", cloud::Value::serverTimestamp()}, {"fromId", "bob"}}));
  clock_->advance(1'000);
  pairAnnWithBob();
  EXPECT_TRUE(notifier_.shown.empty());  // sent while nobody listened
  clock_->advance(1'000);
  // This nudge arrives while the listener runs, so the sender's id, not its age, keeps it quiet.
  await(backEndStore().add("users/ann/nudges", {{"sentAt", cloud::Value::serverTimestamp()}, {"fromId", "eve"}}));
  processEvents();
  EXPECT_TRUE(notifier_.shown.empty());  // not the buddy
  // These nudges go straight into the store, past any cool-down of the sender, and two of them 3
  // seconds apart raise one alert each.
  for (int i = 0; i < 2; ++i) {
    clock_->advance(3'000);
    await(peer("bob").add("users/ann/nudges", {{"sentAt", cloud::Value::serverTimestamp()}, {"fromId", "bob"}}));
    ASSERT_TRUE(waitUntil([&] { return int(notifier_.shown.size()) == i + 1; }));
  }
  EXPECT_EQ(shownTitles(), (QStringList{s("👋 bob nudged you!"), s("👋 bob nudged you!")}));
  EXPECT_EQ(notifier_.shown[0].body, QStringLiteral("Get back to studying!"));
}

TEST_F(PartnerActivityTest, NudgeWritesTheNudgeAndAChatLineWithACoolDown) {
  pairAnnWithBob();
  NudgeOutcome first = await(nudgeWithCooldown(partner()));
  EXPECT_EQ(first.kind, NudgeOutcome::Kind::Sent);
  EXPECT_EQ(first.text, QString::fromUtf8("👋 Nudged bob!"));
  const auto nudges = await(peer("bob").getQuery(cloud::Query("users/bob/nudges")));  // bob's own to read
  ASSERT_EQ(nudges.size(), 1);
  EXPECT_EQ(nudges.docs[0].data.value("fromId"), cloud::Value("ann"));
  const auto chat = await(store().getQuery(cloud::Query("studyPartnerChats/ann_bob/messages")));
  ASSERT_EQ(chat.size(), 1);
  EXPECT_EQ(chat.docs[0].data.value("type"), cloud::Value("nudge"));
  EXPECT_EQ(chat.docs[0].data.value("text"), cloud::Value(""));

  // The cool-down lasts 30 seconds from the nudge above: after 10 s, 20 are left; at 29 999 ms it
  // still holds and at 30 000 a nudge goes out. Attempts turned down in between do not extend it.
  clock_->advance(10'000);
  EXPECT_EQ(await(nudgeWithCooldown(partner())).text, s("Hold on — you can nudge again in 20s"));
  clock_->advance(19'999);
  EXPECT_EQ(await(nudgeWithCooldown(partner())).kind, NudgeOutcome::Kind::CoolingDown);
  clock_->advance(1);
  EXPECT_EQ(await(nudgeWithCooldown(partner())).kind, NudgeOutcome::Kind::Sent);
  EXPECT_EQ(await(peer("bob").getQuery(cloud::Query("users/bob/nudges"))).size(), 2);
}

// A failed nudge used to be confirmed with "Nudged <name>!" although nothing
// had been written.
TEST_F(PartnerActivityTest, AFailedNudgeIsReportedAndStillStartsTheCoolDown) {
  pairAnnWithBob();
  // Refuses the nudge document alone. The chat line would be allowed, so the empty chat below
  // shows that it is not written when the nudge fails.
  policy_->refuse = [](const cloud::AccessRequest& r) { return r.path.startsWith("users/bob/nudges/"); };
  DiagnosticsCapture diag;
  const NudgeOutcome out = await(nudgeWithCooldown(partner()));
  EXPECT_EQ(out.kind, NudgeOutcome::Kind::Failed);
  EXPECT_TRUE(out.text.startsWith("Failed to nudge: ")) << out.text.toStdString();
  EXPECT_TRUE(diag.containsPrefix("sendNudge error: "));
  EXPECT_TRUE(await(store().getQuery(cloud::Query("studyPartnerChats/ann_bob/messages"))).empty());
  clock_->advance(5'000);
  EXPECT_EQ(await(nudgeWithCooldown(partner())).kind, NudgeOutcome::Kind::CoolingDown);
}

TEST_F(PartnerActivityTest, ChatUnreadNotifiesOncePerChangeAndClearsOnReadOrOwnMessage) {
  pairAnnWithBob();
  auto fromBob = [&](const QString& text) {
    clock_->advance(1'000);
    await(peer("bob").add(
        "studyPartnerChats/ann_bob/messages",
        {{"senderId", "bob"}, {"text", text}, {"timestamp", cloud::Value::serverTimestamp()}, {"type", "chat"}}));
    processEvents();
  };
  // Three messages raise one alert: the first turns the unread flag on and the others find it on.
  // The body is therefore the first text, not the latest.
  fromBob("hi");
  fromBob("there");
  fromBob("");
  ASSERT_TRUE(partner().hasUnread());
  EXPECT_EQ(shownTitles(), QStringList{s("💬 bob")});
  EXPECT_EQ(notifier_.shown[0].body, QStringLiteral("hi"));

  clock_->advance(1'000);
  await(partner().markBuddyChatRead());
  EXPECT_FALSE(partner().hasUnread());
  EXPECT_EQ(await(store().getDocument("users/ann")).get("studyPartnerChatLastRead"), cloud::Value(clock_->nowMs()));

  fromBob("");
  ASSERT_TRUE(waitUntil([&] { return partner().hasUnread(); }));
  EXPECT_EQ(notifier_.shown.back().body, QStringLiteral("Sent you a message"));
  clock_->advance(1'000);
  await(partner().sendBuddyChatMessage("mine"));
  ASSERT_TRUE(waitUntil([&] { return !partner().hasUnread(); }));

  await(partner().updateBuddyChatSettings(true, 20, true));
  ASSERT_TRUE(waitUntil([&] { return partner().muteStudyPartnerChat() && partner().maxPartnerChatsPerDay() == 20; }));
  // The own message has cleared the flag, so without the mute this message would alert. Muting
  // holds back the alert but not the unread flag.
  const auto before = notifier_.shown.size();
  fromBob("muted");
  EXPECT_TRUE(partner().hasUnread());
  EXPECT_EQ(notifier_.shown.size(), before);
}

TEST_F(PartnerActivityTest, ChatMessagesNeedBothSwitchesAndSharedDecksCarryTheirDeck) {
  pairAnnWithBob();
  await(partner().sendBuddyChatMessage("Shared a flashcard deck.", QString("d1"), QString("Cardio"), "shared_deck"));
  const auto chat = await(store().getQuery(cloud::Query("studyPartnerChats/ann_bob/messages")));
  ASSERT_EQ(chat.size(), 1);
  EXPECT_EQ(chat.docs[0].data.keys(), (QStringList{"senderId", "text", "timestamp", "type", "deckId", "deckName"}));
  // Turns off bob's switch alone. Ann's provider learns of it through the listener, so the send
  // below has to wait for that.
  await(peer("bob").setMerge("users/bob", {{"studyPartnerChatEnabled", false}}));
  ASSERT_TRUE(waitUntil([&] { return !partner().partnerChatEnabled(); }));
  await(partner().sendBuddyChatMessage("ignored"));
  EXPECT_EQ(await(store().getQuery(cloud::Query("studyPartnerChats/ann_bob/messages"))).size(), 1);
}

// Adds readers for the one challenge a test keeps between ann and bob. Its progress exists twice,
// in the store and in the map the listener delivered; a pass compares with the delivered one, so
// both must agree before a test relies on that comparison.
class PartnerChallengeTest : public PartnerActivityTest {
 protected:
  // A wrong count fails the test without ending it, so an empty result has to return an empty map
  // instead of indexing the first document.
  cloud::Map only() {
    const auto all = await(store().getQuery(cloud::Query("studyPartnerChats/ann_bob/challenges")));
    EXPECT_EQ(all.size(), 1);
    return all.empty() ? cloud::Map{} : all.docs[0].data;
  }
  // A missing entry gives -1, which cannot be mistaken for a progress of 0.
  double mine() { return only().value("progress").map().value("ann").toDouble(-1); }
  // Waits until the listener has delivered my stored progress (a pass reads the delivered map).
  void settle() {
    const double stored = mine();
    ASSERT_TRUE(waitUntil([&] {
      return !partner().challenges().empty() &&
             partner().challenges().front().fields.value("progress").map().value("ann").toDouble(-1) == stored;
    }));
  }
};

TEST_F(PartnerChallengeTest, CreateWritesTheDocumentAndLoggingMovesOnlyMyEntries) {
  pairAnnWithBob();
  await(partner().createBuddyChallenge("mcqs", 50, "today", std::nullopt, QTime(18, 30)));
  const cloud::Map doc = only();
  EXPECT_EQ(doc.keys(),
            (QStringList{"type", "target", "dateStr", "timeLimit", "creatorId", "createdAt", "progress", "completed"}));
  EXPECT_EQ(doc.value("dateStr"), cloud::Value("2026-03-10"));
  EXPECT_EQ(doc.value("timeLimit"), cloud::Value("2026-03-10T18:30:00.000"));
  EXPECT_EQ(doc.value("progress").map(), (cloud::Map{{"ann", 0.0}, {"bob", 0.0}}));
  ASSERT_TRUE(waitUntil([&] { return partner().challenges().size() == 1; }));

  await(partner().logChallengeEntry("mcqs", 50.0));  // exactly the target completes it
  EXPECT_DOUBLE_EQ(mine(), 50);
  EXPECT_EQ(only().value("completed").map(), (cloud::Map{{"ann", true}, {"bob", false}}));
  EXPECT_EQ(only().value("progress").map().value("bob"), cloud::Value(0.0));

  // With no value nothing is added, and the recount of what was logged gives 50 again.
  await(partner().logChallengeEntry("mcqs", std::nullopt));  // a cancelled dialog still recomputes
  EXPECT_DOUBLE_EQ(mine(), 50);
  await(partner().createBuddyChallenge("km", 0, "everyday", std::nullopt, std::nullopt));  // target 0: nothing
  EXPECT_EQ(await(store().getQuery(cloud::Query("studyPartnerChats/ann_bob/challenges"))).size(), 1);
}

TEST_F(PartnerChallengeTest, ProgressSkipsPastDaysPassedDeadlinesAndTinyChanges) {
  pairAnnWithBob();
  await(partner().createBuddyChallenge("km", 5, "today", std::nullopt, QTime(18, 30)));
  ASSERT_TRUE(waitUntil([&] { return partner().challenges().size() == 1; }));
  await(partner().logChallengeEntry("km", 1.0));
  EXPECT_DOUBLE_EQ(mine(), 1.0);
  // Without this wait the next pass could still compare with a delivered 0 and write 1.0005.
  settle();
  await(partner().logChallengeEntry("km", 0.0005));  // within 0.001: nothing written
  EXPECT_DOUBLE_EQ(mine(), 1.0);
  settle();
  // One minute past the 18:30 limit. Adding 2.0 is far more than the 0.001 threshold, so it is the
  // deadline that keeps the progress at 1.0.
  clock_->setNow(localTime(2026, 3, 10, 18, 31));
  await(partner().logChallengeEntry("km", 2.0));
  EXPECT_DOUBLE_EQ(mine(), 1.0);
}

TEST_F(PartnerChallengeTest, StudyChallengeCountsTodaysSessionsAndTheLiveSegment) {
  pairAnnWithBob();
  await(partner().createBuddyChallenge("study", 2, "everyday", std::nullopt, std::nullopt));
  ASSERT_TRUE(waitUntil([&] { return partner().challenges().size() == 1; }));
  timer().set(0, 1800, true, "physics");
  await(partner().updateChallengeProgress());
  EXPECT_DOUBLE_EQ(mine(), 0.5);
  settle();
  // Progress is in hours, so 1800 seconds gave 0.5 above. This live segment does not count, and
  // since the progress is recomputed whole, it falls back to 0.
  timer().set(0, 3600, true, "running");
  await(partner().updateChallengeProgress());
  EXPECT_DOUBLE_EQ(mine(), 0.0);
  settle();
  // A manual session of today counts; one of yesterday does not.
  StudySession manual;
  manual.id = "m1";
  manual.dateStr = "2026-03-10";
  manual.durationSeconds = 5400;
  manual.isManual = true;
  // The copy differs in id and date alone. 5400 seconds are 1.5 hours; counting yesterday's
  // session too would give 3.
  StudySession old = manual;
  old.id = "m0";
  old.dateStr = "2026-03-09";
  await(studyData_->upsertStudySession(old));
  await(studyData_->upsertStudySession(manual));
  timer().set(0, 0, false);
  await(partner().updateChallengeProgress());
  EXPECT_DOUBLE_EQ(mine(), 1.5);
}

TEST_F(PartnerChallengeTest, ADeletedChallengeLeavesTheListAndAChallengeOfAnotherDayIsNotTouched) {
  pairAnnWithBob();
  // The clock stands on 10 March, two days before this challenge, so even an entry of twice the
  // target leaves its progress at 0.
  await(partner().createBuddyChallenge("mcqs", 10, "specific_date", QDate(2026, 3, 12), std::nullopt));
  ASSERT_TRUE(waitUntil([&] { return partner().challenges().size() == 1; }));
  await(partner().logChallengeEntry("mcqs", 20.0));
  EXPECT_DOUBLE_EQ(mine(), 0.0);
  EXPECT_EQ(only().value("dateStr"), cloud::Value("2026-03-12"));
  await(partner().deleteBuddyChallenge(partner().challenges().front().id));
  ASSERT_TRUE(waitUntil([&] { return partner().challenges().empty(); }));
}

}  // namespace
}  // namespace orv::test
