// The creation wizard, the join screen and the requests sheet in a window,
// driven by objectName, with ana and ben as two users on one store.
#include <QMouseEvent>
#include <QTest>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "common/ui/AppContext.h"
#include "app/MainWindow.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "progression/MascotPack.h"
#include "rooms/RoomForms.h"
#include "rooms/RoomScreenFixtures.h"
#include "rooms/ui/CreateRoomWizard.h"
#include "rooms/ui/JoinGroupScreen.h"
#include "rooms/ui/JoinRequestsSheet.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "rooms/ui/RoomScreens.h"

using namespace orv;
using namespace orv::test;
using cloud::Map;
using cloud::Value;

namespace {

// Walks the wizard once from refused input to a stored room. Values entered on the way, such as
// capacity, passcode and questions, are checked again in the room document at the end, so changing
// an early step changes the last expectations.
TEST_F(RoomScreensTest, TheWizardChecksItsStepsAndGoesLiveIntoTheRoom) {
  Member& ben = member("ben");
  // Supplies the name that the third refusal below collides with.
  seedRoom("TAKEN1", ben, Map{{"name", "Night owls"}});
  Member& ana = member("ana");
  asServer([&](cloud::DocumentStore& s) { await(s.set(RoomPaths::user("ana"), Map{{"username", "ana_grinds"}})); });
  auto* wizard = new CreateRoomWizard(*ana);
  MainWindow& w = windowWith(wizard, "CreateRoomWizard");
  EXPECT_EQ(find<ui::TextBlock>(w, "createRoomTitle")->text(), QStringLiteral("Build your room"));
  EXPECT_EQ(find<ui::TextBlock>(w, "createRoomStepCounter")->text(), QStringLiteral("STEP 01 / 02"));
  EXPECT_EQ(find<QLineEdit>(w, "createRoomName")->maxLength(), 50);

  // The order matters: the first case needs a wizard with no category chosen yet, and the second
  // chooses one. Later clicks on the same chip must keep it chosen, not toggle it, or the third
  // case would not get as far as the name check.
  struct Case {
    QString name;
    bool category;
    QString message;
  } cases[] = {
      {QStringLiteral("Quiet"), false, QStringLiteral("Pick who this room is for.")},
      {QStringLiteral("   "), true, QStringLiteral("Give your room a name first.")},
      {QStringLiteral("Night owls"), true, s("That name is taken — try another.")},
  };
  for (const Case& c : cases) {
    find<QLineEdit>(w, "createRoomName")->setText(c.name);
    if (c.category) click(w, "createRoomCategory_UPSC");
    await(wizard->validateCreateStep());
    EXPECT_EQ(snack(w), c.message) << snack(w).toStdString();
    // Every refusal must leave the wizard on step 1, or the next case would type into the wrong
    // step.
    ASSERT_EQ(wizard->step(), 1);
  }
  // The steppers: capacity starts at 50 with plus disabled, from 10 minus gives 5.
  auto* capacity = find<ui::RoomStepper>(w, "createRoomCapacity");
  EXPECT_EQ(capacity->value(), 50);
  EXPECT_FALSE(capacity->plus()->isEnabled());
  // Eight clicks of five take 50 down to 10. The last value reached, 5, is the capacity expected
  // in the stored room.
  for (int i = 0; i < 8; ++i) capacity->minus()->click();
  EXPECT_EQ(capacity->value(), 10);
  capacity->minus()->click();
  EXPECT_EQ(capacity->value(), 5);
  // Of 310 characters 300 are kept, and the counter shows the length after the cut.
  find<QPlainTextEdit>(w, "createRoomDescription")->setPlainText(QString(310, QLatin1Char('x')));
  EXPECT_EQ(wizard->inputs().description.size(), 300);
  EXPECT_EQ(find<ui::TextBlock>(w, "createRoomDescriptionCounter")->text(), QStringLiteral("300/300"));
  // The spaces around the passcode are dropped before hashing: the stored value below is the hash
  // of the bare word.
  find<QLineEdit>(w, "createRoomPasscode")->setText(QStringLiteral(" owl "));

  fillStepOne(w, QStringLiteral("  Vetted owls  "));
  await(wizard->validateCreateStep());
  ASSERT_EQ(wizard->step(), 2);
  EXPECT_EQ(find<ui::TextBlock>(w, "createRoomTitle")->text(), QStringLiteral("Who gets in?"));
  // find also returns hidden widgets, so visibility is asked separately. isVisibleTo answers
  // relative to the wizard, whether or not the window is on screen.
  EXPECT_FALSE(find(w, "createRoomQuestions")->isVisibleTo(wizard));
  EXPECT_TRUE(find(w, "createRoomDoorsWideOpen")->isVisibleTo(wizard));
  pressCard(w, "createRoomYouDecide");
  EXPECT_TRUE(wizard->inputs().requiresApproval);
  EXPECT_TRUE(find(w, "createRoomQuestions")->isVisibleTo(wizard));
  // The form starts with two questions, so adding one makes three. The numbers in the object names
  // start at 1.
  click(w, "createRoomAddQuestion");
  EXPECT_EQ(wizard->inputs().questions.size(), 3);
  click(w, "createRoomRemoveQuestion3");
  // Gives queued widget work a turn before the second question is looked up by name.
  processEvents();
  EXPECT_EQ(wizard->inputs().questions.size(), 2);
  // A blank question is left out when the room is saved, so one of the two remains in
  // signupQuestions below.
  find<QLineEdit>(w, "createRoomQuestion2")->setText(QStringLiteral("   "));

  // "Go live": the room is created and the wizard's route replaced by the room.
  const int depth = w.navigator()->depth();
  // The same call that checked step 1 publishes the room when the wizard is on step 2.
  await(wizard->validateCreateStep());
  ASSERT_TRUE(waitUntil([&] { return snack(w).startsWith(QStringLiteral("You're live! Share code ")); }));
  // The code is read off the end of the snack, so the message must finish with its six characters.
  const QString code = snack(w).right(6);
  ASSERT_TRUE(isValidRoomCode(code));
  w.navigator()->finishTransitionsForTests();
  // An unchanged depth shows that the room replaced the wizard; a push would have made it one
  // deeper.
  EXPECT_EQ(w.navigator()->depth(), depth);
  EXPECT_EQ(w.navigator()->top()->objectName(), QStringLiteral("studyRoomScreen"));
  const auto room = read(RoomPaths::room(code));
  EXPECT_EQ(room.get("name"), Value("Vetted owls"));
  EXPECT_EQ(room.get("capacity"), Value(5));
  EXPECT_EQ(room.get("category"), Value("UPSC"));
  EXPECT_EQ(room.get("joinMethod"), Value(kJoinAfterApproval));
  // Comes from the username written to ana's user document at the start.
  EXPECT_EQ(room.get("groupNickname"), Value("ana_grinds"));
  EXPECT_EQ(room.get("password").toString(), hashRoomPassword(kTestPasswordPrefix, QStringLiteral("owl")));
  EXPECT_EQ(room.data.value("signupQuestions").toStringList(), QStringList{"What are you grinding toward?"});
  EXPECT_TRUE(ana->isRoomAdmin(code));
}

// Follows one request through both sides: ben's form is refused twice and then sent, ana approves
// it in her sheet, and both members' views catch up.
TEST_F(RoomScreensTest, JoiningAnApprovalRoomByRequestAndTheAdminApprovingIt) {
  Member& ana = member("ana");
  NewRoom r;
  r.name = QStringLiteral("Vetted");
  r.category = QStringLiteral("UPSC");
  // The tags must appear as typed on the join screen, which shows that the description is not
  // rendered as rich text.
  r.description = QStringLiteral("<b>Serious</b> only");
  r.joinMethod = kJoinAfterApproval;
  r.password = QStringLiteral("owl");
  r.signupQuestions = {QStringLiteral("Why?")};
  const QString code = await(ana->createRoom(r));

  Member& ben = member("ben");
  asServer([&](cloud::DocumentStore& s) { await(s.set(RoomPaths::user("ben"), Map{{"username", "ben"}})); });
  auto* join = new JoinGroupScreen(*ben, code, nullptr, context_.get());
  MainWindow& bw = windowWith(join, "JoinGroupScreen");
  ASSERT_TRUE(waitUntil([&] { return !join->isLoading(); }));
  EXPECT_EQ(find<ui::TextBlock>(bw, "joinGroupRoomName")->text(), QStringLiteral("Vetted"));
  EXPECT_EQ(find<ui::TextBlock>(bw, "joinGroupDescription")->text(), QStringLiteral("<b>Serious</b> only"));
  EXPECT_TRUE(find(bw, "joinGroupLock"));
  EXPECT_EQ(find<ui::TextBlock>(bw, "joinGroupNickname")->text(), QStringLiteral("ben"));
  EXPECT_EQ(find<ui::FlatButton>(bw, "joinGroupSubmit")->text(), QStringLiteral("Submit Request"));
  // The join form doesn't trim the password, so a trailing space makes it wrong, while an answer
  // of spaces counts as no answer. The second case leaves the right password in its field for the
  // submission that succeeds.
  struct Case {
    QString password;
    QString answer;
    QString message;
  } cases[] = {
      {QStringLiteral("owl "), QStringLiteral("Rank"), QStringLiteral("Incorrect password. Please try again.")},
      {QStringLiteral("owl"), QStringLiteral("  "), QStringLiteral("Please answer all questions.")},
  };
  for (const Case& c : cases) {
    find<QLineEdit>(bw, "joinGroupPassword")->setText(c.password);
    find<QPlainTextEdit>(bw, "joinGroupAnswer1")->setPlainText(c.answer);
    await(join->submitJoinForm());
    EXPECT_EQ(snack(bw), c.message);
  }
  // Neither refusal may have written a request document.
  EXPECT_FALSE(read(RoomPaths::request(code, "ben")).exists);
  find<QPlainTextEdit>(bw, "joinGroupAnswer1")->setPlainText(QStringLiteral("  Rank  "));
  const int depth = bw.navigator()->depth();
  await(join->submitJoinForm());
  EXPECT_TRUE(waitForSnack(bw, QStringLiteral("Join request sent! Pending admin approval.")));
  // The join screen has popped itself, and the answer was stored without its outer spaces.
  EXPECT_EQ(bw.navigator()->depth(), depth - 1);
  EXPECT_EQ(read(RoomPaths::request(code, "ben")).data.value("answers").toStringList(), QStringList{"Rank"});

  // ana's room screen shows the requests; the sheet approves.
  MainWindow& aw = windowWith(createStudyRoomScreen(*ana, code, context_.get()), "StudyRoomScreen");
  auto* sheet = new JoinRequestsSheet(*ana, code);
  ui::showBottomSheet(aw.navigator()->top(), sheet);
  // ben's request reaches the sheet through its own loading, and the approve button is looked up
  // after it has arrived.
  ASSERT_TRUE(waitUntil([&] { return sheet->requests().size() == 1; }));
  auto* approve = sheet->findChild<ui::FlatButton*>(QStringLiteral("joinRequestApprove"));
  ASSERT_TRUE(approve);
  approve->click();
  EXPECT_TRUE(waitForSnack(aw, QStringLiteral("Request approved!")));
  EXPECT_EQ(sheet->findChild<ui::TextBlock*>(QStringLiteral("joinRequestsMessage"))->text(),
            QStringLiteral("Request approved!"));
  // The label is looked up again on each poll, as it may not exist until the list is empty.
  ASSERT_TRUE(waitUntil([&] {
    auto* state = sheet->findChild<ui::TextBlock*>(QStringLiteral("joinRequestsState"));
    return state && state->text() == QStringLiteral("No pending requests.");
  }));
  EXPECT_TRUE(waitUntil([&] { return ben->hasRoom(code); }));
  // The sheet is an overlay, not a navigator page, so find still searches ana's room screen
  // beneath it, where ben's desk must turn up.
  EXPECT_TRUE(waitUntil([&] { return find(aw, "deskCard_ben") != nullptr; }));
}

// Covers joining without approval, where the form gives way to the room itself, and then a code
// that has no room.
TEST_F(RoomScreensTest, AnOpenRoomIsJoinedAtOnceAndItsRefusalsShown) {
  Member& ana = member("ana");
  seedRoom("OPEN01", ana, Map{{"password", "plain pass"}});
  Member& ben = member("ben");
  auto* join = new JoinGroupScreen(*ben, QStringLiteral("OPEN01"), nullptr, context_.get());
  MainWindow& bw = windowWith(join, "JoinGroupScreen");
  ASSERT_TRUE(waitUntil([&] { return !join->isLoading(); }));
  EXPECT_EQ(find<ui::FlatButton>(bw, "joinGroupSubmit")->text(), QStringLiteral("Join Room"));
  find<QLineEdit>(bw, "joinGroupPassword")->setText(QStringLiteral("plain pass"));  // an older plain-text password
  await(join->submitJoinForm());
  bw.navigator()->finishTransitionsForTests();
  EXPECT_EQ(bw.navigator()->top()->objectName(), QStringLiteral("studyRoomScreen"));
  EXPECT_TRUE(ben->hasRoom("OPEN01"));
  // A code with no room: the empty card joins and shows the join's refusal.
  auto* missing = new JoinGroupScreen(*ben, QStringLiteral("NOPE00"), nullptr, context_.get());
  // Pushed over the room just joined, in the same window, so the snack read below comes from the
  // same overlay host.
  bw.navigator()->push(missing, "JoinGroupScreen", Navigator::Transition::None);
  ASSERT_TRUE(waitUntil([&] { return !missing->isLoading(); }));
  await(missing->submitJoinForm());
  // The prefix is part of the text shown to the user, so the whole string is compared.
  EXPECT_EQ(snack(bw), QStringLiteral("Error: Exception: Room not found! Please check the 6-character code."));
  // The submitting state must end after a failure too, or the form could not be sent again.
  EXPECT_FALSE(missing->isSubmitting());
}

}  // namespace
