// Joining, viewing and leaving, each side of a flow played by its own member
// (own client, account and RoomProvider) on one store.
#include <QSignalSpy>

#include "common/Diagnostics.h"
#include "platform/telemetry/TelemetrySink.h"
#include "rooms/RoomsRig.h"

using namespace orv;
using namespace orv::test;
using cloud::Array;
using cloud::Map;
using cloud::Value;

namespace {

// Fixture for the two-sided flows. The assertions look in two places: hasMember asks what one
// member's provider has received through its listeners, while joinedRoomsOf reads the stored user
// document. The two can differ for a moment after a write, which is why many checks sit inside
// waitUntil.
class RoomJoinTest : public RoomsFixture {
 protected:
  const QString code = QStringLiteral("ABC123");
  // Returns false both when the viewer does not have the room and when the uid is not among its
  // participants, so it can be polled before the room has arrived.
  bool hasMember(Member& viewer, const QString& uid) {
    const JoinedRoom* r = viewer->room(code);
    if (!r) return false;
    for (const auto& p : r->participants)
      if (p.uid == uid) return true;
    return false;
  }
  // Reads from the store and not from a provider, so it shows what a restart or another device of
  // this user would find.
  QStringList joinedRoomsOf(const QString& uid) {
    return read(RoomPaths::user(uid)).data.value(QStringLiteral("joinedRooms")).toStringList();
  }
};

TEST_F(RoomJoinTest, FreshJoinTakesASeatWritesTheMemberAndIsSeenByTheOthers) {
  Member& ana = member("ana");
  seedRoom(code, ana);
  Member& ben = member("ben");
  // Set before the join so that the new seat document has something to carry over: the 300
  // seconds, the task and the score belong to the day so far, while roomSecondsElapsed below still
  // has to start at 0.
  ben.sources->setTimer({.todaySeconds = 300, .isRunning = false, .task = "Anatomy", .score = 40, .dayOffs = {}});
  await(ben->setUserName("Ben"));
  // Taken before the join and compared exactly with joinedAt, so the stamp must come from the
  // test's clock and not from the machine's.
  const qint64 joinMs = clock_->nowMs();

  // Blanks and lower case are part of the test: the typed code has to be normalised to ABC123
  // before a path is built from it.
  EXPECT_EQ(joinError(ben, QStringLiteral(" abc123 ")), QString());
  EXPECT_EQ(count(code), 2);
  const auto doc = read(RoomPaths::participant(code, "ben"));
  ASSERT_TRUE(doc.exists);
  EXPECT_EQ(doc.get("name").toString(), QStringLiteral("Ben"));
  EXPECT_EQ(doc.get("secondsElapsed").toInt(), 300);
  EXPECT_EQ(doc.get("currentTask").toString(), QStringLiteral("Anatomy"));
  EXPECT_EQ(doc.get("roomSecondsElapsed"), Value(0));
  EXPECT_EQ(doc.get("joinedAt").toInt(), joinMs);
  EXPECT_EQ(joinedRoomsOf("ben"), QStringList{code});
  EXPECT_EQ(systemNotices(code), QStringList{QStringLiteral("Ben joined the room")});
  EXPECT_EQ(ben->roomProfiles().value(code).value("roomName"), QStringLiteral("Room ABC123"));
  EXPECT_TRUE(TelemetrySink::instance().recentLogLines().contains(QStringLiteral("joinRoom: ABC123 rejoin=false")));
  bool logged = false;
  // The flag is matched as the number 0 under "is_rejoin", together with the event name, so a
  // room_joined event that reports a rejoin would not satisfy this.
  for (const auto& e : TelemetrySink::instance().recentEvents())
    logged |= e.name == QLatin1String("room_joined") && e.params.contains(std::pair<QString, QVariant>(QStringLiteral("is_rejoin"), 0));
  EXPECT_TRUE(logged);
  // Both see both members through their participants listeners.
  EXPECT_TRUE(waitUntil([&] { return hasMember(ana, "ben") && hasMember(ben, "ana"); }));
  // A second join by someone already seated is refused with a message of its own, unlike the
  // silent rejoin after a restart.
  EXPECT_EQ(joinError(ben, code), QStringLiteral("You are already in this room."));
}

TEST_F(RoomJoinTest, RefusalsLeaveNothingBehind) {
  Member& ana = member("ana");
  // Two separate lists: bo is blocked, kim is banned. Only the block is tried here; how an entry
  // in bannedUsers behaves when its user types the code is covered by the kick test further down.
  seedRoom(code, ana,
           Map{{"blockedUsers", Array{Value("bo")}}, {"bannedUsers", Array{Value("kim")}}});
  seedRoom(QStringLiteral("APPRV1"), ana, Map{{"joinMethod", "Join after approval"}});
  asServer([&](cloud::DocumentStore& s) {
    await(s.set(RoomPaths::user("perma"), Map{{"isPermaBanned", true}}));
    // 7 March 09:05 local time, after "now" (10 March 2026 09:00) only in the next year.
    await(s.set(RoomPaths::user("temp"), Map{{"roomBanUntil", localTime(2027, 3, 7, 9, 5).toMSecsSinceEpoch()}}));
    // Ended the day before the test's "now" of 10 March 2026, so the field is present but must no
    // longer refuse.
    await(s.set(RoomPaths::user("past"), Map{{"roomBanUntil", localTime(2026, 3, 9, 9, 5).toMSecsSinceEpoch()}}));
  });
  // The code with slashes would lead to a deeper document if it were pasted into a room path. It
  // has to be turned away with the same text as an unknown or too short code.
  struct Case {
    const char* uid;
    QString code;
    QString error;
  } cases[] = {
      {"ben", QStringLiteral("ZZZ999"), QStringLiteral("Room not found! Please check the 6-character code.")},
      {"ben", QStringLiteral("AB/participants/ana/x"), QStringLiteral("Room not found! Please check the 6-character code.")},
      {"ben", QStringLiteral("ABC12"), QStringLiteral("Room not found! Please check the 6-character code.")},
      {"bo", code, QStringLiteral("You have been permanently blocked from this room.")},
      {"perma", code, QStringLiteral("Your account has been permanently banned from all study rooms.")},
      {"temp", code, QStringLiteral("You are temporarily banned from rooms until 7/3 09:05.")},
      {"ben", QStringLiteral("APPRV1"),
       QStringLiteral("This room requires admin approval. Send a join request from the room's join screen.")},
  };
  for (const auto& c : cases) {
    Member& m = member(c.uid);
    EXPECT_EQ(joinError(m, c.code), c.error) << c.uid << " " << c.code.toStdString();
    EXPECT_TRUE(m->rooms().empty());
  }
  // count(code) and the number of participant documents are checked side by side, because a
  // refused join could disturb either one without the other.
  EXPECT_EQ(count(code), 1);
  EXPECT_EQ(count(QStringLiteral("APPRV1")), 1);
  EXPECT_EQ(await(backEndStore().count(cloud::Query(RoomPaths::participants(code)))), 1);
  EXPECT_EQ(systemNotices(code), QStringList());
  // A ban that has ended does not refuse.
  EXPECT_EQ(joinError(member("past"), code), QString());
  // Signed out: no uid to build paths from.
  Member& out = member("out");
  // The sign-out reaches the provider through the event loop, so the test waits for the uid to
  // empty. Joining earlier could still run as the old user.
  out.user->auth().signOutNow();
  EXPECT_TRUE(waitUntil([&] { return out->roomUserId().isEmpty(); }));
  EXPECT_EQ(joinError(out, code), QStringLiteral("Not logged in."));
}

TEST_F(RoomJoinTest, TwoClientsRaceForTheLastSeatAndExactlyOneWins) {
  Member& ana = member("ana");
  // Room for two with ana already in it, which leaves a single seat for ben and cy.
  seedRoom(code, ana, Map{{"capacity", 2}});
  Member& ben = member("ben");
  Member& cy = member("cy");
  // "pending" keeps an unfinished attempt apart from a successful one, since success is reported
  // as an empty string.
  QString benError = QStringLiteral("pending"), cyError = QStringLiteral("pending");
  // Captures nothing and takes the code by value, so the coroutine holds what it needs in its own
  // frame after each suspension. AppError is caught here because the loser's refusal is an
  // expected outcome.
  auto attempt = [](Member& m, QString c, QString* out) -> QCoro::Task<void> {
    try {
      co_await m->joinRoom(c);
      *out = QString();
    } catch (const AppError& e) {
      *out = e.text();
    }
  };
  // A QCoro task starts running as soon as it is called and stops at its first real suspension.
  // Starting both before waiting for either lets the two joins overlap; awaiting the first one
  // here would turn the race into a plain sequence.
  auto first = attempt(ben, code, &benError);
  auto second = attempt(cy, code, &cyError);
  ASSERT_TRUE(waitUntil([&] { return benError != "pending" && cyError != "pending"; }, 10000));
  const QString full = QStringLiteral("This room is full (2/2 participants). Please try another room.");
  // Either of them may win, so both outcomes are accepted, but the loser must get the "full"
  // message and not some other error.
  EXPECT_TRUE((benError.isEmpty() && cyError == full) || (cyError.isEmpty() && benError == full))
      << benError.toStdString() << " / " << cyError.toStdString();
  // A lost update would show here: two winners could leave the count at 2 with three documents, or
  // the other way round.
  EXPECT_EQ(count(code), 2);
  EXPECT_EQ(await(backEndStore().count(cloud::Query(RoomPaths::participants(code)))), 2);
}

TEST_F(RoomJoinTest, RestartRejoinsWithoutASecondSeatOrNotice) {
  Member& ana = member("ana");
  seedRoom(code, ana);
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, code), QString());
  // Gives the room seconds a known starting point of 0 before the timer moves on.
  ben.sources->setTimer({.todaySeconds = 0, .isRunning = true, .task = "General Study", .score = 0, .dayOffs = {}});
  clock_->advance(1000);
  // The timer gains 120 seconds while the clock moves by only one. The 120 room seconds expected
  // below therefore come from the change in todaySeconds, not from the time between syncs.
  ben.sources->setTimer({.todaySeconds = 120, .isRunning = true, .task = "General Study", .score = 0, .dayOffs = {}});
  await(ben->syncAllJoinedRooms());
  const qint64 roomSecondsBefore = read(RoomPaths::participant(code, "ben")).get("roomSecondsElapsed").toInt();
  EXPECT_EQ(roomSecondsBefore, 120);

  // The new provider has to find the room through the saved list and take its room seconds from
  // the stored seat. Waiting for isSeeded matters: before that, roomSeconds need not show the
  // stored 120 yet.
  restartMember(ben);
  ASSERT_TRUE(waitUntil([&] { return ben->hasRoom(code) && ben->isSeeded(code); }));
  EXPECT_EQ(count(code), 2);
  // The one notice is from the first join; coming back must not announce ben again.
  EXPECT_EQ(systemNotices(code).size(), 1);
  EXPECT_EQ(ben->roomSeconds(code), roomSecondsBefore);
  EXPECT_TRUE(ben->savedRoomIds().contains(code));
  // The admin's restart keeps the room whole as well.
  restartMember(ana);
  ASSERT_TRUE(waitUntil([&] { return ana->hasRoom(code) && ana->isRoomAdmin(code); }));
  EXPECT_TRUE(read(RoomPaths::room(code)).exists);
}

