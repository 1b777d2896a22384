// Mirroring the member's own timer into the rooms: room seconds across passes
// (overlapping ones included), the triggers, and the baseline of a rejoin.
#include "rooms/RoomsRig.h"

using namespace orv;
using namespace orv::test;
using cloud::Map;
using cloud::Value;

namespace {

class RoomMirrorTest : public RoomsFixture {
 protected:
  const QString code = QStringLiteral("ABC123");
  void SetUp() override {
    RoomsFixture::SetUp();
    seedRoom(code, member("ana"));
  }
  static RoomTimerReading at(qint64 today, bool running = true, QString task = QStringLiteral("General Study")) {
    return {today, running, std::move(task), 0, {}};
  }
  cloud::DocumentSnapshot benDoc() { return read(RoomPaths::participant(code, "ben")); }
  qint64 benRoomSeconds() { return benDoc().get("roomSecondsElapsed").toInt(-1); }
  qint64 benUpdated() { return benDoc().get("lastUpdated").toInt(); }
};

TEST_F(RoomMirrorTest, RoomSecondsGrowByTheIncreaseBetweenPassesOnly) {
  Member& ben = member("ben");
  ben.sources->setTimer(at(1000, false));
  ASSERT_EQ(joinError(ben, code), QString());  // the join's pass: delta 0
  EXPECT_EQ(benRoomSeconds(), 0);
  await(ben->syncAllJoinedRooms());  // the first pass of the app: no previous mark
  EXPECT_EQ(benRoomSeconds(), 0);
  ben.sources->setTimer(at(1600));  // ten minutes of running timer
  await(ben->syncAllJoinedRooms());
  EXPECT_EQ(benRoomSeconds(), 600);
  EXPECT_EQ(benDoc().get("secondsElapsed").toInt(), 1600);
  EXPECT_EQ(benDoc().get("isRunning"), Value(true));
  // A new day (or a correction) lowers today's seconds: nothing is added or taken.
  ben.sources->setTimer(at(30));
  await(ben->syncAllJoinedRooms());
  EXPECT_EQ(benRoomSeconds(), 600);
  ben.sources->setTimer(at(90));
  await(ben->syncAllJoinedRooms());
  EXPECT_EQ(benRoomSeconds(), 660);
  // A pass with the timer stopped adds nothing but still refreshes the document.
  ben.sources->setTimer(at(90, false));
  clock_->advance(5000);
  await(ben->syncAllJoinedRooms());
  EXPECT_EQ(benRoomSeconds(), 660);
  EXPECT_EQ(benUpdated(), clock_->nowMs());
  EXPECT_EQ(benDoc().get("isRunning"), Value(false));
}

TEST_F(RoomMirrorTest, OverlappingPassesNeverCountASecondTwice) {
  Member& ben = member("ben");
  ben.sources->setTimer(at(100));
  ASSERT_EQ(joinError(ben, code), QString());
  seedRoom(QStringLiteral("SECOND"), member("cy"));
  ASSERT_EQ(joinError(ben, QStringLiteral("SECOND")), QString());
  await(ben->syncAllJoinedRooms());
  ben.sources->setTimer(at(160));
  auto first = ben->syncAllJoinedRooms();
  ben.sources->setTimer(at(200));
  auto second = ben->syncAllJoinedRooms();
  auto third = ben->syncAllJoinedRooms();
  await(std::move(first));
  await(std::move(second));
  await(std::move(third));
  EXPECT_EQ(ben->roomSeconds(code), 100);
  EXPECT_EQ(ben->roomSeconds(QStringLiteral("SECOND")), 100);
  EXPECT_EQ(benRoomSeconds(), 100);
  EXPECT_EQ(read(RoomPaths::participant("SECOND", "ben")).get("roomSecondsElapsed").toInt(), 100);
}

TEST_F(RoomMirrorTest, TimerStateChangesMinutePassesProfileAndPeriodicTriggers) {
  Member& ben = member("ben");
  ben.sources->setTimer(at(0, false));
  ASSERT_EQ(joinError(ben, code), QString());
  clock_->advance(1000);
  const qint64 joined = benUpdated();
  // Stopped and unchanged: notifications start nothing.
  ben.sources->setTimer(at(0, false));
  processEvents(5);
  EXPECT_EQ(benUpdated(), joined);
  // Start: a pass at once.
  ben.sources->setTimer(at(0, true));
  EXPECT_TRUE(waitUntil([&] { return benDoc().get("isRunning") == Value(true); }));
  const qint64 started = benUpdated();
  // Ticks within the minute start nothing; the first one past it does.
  for (int s = 1; s < 60; ++s) {
    clock_->advance(1000);
    ben.sources->setTimer(at(s));
  }
  processEvents(5);
  EXPECT_EQ(benUpdated(), started);
  clock_->advance(1000);
  ben.sources->setTimer(at(60));
  EXPECT_TRUE(waitUntil([&] { return benDoc().get("secondsElapsed").toInt() == 60; }));
  // A task change is a change of state.
  ben.sources->setTimer(at(60, true, QStringLiteral("Physiology")));
  EXPECT_TRUE(waitUntil([&] { return benDoc().get("currentTask") == Value("Physiology"); }));
  // A mascot change within 15 s of the last pass waits; after it, it writes.
  clock_->advance(5000);
  ben.sources->setMascot({QStringLiteral("headphone_girl"), QStringLiteral("girl.png"), {}});
  processEvents(5);
  EXPECT_EQ(benDoc().get("orvyPackId"), Value("headphone_boy"));
  clock_->advance(11000);
  ben.sources->setMascot({QStringLiteral("headphone_girl"), QStringLiteral("girl.png"), {}});
  EXPECT_TRUE(waitUntil([&] { return benDoc().get("orvyPackId") == Value("headphone_girl"); }));
  // Every 2 minutes regardless.
  ben.sources->setTimer(at(60, false, QStringLiteral("Physiology")));
  EXPECT_TRUE(waitUntil([&] { return benDoc().get("isRunning") == Value(false); }));
  const qint64 stopped = benUpdated();
  clock_->advance(120000);
  EXPECT_TRUE(waitUntil([&] { return benUpdated() > stopped; }));
}

TEST_F(RoomMirrorTest, ARejoinWritesRoomSecondsOnlyOnceTheBaselineIsKnown) {
  Member& ben = member("ben");
  ben.sources->setTimer(at(0));
  ASSERT_EQ(joinError(ben, code), QString());
  ben.sources->setTimer(at(500));
  await(ben->syncAllJoinedRooms());
  await(ben->syncAllJoinedRooms());
  ASSERT_EQ(benRoomSeconds(), 500);
  // ben's second device rejoins (restore of saved rooms) and runs passes.
  FakeRoomSources* phoneTimer = nullptr;
  auto phone = secondDevice("ben", &phoneTimer);
  RoomProvider& onPhone = *phone;
  phoneTimer->setTimer(at(40));
  ASSERT_TRUE(waitUntil([&] { return onPhone.hasRoom(code) && onPhone.isSeeded(code); }));
  EXPECT_EQ(onPhone.roomSeconds(code), 500);
  await(onPhone.syncAllJoinedRooms());
  phoneTimer->setTimer(at(100));
  await(onPhone.syncAllJoinedRooms());
  EXPECT_EQ(benRoomSeconds(), 560);
}

TEST_F(RoomMirrorTest, PassesBeforeTheBaselineGatherTheirDeltaForIt) {
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, code), QString());
  asServer([&](cloud::DocumentStore& s) {
    await(s.setMerge(RoomPaths::participant(code, "ben"), Map{{"roomSecondsElapsed", 1000}}));
  });
  // A rejoin whose passes run before its baseline read returns: delta gathered, not written.
  FakeRoomSources* phoneTimer = nullptr;
  auto phone = secondDevice("ben", &phoneTimer);
  RoomProvider& onPhone = *phone;
  ASSERT_TRUE(waitUntil([&] { return onPhone.hasRoom(code); }));
  phoneTimer->setTimer(at(10));
  auto a = onPhone.syncAllJoinedRooms();
  phoneTimer->setTimer(at(70));
  auto b = onPhone.syncAllJoinedRooms();
  await(std::move(a));
  await(std::move(b));
  ASSERT_TRUE(waitUntil([&] { return onPhone.isSeeded(code); }));
  await(onPhone.syncAllJoinedRooms());
  EXPECT_EQ(benRoomSeconds(), 1060);
}

