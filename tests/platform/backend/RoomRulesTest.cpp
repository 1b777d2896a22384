// The back end's rules for rooms, their members, reports and the room bans of
// the user document: each rule tried by the owner, by another signed-in user
// and by a signed-out client.
#include <QDateTime>
#include <QTimeZone>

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
  void as(const QString& uid, bool anonymous = false, QVariantMap claims = {}) {
    me_ = uid;
    verified_ = !anonymous && claims.value(QStringLiteral("email_verified"), true).toBool();
    signIn(uid, anonymous, std::move(claims));
  }
  // A message as the chat sends it: with the sender's count of the day in the
  // same commit (count: the count written, by default the honest one).
  QString send(Map message, std::optional<qint64> count = std::nullopt, bool withCount = true) {
    const QString id = QStringLiteral("m%1").arg(++sent_);
    const QString countPath = room + "/chatCounts/" + me_;
    const DocumentSnapshot counted = cloud::isValidDocumentId(me_) ? await(server_->getDocument(countPath)) : DocumentSnapshot{};
    const QString day = QDateTime::fromMSecsSinceEpoch(clock_->nowMs(), QTimeZone::utc()).toString("yyyy-MM-dd");
    const bool sameDay = counted.exists && counted.get("day") == Value(day);
    Map tally{{"day", day}, {"count", count.value_or(sameDay ? counted.get("count").toInt() + 1 : 1)}, {"messageId", id}};
    if (message.value("type") == Value("chat"))
      tally.set("lastChatAt", Value::serverTimestamp());
    else if (counted.exists && counted.data.contains("lastChatAt"))
      tally.set("lastChatAt", counted.get("lastChatAt"));
    WriteBatch b;
    b.set(room + "/messages/" + id, std::move(message));
    if (withCount && cloud::isValidDocumentId(me_)) b.set(countPath, std::move(tally));
    return commit(std::move(b));
  }
  // A passcode tried as the join tries it: counted first, in a commit of its
  // own (for a caller without a verified address in the room's shared count
  // too), then proven (the proof is refused unless the passcode is the room's).
  QString tryPasscode(const QString& hash) {
    WriteBatch counted;
    counted.set(room + "/passcodeTries/" + me_, countedOnce(room + "/passcodeTries/" + me_, {{"hash", hash}}));
    if (!verified_) counted.set(room + sharedTries, countedOnce(room + sharedTries));
    if (const QString refused = commit(std::move(counted)); !refused.isEmpty()) return QStringLiteral("tries: ") + refused;
    return set(room + "/passcodes/" + me_, Map{{"hash", hash}});
  }
  // A window's count as stored, moved by one (a new window once the hour is over).
  Map countedOnce(const QString& path, Map fields = {}) {
    const DocumentSnapshot was = await(server_->getDocument(path));
    const Value start = was.get("windowStart");
    const bool inWindow = start.asTimestamp() && clock_->nowMs() - start.asTimestamp()->toMs() < 3600000;
    fields.set("count", inWindow ? was.get("count").toInt() + 1 : 1);
    fields.set("windowStart", inWindow ? start : Value::serverTimestamp());
    return fields;
  }
  QString set(const QString& path, Map data, SetOptions options = {}) {
    return errorCode(store().set(path, std::move(data), std::move(options)));
  }
  QString update(const QString& path, Map data) { return errorCode(store().update(path, std::move(data))); }
  QString remove(const QString& path) { return errorCode(store().remove(path)); }
  QString commit(WriteBatch batch) { return errorCode(store().commit(std::move(batch))); }
  static Map newRoom(const QString& admin) {
    return Map{{"name", "Fresh"}, {"adminId", admin}, {"participantCount", 1}, {"bannedUsers", Array{}},
               {"blockedUsers", Array{}}, {"password", ""}, {"hasPassword", false}};
  }
  // A seat as the join's transaction writes it: the member's document and the count together.
  static WriteBatch seat(const QString& uid, qint64 by = 1, std::optional<Value> banned = std::nullopt) {
    WriteBatch b;
    b.set(QStringLiteral("rooms/ABC123/participants/") + uid, Map{{"name", uid}});
    Map count{{"participantCount", Value::increment(by)}};
    if (banned) count.set("bannedUsers", *banned);
    b.update(QStringLiteral("rooms/ABC123"), std::move(count));
    return b;
  }
  // A member's leave: its document and its seat in the count.
  static WriteBatch leave(const QString& uid) {
    WriteBatch b;
    b.remove(QStringLiteral("rooms/ABC123/participants/") + uid);
    b.update(QStringLiteral("rooms/ABC123"), Map{{"participantCount", Value::increment(-1)}});
    return b;
  }
  // The admin's approval of uid's request, all four writes in one batch.
  static WriteBatch approval(const QString& uid, const QString& code = QStringLiteral("ABC123")) {
    const QString r = QStringLiteral("rooms/") + code;
    WriteBatch b;
    b.update(r + "/requests/" + uid, Map{{"status", "approved"}});
    b.set(r + "/participants/" + uid, Map{{"name", uid}, {"secondsElapsed", 0}});
    b.update(r, Map{{"participantCount", Value::increment(1)}});
    b.set(QStringLiteral("users/") + uid, Map{{"joinedRooms", Value::arrayUnion({Value(code)})}}, SetOptions::Merge());
    return b;
  }
  void fileRequest(const QString& uid, const QString& code = QStringLiteral("ABC123")) {
    await(server_->set(QStringLiteral("rooms/%1/requests/%2").arg(code, uid), Map{{"userId", uid}, {"status", "pending"}}));
  }
  qint64 count() { return await(server_->getDocument(room)).get("participantCount").toInt(); }

  const QString denied = QStringLiteral("permission-denied");
  const QString sharedTries = QStringLiteral("/passcodeGuesses/shared");
  QString me_;
  bool verified_ = false;
  int sent_ = 0;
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
  EXPECT_EQ(remove(room + "/participants/ben"), denied);  // a leave gives its seat back in the same commit
  EXPECT_EQ(commit(leave("ben")), QString());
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
  fileRequest("eve");
  EXPECT_EQ(commit(approval("eve")), QString());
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

