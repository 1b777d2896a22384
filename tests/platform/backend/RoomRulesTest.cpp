// The back end's rules for rooms, their members, reports and the room bans of
// the user document: each rule tried by the owner, by another signed-in user
// and by a signed-out client.
#include "platform/backend/AccessRules.h"
#include "support/CloudFixture.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::errorCode;

namespace {

class RoomRulesTest : public orv::test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    server_ = &backEndStore();
    // A room of ana's with ben as a member; cy is blocked, dee was kicked.
    await(server_->set(QStringLiteral("rooms/ABC123"),
                       Map{{"name", "Night owls"},
                           {"adminId", "ana"},
                           {"participantCount", 2},
                           {"capacity", 3},
                           {"bannedUsers", Array{Value("dee")}},
                           {"blockedUsers", Array{Value("cy")}}}));
    await(server_->set(QStringLiteral("rooms/ABC123/participants/ana"), Map{{"name", "Ana"}}));
    await(server_->set(QStringLiteral("rooms/ABC123/participants/ben"), Map{{"name", "Ben"}, {"secondsElapsed", 5}}));
    await(server_->set(QStringLiteral("users/ben"), Map{{"joinedRooms", Array{Value("ABC123")}}}));
  }
  void as(const QString& uid) { signIn(uid); }
  QString set(const QString& path, Map data, SetOptions options = {}) {
    return errorCode(store().set(path, std::move(data), std::move(options)));
  }
  QString update(const QString& path, Map data) { return errorCode(store().update(path, std::move(data))); }
  QString remove(const QString& path) { return errorCode(store().remove(path)); }
  QString commit(WriteBatch batch) { return errorCode(store().commit(std::move(batch))); }
  static Map newRoom(const QString& admin) {
    return Map{{"name", "Fresh"}, {"adminId", admin}, {"participantCount", 1}, {"bannedUsers", Array{}},
               {"blockedUsers", Array{}}};
  }

  const QString denied = QStringLiteral("permission-denied");
  const QString room = QStringLiteral("rooms/ABC123");
  EmbeddedDocumentStore* server_ = nullptr;
};

TEST_F(RoomRulesTest, AnyoneSignedInCreatesARoomUnderAFreeWellFormedCodeAsItsAdmin) {
  as("ben");
  WriteBatch create;
  create.set(QStringLiteral("rooms/NEW001"), newRoom("ben"));
  create.set(QStringLiteral("rooms/NEW001/participants/ben"), Map{{"name", "Ben"}});
  EXPECT_EQ(commit(std::move(create)), QString());
  EXPECT_EQ(set(QStringLiteral("rooms/NEW002"), newRoom("ana")), denied);      // someone else as admin
  EXPECT_EQ(set(room, newRoom("ben")), denied);                                 // a taken code
  EXPECT_EQ(set(QStringLiteral("rooms/new003"), newRoom("ben")), denied);      // not A-Z0-9
  EXPECT_EQ(set(QStringLiteral("rooms/NEW0045"), newRoom("ben")), denied);     // seven characters
  Map crowded = newRoom("ben");
  crowded.set("participantCount", 40);
  EXPECT_EQ(set(QStringLiteral("rooms/NEW005"), crowded), denied);
  Map preBanned = newRoom("ben");
  preBanned.set("bannedUsers", Array{Value("ana")});
  EXPECT_EQ(set(QStringLiteral("rooms/NEW006"), preBanned), denied);
  signIn(QString());
  EXPECT_EQ(set(QStringLiteral("rooms/NEW007"), newRoom("")), denied);
}

TEST_F(RoomRulesTest, AMemberWritesOnlyItsOwnParticipantDocumentAndNeverItsWarning) {
  as("ben");
  EXPECT_EQ(set(room + "/participants/ben", Map{{"secondsElapsed", 60}}, SetOptions::Merge()), QString());
  EXPECT_EQ(update(room + "/participants/ana", Map{{"secondsElapsed", 1}}), denied);
  EXPECT_EQ(remove(room + "/participants/ana"), denied);
  EXPECT_EQ(update(room + "/participants/ben", Map{{"warningTicket", false}}), denied);
  EXPECT_EQ(set(QStringLiteral("rooms/NOROOM/participants/ben"), Map{{"name", "Ben"}}), denied);  // no such room
  EXPECT_EQ(remove(room + "/participants/ben"), QString());  // leaving
  as("cy");  // blocked: no seat, no document
  EXPECT_EQ(set(room + "/participants/cy", Map{{"name", "Cy"}}), denied);
  signIn(QString());
  EXPECT_EQ(set(room + "/participants/ben", Map{{"name", "x"}}), denied);
}

