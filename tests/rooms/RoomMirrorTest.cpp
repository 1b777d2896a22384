// Mirroring the member's own timer into the rooms: room seconds across passes
// (overlapping ones included), the triggers, and the baseline of a rejoin.
#include "rooms/RoomsRig.h"
#include "support/StallingStore.h"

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
  // Ticks within the minute start nothing and read nothing; the first one past it does.
  const int reads = ben.sources->timerReads;
  for (int s = 1; s < 60; ++s) {
    clock_->advance(1000);
    ben.sources->tick(at(s));
  }
  processEvents(5);
  EXPECT_EQ(benUpdated(), started);
  EXPECT_EQ(ben.sources->timerReads, reads);
  clock_->advance(1000);
  ben.sources->tick(at(60));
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

// The two cloud steps of a member limited to 10 s, driven by the clock: the
// room read of a join (refused with the time-out text) and the mirror write
// (only reported; the next pass writes).
TEST_F(RoomMirrorTest, TheJoinReadAndTheMirrorWriteGiveUpAfterTenSeconds) {
  TestUser& ben = user("ben");
  StallingStore slow(ben.store());
  RoomServices services = servicesOf(ben);
  services.store = &slow;
  auto own = std::make_unique<FakeRoomSources>();
  FakeRoomSources* timer = own.get();
  RoomProvider rooms(services, std::move(own));
  await(rooms.ready());

  slow.holdReadsOf = [this](const QString& path) { return path == RoomPaths::room(code); };
  auto join = rooms.joinRoom(code);
  ASSERT_TRUE(waitUntil([&] { return slow.heldCalls() == 1; }));
  clock_->advance(9999);
  processEvents();
  EXPECT_FALSE(join.isReady());
  clock_->advance(1);
  try {
    await(std::move(join));
    ADD_FAILURE() << "the join went on";
  } catch (const AppError& e) {
    EXPECT_EQ(e.text(), QStringLiteral("Connection to database timed out."));
  }
  EXPECT_FALSE(rooms.hasRoom(code));
  EXPECT_EQ(count(code), 1);
  slow.release();
  processEvents();

  await(rooms.joinRoom(code));
  ASSERT_TRUE(benDoc().exists);
  TelemetrySink::instance().clearRecent();
  slow.holdWrites = true;
  timer->setTimer(at(500));  // starts a pass, whose write hangs
  ASSERT_TRUE(waitUntil([&] { return slow.heldCalls() == 2; }));
  clock_->advance(10000);
  ASSERT_TRUE(waitUntil([] {
    for (const auto& c : TelemetrySink::instance().recentCrashes())
      if (c.reason == QLatin1String("_syncSpecificRoom failed")) return true;
    return false;
  }));
  EXPECT_EQ(benDoc().get("secondsElapsed").toInt(), 0);
  slow.release();
  processEvents();
  await(rooms.syncAllJoinedRooms());
  EXPECT_EQ(benDoc().get("secondsElapsed").toInt(), 500);
}

// A mascot change on the profile screen: every room profile takes the image,
// it is kept across a restart, and a mirror pass goes out.
TEST_F(RoomMirrorTest, AMascotChangeReachesEveryRoomProfileAndStartsAPass) {
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, code), QString());
  seedRoom(QStringLiteral("OTHER1"), member("cy"));
  ASSERT_EQ(joinError(ben, QStringLiteral("OTHER1")), QString());
  clock_->advance(30000);
  const QString image = QStringLiteral("assets/images/orvy_free.png");
  await(ben->updateOrvyInRoomProfiles(image));
  for (const QString& room : {code, QStringLiteral("OTHER1")}) {
    EXPECT_EQ(ben->roomProfiles().value(room).value(QStringLiteral("orvy")), image);
    EXPECT_FALSE(ben->roomProfiles().value(room).value(QStringLiteral("roomName")).isEmpty());
  }
  EXPECT_TRUE(waitUntil([&] { return benUpdated() == clock_->nowMs(); }));
  restartMember(ben);
  EXPECT_EQ(ben->roomProfiles().value(code).value(QStringLiteral("orvy")), image);
}

}  // namespace

namespace {

// A seat taken over a slow connection: time passes between writing the seat
// and the commit's answer, and every later pass repeats the seat's joinedAt
// (the access rules refuse any other), so the room seconds keep arriving.
TEST_F(RoomMirrorTest, ASlowSeatCommitStillLetsTheRoomSecondsThrough) {
  TestUser& benUser = user("ben");
  StallingStore slow(benUser.store());
  RoomServices services = servicesOf(benUser);
  services.store = &slow;
  auto sources = std::make_unique<FakeRoomSources>();
  FakeRoomSources* timer = sources.get();
  RoomProvider ben(services, std::move(sources));
  await(ben.ready());
  const qint64 seatedAt = clock_->nowMs();
  slow.holdWrites = true;
  auto join = ben.joinRoom(code);
  ASSERT_TRUE(waitUntil([&] { return slow.heldCalls() > 0; }));
  clock_->advance(40);  // the round trip of the seat's transaction
  slow.release();
  await(std::move(join));
  EXPECT_EQ(benDoc().get("joinedAt").toInt(), seatedAt);
  timer->setTimer(at(0));
  await(ben.syncAllJoinedRooms());
  timer->setTimer(at(90));
  await(ben.syncAllJoinedRooms());
  EXPECT_EQ(benRoomSeconds(), 90);
  EXPECT_EQ(benDoc().get("joinedAt").toInt(), seatedAt);
}

}  // namespace
