// The rooms' screens with the keyboard alone, and what floats over them: every
// control a mouse can click takes Tab, chips, cards and tabs answer Enter and
// Space, nothing lies under the wizard's step button or the tab's "Join with
// Room Code", snacks sit above them, and each step of the wizard keeps its own
// scroll position and messages.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "app/MainWindow.h"
#include "common/ui/Focus.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "rooms/RoomScreenFixtures.h"
#include "rooms/ui/ChangeAtmosphereSheet.h"
#include "rooms/ui/ChatSettingsSheet.h"
#include "rooms/ui/CreateRoomWizard.h"
#include "rooms/ui/EditRoomSheet.h"
#include "rooms/ui/GroupChallengesSheet.h"
#include "rooms/ui/JoinGroupScreen.h"
#include "rooms/ui/JoinRequestsSheet.h"
#include "rooms/ui/ParticipantActions.h"
#include "rooms/ui/PublicRoomCard.h"
#include "rooms/ui/RoomAttendanceSheet.h"
#include "rooms/ui/RoomChatView.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "rooms/ui/RoomRankingsSheet.h"
#include "rooms/ui/RoomScreens.h"
#include "rooms/ui/RoomSeatWidgets.h"
#include "rooms/ui/RoomTimerBar.h"
#include "rooms/ui/StudyRoomScreen.h"
#include "rooms/ui/StudyRoomsScreen.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/ui/ReportWidgets.h"
#include "support/FocusChain.h"

using namespace orv;
using namespace orv::test;
using cloud::Map;

namespace {

class RoomKeyboardTest : public RoomScreensTest {
 protected:
  // A tap on the scene lands on a seat, and the seats take Tab themselves.
  static WalkOptions options() { return WalkOptions{{QStringLiteral("roomSceneView")}}; }
  static void expectKeyboardReachesAll(QWidget* root, const char* what) { expectKeyboardWalk(root, what, options()); }
  static QWidget* layerContent(MainWindow& w) {
    ui::ModalLayer* layer = topLayer(&w);
    return layer && !layer->isClosing() ? layer->content() : nullptr;
  }
  // The top layer walked, then closed with Esc.
  void walkAndEscape(MainWindow& w, const char* what) {
    QWidget* content = layerContent(w);
    ASSERT_TRUE(content) << what;
    processEvents(5);
    expectKeyboardWalk(content, what, options());
    expectEscCloses(content, what);
    closeLayers(w);
  }
  void closeLayers(MainWindow& w) {
    while (ui::ModalLayer* layer = topLayer(&w)) {
      if (layer->isClosing()) {
        processEvents();
        continue;
      }
      layer->close();
      processEvents();
    }
    waitUntil([&] { return topLayer(&w) == nullptr; }, 1000);
  }
  void publicRoom(const QString& code, Map fields) {
    Map room{{"name", "Room " + code}, {"adminId", "zed"}, {"isPrivate", false}, {"participantCount", 3},
             {"description", "Quiet grind, cameras off."}};
    for (const auto& [k, v] : fields) room.set(k, v);
    asServer([&](cloud::DocumentStore& s) { await(s.set(RoomPaths::room(code), room)); });
  }
};

TEST_F(RoomKeyboardTest, TheWizardIsFilledByKeyboardAndEachStepKeepsItsScrollAndMessages) {
  Member& ana = member("ana");
  auto* wizard = new CreateRoomWizard(*ana);
  MainWindow& w = windowWith(wizard, "CreateRoomWizard");
  w.resize(700, 560);  // short: both steps scroll
  processEvents();
  expectKeyboardReachesAll(wizard, "step 1");
  {
    // Reading order: the form's fields and chips come before the step button below them.
    const FocusWalk walk = walkFocusChain(wizard);
    const qsizetype button = walk.order.indexOf(find(w, "createRoomStepButton"));
    ASSERT_GE(button, 0);
    for (const char* name : {"createRoomName", "createRoomCategory_UPSC", "createRoomCategory_GATE", "createRoomDescription"}) {
      const qsizetype at = walk.order.indexOf(find(w, QString::fromLatin1(name)));
      EXPECT_TRUE(at >= 0 && at < button) << name << " at " << at << ", the step button at " << button;
    }
  }

  // The chips take Space and Enter; Tab leaves the description untouched.
  pressKey(find(w, "createRoomCategory_UPSC"), Qt::Key_Space);
  EXPECT_EQ(wizard->inputs().category, QStringLiteral("UPSC"));
  pressKey(find(w, "createRoomCategory_GATE"), Qt::Key_Return);
  EXPECT_EQ(wizard->inputs().category, QStringLiteral("GATE"));
  auto* description = find<QPlainTextEdit>(w, "createRoomDescription");
  pressKey(description, Qt::Key_Tab);
  EXPECT_EQ(description->toPlainText(), QString());
  EXPECT_NE(QApplication::focusWidget(), description);

  // A message of step 1 sits above the step button and goes with the step.
  QScrollBar* bar = wizard->scrollArea()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  const int stepOneScroll = bar->value();
  await(wizard->validateCreateStep());
  ASSERT_EQ(snack(w), QStringLiteral("Give your room a name first."));
  auto* stepButton = find(w, "createRoomStepButton");
  const QRect button(stepButton->mapTo(&w, QPoint(0, 0)), stepButton->size());
  EXPECT_FALSE(ui::OverlayHost::find(&w)->snack()->geometry().intersects(button));
  find<QLineEdit>(w, "createRoomName")->setText(QStringLiteral("Keyboard owls"));
  pressKey(stepButton, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return wizard->step() == 2; }));
  EXPECT_TRUE(waitUntil([&] { return snack(w).isEmpty(); }));
  processEvents();
  EXPECT_EQ(bar->value(), 0) << "step 2 opens at its top, the door policy in view";

  // Step 2: the door cards and the questions by keyboard; nothing lies under "Go live".
  pressKey(find(w, "createRoomYouDecide"), Qt::Key_Space);
  ASSERT_TRUE(wizard->inputs().requiresApproval);
  for (int i = 0; i < 3; ++i) pressKey(find(w, "createRoomAddQuestion"), Qt::Key_Return);
  EXPECT_EQ(wizard->inputs().questions.size(), 5);
  processEvents();
  expectKeyboardReachesAll(wizard, "step 2 with five questions");

  // Back: step 1 where it was left.
  bar->setValue(0);
  wizard->back();
  processEvents();
  EXPECT_EQ(wizard->step(), 1);
  EXPECT_EQ(bar->value(), stepOneScroll);
}