TEST_F(RoomJoinTest, ClosingTheAppLeavesEveryRoomInPlace) {
  Member& ana = member("ana");
  seedRoom(code, ana);
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, code), QString());
  // Destroys the providers without calling leaveRoom, as quitting the app does. Even the admin's
  // going away must not count as leaving, because an admin's leave deletes the room.
  ben.rooms.reset();
  ana.rooms.reset();
  // Gives a late write from the destroyed providers the chance to arrive, so that the checks below
  // would notice it.
  processEvents(10);
  EXPECT_TRUE(read(RoomPaths::room(code)).exists);
  EXPECT_EQ(count(code), 2);
  EXPECT_TRUE(read(RoomPaths::participant(code, "ana")).exists);
  EXPECT_TRUE(read(RoomPaths::participant(code, "ben")).exists);
  EXPECT_EQ(joinedRoomsOf("ana"), QStringList{code});
  EXPECT_EQ(joinedRoomsOf("ben"), QStringList{code});
  EXPECT_EQ(systemNotices(code).size(), 1);  // only ben's join
}

TEST_F(RoomJoinTest, MemberLeaveAndAdminLeave) {
  Member& ana = member("ana");
  seedRoom(code, ana);
  Member& ben = member("ben");
  Member& cy = member("cy");
  ASSERT_EQ(joinError(ben, code), QString());
  ASSERT_EQ(joinError(cy, code), QString());
  // Named only after joining, so the notice below has to use the name as it is at the time of
  // leaving.
  await(ben->setUserName("Ben"));
  EXPECT_EQ(count(code), 3);

  await(ben->leaveRoom(code));
  EXPECT_FALSE(ben->hasRoom(code));
  EXPECT_FALSE(read(RoomPaths::participant(code, "ben")).exists);
  EXPECT_EQ(count(code), 2);
  // Polled instead of asserted at once, since the user document may be updated after leaveRoom has
  // returned.
  EXPECT_TRUE(waitUntil([&] { return joinedRoomsOf("ben").isEmpty(); }));
  EXPECT_TRUE(systemNotices(code).contains(QStringLiteral("Ben left the room")));

  // The admin's leave deletes the room and its members; cy's listener drops it.
  DiagnosticsCapture capture;
  await(ana->leaveRoom(code));
  EXPECT_FALSE(read(RoomPaths::room(code)).exists);
  EXPECT_EQ(await(backEndStore().count(cloud::Query(RoomPaths::participants(code)))), 0);
  // cy did nothing herself: her own app has to notice the deletion and also take the code out of
  // her user document.
  EXPECT_TRUE(waitUntil([&] { return !cy->hasRoom(code) && joinedRoomsOf("cy").isEmpty(); }));
  EXPECT_TRUE(waitUntil([&] { return joinedRoomsOf("ana").isEmpty(); }));
  // Messages stay for the record.
  EXPECT_FALSE(systemNotices(code).isEmpty());
}

