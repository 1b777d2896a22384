// Creating a room: the written room and member, the name check with its
// recovery of an empty room of one's own, the passcode's stored form, a drawn
// code that is taken, account bans and a final join that fails.
#include "platform/telemetry/TelemetrySink.h"
#include "rooms/RoomsRig.h"
#include "support/StallingStore.h"

using namespace orv;
using namespace orv::test;
using cloud::Map;
using cloud::Value;

namespace {

class RoomCreateTest : public RoomsFixture {
 protected:
  static NewRoom named(const QString& name) {
    NewRoom r;
    r.name = name;
    r.capacity = 8;
    r.dailyTimeGoal = 4;
    r.groupNickname = QStringLiteral("Ana");
    return r;
  }
  QString createError(Member& m, NewRoom r) {
    try {
      await(m->createRoom(std::move(r)));
    } catch (const AppError& e) {
      return e.text();
    }
    return QString();
  }
};

TEST_F(RoomCreateTest, TheCreatorIsTheAdminAndOnlyMember) {
  Member& ana = member("ana");
  ana.sources->setTimer({300, false, QStringLiteral("Anatomy"), 12, {}});
  NewRoom r = named(QStringLiteral("Night owls"));
  r.password = QStringLiteral("owl");
  TelemetrySink::instance().clearRecent();
  const QString code = await(ana->createRoom(r));
  ASSERT_TRUE(isValidRoomCode(code));
  ASSERT_TRUE(ana->room(code));
  EXPECT_FALSE(ana->room(code)->viewOnly);
  EXPECT_TRUE(ana->isRoomAdmin(code));
  const auto room = read(RoomPaths::room(code));
  EXPECT_EQ(room.get("participantCount"), Value(1));
  EXPECT_EQ(room.get("password").toString(), hashRoomPassword(kTestPasswordPrefix, QStringLiteral("owl")));
  EXPECT_EQ(room.get("environmentId").toString(), QStringLiteral("midnight_library"));
  const auto self = read(RoomPaths::participant(code, "ana"));
  EXPECT_EQ(self.get("secondsElapsed").toInt(), 300);
  EXPECT_EQ(self.get("roomSecondsElapsed"), Value(0));
  EXPECT_TRUE(waitUntil([&] {
    return read(RoomPaths::user("ana")).data.value("joinedRooms").toStringList() == QStringList{code};
  }));
  EXPECT_TRUE(systemNotices(code).isEmpty());
  bool logged = false;
  for (const auto& e : TelemetrySink::instance().recentEvents())
    if (e.name == QLatin1String("room_created")) {
      logged = true;
      EXPECT_EQ(e.params.size(), 2);  // no category parameter for an empty category
    }
  EXPECT_TRUE(logged);
  // Without a passcode the stored password is empty.
  const QString open = await(ana->createRoom(named(QStringLiteral("Open door"))));
  EXPECT_EQ(read(RoomPaths::room(open)).get("password"), Value(QString()));
}

TEST_F(RoomCreateTest, NamesAreUniqueExceptTheUsersOwnEmptyRoom) {
  Member& ben = member("ben");
  const QString bens = await(ben->createRoom(named(QStringLiteral("Night owls"))));
  Member& ana = member("ana");
  EXPECT_EQ(createError(ana, named(QStringLiteral("Night owls"))),
            QStringLiteral("Group name already exists. Please choose a unique name."));
  EXPECT_EQ(createError(ana, named(QStringLiteral("night owls"))), QString());  // case counts
  // ana's own room with members is refused; left empty by a failed attempt, it is replaced.
  const QString mine = await(ana->createRoom(named(QStringLiteral("Early birds"))));
  EXPECT_EQ(createError(ana, named(QStringLiteral("Early birds"))),
            QStringLiteral("Group name already exists. Please choose a unique name."));
  asServer([&](cloud::DocumentStore& s) {
    await(s.set(RoomPaths::room("GHOST1"), Map{{"name", "Quiet corner"}, {"adminId", "ana"}, {"participantCount", 0}}));
  });
  EXPECT_EQ(createError(ana, named(QStringLiteral("Quiet corner"))), QString());
  EXPECT_FALSE(read(RoomPaths::room("GHOST1")).exists);
  EXPECT_TRUE(read(RoomPaths::room(mine)).exists);
  EXPECT_TRUE(read(RoomPaths::room(bens)).exists);
}

TEST_F(RoomCreateTest, ATakenCodeIsDrawnAgainAndTheOtherRoomIsKept) {
  Member& ben = member("ben");
  seedRoom("TAKEN1", ben);
  drawCodes({"TAKEN1", "TAKEN1", "FRESH1"});
  Member& ana = member("ana");
  EXPECT_EQ(await(ana->createRoom(named(QStringLiteral("Night owls")))), QStringLiteral("FRESH1"));
  const auto bens = read(RoomPaths::room("TAKEN1"));
  EXPECT_EQ(bens.get("adminId"), Value("ben"));
  EXPECT_EQ(bens.get("name"), Value("Room TAKEN1"));
  EXPECT_FALSE(read(RoomPaths::participant("TAKEN1", "ana")).exists);
  EXPECT_EQ(read(RoomPaths::room("FRESH1")).get("adminId"), Value("ana"));
}

TEST_F(RoomCreateTest, AnAccountBanIsRefusedBeforeAnythingIsWritten) {
  Member& ana = member("ana");
  struct Case {
    Map ban;
    QString text;
  } cases[] = {
      {Map{{"isPermaBanned", true}}, QStringLiteral("Your account has been permanently banned from all study rooms.")},
      {Map{{"isPermaBanned", false}, {"roomBanUntil", clock_->nowMs() + 3600000}},
       QStringLiteral("You are temporarily banned from rooms until ")},
  };
  for (const Case& c : cases) {
    asServer([&](cloud::DocumentStore& st) { await(st.set(RoomPaths::user("ana"), c.ban)); });
    EXPECT_TRUE(createError(ana, named(QStringLiteral("Banned room"))).startsWith(c.text)) << c.text.toStdString();
    EXPECT_TRUE(await(backEndStore().getQuery(cloud::Query("rooms").whereEqual("name", Value("Banned room")))).empty());
  }
  // Once the ban is over the name is free.
  asServer([&](cloud::DocumentStore& st) { await(st.set(RoomPaths::user("ana"), Map{{"roomBanUntil", 0}})); });
  EXPECT_EQ(createError(ana, named(QStringLiteral("Banned room"))), QString());
}

TEST_F(RoomCreateTest, TimeOutsOfTheBatchAndOfTheFinalJoinLeaveNoRoomBehind) {
  TestUser& ana = user("ana");
  StallingStore slow(ana.store());
  RoomServices services = servicesOf(ana);
  services.store = &slow;
  services.drawRoomCode = [] { return QStringLiteral("SLOW01"); };
  RoomProvider rooms(services, std::make_unique<FakeRoomSources>());
  await(rooms.ready());
  auto timedOut = [&](const QString& name) {
    const int held = slow.heldCalls();
    auto task = rooms.createRoom(named(name));
    EXPECT_TRUE(waitUntil([&] { return slow.heldCalls() > held; }));
    clock_->advance(10000);
    try {
      await(std::move(task));
    } catch (const AppError& e) {
      EXPECT_EQ(e.code(), QStringLiteral("timeout"));
      return e.text();
    }
    return QString();
  };
  // The creation batch hangs: nothing is written while it hangs, and the late
  // write is a room the next attempt with that name is refused (count 1).
  slow.holdWrites = true;
  EXPECT_EQ(timedOut(QStringLiteral("Slow room")),
            QStringLiteral("Connection to database timed out."));
  EXPECT_FALSE(read(RoomPaths::room("SLOW01")).exists);
  EXPECT_TRUE(rooms.rooms().empty());
  slow.release();
  EXPECT_TRUE(waitUntil([&] { return read(RoomPaths::room("SLOW01")).exists; }));
  asServer([&](cloud::DocumentStore& st) { await(st.remove(RoomPaths::room("SLOW01"))); });

  // The room is written, then the final join's room read hangs: the join fails
  // and the new room and its member are deleted, so the name stays free.
  slow.holdReadsOf = [](const QString& path) { return path == QLatin1String("rooms/SLOW01"); };
  EXPECT_EQ(timedOut(QStringLiteral("Slow room")),
            QStringLiteral("Connection to database timed out."));
  EXPECT_FALSE(read(RoomPaths::room("SLOW01")).exists);
  EXPECT_FALSE(read(RoomPaths::participant("SLOW01", "ana")).exists);
  EXPECT_FALSE(rooms.hasRoom("SLOW01"));
  slow.release();
  EXPECT_EQ(await(rooms.createRoom(named(QStringLiteral("Slow room")))), QStringLiteral("SLOW01"));
}

// The creation batch takes a while (the clock moves on while it is written):
// the creator's mirror passes keep the joinedAt the member document holds,
// which the rules never let change, so they go out without a refusal.
TEST_F(RoomCreateTest, TheCreatorsMirrorKeepsTheJoinedAtOfTheCreation) {
  TestUser& ana = user("ana");
  StallingStore slow(ana.store());
  RoomServices services = servicesOf(ana);
  services.store = &slow;
  services.drawRoomCode = [] { return QStringLiteral("LATE01"); };
  RoomProvider rooms(services, std::make_unique<FakeRoomSources>());
  await(rooms.ready());
  slow.holdWrites = true;
  auto task = rooms.createRoom(named(QStringLiteral("Late room")));
  ASSERT_TRUE(waitUntil([&] { return slow.heldCalls() > 0; }));
  const qint64 createdAt = clock_->nowMs();
  clock_->advance(3000);
  slow.release();
  ASSERT_EQ(await(std::move(task)), QStringLiteral("LATE01"));
  TelemetrySink::instance().clearRecent();
  await(rooms.syncAllJoinedRooms());
  processEvents();
  EXPECT_TRUE(TelemetrySink::instance().recentCrashes().isEmpty())
      << TelemetrySink::instance().recentCrashes().first().error.toStdString();
  EXPECT_EQ(read(RoomPaths::participant("LATE01", "ana")).get(QStringLiteral("joinedAt")).toInt(), createdAt);
}

}  // namespace