TEST_F(RoomKeyboardTest, TheRoomsTabItsChipsCardsAndJoinWithRoomCode) {
  Member& ana = member("ana");
  for (int i = 0; i < 5; ++i) publicRoom(QStringLiteral("PUBL0%1").arg(i), Map{{"category", "UPSC"}, {"dailyTimeGoal", 4}});
  seedRoom("MINE01", ana, Map{{"name", "Ana's den"}});
  auto* tab = new StudyRoomsScreen(*ana, nullptr, context_.get());
  MainWindow& w = newWindow(tab, {900, 700});
  ASSERT_TRUE(waitUntil([&] { return tab->hasDelivered() && tab->listedCards().size() == 5; }));
  processEvents();
  ASSERT_TRUE(ui::isFloating(tab->findChild<QWidget*>("roomsJoinWithCode")));
  expectKeyboardReachesAll(tab, "rooms tab");

  // A chip by Enter, a card by Space; the last card's JOIN clears the floating button.
  pressKey(tab->findChild<QWidget*>("roomsCategory_UPSC"), Qt::Key_Return);
  EXPECT_EQ(tab->findChild<ui::TextBlock*>("roomsListTitle")->text(), QStringLiteral("UPSC ROOMS"));
  PublicRoomCard* last = tab->listedCards().back();
  pressKey(last, Qt::Key_Space);
  EXPECT_TRUE(last->isExpanded());
  processEvents(5);
  expectKeyboardReachesAll(tab, "the last card expanded");
  (void)w;
}

