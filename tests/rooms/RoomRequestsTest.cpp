// Approval rooms end to end: the join screen's prefill, the applicant's
// request, the admin's live list and answer (one batch), and the applicant's
// app seating itself from its user document.
#include "common/Diagnostics.h"
#include "progression/MascotPack.h"
#include "rooms/RoomsRig.h"

using namespace orv;
using namespace orv::test;
using cloud::Map;
using cloud::Value;

namespace {

class RoomRequestsTest : public RoomsFixture {
 protected:
  // ana's approval room with a passcode and one question.
  QString approvalRoom() {
    NewRoom r;
    r.name = QStringLiteral("Vetted");
    r.capacity = 8;
    r.category = QStringLiteral("UPSC");
    r.description = QStringLiteral("Serious only");
    r.joinMethod = kJoinAfterApproval;
    r.password = QStringLiteral("owl");
    r.signupQuestions = {QStringLiteral("Why?"), QStringLiteral("Target year?")};
    return await(member("ana")->createRoom(r));
  }
  std::vector<JoinRequest> pending(Member& admin, const QString& code) {
    std::vector<JoinRequest> out;
    bool seen = false;
    QObject context;
    auto registration = admin->listenPendingRequests(
        code, &context, [&](std::vector<JoinRequest> r) { out = std::move(r), seen = true; }, {});
    EXPECT_TRUE(waitUntil([&] { return seen; }));
    return out;
  }
  static QString answerError(Member& admin, const QString& code, const JoinRequest& r, const QString& answer) {
    try {
      await(admin->answerJoinRequest(code, r, answer));
    } catch (const std::exception& e) {
      return errorText(e);
    }
    return QString();
  }
};

TEST_F(RoomRequestsTest, RequestApprovalAndTheApplicantsAppJoiningByItself) {
  const QString code = approvalRoom();
  Member& ben = member("ben");
  const QString girl = starterPacks()[1].imageForPose(OrvyPose::normal);
  asServer([&](cloud::DocumentStore& s) {
    await(s.set(RoomPaths::user("ben"), Map{{"username", ""}, {"displayName", "Benny"}, {"orvy", girl}}));
  });
  const JoinForm form = await(ben->prefillJoinForm(code));
  EXPECT_TRUE(form.roomExists);
  EXPECT_EQ(form.roomName, QStringLiteral("Vetted"));
  EXPECT_EQ(form.category, QStringLiteral("UPSC"));
  EXPECT_EQ(form.description, QStringLiteral("Serious only"));
  EXPECT_TRUE(form.requiresApproval);
  EXPECT_EQ(form.questions, (QStringList{"Why?", "Target year?"}));
  EXPECT_EQ(form.nickname, QString());  // a present username is taken, even empty
  EXPECT_EQ(form.mascot, girl);
  // Only the room's admin reads the passcode's hash; the back end checks ben's.
  EXPECT_TRUE(form.hasPassword);
  EXPECT_EQ(form.storedPassword, QString());
  using Check = RoomProvider::PasscodeCheck;
  EXPECT_EQ(await(ben->provePasscode(code, form, QStringLiteral("owl "))), Check::Incorrect);
  EXPECT_EQ(await(ben->provePasscode(code, form, QString())), Check::Incorrect);
  EXPECT_EQ(await(ben->provePasscode(code, form, QStringLiteral("owl"))), Check::Opened);
  // The room is not entered by a join of its own.
  EXPECT_EQ(joinError(ben, code),
            QStringLiteral("This room requires admin approval. Send a join request from the room's join screen."));

  await(ben->sendJoinRequest(code, form, {QStringLiteral("Rank"), QStringLiteral("2027")}));
  const auto stored = read(RoomPaths::request(code, "ben"));
  EXPECT_EQ(stored.get("status"), Value("pending"));
  EXPECT_EQ(stored.get("userId"), Value("ben"));
  EXPECT_TRUE(stored.get("timestamp").isTimestamp());
  EXPECT_EQ(stored.data.value("answers").toStringList(), (QStringList{"Rank", "2027"}));

  // ben's app is closed while ana answers (so the seat is read as the approval wrote it).
  ben.rooms.reset();
  Member& ana = member("ana");
  auto requests = pending(ana, code);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].nickname, std::optional<QString>(QString()));
  EXPECT_EQ(answerError(ana, code, requests[0], kRequestApproved), QString());
  EXPECT_EQ(read(RoomPaths::request(code, "ben")).get("status"), Value("approved"));
  EXPECT_TRUE(pending(ana, code).empty());
  EXPECT_EQ(count(code), 2);
  const auto seat = read(RoomPaths::participant(code, "ben"));
  EXPECT_EQ(seat.get("name"), Value(QString()));
  EXPECT_EQ(seat.get("orvy"), Value(girl));
  EXPECT_EQ(seat.get("orvyPackId"), Value(kSecondStarterPackId));
  // ben's app starts and picks the room up from his joinedRooms, without a second seat.
  Member& benBack = member("ben");  // a new provider: the closed one is gone
  EXPECT_TRUE(waitUntil([&] { return benBack->hasRoom(code); }));
  EXPECT_FALSE(benBack->room(code)->viewOnly);
  processEvents();
  EXPECT_EQ(count(code), 2);
  // Applying again after leaving shows the request as pending again.
  await(benBack->leaveRoom(code));
  await(benBack->sendJoinRequest(code, form, {QStringLiteral("Again"), QStringLiteral("2028")}));
  EXPECT_EQ(pending(ana, code).size(), 1u);
}

