// The admin's moderation as both sides see it: kicks (a double tap, a member
// who already left), warnings and blocks with their notices and refusals.
#include "rooms/RoomsRig.h"

using namespace orv;
using namespace orv::test;
using cloud::Map;
using cloud::Value;

namespace {

class RoomModerationTest : public RoomsFixture {
 protected:
  const QString code = QStringLiteral("ABC123");
  void SetUp() override {
    RoomsFixture::SetUp();
    seedRoom(code, member("ana"));
    ASSERT_EQ(joinError(member("ben"), code), QString());
    ASSERT_EQ(count(code), 2);
  }
  QStringList noticesAfterJoin() {
    QStringList all = systemNotices(code);
    all.removeIf([](const QString& t) { return t.endsWith(QLatin1String(" joined the room")); });
    return all;
  }
};

TEST_F(RoomModerationTest, AKickTakesTheMemberOutOnceEvenWhenPressedTwice) {
  Member& ana = member("ana");
  Member& ben = member("ben");
  auto first = ana->kickParticipant(code, "ben", "Ben");
  auto second = ana->kickParticipant(code, "ben", "Ben");
  await(std::move(first));
  await(std::move(second));
  EXPECT_EQ(count(code), 1);
  EXPECT_FALSE(read(RoomPaths::participant(code, "ben")).exists);
  EXPECT_EQ(read(RoomPaths::room(code)).data.value("bannedUsers").toStringList(), QStringList{"ben"});
  EXPECT_EQ(noticesAfterJoin(), QStringList{"Ben was removed from the room"});
  // ben's app sees the kick and leaves, naming the room.
  EXPECT_TRUE(waitUntil([&] { return !ben->hasRoom(code); }));
  EXPECT_EQ(ben->removedRoomName(), std::optional<QString>(QStringLiteral("Room ABC123")));
  // A member who left by itself is not counted out a second time.
  ASSERT_EQ(joinError(ben, code), QString());  // entering the code lifts a kick
  ASSERT_EQ(count(code), 2);
  await(ben->leaveRoom(code));
  ASSERT_EQ(count(code), 1);
  await(ana->kickParticipant(code, "ben", "Ben"));
  EXPECT_EQ(count(code), 1);
  // Only the admin kicks; others are ignored without a word.
  ASSERT_EQ(joinError(ben, code), QString());
  await(ben->kickParticipant(code, "ana", "Ana"));
  EXPECT_TRUE(read(RoomPaths::participant(code, "ana")).exists);
  EXPECT_EQ(count(code), 2);
}

TEST_F(RoomModerationTest, WarningsAreUpdatesWithNoticesEvenWithNoticesOff) {
  Member& ana = member("ana");
  asServer([&](cloud::DocumentStore& s) { await(s.update(RoomPaths::room(code), Map{{"showJoinLeaveMessages", false}})); });
  ASSERT_TRUE(waitUntil([&] { return !ana->room(code)->showJoinLeaveMessages; }));
  EXPECT_EQ(errorOf(ana->setWarningTicket(code, "ben", "Ben", true)), QString());
  EXPECT_EQ(read(RoomPaths::participant(code, "ben")).get("warningTicket"), Value(true));
  clock_->advance(1000);  // the notices are ordered by their time
  EXPECT_EQ(errorOf(ana->setWarningTicket(code, "ben", "", false)), QString());
  EXPECT_EQ(read(RoomPaths::participant(code, "ben")).get("warningTicket"), Value(false));
  EXPECT_TRUE(waitUntil([&] { return noticesAfterJoin().size() == 2; }));
  EXPECT_EQ(noticesAfterJoin(), (QStringList{s("Ben has been issued a warning by the admin ⚠️"),
                                             QStringLiteral("A user's warning has been removed by the admin")}));
  // A member who has just left is not brought back as an "Unknown" member.
  await(member("ben")->leaveRoom(code));
  EXPECT_EQ(errorOf(ana->setWarningTicket(code, "ben", "Ben", true)), QStringLiteral("Failed to issue warning."));
  EXPECT_FALSE(read(RoomPaths::participant(code, "ben")).exists);
  EXPECT_EQ(errorOf(member("cy")->setWarningTicket(code, "ana", "Ana", true)),
            QStringLiteral("Only the room admin can issue warnings."));
}

TEST_F(RoomModerationTest, ABlockTakesTheMemberOutAndBarsEveryLaterJoin) {
  Member& ana = member("ana");
  Member& ben = member("ben");
  EXPECT_EQ(errorOf(ben->blockParticipant(code, "ana", "Ana")), QStringLiteral("Only the room admin can block users."));
  EXPECT_EQ(errorOf(ana->blockParticipant(code, "ben", "Ben")), QString());
  EXPECT_EQ(count(code), 1);
  const auto room = read(RoomPaths::room(code));
  EXPECT_EQ(room.data.value("blockedUsers").toStringList(), QStringList{"ben"});
  EXPECT_EQ(room.data.value("bannedUsers").toStringList(), QStringList{"ben"});
  EXPECT_EQ(noticesAfterJoin(), QStringList{"Ben was blocked from this room"});
  EXPECT_TRUE(waitUntil([&] { return !ben->hasRoom(code); }));
  EXPECT_EQ(joinError(ben, code), QStringLiteral("You have been permanently blocked from this room."));
  // Blocking again (the member is gone) changes no count.
  EXPECT_EQ(errorOf(ana->blockParticipant(code, "ben", "Ben")), QString());
  EXPECT_EQ(count(code), 1);
  EXPECT_EQ(noticesAfterJoin().size(), 1);
}

}  // namespace