TEST_F(RoomKeyboardTest, TheJoinScreenKeepsItsChipAndAnswersAreWalkedByTab) {
  Member& ana = member("ana");
  seedRoom("ASKME1", ana,
           Map{{"name", "Vetted"}, {"category", "UPSC"}, {"joinMethod", kJoinAfterApproval},
               {"signupQuestions", cloud::Value::fromStringList({"Why?", "Goal?"})},
               {"description", QString(260, QLatin1Char('w')).replace(QRegularExpression("(w{12})"), "\\1 ")}});
  Member& ben = member("ben");
  auto* join = new JoinGroupScreen(*ben, QStringLiteral("ASKME1"), nullptr, context_.get());
  MainWindow& w = windowWith(join, "JoinGroupScreen");
  w.resize(520, 800);
  ASSERT_TRUE(waitUntil([&] { return !join->isLoading(); }));
  processEvents();
  auto* chip = find(w, "joinGroupCategory");
  ASSERT_TRUE(chip);
  EXPECT_GE(find<ui::TextBlock>(w, "joinGroupDescription")->height(), 3 * 18) << "three lines or more";
  EXPECT_EQ(chip->height(), chip->sizeHint().height());
  expectKeyboardReachesAll(join, "approval join screen");
  // Tab goes from the first answer to the second and on to "Submit Request".
  auto* first = find<QPlainTextEdit>(w, "joinGroupAnswer1");
  pressKey(first, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), find(w, "joinGroupAnswer2"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), find(w, "joinGroupSubmit"));
  EXPECT_EQ(first->toPlainText(), QString());

  // A code without a room: no empty card, the join's refusal instead.
  auto* missing = new JoinGroupScreen(*ben, QStringLiteral("NOPE00"), nullptr, context_.get());
  w.navigator()->push(missing, "JoinGroupScreen", Navigator::Transition::None);
  ASSERT_TRUE(waitUntil([&] { return !missing->isLoading(); }));
  processEvents();
  EXPECT_FALSE(missing->findChild<QWidget*>("joinGroupRoomCard")->isVisibleTo(missing));
  EXPECT_EQ(missing->findChild<ui::TextBlock*>("joinGroupNotFound")->text(),
            QStringLiteral("Room not found! Please check the 6-character code."));
}

TEST_F(RoomKeyboardTest, TheRoomScreenAndEverySheetByKeyboard) {
  Member& ana = member("ana");
  seedRoom("KEYS01", ana, Map{{"name", "Keys"}, {"chatEnabled", true}, {"dailyTimeGoal", 2}});
  for (const char* uid : {"ben", "cy", "dee", "eve"}) ASSERT_EQ(joinError(member(QString::fromLatin1(uid)), "KEYS01"), QString());
  ASSERT_TRUE(waitUntil([&] { return ana->room("KEYS01") && ana->room("KEYS01")->participants.size() == 5; }));
  QWidget* screen = createStudyRoomScreen(*ana, QStringLiteral("KEYS01"), context_.get());
  MainWindow& w = windowWith(screen, "StudyRoomScreen");
  processEvents(5);
  expectKeyboardReachesAll(screen, "the admin's room screen");

  // The scene's seats take Tab in reading order (rows from the top, each from
  // the left); Enter on a seat opens what a tap opens, the seat's profile.
  QList<QWidget*> seats;
  const FocusWalk sceneWalk = walkFocusChain(screen, true, options());
  for (QWidget* f : sceneWalk.order)
    if (f->objectName().startsWith(QLatin1String("roomSeat_"))) seats << f;
  ASSERT_EQ(seats.size(), 5);
  for (qsizetype i = 1; i < seats.size(); ++i) {
    const QPoint a = seats[i - 1]->geometry().center(), b = seats[i]->geometry().center();
    const bool sameRow = std::abs(a.y() - b.y()) < seats[i]->height() / 4;
    EXPECT_TRUE(sameRow ? b.x() > a.x() : b.y() > a.y())
        << describeControl(seats[i]).toStdString() << " after " << describeControl(seats[i - 1]).toStdString();
  }
  auto* benSeat = screen->findChild<QWidget*>("roomSeat_ben");
  ASSERT_TRUE(benSeat);
  const auto opensProfile = [&](const std::function<void()>& act) {
    act();
    const bool opened = waitUntil([&] { return w.navigator()->topName() == QStringLiteral("UserProfileScreen"); });
    w.navigator()->pop();
    EXPECT_TRUE(waitUntil([&] { return w.navigator()->top() == screen; }));
    return opened;
  };
  EXPECT_TRUE(opensProfile([&] { pressKey(benSeat, Qt::Key_Return); })) << "Enter";
  EXPECT_TRUE(opensProfile([&] { QTest::mouseClick(benSeat, Qt::LeftButton, {}, benSeat->rect().center()); }))
      << "a tap";
  // The seat's actions (a long press) by the menu key, walked as a sheet.
  pressKey(benSeat, Qt::Key_Menu);
  ASSERT_TRUE(waitUntil([&] { return layerContent(w) != nullptr; }));
  walkAndEscape(w, "the seat's actions");
  openChatSettings(screen, *ana, QStringLiteral("KEYS01"));
  ASSERT_TRUE(waitUntil([&] { return layerContent(w) != nullptr; }));
  walkAndEscape(w, "chat settings");
  // The grid of desks: each desk takes Tab.
  auto* layoutToggle = screen->findChild<ui::FlatButton*>("studyRoomLayoutToggle");
  ASSERT_TRUE(layoutToggle);
  pressKey(layoutToggle, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return screen->findChild<QWidget*>("deskCard_ben") != nullptr; }));
  processEvents(5);
  expectKeyboardReachesAll(screen, "the grid of desks");

  // Every sheet the room page opens, walked while it is the top layer.
  const char* openers[] = {"studyRoomChat",       "studyRoomRankings", "studyRoomAttendance", "studyRoomChallenges",
                           "studyRoomRequests",   "studyRoomAtmosphere", "studyRoomEdit",     "studyRoomLeave"};
  for (const char* name : openers) {
    auto* opener = screen->findChild<ui::FlatButton*>(QString::fromLatin1(name));
    if (!opener) {
      ADD_FAILURE() << "no " << name;
      continue;
    }
    opener->click();
    ASSERT_TRUE(waitUntil([&] { return layerContent(w) != nullptr; })) << name;
    walkAndEscape(w, name);
  }

  // The chat: a click on Send gives the focus back to the field; the drag
  // handle takes events that are not the mouse's.
  RoomChatView* chat = openRoomChat(screen, *ana, QStringLiteral("KEYS01"), &context_->recall());
  ASSERT_TRUE(chat);
  processEvents();
  auto* field = chat->findChild<QPlainTextEdit*>("chatField");
  field->setPlainText(QStringLiteral("hello"));
  auto* send = chat->findChild<ui::FlatButton*>("chatSendButton");
  QTest::mouseClick(send, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(QApplication::focusWidget(), field);
  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(chat->findChild<QWidget*>("chatDragHandle"), &enter);
  QEvent hover(QEvent::HoverMove);
  QCoreApplication::sendEvent(chat->findChild<QWidget*>("chatDragHandle"), &hover);
}

