// What the rankings, attendance, edit and atmosphere sheets do through the
// store, with several users on one cloud: members reading each other's day
// totals (and nothing else of each other), the admin's room details and world,
// and the invitation.
#include "common/Diagnostics.h"
#include "platform/DeploymentSettings.h"
#include "rooms/RoomDayTotals.h"
#include "rooms/RoomInvite.h"
#include "rooms/RoomWorlds.h"
#include "rooms/RoomsRig.h"

using namespace orv;
using namespace orv::test;
using cloud::Map;

namespace {

// Each user works through an own client and provider on one shared store, so what one writes is
// read by another under that reader's own rights. ana's room exists and ben has joined it before
// each test; cy gets no seat here.
class RoomSettingsTest : public RoomsFixture {
 protected:
  const QString code = QStringLiteral("NIGHT1");
  void SetUp() override {
    RoomsFixture::SetUp();
    seedRoom(code, member("ana"), Map{{"description", "Late owls"}, {"joinMethod", "Join Now"}});
    // joinError gives an empty string for a join that went through; without ben as a member the
    // tests below would be checking a stranger's rights.
    ASSERT_EQ(joinError(member("ben"), code), QString());
  }
  // A day document written by its owner.
  void day(const QString& uid, const QString& id, cloud::Value seconds, const char* collection = "dailyStats") {
    // The write goes through the owner's own client. hourly is stored beside the total so that a
    // test can show it is kept from other members.
    await(user(uid).store().set(QStringLiteral("users/%1/%2/%3").arg(uid, QLatin1String(collection), id),
                                Map{{"totalSeconds", seconds}, {"hourly", Map{{"9", 60}}}}));
  }
  // Awaits the task and returns the text of the AppError it ends with, or an empty string if it
  // succeeds. Another kind of exception passes through and fails the test.
  template <typename Task>
  static QString refusal(Task task) {
    try {
      await(std::move(task));
    } catch (const AppError& e) {
      return e.text();
    }
    return QString();
  }
};

TEST_F(RoomSettingsTest, MembersReadEachOthersDayTotalsAndNothingElse) {
  Member& ana = member("ana");
  day("ben", "2026-03-08", 3000);
  day("ben", "2026-03-08", 5000, "daily_stats");  // the larger of the two collections
  // The fraction is dropped, not rounded: the map below holds 4000.
  day("ben", "2026-03-09", 4000.9, "daily_stats");
  day("ben", "2026-3-5", 60);                      // unpadded parts are read as numbers
  day("ben", "2026-03", 999);                      // two parts: skipped
  // One part only, so it is skipped like the id above. An id of three parts with a non-number is
  // treated differently, as the next test shows.
  day("ben", "notadate", 999);
  await(user("ben").store().set("users/ben/study_sessions/s1", Map{{"durationSeconds", 60}}));

  const DayTotals ben = await(loadMemberDailyTotals(ana->services(), "ben"));
  // 8 March is 5000, not the 8000 that adding both collections would give, and the two malformed
  // ids leave no entry.
  EXPECT_EQ(ben, (DayTotals{{QDate(2026, 3, 5), 60}, {QDate(2026, 3, 8), 5000}, {QDate(2026, 3, 9), 4000}}));
  // ana sees only the total of ben's day documents, none of his other data.
  const cloud::DocumentSnapshot seen = await(ana.store().getDocument("users/ben/dailyStats/2026-03-08"));
  // day() stored hourly in this same document, so the single key shows that the read itself was
  // filtered.
  EXPECT_EQ(seen.data.keys(), QStringList{"totalSeconds"});
  EXPECT_EQ(errorCode(ana.store().getQuery(cloud::Query("users/ben/study_sessions"))), QStringLiteral("permission-denied"));
  // A signed-out client reads nothing, so its load gives an empty map.
  ana.user->auth().signOutNow();
  // The sign-out comes last because the reads above need ana's session.
  EXPECT_TRUE(await(loadMemberDailyTotals(ana->services(), "ben")).isEmpty());
}

TEST_F(RoomSettingsTest, AttendanceDaysStartAtTheJoinDateAndABadIdEmptiesOnlyThatMember) {
  Member& ana = member("ana");
  day("ben", "2026-03-01", 7200);
  day("ben", "2026-03-10", 3600);
  day("cy", "2026-03-09", 100);
  day("cy", "2026-xx-05", 100);  // three parts, not all numbers: cy's whole map is empty
  RoomParticipant ben;
  ben.uid = "ben";
  // With a join on 5 March, the 7200 s of 1 March are dropped and 10 March stays.
  ben.joinedAt = localTime(2026, 3, 5, 18).toMSecsSinceEpoch();
  EXPECT_EQ(await(loadMemberAttendanceDays(ana->services(), ben)), (DayTotals{{QDate(2026, 3, 10), 3600}}));
  RoomParticipant cy;
  cy.uid = "cy";
  // The valid 100 s of 9 March are lost too: one unreadable id costs the whole map, but the load
  // still completes without an error.
  EXPECT_TRUE(await(loadMemberAttendanceDays(ana->services(), cy)).isEmpty());
  RoomParticipant bad;
  // ben has day documents by now, so a uid that resolved to his path could bring back entries.
  bad.uid = "../ben";  // never reaches another path
  EXPECT_TRUE(await(loadMemberAttendanceDays(ana->services(), bad)).isEmpty());
}

TEST_F(RoomSettingsTest, OnlyTheAdminUpdatesTheDetailsOfAnExistingRoom) {
  Member& ana = member("ana");
  Member& ben = member("ben");
  RoomDetails shown = await(ana->readRoomDetails(code));
  EXPECT_EQ(shown.description, QStringLiteral("Late owls"));
  EXPECT_EQ(shown.joinMethod, QStringLiteral("Join Now"));

  // Spaces and line breaks are trimmed at both ends before the write; a description of spaces
  // alone is stored as an empty string, as the next update shows.
  await(ana->updateRoomDetails(code, "  \n Quiet hours only \n ", "Join after approval"));
  const cloud::DocumentSnapshot room = read(RoomPaths::room(code));
  EXPECT_EQ(room.get("description").toString(), QStringLiteral("Quiet hours only"));
  EXPECT_EQ(room.get("joinMethod").toString(), QStringLiteral("Join after approval"));
  await(ana->updateRoomDetails(code, "   ", "Join Now"));
  EXPECT_EQ(read(RoomPaths::room(code)).get("description").toString(), QString());

  EXPECT_EQ(refusal(ben->updateRoomDetails(code, "mine now", "Join Now")),
            QStringLiteral("Only the room admin can change these settings."));
  EXPECT_EQ(read(RoomPaths::room(code)).get("joinMethod").toString(), QStringLiteral("Join Now"));

  // An update never brings a deleted room back.
  asServer([&](cloud::DocumentStore& s) { await(s.remove(RoomPaths::room(code))); });
  // The update has to fail on a missing document. A write that creates what it doesn't find would
  // leave a room holding little more than these two fields.
  EXPECT_EQ(errorCode(ana->updateRoomDetails(code, "x", "Join Now")), QStringLiteral("not-found"));
  EXPECT_FALSE(read(RoomPaths::room(code)).exists);
  // Reading the details of a missing room doesn't fail: it gives an empty description and "Join
  // Now".
  shown = await(ana->readRoomDetails(code));
  EXPECT_EQ(shown.description, QString());
  EXPECT_EQ(shown.joinMethod, QStringLiteral("Join Now"));
}

TEST_F(RoomSettingsTest, TheAdminsWorldReachesEveryMemberAndAMembersChoiceIsIgnored) {
  Member& ana = member("ana");
  Member& ben = member("ben");
  EXPECT_EQ(ben->room(code)->environmentId, QStringLiteral("midnight_library"));
  await(ana->setRoomEnvironment(code, "sakura_night"));
  // The new world reaches each provider some time after the write, ana's own included, so both are
  // polled rather than read at once.
  EXPECT_TRUE(waitUntil([&] { return ben->room(code)->environmentId == QLatin1String("sakura_night"); }));
  EXPECT_TRUE(waitUntil([&] { return ana->room(code)->environmentId == QLatin1String("sakura_night"); }));

  await(ben->setRoomEnvironment(code, "exam_mode"));  // silently nothing
  // There is no event to wait for when nothing should happen, so this leaves time for a stray
  // write to land before the store is read.
  processEvents(50);
  EXPECT_EQ(read(RoomPaths::room(code)).get("environmentId").toString(), QStringLiteral("sakura_night"));

  // A failed write is one debug line and nothing else.
  DiagnosticsCapture diag;
  asServer([&](cloud::DocumentStore& s) { await(s.remove(RoomPaths::room(code))); });
  // Unlike updateRoomDetails on a deleted room, this call completes without throwing; the failure
  // shows up in the diagnostics alone.
  await(ana->setRoomEnvironment(code, "exam_mode"));
  EXPECT_TRUE(diag.containsPrefix(QStringLiteral("Failed to update room environment: ")));
  EXPECT_FALSE(read(RoomPaths::room(code)).exists);
}

}  // namespace