TEST_F(RoomRequestsTest, AnApprovalIsAllOrNothingAndRefusesBlockedUsers) {
  const QString code = approvalRoom();
  Member& ana = member("ana");
  // A request without nickname or mascot, of a user whose user document is
  // missing: the approval makes the document, holding only the room, and the
  // seat takes the defaults.
  Member& ben = member("ben");
  await(ben->sendJoinRequest(code, JoinForm{}, {}));
  asServer([&](cloud::DocumentStore& s) {
    await(s.set(RoomPaths::request(code, "ben"), Map{{"userId", "ben"}, {"status", "pending"}}));
    await(s.remove(RoomPaths::user("ben")));
  });
  auto requests = pending(ana, code);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].nickname.has_value());
  EXPECT_EQ(answerError(ana, code, requests[0], kRequestApproved), QString());
  EXPECT_EQ(read(RoomPaths::request(code, "ben")).get("status"), Value("approved"));
  EXPECT_EQ(read(RoomPaths::user("ben")).data, (Map{{"joinedRooms", cloud::Array{Value(code)}}}));
  const auto seat = read(RoomPaths::participant(code, "ben"));
  EXPECT_EQ(seat.get("name"), Value("Student"));
  EXPECT_EQ(seat.get("orvy"), Value(defaultPack().imageForPose(OrvyPose::normal)));
  EXPECT_EQ(seat.get("orvyPackId"), Value(kDefaultPackId));
  EXPECT_EQ(count(code), 2);
  // Approving the same request again is refused and counts no second seat.
  EXPECT_NE(answerError(ana, code, requests[0], kRequestApproved), QString());
  EXPECT_EQ(count(code), 2);

  // A blocked applicant is refused and nothing changes; a rejection writes the status only.
  EXPECT_TRUE(waitUntil([&] { return ben->hasRoom(code); }));
  await(ana->blockParticipant(code, "ben", "ben"));
  await(ben->sendJoinRequest(code, JoinForm{}, {}));
  requests = pending(ana, code);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(answerError(ana, code, requests[0], kRequestApproved), QStringLiteral("This user is blocked from this room."));
  EXPECT_FALSE(read(RoomPaths::participant(code, "ben")).exists);
  EXPECT_EQ(count(code), 1);
  EXPECT_EQ(answerError(ana, code, requests[0], kRequestRejected), QString());
  EXPECT_EQ(read(RoomPaths::request(code, "ben")).get("status"), Value("rejected"));
  EXPECT_TRUE(pending(ana, code).empty());
}