TEST_F(RoomKeyboardTest, TheCodeDialogAndTheOpenAndPasscodeJoinScreens) {
  Member& ana = member("ana");
  seedRoom("OPEN01", ana, Map{{"name", "Open door"}, {"category", "GATE"}});
  seedRoom("LOCK01", ana, Map{{"name", "Locked door"}, {"hasPassword", true}, {"password", "owls"}});
  Member& ben = member("ben");
  auto* tab = new StudyRoomsScreen(*ben, nullptr, context_.get());
  MainWindow& w = newWindow(tab, {900, 700});
  processEvents(5);
  tab->openRoomCodeDialog();
  ASSERT_TRUE(waitUntil([&] { return layerContent(w) != nullptr; }));
  walkAndEscape(w, "Join with Room Code");

  for (const char* code : {"OPEN01", "LOCK01"}) {
    auto* join = new JoinGroupScreen(*ben, QString::fromLatin1(code), nullptr, context_.get());
    w.navigator()->push(join, "JoinGroupScreen", Navigator::Transition::None);
    ASSERT_TRUE(waitUntil([&] { return !join->isLoading(); }));
    processEvents(5);
    expectKeyboardReachesAll(join, code);
    expectEscCloses(join, code);
    w.navigator()->finishTransitionsForTests();
  }
  // The passcode's eye by keyboard: Tab goes from the field to it, Space shows the passcode and hides it again.
  auto* join = new JoinGroupScreen(*ben, QStringLiteral("LOCK01"), nullptr, context_.get());
  w.navigator()->push(join, "JoinGroupScreen", Navigator::Transition::None);
  ASSERT_TRUE(waitUntil([&] { return !join->isLoading(); }));
  processEvents(5);
  auto* field = join->findChild<QLineEdit*>("joinGroupPassword");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);
  pressKey(field, Qt::Key_Tab);
  QWidget* eye = QApplication::focusWidget();
  ASSERT_EQ(eye, join->findChild<QWidget*>("joinGroupPasswordEye"));
  QTest::keyClick(eye, Qt::Key_Space);
  EXPECT_TRUE(waitUntil([&] { return field->echoMode() == QLineEdit::Normal; }));
  QTest::keyClick(eye, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return field->echoMode() == QLineEdit::Password; }));
  EXPECT_EQ(QApplication::focusWidget(), eye);
  EXPECT_EQ(join->findChild<QWidget*>("joinGroupSubmit")->isEnabled(), true) << "Enter on the eye submits nothing";
}