TEST_F(RoomRulesTest, OnlyTheAdminKicksBlocksApprovesEditsAndDeletes) {
  as("ben");
  EXPECT_EQ(update(room, Map{{"bannedUsers", Value::arrayUnion({Value("ana")})}, {"participantCount", Value::increment(-1)}}),
            denied);                                                                   // kick
  EXPECT_EQ(update(room, Map{{"blockedUsers", Value::arrayUnion({Value("ana")})}}), denied);  // block
  EXPECT_EQ(update(room, Map{{"description", "mine now"}}), denied);                   // edit
  EXPECT_EQ(update(room, Map{{"chatEnabled", true}}), denied);
  EXPECT_EQ(update(room, Map{{"activeChallenges.x", Map{{"type", "hours"}}}}), denied);
  EXPECT_EQ(set(QStringLiteral("users/eve"), Map{{"joinedRooms", Array{Value("ABC123")}}}), denied);  // approve
  EXPECT_EQ(remove(room), denied);

  as("ana");
  WriteBatch kick;
  kick.remove(room + "/participants/ben");
  kick.update(room, Map{{"bannedUsers", Value::arrayUnion({Value("ben")})}, {"participantCount", Value::increment(-1)}});
  EXPECT_EQ(commit(std::move(kick)), QString());
  EXPECT_EQ(update(room, Map{{"blockedUsers", Value::arrayUnion({Value("ben")})}}), QString());
  EXPECT_EQ(update(room, Map{{"description", "quiet please"}, {"environmentId", "sunset"}}), QString());
  EXPECT_EQ(update(room, Map{{"adminId", "ben"}}), denied);  // the admin stays
  await(server_->set(QStringLiteral("users/eve"), Map{{"name", "Eve"}}));
  WriteBatch approve;
  approve.set(room + "/participants/eve", Map{{"name", "Eve"}});
  approve.update(room, Map{{"participantCount", Value::increment(1)}});
  approve.update(QStringLiteral("users/eve"), Map{{"joinedRooms", Value::arrayUnion({Value("ABC123")})}});
  EXPECT_EQ(commit(std::move(approve)), QString());
  // An approval names only rooms the caller administers.
  await(server_->set(QStringLiteral("rooms/BEN001"), Map{{"adminId", "ben"}, {"participantCount", 1}}));
  EXPECT_EQ(update(QStringLiteral("users/eve"), Map{{"joinedRooms", Value::arrayUnion({Value("BEN001")})}}), denied);
  EXPECT_EQ(update(room + "/participants/eve", Map{{"warningTicket", true}}), QString());
  // The admin's leave: the members and the room in one batch.
  WriteBatch close;
  close.remove(room + "/participants/ana");
  close.remove(room + "/participants/eve");
  close.remove(room);
  EXPECT_EQ(commit(std::move(close)), QString());
}

TEST_F(RoomRulesTest, OthersOnlyTakeOrGiveBackOneSeat) {
  as("eve");
  EXPECT_EQ(update(room, Map{{"participantCount", Value::increment(1)}}), QString());   // 3 of 3
  EXPECT_EQ(update(room, Map{{"participantCount", Value::increment(1)}}), denied);      // past capacity
  EXPECT_EQ(update(room, Map{{"participantCount", Value::increment(-2)}}), denied);
  EXPECT_EQ(update(room, Map{{"participantCount", Value::increment(-1)}}), QString());  // a leave
  as("cy");
  EXPECT_EQ(update(room, Map{{"participantCount", Value::increment(1)}}), denied);      // blocked
  as("dee");  // kicked: entering the code again takes a seat and lifts only its own kick
  EXPECT_EQ(update(room, Map{{"participantCount", Value::increment(1)}, {"bannedUsers", Value::arrayRemove({Value("dee")})}}),
            QString());
  await(server_->update(room, Map{{"bannedUsers", Array{Value("ana2")}}, {"participantCount", 1}}));
  EXPECT_EQ(update(room, Map{{"participantCount", Value::increment(1)}, {"bannedUsers", Value::arrayRemove({Value("ana2")})}}),
            denied);
  signIn(QString());
  EXPECT_EQ(update(room, Map{{"participantCount", Value::increment(1)}}), denied);
}