TEST_F(RoomJoinTest, MembersAreToldOfADeletedRoomOrAGoneSeatWithoutCrashReports) {
  Member& ana = member("ana");
  seedRoom(code, ana);
  // A second room that only ben joins, so that the loss of the first can be shown to leave it
  // alone.
  seedRoom("SEAT01", ana);
  Member& ben = member("ben");
  Member& cy = member("cy");
  for (Member* m : {&ben, &cy}) ASSERT_EQ(joinError(*m, code), QString());
  ASSERT_EQ(joinError(ben, "SEAT01"), QString());
  ASSERT_TRUE(waitUntil([&] { return hasMember(ben, "cy") && hasMember(cy, "ben"); }));
  // Joins reason and error into one text per report, so a failing comparison prints what was
  // reported.
  const auto crashes = [] {
    QStringList reasons;
    for (const auto& c : TelemetrySink::instance().recentCrashes()) reasons << c.reason + QStringLiteral(": ") + c.error;
    return reasons;
  };
  // TelemetrySink is one instance shared by the whole process and may already hold reports, so the
  // test compares with this snapshot instead of expecting an empty list.
  const QStringList before = crashes();

  // Deleted from the admin console: the members first, then the room.
  asServer([&](cloud::DocumentStore& s) {
    // The seats go in one batch while the room document still exists. Members can therefore see
    // their seat vanish first and the room afterwards, and both events must end in one quiet
    // removal.
    cloud::WriteBatch batch;
    for (const char* uid : {"ana", "ben", "cy"}) batch.remove(RoomPaths::participant(code, uid));
    await(s.commit(std::move(batch)));
    await(s.remove(RoomPaths::room(code)));
  });
  ASSERT_TRUE(waitUntil([&] { return !ben->hasRoom(code) && !cy->hasRoom(code) && !ana->hasRoom(code); }));
  // The name has to be kept from before the deletion, as the store no longer has it.
  EXPECT_EQ(ben->removedRoomName(), std::optional<QString>(QStringLiteral("Room ABC123")));
  EXPECT_EQ(cy->removedRoomName(), std::optional<QString>(QStringLiteral("Room ABC123")));
  EXPECT_TRUE(waitUntil([&] { return joinedRoomsOf("ben") == QStringList{"SEAT01"} && joinedRoomsOf("cy").isEmpty(); }));
  // Lets a late crash report arrive before the lists are compared.
  processEvents(5);
  EXPECT_EQ(crashes().join("; ").toStdString(), before.join("; ").toStdString()) << "a room that is simply gone is no crash";
  EXPECT_TRUE(ben->hasRoom("SEAT01"));

  // Only ben's seat goes (left on another device): his app drops the room and says so.
  ben->clearRemovedRoomName();
  asServer([&](cloud::DocumentStore& s) { await(s.remove(RoomPaths::participant("SEAT01", "ben"))); });
  ASSERT_TRUE(waitUntil([&] { return !ben->hasRoom("SEAT01"); }));
  EXPECT_EQ(ben->removedRoomName(), std::optional<QString>(QStringLiteral("Room SEAT01")));
  EXPECT_TRUE(waitUntil([&] { return joinedRoomsOf("ben").isEmpty(); }));
  EXPECT_FALSE(read(RoomPaths::participant("SEAT01", "ben")).exists) << "nothing seats him again";
  EXPECT_EQ(crashes().join("; ").toStdString(), before.join("; ").toStdString());
}