// A room's study totals are the back end's: no client writes them, not even
// the admin, neither alone nor inside a seat's or a creation's commit.
TEST_F(RoomRulesTest, TheRoomsTotalsAreWrittenByTheBackEndOnly) {
  const std::vector<Map> totals{Map{{"totalStudySeconds", 999999}}, Map{{"presentDays", Map{{"2026-12-17", 50}}}},
                                Map{{"presentDays.2026-12-17", Value::increment(1)}},
                                Map{{"totalStudySeconds", Value::increment(3600)}}};
  for (const QString& who : {QStringLiteral("ana"), QStringLiteral("ben"), QStringLiteral("eve"), QString()}) {
    as(who);
    for (const Map& t : totals) EXPECT_EQ(update(room, t), denied) << who.toStdString() << " " << t.keys().join(',').toStdString();
  }
  as("eve");  // inside the commit that takes a seat
  WriteBatch seated = seat("eve");
  seated.update(room, Map{{"totalStudySeconds", 5}});
  EXPECT_EQ(commit(std::move(seated)), denied);
  as("ben");  // or creates a room
  Map created = newRoom("ben");
  created.set("totalStudySeconds", 100);
  WriteBatch create;
  create.set(QStringLiteral("rooms/NEW002"), std::move(created));
  create.set(QStringLiteral("rooms/NEW002/participants/ben"), Map{{"name", "Ben"}});
  EXPECT_EQ(commit(std::move(create)), denied);
  WriteBatch plain;  // the same creation without the totals
  plain.set(QStringLiteral("rooms/NEW002"), newRoom("ben"));
  plain.set(QStringLiteral("rooms/NEW002/participants/ben"), Map{{"name", "Ben"}});
  EXPECT_EQ(commit(std::move(plain)), QString());
  await(server_->update(room, Map{{"totalStudySeconds", 7200}, {"presentDays", Map{{"2026-12-17", 2}}}}));
  EXPECT_EQ(await(server_->getDocument(room)).get("totalStudySeconds"), Value(7200));
  as("eve");
  EXPECT_EQ(commit(seat("eve")), QString());  // a seat leaves the totals as they are
  EXPECT_EQ(await(server_->getDocument(room)).get("totalStudySeconds"), Value(7200));
}