TEST_F(RoomRulesTest, RoomBansAndReportsBelongToTheBackEndAndTheReporter) {
  as("ben");
  EXPECT_EQ(set(QStringLiteral("users/ben"), Map{{"bio", "hi"}}, SetOptions::Merge()), QString());
  EXPECT_EQ(set(QStringLiteral("users/ben"), Map{{"isPermaBanned", false}}, SetOptions::Merge()), denied);
  EXPECT_EQ(set(QStringLiteral("users/ben"), Map{{"roomBanUntil", 0}}, SetOptions::Merge()), denied);
  const Map report{{"reporterUid", "ben"}, {"targetUid", "ana"}, {"reason", "spam"}};
  EXPECT_EQ(set(QStringLiteral("roomReports/ben_ana"), report), QString());
  EXPECT_EQ(set(QStringLiteral("roomReports/cy_ana"), report), denied);
  Map forged = report;
  forged.set("reporterUid", "cy");
  EXPECT_EQ(set(QStringLiteral("roomReports/ben_ana"), forged), denied);
  EXPECT_EQ(remove(QStringLiteral("roomReports/ben_ana")), denied);
}

TEST_F(RoomRulesTest, JoinRequestsAreFiledByTheApplicantAndAnsweredByTheAdmin) {
  const QString request = room + "/requests/eve";
  const Map pending{{"userId", "eve"}, {"nickname", "Eve"}, {"status", "pending"}, {"answers", Array{Value("hi")}}};
  auto get = [&](const QString& path) { return errorCode(store().getDocument(path)); };
  as("eve");
  EXPECT_EQ(set(request, pending), QString());
  EXPECT_EQ(get(request), QString());
  Map selfApproved = pending;
  selfApproved.set("status", "approved");
  EXPECT_EQ(set(request, selfApproved), denied);
  EXPECT_EQ(set(room + "/requests/dee", pending), denied);  // in another's name
  Map forged = pending;
  forged.set("userId", "dee");
  EXPECT_EQ(set(request, forged), denied);
  as("ben");  // another signed-in user, even a member
  EXPECT_EQ(get(request), denied);
  EXPECT_EQ(update(request, Map{{"status", "approved"}}), denied);
  signIn(QString());
  EXPECT_EQ(get(request), denied);
  EXPECT_EQ(set(request, pending), denied);
  as("ana");  // the admin reads and answers, and only answers
  EXPECT_EQ(get(request), QString());
  EXPECT_EQ(errorCode(store().getQuery(Query(room + "/requests").whereEqual("status", Value("pending")))), QString());
  EXPECT_EQ(update(request, Map{{"answers", Array{Value("changed")}}}), denied);
  EXPECT_EQ(update(request, Map{{"status", "maybe"}}), denied);
  EXPECT_EQ(update(request, Map{{"status", "approved"}}), QString());
  as("eve");  // filing again sets it back to pending
  EXPECT_EQ(set(request, pending), QString());
}

TEST_F(RoomRulesTest, OnlyTheAdminsApprovalSeatsAMemberOfAnApprovalRoom) {
  await(server_->update(room, Map{{"joinMethod", "Join after approval"}}));
  as("eve");  // no seat of its own making
  EXPECT_EQ(set(room + "/participants/eve", Map{{"name", "Eve"}}, SetOptions::Merge()), denied);
  as("ben");  // a member keeps writing its document
  EXPECT_EQ(set(room + "/participants/ben", Map{{"secondsElapsed", 90}}, SetOptions::Merge()), QString());
  signIn(QString());
  EXPECT_EQ(set(room + "/participants/eve", Map{{"name", "Eve"}}), denied);
  as("ana");
  EXPECT_EQ(set(room + "/participants/cy", Map{{"name", "Cy"}}), denied);  // blocked: never seated
  EXPECT_EQ(set(room + "/participants/eve", Map{{"name", "Eve"}}), QString());
}

// Every write of the admin's moderation and approval, tried signed out and by
// a member, then by the admin.
TEST_F(RoomRulesTest, ModerationAndApprovalWritesAreTheAdminsAlone) {
  await(server_->set(room + "/requests/eve", Map{{"userId", "eve"}, {"status", "pending"}}));
  await(server_->set(QStringLiteral("users/eve"), Map{{"name", "Eve"}}));
  const std::vector<std::function<QString()>> writes = {
      [&] { return update(room, Map{{"bannedUsers", Value::arrayUnion({Value("ben")})}}); },           // kick
      [&] { return update(room, Map{{"blockedUsers", Value::arrayUnion({Value("ben")})}}); },          // block
      [&] { return update(room + "/participants/ben", Map{{"warningTicket", true}}); },               // warn
      [&] { return update(room + "/requests/eve", Map{{"status", "approved"}}); },                      // answer
      [&] { return set(room + "/participants/eve", Map{{"name", "Eve"}}); },                            // seat
      [&] { return update(QStringLiteral("users/eve"), Map{{"joinedRooms", Value::arrayUnion({Value("ABC123")})}}); },
  };
  for (const QString& who : {QString(), QStringLiteral("ben")}) {
    signIn(who);
    for (size_t i = 0; i < writes.size(); ++i) EXPECT_EQ(writes[i](), denied) << who.toStdString() << " write " << i;
  }
  as("ana");
  for (size_t i = 0; i < writes.size(); ++i) EXPECT_EQ(writes[i](), QString()) << "admin write " << i;
}