TEST_F(RoomJoinTest, LeaveWithNoticesOffStillCleansUp) {
  Member& ana = member("ana");
  // With the notices switched off, neither the join nor the leave may write one, but the seat and
  // the count must still be taken back.
  seedRoom(code, ana, Map{{"showJoinLeaveMessages", false}});
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, code), QString());
  await(ben->leaveRoom(code));
  EXPECT_EQ(systemNotices(code), QStringList());
  EXPECT_FALSE(read(RoomPaths::participant(code, "ben")).exists);
  EXPECT_EQ(count(code), 1);
}

TEST_F(RoomJoinTest, AKickedUserIsNotSeatedAgainByTheAppButMayRejoinByCode) {
  Member& ana = member("ana");
  seedRoom(code, ana);
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, code), QString());
  // Waits until ben's app has the room's document and not just an entry for it, so the kick meets
  // a fully loaded room.
  ASSERT_TRUE(waitUntil([&] { return ben->room(code) && ben->room(code)->adminId; }));
  // The kick's first write removes ben's document; a pass of ben's that comes
  // after it must not write the document back.
  cloud::WriteBatch seatOut;  // the seat and the count go together
  seatOut.remove(RoomPaths::participant(code, "ben"));
  seatOut.update(RoomPaths::room(code), Map{{"participantCount", Value::increment(-1)}});
  await(ana.store().commit(std::move(seatOut)));
  // Confirms the moment between the kick's two writes: the seat is gone from the store while ben's
  // provider still lists the room, so the sync that follows really has a room to work on.
  ASSERT_TRUE(ben->hasRoom(code));
  await(ben->syncSpecificRoom(code));
  EXPECT_FALSE(read(RoomPaths::participant(code, "ben")).exists);
  // Then the ban: ben's room listener removes the room here.
  await(ana.store().update(RoomPaths::room(code), Map{{"bannedUsers", Value::arrayUnion({Value("ben")})}}));
  // The removal arrives through the room's document, and with it the name for the message.
  ASSERT_TRUE(waitUntil([&] { return !ben->hasRoom(code); }));
  EXPECT_EQ(ben->removedRoomName(), QStringLiteral("Room ABC123"));
  ben->clearRemovedRoomName();
  EXPECT_TRUE(waitUntil([&] { return joinedRoomsOf("ben").isEmpty(); }));

  // ben's other device puts the room back into joinedRooms (it had not seen the
  // kick): the user-document listener's automatic join must not seat him.
  asServer([&](cloud::DocumentStore& s) {
    await(s.setMerge(RoomPaths::user("ben"), Map{{"joinedRooms", Value::arrayUnion({Value(code)})}}));
  });
  // Two signs that the automatic join was tried and refused: the code is marked stale and the
  // entry is taken out of joinedRooms again. Checking only hasRoom could pass before anything had
  // happened.
  ASSERT_TRUE(waitUntil([&] { return ben->staleRoomIds().contains(code) && joinedRoomsOf("ben").isEmpty(); }));
  EXPECT_FALSE(ben->hasRoom(code));
  // Only ana is left: two seats minus the one the kick took, and none added by the refused join.
  EXPECT_EQ(count(code), 1);
  EXPECT_TRUE(read(RoomPaths::room(code)).get("bannedUsers").toStringList().contains("ben"));
  EXPECT_FALSE(read(RoomPaths::participant(code, "ben")).exists);

  // At the next start the saved entry (if any) is refused too, and the tab is
  // told with the stored room name.
  asServer([&](cloud::DocumentStore& s) {
    await(s.setMerge(RoomPaths::user("ben"), Map{{"joinedRooms", Value::arrayUnion({Value(code)})}}));
  });
  // A new provider, so the earlier stale mark cannot be what refuses the room; the ban in the
  // store has to do it.
  restartMember(ben);
  ASSERT_TRUE(waitUntil([&] { return joinedRoomsOf("ben").isEmpty() && ben->removedRoomName(); }));
  EXPECT_EQ(ben->removedRoomName(), QStringLiteral("Room ABC123"));
  EXPECT_FALSE(ben->hasRoom(code));
  EXPECT_EQ(count(code), 1);

  // Entering the code again is the user's own choice: it lifts the kick.
  EXPECT_EQ(joinError(ben, code), QString());
  EXPECT_EQ(count(code), 2);
  EXPECT_FALSE(read(RoomPaths::room(code)).get("bannedUsers").toStringList().contains("ben"));
}