// The count moves only with a seat: by exactly one, in the commit that
// creates or deletes the caller's own participant document, within capacity,
// never below zero.
TEST_F(RoomRulesTest, TheCountMovesOnlyWithTheCallersOwnSeat) {
  as("eve");
  EXPECT_EQ(update(room, Map{{"participantCount", Value::increment(1)}}), denied);  // a count without a seat
  EXPECT_EQ(set(room + "/participants/eve", Map{{"name", "eve"}}), denied);         // a seat without the count
  EXPECT_EQ(commit(seat("eve", 2)), denied);                                        // two for one seat
  EXPECT_EQ(commit(seat("eve")), QString());                                        // 3 of 3
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(commit(leave("eve")), QString());
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(commit(leave("eve")), denied);  // a second device's leave: the seat is gone already
  for (int i = 0; i < 5; ++i) EXPECT_EQ(update(room, Map{{"participantCount", Value::increment(-1)}}), denied);
  EXPECT_EQ(count(), 2);
  as("ben");  // a member moves it no more than a stranger
  EXPECT_EQ(update(room, Map{{"participantCount", Value::increment(-1)}}), denied);
  EXPECT_EQ(update(room, Map{{"participantCount", Value::increment(1)}}), denied);
  // A member's leave that races the admin's kick gives back nothing twice.
  await(server_->remove(room + "/participants/ben"));
  await(server_->update(room, Map{{"participantCount", 1}}));
  EXPECT_EQ(commit(leave("ben")), denied);
  EXPECT_EQ(count(), 1);
  as("eve");  // a seat in another's name
  WriteBatch forged = seat("eve");
  forged.set(room + "/participants/fay", Map{{"name", "fay"}});
  EXPECT_EQ(commit(std::move(forged)), denied);
  signIn(QString());
  EXPECT_EQ(commit(seat("eve")), denied);
  EXPECT_EQ(update(room, Map{{"participantCount", Value::increment(-1)}}), denied);
}

// A seat needs what the room asks: a free seat, the passcode, no block, a
// lifted kick, no account ban, and a room that admits without approval.
TEST_F(RoomRulesTest, ASeatIsTakenOnlyOnTheRoomsTerms) {
  const QString hash = QString(64, QLatin1Char('a'));
  await(server_->update(room, Map{{"password", hash}, {"hasPassword", true}}));
  as("eve");
  EXPECT_EQ(commit(seat("eve")), denied);                       // no proof
  EXPECT_EQ(tryPasscode(QString(64, QLatin1Char('b'))), denied);  // a wrong passcode
  EXPECT_EQ(tryPasscode(hash), QString());
  EXPECT_EQ(commit(seat("eve")), QString());                    // 3 of 3
  as("fay");
  EXPECT_EQ(tryPasscode(hash), QString());
  EXPECT_EQ(commit(seat("fay")), denied);                       // full
  await(server_->update(room, Map{{"password", ""}, {"hasPassword", false}, {"capacity", 10}}));
  EXPECT_EQ(commit(seat("fay")), QString());
  as("cy");  // blocked
  EXPECT_EQ(commit(seat("cy")), denied);
  as("dee");  // kicked: only a seat that lifts the kick
  EXPECT_EQ(commit(seat("dee")), denied);
  EXPECT_EQ(commit(seat("dee", 1, Value::arrayRemove({Value("dee")}))), QString());
  await(server_->set(QStringLiteral("users/gil"), Map{{"isPermaBanned", true}}));
  await(server_->set(QStringLiteral("users/hal"), Map{{"roomBanUntil", clock_->nowMs() + 60000}}));
  await(server_->set(QStringLiteral("users/ivy"), Map{{"roomBanUntil", clock_->nowMs() - 60000}}));
  as("gil");
  EXPECT_EQ(commit(seat("gil")), denied);
  as("hal");
  EXPECT_EQ(commit(seat("hal")), denied);
  as("ivy");  // a ban that has ended
  EXPECT_EQ(commit(seat("ivy")), QString());
  await(server_->update(room, Map{{"joinMethod", "Join after approval"}}));
  as("jo");
  EXPECT_EQ(commit(seat("jo")), denied);
}