// The chat: only the room's members (and its admin) post, chat messages and
// shared decks in their own name while chat is on and the allowed list lets
// them; notices by any member.
TEST_F(RoomRulesTest, OnlyMembersPostToTheRoomChat) {
  await(server_->update(room, Map{{"chatEnabled", true}}));
  const QString messages = room + "/messages";
  auto post = [&](const QString& sender, const QString& type = QStringLiteral("chat")) {
    return errorCode(store().add(messages, Map{{"senderId", sender}, {"text", "hi"}, {"timestamp", 1}, {"type", type}}));
  };
  auto notice = [&] {
    return errorCode(store().add(messages, Map{{"type", "system"}, {"systemType", "leave"}, {"text", "x left"}}));
  };
  as("ben");
  EXPECT_EQ(post("ben"), QString());
  EXPECT_EQ(post("ben", "shared_deck"), QString());
  EXPECT_EQ(notice(), QString());
  EXPECT_EQ(post("ana"), denied);  // in another's name
  EXPECT_EQ(errorCode(store().add(messages, Map{{"text", "typeless"}, {"timestamp", 1}})), denied);  // no sender
  EXPECT_EQ(errorCode(store().getQuery(Query(messages))), QString());
  as("eve");  // signed in, not a member: neither messages nor notices
  EXPECT_EQ(post("eve"), denied);
  EXPECT_EQ(notice(), denied);
  EXPECT_EQ(errorCode(store().add(QStringLiteral("rooms/NOROOM/messages"), Map{{"senderId", "eve"}, {"type", "chat"}})),
            denied);
  signIn(QString());
  EXPECT_EQ(post(""), denied);
  // The allowed list and chat off hold for members; the admin posts as a member does.
  await(server_->update(room, Map{{"chatAllowedUsers", Array{Value("ana")}}}));
  as("ben");
  EXPECT_EQ(post("ben"), denied);
  EXPECT_EQ(notice(), QString());
  as("ana");
  EXPECT_EQ(post("ana"), QString());
  await(server_->update(room, Map{{"chatEnabled", false}}));
  EXPECT_EQ(post("ana"), denied);
  EXPECT_EQ(notice(), QString());
}

// Chat settings and challenges are room fields: only the admin changes them.
// A member's challenge progress is written by that member alone, not even by
// the admin who may write the rest of its document.
TEST_F(RoomRulesTest, ChatSettingsChallengesAndProgressHaveOneWriterEach) {
  const std::vector<Map> roomWrites = {
      Map{{"chatEnabled", true}, {"dailyMessageLimit", 5}, {"chatAllowedUsers", Array{Value("ben")}}},
      Map{{"showJoinLeaveMessages", false}},
      Map{{"activeChallenges.c1", Map{{"id", "c1"}, {"type", "mcq"}, {"target", 5}}}},
      Map{{"activeChallenges.c1", Value::deleteField()}},
  };
  for (const QString& who : {QString(), QStringLiteral("ben"), QStringLiteral("eve")}) {
    signIn(who);
    for (size_t i = 0; i < roomWrites.size(); ++i) EXPECT_EQ(update(room, roomWrites[i]), denied) << who.toStdString() << i;
  }
  as("ana");
  for (size_t i = 0; i < roomWrites.size(); ++i) EXPECT_EQ(update(room, roomWrites[i]), QString()) << i;

  const Map progress{{"challengeProgress.c1", 3.0},
                     {"challengeCompleted.c1", false},
                     {"dailyChallengeProgress.2026-03-10.c1", 3.0},
                     {"dailyChallengeCompleted.2026-03-10.c1", false}};
  as("ben");
  EXPECT_EQ(update(room + "/participants/ben", progress), QString());
  EXPECT_EQ(update(room + "/participants/ana", progress), denied);
  for (const auto& [field, value] : progress) {
    // Another value than ben's: the admin writes a member's document, never its progress.
    const Value changed = value.isBool() ? Value(true) : Value(42.0);
    as("ana");
    EXPECT_EQ(update(room + "/participants/ben", Map{{field, changed}}), denied) << field.toStdString();
    signIn(QString());
    EXPECT_EQ(update(room + "/participants/ben", Map{{field, changed}}), denied) << field.toStdString();
  }
  as("ana");
  EXPECT_EQ(update(room + "/participants/ben", Map{{"warningTicket", true}}), QString());
  EXPECT_EQ(update(room + "/participants/ana", progress), QString());
}

}  // namespace