TEST_F(RoomJoinTest, SavedRoomsThatAreGoneArePruned) {
  Member& ben = member("ben");
  // ben's joinedRooms: a deleted room and an entry that is no code at all.
  asServer([&](cloud::DocumentStore& s) {
    // The second entry would climb out of the rooms' path if it were used as it stands, so it has
    // to be dropped without being looked up as a room.
    await(s.set(RoomPaths::user("ben"), Map{{"joinedRooms", Array{Value("GONE11"), Value("AB/../x")}}}));
  });
  DiagnosticsCapture capture;
  // The saved list is read when a provider starts, hence the restart after the document is in
  // place.
  restartMember(ben);
  ASSERT_TRUE(waitUntil([&] { return joinedRoomsOf("ben").isEmpty(); }));
  processEvents(10);
  EXPECT_TRUE(ben->rooms().empty());
  // ben never sat in this room, so nobody has to be told, unlike the kicked member above who gets
  // the room's name after his restart.
  EXPECT_FALSE(ben->removedRoomName().has_value());
  EXPECT_TRUE(ben->staleRoomIds().contains("GONE11"));
  EXPECT_TRUE(capture.contains(QStringLiteral("Pruned stale joinedRoom: GONE11")));
  // Cleaning up must not write to the missing room, since a merge there would bring it back as a
  // nearly empty document.
  EXPECT_FALSE(read(RoomPaths::room("GONE11")).exists);
}