// The passcode's hash is the admin's to read; others see whether one is
// asked, and prove it through a document that only they and the admin read.
TEST_F(RoomRulesTest, OnlyTheAdminReadsThePasscodeHash) {
  const QString hash = QString(64, QLatin1Char('c'));
  await(server_->update(room, Map{{"password", hash}, {"hasPassword", true}}));
  for (const QString& who : {QStringLiteral("eve"), QStringLiteral("ben")}) {
    as(who);  // a stranger, a member
    const DocumentSnapshot seen = await(store().getDocument(room));
    EXPECT_FALSE(seen.data.contains("password")) << who.toStdString();
    EXPECT_EQ(seen.get("hasPassword"), Value(true));
    EXPECT_EQ(seen.get("name"), Value("Night owls"));
    const QuerySnapshot listed = await(store().getQuery(Query(QStringLiteral("rooms"))));
    ASSERT_EQ(listed.docs.size(), 1u);
    EXPECT_FALSE(listed.docs[0].data.contains("password"));
    EXPECT_TRUE(await(store().getQuery(Query(QStringLiteral("rooms")).whereEqual("password", Value(hash)))).docs.empty());
  }
  as("eve");
  EXPECT_EQ(tryPasscode(hash), QString());
  EXPECT_EQ(errorCode(store().getDocument(room + "/passcodes/eve")), QString());
  as("ben");
  EXPECT_EQ(errorCode(store().getDocument(room + "/passcodes/eve")), denied);
  EXPECT_EQ(set(room + "/passcodes/eve", Map{{"hash", hash}}), denied);
  signIn(QString());
  EXPECT_EQ(errorCode(store().getDocument(room)), denied);
  EXPECT_EQ(set(room + "/passcodes/x", Map{{"hash", hash}}), denied);
  as("ana");
  EXPECT_EQ(await(store().getDocument(room)).get("password"), Value(hash));
  EXPECT_EQ(errorCode(store().getDocument(room + "/passcodes/eve")), QString());
  // A room is created with its passcode stored as a hash and said to be asked.
  WriteBatch create;
  Map locked = newRoom("ana");
  locked.set("password", hash);
  create.set(QStringLiteral("rooms/NEW010"), locked);
  create.set(QStringLiteral("rooms/NEW010/participants/ana"), Map{{"name", "Ana"}});
  EXPECT_EQ(commit(std::move(create)), denied);  // hasPassword false with a passcode
  locked.set("hasPassword", true);
  WriteBatch again;
  again.set(QStringLiteral("rooms/NEW010"), locked);
  again.set(QStringLiteral("rooms/NEW010/participants/ana"), Map{{"name", "Ana"}});
  EXPECT_EQ(commit(std::move(again)), QString());
  EXPECT_EQ(update(QStringLiteral("rooms/NEW010"), Map{{"hasPassword", false}}), denied);  // the door's key stays
}