TEST_F(RoomKeyboardTest, AMembersAndAVisitorsRoomWithTheirSheetsAndDialogs) {
  Member& ana = member("ana");
  seedRoom("MEMB01", ana, Map{{"name", "Members"}, {"chatEnabled", true}});
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, "MEMB01"), QString());
  await(context_->studyData().addSubject(QStringLiteral("Anatomy"), 0xFF42A5F5));  // a row for "Switch Subject"
  ASSERT_TRUE(waitUntil([&] { return ben->room("MEMB01") && ben->room("MEMB01")->participants.size() == 2; }));

  // ben's page: a member's tools and the timer bar.
  QWidget* screen = createStudyRoomScreen(*ben, QStringLiteral("MEMB01"), context_.get());
  MainWindow& w = windowWith(screen, "StudyRoomScreen");
  processEvents(5);
  expectKeyboardReachesAll(screen, "a member's room page");
  // The subject chip opens "Switch Subject".
  pressKey(screen->findChild<QWidget*>("roomTimerSubject"), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return layerContent(w) != nullptr; }));
  walkAndEscape(w, "Switch Subject");
  // ana's seat: the actions, then "Report User" by keyboard, walked and closed with Esc.
  pressKey(screen->findChild<QWidget*>("roomSeat_ana"), Qt::Key_Menu);
  ASSERT_TRUE(waitUntil([&] { return layerContent(w) != nullptr; }));
  pressKey(layerContent(w)->findChild<QWidget*>("participantReport"), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return layerContent(w) && layerContent(w)->objectName() == "reportUserSheet"; }));
  walkAndEscape(w, "Report User");
  showOfficialWarningDialog(screen, QStringLiteral("ana"));
  ASSERT_TRUE(waitUntil([&] { return layerContent(w) != nullptr; }));
  walkAndEscape(w, "Official Warning");

  // ana's page: "Block from Room Permanently" from ben's seat, and the challenge form.
  QWidget* admin = createStudyRoomScreen(*ana, QStringLiteral("MEMB01"), context_.get());
  MainWindow& aw = windowWith(admin, "StudyRoomScreen");
  processEvents(5);
  pressKey(admin->findChild<QWidget*>("roomSeat_ben"), Qt::Key_Menu);
  ASSERT_TRUE(waitUntil([&] { return layerContent(aw) != nullptr; }));
  pressKey(layerContent(aw)->findChild<QWidget*>("participantBlock"), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return layerContent(aw) && layerContent(aw)->objectName() == "blockFromRoomDialog"; }));
  walkAndEscape(aw, "Block from Room?");
  pressKey(admin->findChild<QWidget*>("studyRoomChallenges"), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<GroupChallengesSheet*>(layerContent(aw)) != nullptr; }));
  auto* board = qobject_cast<GroupChallengesSheet*>(layerContent(aw));
  pressKey(board->findChild<QWidget*>("challengesAdd"), Qt::Key_Return);
  ASSERT_TRUE(board->createMode());
  processEvents(5);
  expectKeyboardReachesAll(board, "New Challenge");
  board->chooseFrequency(QStringLiteral("specific_day"));
  board->setDeadline(true);
  processEvents(5);
  expectKeyboardReachesAll(board, "New Challenge on a date with a deadline");
  for (const char* picker : {"challengeDate", "challengeDeadline"}) {
    pressKey(board->findChild<QWidget*>(QString::fromLatin1(picker)), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return layerContent(aw) != board && layerContent(aw) != nullptr; })) << picker;
    processEvents(5);
    expectKeyboardReachesAll(layerContent(aw), picker);
    expectEscCloses(layerContent(aw), picker);
    ASSERT_TRUE(waitUntil([&] { return layerContent(aw) == board; })) << picker;
  }
  closeLayers(aw);

  // cy inspects the room: the visitor's page.
  Member& cy = member("cy");
  await(cy->viewRoom(QStringLiteral("MEMB01")));
  QWidget* visit = createStudyRoomScreen(*cy, QStringLiteral("MEMB01"), context_.get());
  windowWith(visit, "StudyRoomScreen");
  processEvents(5);
  expectKeyboardReachesAll(visit, "an inspected room page");
}