TEST_F(RoomMirrorTest, ADeletedRoomIsNotWrittenBackAndSignedOutPassesWriteNothing) {
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, code), QString());
  // The room vanishes between ben's passes (the admin console deletes it).
  asServer([&](cloud::DocumentStore& s) {
    cloud::WriteBatch b;
    b.remove(RoomPaths::participant(code, "ana"));
    b.remove(RoomPaths::participant(code, "ben"));
    b.remove(RoomPaths::room(code));
    await(s.commit(std::move(b)));
  });
  await(ben->syncSpecificRoom(code));
  EXPECT_FALSE(benDoc().exists);
  EXPECT_TRUE(waitUntil([&] { return !ben->hasRoom(code); }));

  // Signed out: nothing is written and nothing reported.
  Member& cy = member("cy");
  ASSERT_EQ(joinError(cy, QStringLiteral("ABC123")), QStringLiteral("Room not found! Please check the 6-character code."));
  seedRoom(QStringLiteral("OTHER1"), cy);
  TelemetrySink::instance().clearRecent();
  cy.user->auth().signOutNow();
  await(cy->syncSpecificRoom(QStringLiteral("OTHER1")));
  EXPECT_TRUE(TelemetrySink::instance().recentCrashes().isEmpty());
}

}  // namespace