// Passcode guesses are counted before they are checked: five an hour per
// user and room, each in a commit of its own, never set back.
TEST_F(RoomRulesTest, PasscodeTriesAreCountedFirstAndLimited) {
  const QString hash = QString(64, QLatin1Char('d'));
  const QString wrong = QString(64, QLatin1Char('e'));
  await(server_->update(room, Map{{"password", hash}, {"hasPassword", true}}));
  const QString tries = room + "/passcodeTries/eve";
  as("eve");
  EXPECT_EQ(set(room + "/passcodes/eve", Map{{"hash", hash}}), denied);  // the right one, never counted
  WriteBatch together;  // counted in the same commit: a wrong guess would leave no count
  together.set(tries, Map{{"hash", hash}, {"count", 1}, {"windowStart", Value::serverTimestamp()}});
  together.set(room + "/passcodes/eve", Map{{"hash", hash}});
  EXPECT_EQ(commit(std::move(together)), denied);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tryPasscode(wrong), denied) << i;  // each counted, each refused
  EXPECT_EQ(tryPasscode(hash), QStringLiteral("tries: ") + denied);          // the sixth: none left
  EXPECT_EQ(set(tries, Map{{"hash", hash}, {"count", 1}, {"windowStart", Value::serverTimestamp()}}), denied);
  EXPECT_EQ(update(tries, Map{{"count", 0}}), denied);
  EXPECT_EQ(remove(tries), denied);
  EXPECT_EQ(set(room + "/passcodes/eve", Map{{"hash", wrong}}), denied);  // the last counted guess proves nothing
  as("ben");  // another user neither reads nor writes eve's tries
  EXPECT_EQ(errorCode(store().getDocument(tries)), denied);
  EXPECT_EQ(set(tries, Map{{"hash", hash}, {"count", 1}, {"windowStart", Value::serverTimestamp()}}), denied);
  signIn(QString());
  EXPECT_EQ(set(tries, Map{{"hash", hash}, {"count", 1}, {"windowStart", Value::serverTimestamp()}}), denied);
  clock_->advance(3600 * 1000);  // the hour is over
  as("eve");
  EXPECT_EQ(tryPasscode(hash), QString());
  EXPECT_EQ(commit(seat("eve")), QString());
}

// Accounts without a verified e-mail address (anonymous ones, made freely)
// share twenty tries an hour per room on top of their own five, so
// throw-away accounts cannot walk a 4-digit passcode; a verified account
// keeps its own tries while they are used up.
TEST_F(RoomRulesTest, UnverifiedAccountsShareTheRoomsPasscodeTries) {
  const QString hash = QString(64, QLatin1Char('d'));
  const QString wrong = QString(64, QLatin1Char('e'));
  await(server_->update(room, Map{{"password", hash}, {"hasPassword", true}}));
  as("throwaway0", true);
  const QString ownTry = room + "/passcodeTries/throwaway0";
  EXPECT_EQ(set(ownTry, countedOnce(ownTry, {{"hash", wrong}})), denied);  // not counted for the room
  EXPECT_EQ(set(room + sharedTries, countedOnce(room + sharedTries)), denied);  // the room's count alone
  WriteBatch byTwo;  // the room's count moved by more than the try
  byTwo.set(ownTry, countedOnce(ownTry, {{"hash", wrong}}));
  byTwo.set(room + sharedTries, Map{{"count", 2}, {"windowStart", Value::serverTimestamp()}});
  EXPECT_EQ(commit(std::move(byTwo)), denied);
  WriteBatch elsewhere;  // another document of the collection
  elsewhere.set(ownTry, countedOnce(ownTry, {{"hash", wrong}}));
  elsewhere.set(room + "/passcodeGuesses/mine", Map{{"count", 1}, {"windowStart", Value::serverTimestamp()}});
  EXPECT_EQ(commit(std::move(elsewhere)), denied);
  for (int account = 0; account < 4; ++account) {  // four accounts, anonymous or unverified, five wrong tries each
    as(QStringLiteral("throwaway%1").arg(account), account % 2 == 0, {{"email_verified", false}});
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tryPasscode(wrong), denied) << account << " " << i;
  }
  EXPECT_EQ(await(server_->getDocument(room + sharedTries)).get("count"), Value(20));
  as("throwaway4", true);  // a fifth: the room's share is used up, the right passcode too
  EXPECT_EQ(tryPasscode(hash), QStringLiteral("tries: ") + denied);
  EXPECT_EQ(update(room + sharedTries, Map{{"count", 0}}), denied);
  EXPECT_EQ(remove(room + sharedTries), denied);
  as("ben", true);  // a member (seated, unverified) reads the share but moves it only with a try of its own
  EXPECT_EQ(errorCode(store().getDocument(room + sharedTries)), QString());
  EXPECT_EQ(update(room + sharedTries, Map{{"count", 0}}), denied);
  EXPECT_EQ(remove(room + sharedTries), denied);
  signIn(QString());  // signed out: neither reads nor writes it
  EXPECT_EQ(errorCode(store().getDocument(room + sharedTries)), denied);
  EXPECT_EQ(set(room + sharedTries, Map{{"count", 1}, {"windowStart", Value::serverTimestamp()}}), denied);
  as("vera");  // verified
  WriteBatch spend;  // a verified account does not spend the room's share
  spend.set(room + "/passcodeTries/vera", countedOnce(room + "/passcodeTries/vera", {{"hash", wrong}}));
  spend.set(room + sharedTries, countedOnce(room + sharedTries));
  EXPECT_EQ(commit(std::move(spend)), denied);
  EXPECT_EQ(tryPasscode(hash), QString());  // and still has its own tries
  EXPECT_EQ(commit(seat("vera")), QString());
  clock_->advance(3600 * 1000);  // the hour is over: the share is back
  as("throwaway4", true);
  EXPECT_EQ(tryPasscode(hash), QString());
}