TEST(RoomWorldsTable, EightWorldsUnknownIdsLookLikeTheFirst) {
  ASSERT_EQ(roomWorlds().size(), 8u);
  QStringList ids;
  for (const RoomWorld& w : roomWorlds()) ids << w.id;
  // The order matters as well as the ids, because the first entry is the look that an unknown id
  // falls back to.
  EXPECT_EQ(ids, (QStringList{"midnight_library", "dark_academia", "rainy_hostel", "cyber_focus", "sakura_night",
                              "hospital_duty", "coffee_shop", "exam_mode"}));
  EXPECT_EQ(findRoomWorld("hospital_duty")->name, QStringLiteral("Anatomy War Room"));
  // The candle is followed by the variation selector U+FE0F, which asks for the emoji form; a
  // table entry without it would not compare equal.
  EXPECT_EQ(findRoomWorld("dark_academia")->emoji, QStringLiteral("\U0001F56F\uFE0F"));
  EXPECT_EQ(findRoomWorld("cyber_focus")->border, QColor(0x00FF9D));
  // findRoomWorld reports an unknown id with null, so callers must check it, while roomWorldLook
  // returns a usable world for the same id.
  EXPECT_EQ(findRoomWorld("volcano_lair"), nullptr);
  EXPECT_EQ(roomWorldLook("volcano_lair").id, QStringLiteral("midnight_library"));
}

TEST(RoomInvitation, TextSubjectAndLinkFromTheWebAddress) {
  DeploymentSettings settings;
  // The trailing slash must not end up doubled in the link, which has a single one before join.
  settings.webDomain = QStringLiteral("https://study.example.org/");
  const QString link = inviteLink("ab12cd", settings);
  EXPECT_EQ(link, QStringLiteral("https://study.example.org/join?code=AB12CD"));
  // The code is passed in lower case again: the text puts it in upper case itself and takes the
  // link as given.
  EXPECT_EQ(roomInviteText("Night Owls", "ab12cd", link),
            QStringLiteral("Join my study room \"Night Owls\" on Orvane Timer!\n\nTap to join: "
                           "https://study.example.org/join?code=AB12CD\nOr open the app and use room code: AB12CD"));
  EXPECT_EQ(roomInviteSubject("Night Owls"), QStringLiteral("Join Night Owls on Orvane Timer"));
}