TEST_F(RoomJoinTest, AJoinOnAnotherDeviceArrivesWithoutASecondSeat) {
  Member& ana = member("ana");
  seedRoom(code, ana);
  Member& ben = member("ben");
  // Opened before the join, so the second device learns of the room while running and not from its
  // first load.
  auto onPhone = secondDevice("ben");
  ASSERT_EQ(joinError(ben, code), QString());
  ASSERT_TRUE(waitUntil([&] { return onPhone->hasRoom(code); }));
  // The second device already lists the room; these rounds give a wrong second seat or notice time
  // to show.
  processEvents(5);
  EXPECT_EQ(count(code), 2);
  EXPECT_EQ(systemNotices(code).size(), 1);
}

TEST_F(RoomJoinTest, ViewingWritesNothingAndJoiningAViewedRoomTakesASeat) {
  Member& ana = member("ana");
  seedRoom(code, ana);
  Member& ben = member("ben");
  EXPECT_THROW(await(ben->viewRoom("NOPE00")), AppError);
  // Lower case on purpose: viewing normalises the code just as joining does.
  await(ben->viewRoom(code.toLower()));
  ASSERT_TRUE(ben->room(code) && ben->room(code)->viewOnly);
  EXPECT_TRUE(waitUntil([&] { return hasMember(ben, "ana") && ben->room(code)->adminId == QStringLiteral("ana"); }));
  // A sync pass covers joined rooms; a viewed one must be skipped, or looking at a room would
  // create a seat document without raising the count.
  await(ben->syncAllJoinedRooms());
  EXPECT_FALSE(read(RoomPaths::participant(code, "ben")).exists);
  EXPECT_EQ(count(code), 1);

  // The provider already has this room, but only as a view, so the join must go through instead of
  // answering "You are already in this room."
  EXPECT_EQ(joinError(ben, code), QString());
  EXPECT_FALSE(ben->room(code)->viewOnly);
  EXPECT_EQ(count(code), 2);
  EXPECT_TRUE(read(RoomPaths::participant(code, "ben")).exists);

  // Leaving a viewed room writes nothing.
  Member& cy = member("cy");
  await(cy->viewRoom(code));
  await(cy->leaveRoom(code));
  EXPECT_FALSE(cy->hasRoom(code));
  // ana and ben. Taking one off for cy, who never had a seat, would leave the count one short.
  EXPECT_EQ(count(code), 2);
  EXPECT_EQ(systemNotices(code).size(), 1);
}