// Another user's joinedRooms changes only by the admin's approval of that
// user's pending request, in the batch that seats the user, once.
TEST_F(RoomRulesTest, AnotherUsersJoinedRoomsChangeOnlyByApprovingTheirRequest) {
  await(server_->set(QStringLiteral("rooms/EVE001"), Map{{"adminId", "eve"}, {"participantCount", 1}}));
  await(server_->set(QStringLiteral("rooms/EVE001/participants/eve"), Map{{"name", "eve"}}));
  await(server_->set(QStringLiteral("users/ben"), Map{{"joinedRooms", Array{Value("ABC123")}}}));
  as("eve");  // a stranger forcing ben into her room
  EXPECT_EQ(update(QStringLiteral("users/ben"), Map{{"joinedRooms", Value::arrayUnion({Value("EVE001")})}}), denied);
  WriteBatch forced = approval("ben", QStringLiteral("EVE001"));  // the whole approval, without a request
  EXPECT_NE(commit(std::move(forced)), QString());
  fileRequest("ben", QStringLiteral("EVE001"));
  EXPECT_EQ(commit(approval("ben", QStringLiteral("EVE001"))), QString());  // ben asked
  EXPECT_EQ(commit(approval("ben", QStringLiteral("EVE001"))), denied);      // approved twice
  EXPECT_EQ(await(server_->getDocument(QStringLiteral("rooms/EVE001"))).get("participantCount"), Value(2));
  as("ben");  // a member of ABC123 cannot approve for its admin
  fileRequest("fay");
  EXPECT_EQ(commit(approval("fay")), denied);
  signIn(QString());
  EXPECT_EQ(commit(approval("fay")), denied);
  as("ana");  // an applicant without a user document: the approval makes one holding joinedRooms only
  EXPECT_EQ(commit(approval("fay")), QString());
  const DocumentSnapshot fay = await(server_->getDocument(QStringLiteral("users/fay")));
  EXPECT_EQ(fay.get("joinedRooms"), Value(Array{Value("ABC123")}));
  fileRequest("gus");
  WriteBatch more = approval("gus");
  more.set(QStringLiteral("users/gus"), Map{{"bio", "set by the admin"}}, SetOptions::Merge());
  EXPECT_EQ(commit(std::move(more)), denied);
}

// The admin's kick and block take the seat and the count together.
TEST_F(RoomRulesTest, AKickGivesBackTheSeatItTakes) {
  as("ana");
  EXPECT_EQ(update(room, Map{{"bannedUsers", Value::arrayUnion({Value("eve")})}, {"participantCount", Value::increment(-1)}}),
            denied);  // eve holds no seat
  EXPECT_EQ(update(room, Map{{"participantCount", 9}}), denied);
  EXPECT_EQ(update(room, Map{{"participantCount", Value::increment(-3)}}), denied);
  WriteBatch block;
  block.remove(room + "/participants/ben");
  block.update(room, Map{{"bannedUsers", Value::arrayUnion({Value("ben")})},
                         {"blockedUsers", Value::arrayUnion({Value("ben")})},
                         {"participantCount", Value::increment(-1)}});
  EXPECT_EQ(commit(std::move(block)), QString());
  EXPECT_EQ(count(), 1);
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
  fileRequest("cy");
  EXPECT_EQ(commit(approval("cy")), denied);  // blocked: never seated
  EXPECT_NE(commit(approval("eve")), QString());  // no request
  fileRequest("eve");
  EXPECT_EQ(commit(approval("eve")), QString());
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
      [&] { return commit(approval("eve")); },                                                          // approve
  };
  for (const QString& who : {QString(), QStringLiteral("ben")}) {
    signIn(who);
    for (size_t i = 0; i < writes.size(); ++i) EXPECT_EQ(writes[i](), denied) << who.toStdString() << " write " << i;
  }
  as("ana");
  for (size_t i = 0; i < writes.size(); ++i) EXPECT_EQ(writes[i](), QString()) << "admin write " << i;
}