// The admin turns the chat on from the chat itself, by keyboard: the switch
// rebuilds the settings sheet, and the focus stays on it.
TEST_F(RoomKeyboardTest, TheChatIsSwitchedOnByKeyboardAndTheFocusStaysInItsSettings) {
  Member& ana = member("ana");
  seedRoom("CHAT01", ana, Map{{"name", "Quiet"}});  // a new room: chat off
  QWidget* screen = createStudyRoomScreen(*ana, QStringLiteral("CHAT01"), context_.get());
  MainWindow& w = windowWith(screen, "StudyRoomScreen");
  processEvents(5);
  pressKey(screen->findChild<QWidget*>("studyRoomChat"), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return layerContent(w) != nullptr; }));
  processEvents(5);
  pressKey(layerContent(w)->findChild<QWidget*>("chatSettingsButton"), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatSettingsSheet*>(layerContent(w)) != nullptr; }));
  auto* sheet = qobject_cast<ChatSettingsSheet*>(layerContent(w));
  processEvents(5);
  const auto shownSwitch = [sheet]() -> QWidget* {  // the rebuilt row, not the old one waiting to be deleted
    for (auto* row : sheet->findChildren<ChatSettingToggle*>("chatEnableToggle"))
      if (row->isVisibleTo(sheet)) return row->toggle();
    return nullptr;
  };
  QWidget* toggle = shownSwitch();
  ASSERT_EQ(QApplication::focusWidget(), toggle) << "the sheet starts on its first switch";
  QTest::keyClick(toggle, Qt::Key_Space);
  processEvents(5);
  EXPECT_TRUE(sheet->chatOn());
  EXPECT_EQ(QApplication::focusWidget(), shownSwitch()) << describeControl(QApplication::focusWidget()).toStdString();
  expectKeyboardWalk(sheet, "the chat's settings, chat on", options());
}

// Requests approved by keyboard one after the other: a request that arrives
// while the sheet is open takes Tab in it too, each answered card goes with
// its focused button, and the focus stays in the sheet for the next.
TEST_F(RoomKeyboardTest, JoinRequestsAreApprovedOneAfterTheOtherByKeyboard) {
  Member& ana = member("ana");
  seedRoom("ASKS01", ana, Map{{"name", "Vetted"}, {"joinMethod", kJoinAfterApproval}});
  const auto request = [&](const char* uid) {
    Member& m = member(QString::fromLatin1(uid));
    await(m->sendJoinRequest(QStringLiteral("ASKS01"), await(m->prefillJoinForm(QStringLiteral("ASKS01"))), {}));
  };
  request("ben");
  QWidget* screen = createStudyRoomScreen(*ana, QStringLiteral("ASKS01"), context_.get());
  MainWindow& w = windowWith(screen, "StudyRoomScreen");
  processEvents(5);
  pressKey(screen->findChild<QWidget*>("studyRoomRequests"), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return layerContent(w) && layerContent(w)->findChildren<QWidget*>("joinRequestApprove").size() == 1; }));
  // The page makes a control meanwhile (as it makes a seat when someone joins),
  // then cy's card comes: it lies beyond the page in the window's Tab chain.
  auto* later = new QPushButton(QStringLiteral("later"), screen);
  later->show();
  request("cy");
  ASSERT_TRUE(waitUntil([&] { return layerContent(w) && layerContent(w)->findChildren<QWidget*>("joinRequestApprove").size() == 2; }));
  QWidget* sheet = layerContent(w);
  processEvents(5);
  expectKeyboardWalk(sheet, "two requests", options());
  ui::ModalLayer* layer = topLayer(&w);
  for (int left = 1; left >= 0; --left) {
    QWidget* approve = nullptr;
    for (QWidget* b : sheet->findChildren<QWidget*>("joinRequestApprove"))
      if (b->isVisibleTo(sheet)) approve = b;
    ASSERT_TRUE(approve);
    pressKey(approve, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
      int shown = 0;
      for (QWidget* b : sheet->findChildren<QWidget*>("joinRequestApprove")) shown += b->isVisibleTo(sheet) ? 1 : 0;
      return shown == left;
    }, 5000));
    EXPECT_TRUE(waitUntil([&] {
      QWidget* f = QApplication::focusWidget();
      return f && (f == layer || ui::ModalLayer::of(f) == layer);
    })) << "the focus left the sheet for " << describeControl(QApplication::focusWidget()).toStdString();
  }
  expectEscCloses(sheet, "the requests, all answered");
}

}  // namespace