TEST_F(RoomJoinTest, OneBadMemberDocumentOrChallengeDoesNotHideTheRestOrABan) {
  Member& ana = member("ana");
  seedRoom(code, ana);
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, code), QString());
  asServer([&](cloud::DocumentStore& s) {
    // Text where a number belongs. Only this participant may be dropped; an error that escaped
    // would lose the whole list with it.
    await(s.set(RoomPaths::participant(code, "zed"), Map{{"name", "Zed"}, {"secondsElapsed", "lots"}}));
    // "ok" is a proper map and "bad" is a bare number, so the parser has to skip one entry and
    // keep its neighbour.
    await(s.setMerge(RoomPaths::room(code), Map{{"activeChallenges", Map{{"ok", Map{{"type", "hours"}}}, {"bad", 3}}}}));
  });
  // Waiting for "ok" proves that the update containing "bad" has been read, and not merely that
  // nothing has arrived yet.
  ASSERT_TRUE(waitUntil([&] { return hasMember(ana, "ben") && ana->room(code)->activeChallenges.contains("ok"); }));
  EXPECT_FALSE(hasMember(ana, "zed"));
  EXPECT_TRUE(hasMember(ana, "ana"));
  // A ban still reaches the member while the bad entry is there.
  asServer([&](cloud::DocumentStore& s) {
    await(s.update(RoomPaths::room(code), Map{{"bannedUsers", Value::arrayUnion({Value("ben")})}}));
  });
  EXPECT_TRUE(waitUntil([&] { return !ben->hasRoom(code); }));
}