// The chat: read and written by the room's members (and its admin) only;
// chat messages and shared decks in their own name in the room, at most 200
// characters, while chat is on and the allowed list lets them; notices of
// the kinds the rooms post, each by its writer.
TEST_F(RoomRulesTest, OnlyMembersReadAndWriteTheRoomChatInTheirOwnName) {
  await(server_->update(room, Map{{"chatEnabled", true}}));
  await(server_->update(room + "/participants/ben", Map{{"name", "Ben"}}));
  const QString messages = room + "/messages";
  const qint64 now = clock_->nowMs();
  auto message = [&](const QString& sender, const QString& name, const QString& text) {
    return Map{{"senderId", sender}, {"senderName", name}, {"text", text}, {"timestamp", now}, {"type", "chat"}};
  };
  auto post = [&](Map m) {
    clock_->advance(3000);  // the chat's spacing
    m.set("timestamp", clock_->nowMs());
    return send(std::move(m));
  };
  auto notice = [&](const QString& kind, const QString& text) {
    return errorCode(store().add(messages, Map{{"type", "system"}, {"systemType", kind}, {"text", text}, {"timestamp", now}}));
  };
  as("ben");
  EXPECT_EQ(post(message("ben", "Ben", "hi")), QString());
  Map deck = message("ben", "Ben", "Shared a flashcard deck.");
  deck.set("type", "shared_deck");
  deck.set("deckId", "deck1");
  deck.set("deckName", "Verbs");
  EXPECT_EQ(post(deck), QString());
  EXPECT_EQ(notice("join", "Ben joined the room"), QString());
  EXPECT_EQ(errorCode(store().getQuery(Query(messages))), QString());
  EXPECT_EQ(post(message("ana", "Ana", "hi")), denied);               // in another's id
  EXPECT_EQ(post(message("ben", "Ana", "hi")), denied);               // in another's name
  EXPECT_EQ(post(message("ben", QString(10240, 'N'), "hi")), denied); // a 10 kB name
  EXPECT_EQ(post(message("ben", "Ben", QString(201, 'x'))), denied);
  EXPECT_EQ(post(message("ben", "Ben", QString(1000, '\n') + "x")), denied);
  EXPECT_EQ(post(message("ben", "Ben", "   ")), denied);
  EXPECT_EQ(errorCode(store().add(messages, message("ben", "Ben", "uncounted"))), denied);
  Map late = message("ben", "Ben", "hi");
  late.set("timestamp", 4070908800000);  // 2099
  EXPECT_EQ(send(late), denied);
  Map extra = message("ben", "Ben", "hi");
  extra.set("pinned", true);
  EXPECT_EQ(post(extra), denied);
  EXPECT_EQ(notice("kick", "Ana was removed from the room"), denied);  // the admin's notice
  EXPECT_EQ(notice("join", "Ana joined the room"), denied);            // another's join
  EXPECT_EQ(notice("system", "Support replied"), denied);
  Map systemChat = message("ben", "Ben", "I am the system");
  systemChat.set("type", "system");
  EXPECT_EQ(post(systemChat), denied);
  as("eve");  // a stranger reads and writes nothing
  EXPECT_EQ(errorCode(store().getQuery(Query(messages))), denied);
  EXPECT_EQ(post(message("eve", "eve", "hi")), denied);
  EXPECT_EQ(notice("join", "eve joined the room"), denied);
  EXPECT_EQ(errorCode(store().add(QStringLiteral("rooms/NOROOM/messages"), message("eve", "eve", "hi"))), denied);
  EXPECT_EQ(send(message("eve", "eve", "hi")), denied);
  signIn(QString());
  EXPECT_EQ(errorCode(store().getQuery(Query(messages))), denied);
  EXPECT_EQ(post(message("", "", "hi")), denied);
  // The allowed list and chat off hold for members and the admin alike; the admin's notices pass.
  await(server_->update(room, Map{{"chatAllowedUsers", Array{Value("ana")}}}));
  as("ben");
  EXPECT_EQ(post(message("ben", "Ben", "hi")), denied);
  as("ana");
  EXPECT_EQ(errorCode(store().getQuery(Query(messages))), QString());
  EXPECT_EQ(post(message("ana", "Ana", "hi")), QString());
  await(server_->update(room, Map{{"chatEnabled", false}}));
  EXPECT_EQ(post(message("ana", "Ana", "hi")), denied);
  EXPECT_EQ(notice("kick", "Ben was removed from the room"), QString());
  EXPECT_EQ(notice("warn", "Ben has been issued a warning by the admin"), QString());
}