// Passcode guesses are counted by the back end: five an hour, the right one
// included, then none until the hour has passed; a proof kept from the join
// opens the room again without a try. Accounts without a verified address
// also share twenty tries an hour per room (the app keeps anonymous accounts
// out of rooms; the rules count them the same way).
TEST_F(RoomRequestsTest, PasscodeTriesAreLimitedPerUserAndPerRoom) {
  const QString code = approvalRoom();
  Member& ben = member("ben");
  const JoinForm form = await(ben->prefillJoinForm(code));
  using Check = RoomProvider::PasscodeCheck;
  for (const char* guess : {"0001", "0002", "0003", "0004"})
    EXPECT_EQ(await(ben->provePasscode(code, form, QLatin1String(guess))), Check::Incorrect) << guess;
  EXPECT_EQ(await(ben->provePasscode(code, form, QStringLiteral("owl"))), Check::Opened);
  EXPECT_EQ(await(ben->provePasscode(code, form, QStringLiteral("0005"))), Check::TooManyTries);
  clock_->advance(59 * 60 * 1000);
  EXPECT_EQ(await(ben->provePasscode(code, form, QStringLiteral("0005"))), Check::TooManyTries);
  EXPECT_EQ(await(ben->provePasscode(code, form, QStringLiteral("owl"))), Check::Opened);  // the kept proof
  clock_->advance(60 * 1000);
  EXPECT_EQ(await(ben->provePasscode(code, form, QStringLiteral("0005"))), Check::Incorrect);  // a new hour
  // Another user's tries are their own.
  EXPECT_EQ(await(member("cal")->provePasscode(code, form, QStringLiteral("owl"))), Check::Opened);
  // Accounts without a verified address share twenty an hour per room.
  const auto guest = [&](const QString& uid) -> Member& {
    Member& m = member(uid);
    auth::AuthUser unverified = FakeAuth::user(uid);
    unverified.emailVerified = false;
    m.user->auth().setUser(unverified);
    return m;
  };
  EXPECT_EQ(await(guest("cal")->provePasscode(code, form, QStringLiteral("0006"))), Check::Incorrect);
  for (int i = 0; i < 19; ++i)
    EXPECT_EQ(await(guest(QStringLiteral("guest%1").arg(i / 5))->provePasscode(code, form, QStringLiteral("9%1").arg(i))),
              Check::Incorrect)
        << i;
  EXPECT_EQ(read(RoomPaths::sharedPasscodeTries(code)).get("count"), Value(20));
  EXPECT_EQ(await(guest("dee")->provePasscode(code, form, QStringLiteral("owl"))), Check::TooManyTries);
  EXPECT_EQ(await(member("eli")->provePasscode(code, form, QStringLiteral("owl"))), Check::Opened);  // verified: its own tries
}

TEST_F(RoomRequestsTest, AJoinFormOfAMissingOrMalformedRoomIsEmpty) {
  Member& ben = member("ben");
  for (const QString& code : {QStringLiteral("NOPE00"), QStringLiteral("../x")}) {
    const JoinForm form = await(ben->prefillJoinForm(code));
    EXPECT_FALSE(form.roomExists);
    EXPECT_TRUE(form.roomName.isEmpty());
  }
  ben.user->auth().signOutNow();
  EXPECT_EQ(answerError(ben, QStringLiteral("NOPE00"), JoinRequest{}, kRequestRejected),
            QStringLiteral("Room not found! Please check the 6-character code."));
  try {
    await(ben->sendJoinRequest(QStringLiteral("NOPE00"), JoinForm{}, {}));
    ADD_FAILURE();
  } catch (const AppError& e) {
    EXPECT_EQ(e.text(), QStringLiteral("Not logged in"));
  }
}

}  // namespace