TEST_F(RoomJoinTest, SigningOutClearsRoomsAndAnotherUserGetsTheirOwn) {
  Member& ana = member("ana");
  seedRoom(code, ana);
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, code), QString());
  await(ben->setUserName("Ben"));
  ben.user->auth().signOutNow();
  ASSERT_TRUE(waitUntil([&] { return ben->rooms().empty() && ben->roomUserId().isEmpty(); }));
  EXPECT_TRUE(ben->roomProfiles().isEmpty());
  // The stored copy goes as well as the one in memory, so the next user of this device does not
  // start with ben's rooms.
  EXPECT_FALSE(ben.user->prefs().contains(kRoomProfilesKey));
  // The display name stays after signing out, in contrast to the rooms and their profiles.
  EXPECT_EQ(ben->roomUserName(), QStringLiteral("Ben"));
  EXPECT_TRUE(read(RoomPaths::participant(code, "ben")).exists);  // nothing was left in the cloud
  // ana signs in on ben's app: her rooms come back there.
  ben.user->auth().signIn("ana");
  // Her rooms are loaded for the new uid alone. She is still signed in on her own app too, so this
  // acts as a second device of hers.
  EXPECT_TRUE(waitUntil([&] { return ben->hasRoom(code) && ben->roomUserId() == QStringLiteral("ana"); }));
}

}  // namespace

// A view of one room follows that room only: a seat or the document of
// another joined room changing reaches neither it nor changed(); a chat view
// (no seats) follows the room's document, not its seats.
TEST_F(RoomJoinTest, AViewOfOneRoomFollowsThatRoomOnly) {
  const QString other = QStringLiteral("XYZ789");
  Member& ana = member("ana");
  seedRoom(code, ana);
  seedRoom(other, ana);
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, code), QString());
  ASSERT_EQ(joinError(ben, other), QString());
  // Lets the updates from the two joins run out before anything is connected, so the counters
  // start from a quiet state.
  processEvents(5);
  QObject views;
  int seatsView = 0, chatView = 0;
  followRoom(*ben, &views, code, /*seats=*/true, [&] { ++seatsView; });
  followRoom(*ben, &views, code, /*seats=*/false, [&] { ++chatView; });
  // Stands for the listeners of changed(), which must stay silent while a single room's contents
  // change.
  QSignalSpy rooms(ben.rooms.get(), &RoomProvider::changed);
  // Gives -1 when ana is not listed, which cannot match one of the timestamps used below.
  const auto anaUpdatedIn = [&](const QString& room) {
    for (const RoomParticipant& p : ben->room(room)->participants)
      if (p.uid == QLatin1String("ana")) return p.lastUpdatedMs;
    return qint64(-1);
  };
  // Returns only once ben's provider holds the new timestamp. A counter still at 0 after that
  // means the view was not told, not that the update was late. Each call needs a new time, or the
  // wait would be met by the old value.
  const auto touchAnasSeat = [&](const QString& room, qint64 at) {
    asServer([&](cloud::DocumentStore& s) {
      await(s.update(RoomPaths::participant(room, "ana"), Map{{QStringLiteral("lastUpdated"), at}}));
    });
    EXPECT_TRUE(waitUntil([&] { return anaUpdatedIn(room) == at; }));
  };

  touchAnasSeat(other, clock_->nowMs() + 1000);
  asServer([&](cloud::DocumentStore& s) {
    await(s.setMerge(RoomPaths::room(other), Map{{QStringLiteral("environmentId"), QStringLiteral("rainy_hostel")}}));
  });
  EXPECT_TRUE(waitUntil([&] { return ben->room(other)->environmentId == QLatin1String("rainy_hostel"); }));
  EXPECT_EQ(seatsView, 0);
  EXPECT_EQ(chatView, 0);
  EXPECT_EQ(rooms.count(), 0);

  touchAnasSeat(code, clock_->nowMs() + 2000);
  // At least once, not exactly once, as one write may lead to more than one notification.
  EXPECT_GE(seatsView, 1);
  EXPECT_EQ(chatView, 0);
  asServer([&](cloud::DocumentStore& s) {
    await(s.setMerge(RoomPaths::room(code), Map{{QStringLiteral("chatEnabled"), false}}));
  });
  EXPECT_TRUE(waitUntil([&] { return chatView >= 1; }));
  // Even a change in the followed room goes to its own followers and not through changed().
  EXPECT_EQ(rooms.count(), 0);

  // Leaving the other room changes the rooms: every view hears it.
  const int seatsBefore = seatsView, chatBefore = chatView;
  await(ben->leaveRoom(other));
  EXPECT_GT(seatsView, seatsBefore);
  EXPECT_GT(chatView, chatBefore);
}