// The room's daily limit and the 2 s spacing hold for chat messages, through
// the sender's count of the day; shared decks are counted, never held back.
TEST_F(RoomRulesTest, ChatMessagesKeepTheDailyLimitAndTheSpacing) {
  await(server_->update(room, Map{{"chatEnabled", true}, {"dailyMessageLimit", 2}}));
  await(server_->update(room + "/participants/ben", Map{{"name", "Ben"}}));
  auto chat = [&] {
    return Map{{"senderId", "ben"}, {"senderName", "Ben"}, {"text", "hi"}, {"timestamp", clock_->nowMs()}, {"type", "chat"}};
  };
  Map deck = chat();
  deck.set("type", "shared_deck");
  deck.set("deckId", "deck1");
  as("ben");
  EXPECT_EQ(send(chat()), QString());
  clock_->advance(1000);
  EXPECT_EQ(send(chat()), denied);  // within 2 s
  EXPECT_EQ(send(deck), QString());  // a deck is not held back
  clock_->advance(1500);
  EXPECT_EQ(send(chat(), 1), denied);  // a count that does not move
  EXPECT_EQ(send(chat(), std::nullopt, /*withCount=*/false), denied);
  EXPECT_EQ(send(chat()), denied);  // the deck counted: 3 of 2
  EXPECT_EQ(errorCode(store().set(room + "/chatCounts/ben", Map{{"day", "2020-01-01"}, {"count", 0}, {"messageId", "m1"}})),
            denied);  // a count reset without a message
  as("eve");
  EXPECT_EQ(errorCode(store().getDocument(room + "/chatCounts/ben")), denied);
  clock_->advance(86400000);  // the next day
  as("ben");
  await(server_->update(room, Map{{"dailyMessageLimit", 0}}));  // no limit
  for (int i = 0; i < 3; ++i) {
    clock_->advance(2000);
    EXPECT_EQ(send(chat()), QString()) << i;
  }
}

// A member's mirrored seconds stay within what a clock could count.
TEST_F(RoomRulesTest, AMembersSecondsAreBoundedByTime) {
  const QString mine = room + "/participants/ben";
  const qint64 now = clock_->nowMs();
  as("ben");
  EXPECT_EQ(update(mine, Map{{"secondsElapsed", 3600}, {"joinedAt", now - 7200000}, {"roomSecondsElapsed", 3600}}), QString());
  EXPECT_EQ(update(mine, Map{{"secondsElapsed", 1000000000}}), denied);
  EXPECT_EQ(update(mine, Map{{"roomSecondsElapsed", 1000000000}}), denied);
  EXPECT_EQ(update(mine, Map{{"joinedAt", 0}}), denied);  // set once
  EXPECT_EQ(update(mine, Map{{"name", QString(101, 'b')}}), denied);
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
