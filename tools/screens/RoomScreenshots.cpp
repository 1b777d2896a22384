// Writes screenshots of the rooms into ORVANE_SCREENSHOT_DIR: the creation
// wizard, the join screen, the requests sheet and the room (RoomShots), the
// rooms tab, the room's scene, grid and sheets (RoomShotsTab; both run by
// tools/rooms-screenshots), the room's sheets (RoomSheetShots,
// tools/rooms-sheets-screenshots), the chat with its settings and challenges
// (RoomChatShots, tools/rooms-chat-screenshots) and the scene of every world
// (SceneShots, tools/room-scene-screenshots), on the rooms tests' fixtures.
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>

#include "ShotFolder.h"
#include "progression/MascotPack.h"
#include "rooms/RoomChallenges.h"
#include "rooms/RoomScreenFixtures.h"
#include "rooms/RoomTimerControl.h"
#include "rooms/ScenePainterFixture.h"
#include "rooms/ui/AmbientPainters.h"
#include "rooms/ui/ChangeAtmosphereSheet.h"
#include "rooms/ui/ChatSettingsSheet.h"
#include "rooms/ui/CreateRoomWizard.h"
#include "rooms/ui/EditRoomSheet.h"
#include "rooms/ui/GroupChallengesSheet.h"
#include "rooms/ui/JoinGroupScreen.h"
#include "rooms/ui/JoinRequestsSheet.h"
#include "rooms/ui/ParticipantActions.h"
#include "rooms/ui/RoomAttendanceSheet.h"
#include "rooms/ui/RoomSceneView.h"
#include "rooms/ui/RoomTimerBar.h"
#include "rooms/ui/StudyRoomScreen.h"
#include "studylog/ui/ReportWidgets.h"

using namespace orv;
using namespace orv::test;
using cloud::Map;
using cloud::Value;

namespace {

// One of the rooms' fixtures, writing the window a widget is in as
// <folder>/<name>.png once its transitions and slides have run.
template <class Fixture>
class RoomShot : public shots::ShotFixture<Fixture> {
 protected:
  // Takes a widget inside the window rather than the window itself, so sheets and pages can be
  // passed as they are. Transitions are finished first, then slides get slideMs_ to run. A failed
  // write is recorded, and the test carries on.
  void shoot(QWidget* from, const QString& name) {
    QWidget* window = from->window();
    // Only a MainWindow has a navigator; another window goes straight to the wait.
    if (auto* main = qobject_cast<MainWindow*>(window)) main->navigator()->finishTransitionsForTests();
    processEvents(5);
    QTest::qWait(slideMs_);
    EXPECT_TRUE(window->grab().save(this->out_ + QLatin1Char('/') + name + QStringLiteral(".png")));
  }
  void shoot(MainWindow& window, const QString& name) { shoot(&window, name); }
  // Milliseconds to wait before the grab; a derived fixture with longer slides raises it.
  int slideMs_ = 350;
};

using RoomShots = RoomShot<RoomScreensTest>;
using RoomSheetShots = RoomShot<RoomSheetsTest>;

class RoomChatShots : public RoomShot<RoomChatScreensTest> {
 protected:
  // Set in the body because a base class member cannot go in a derived class's initializer list.
  RoomChatShots() { slideMs_ = 400; }
};

// A timer whose reading does not move, so the room's timer bar is the same in each shot. The
// selected subject "s1" is the first of the choices, and the start, stop and select calls change
// nothing.
class StaticRoomTimer final : public RoomTimerControl {
 public:
  RoomTimerBarReading reading() const override { return {true, 1510, 5400, QStringLiteral("s1")}; }
  QList<RoomSubjectChoice> selectableSubjects() const override {
    return {{QStringLiteral("s1"), QStringLiteral("Physiology"), 0xFF4ADE80},
            {QStringLiteral("s2"), QStringLiteral("Anatomy"), 0xFF60A5FA}};
  }
  void startTimer() override {}
  void stopTimer() override {}
  void setSelectedSubject(const QString&) override {}
};

class RoomShotsTab : public RoomShot<StudyRoomsScreenTest> {
 protected:
  RoomShotsTab() { slideMs_ = 400; }
  // The room screen gets its address and the subject sheet a reference, so it must live as long as
  // they use it.
  StaticRoomTimer timer_;
};

// Follows one room through two members: ana creates it with approval on, ben asks to join, ana
// approves, and ben then appears at a desk. Each step needs the one before it, so the waits
// between them are asserted.
TEST_F(RoomShots, WizardJoinScreenRequestsSheetAndRoom) {
  Member& ana = member("ana");
  await(ana->setUserName(QStringLiteral("ana")));
  ana.sources->setMascot({kDefaultPackId, defaultPack().imageForPose(OrvyPose::normal), {}});
  auto* wizard = new CreateRoomWizard(*ana);
  MainWindow& aw = windowWith(wizard, "CreateRoomWizard");
  fillStepOne(aw, QStringLiteral("NEET Night Owls"));
  find<QLineEdit>(aw, "createRoomPasscode")->setText(QStringLiteral("owl"));
  find<QPlainTextEdit>(aw, "createRoomDescription")->setPlainText(QStringLiteral("Pomodoros from 10 pm. Cameras off, grind on."));
  shoot(aw, QStringLiteral("rooms-wizard-step1"));
  // The first call moves the wizard to step two; the second, after the card is pressed, creates
  // the room and opens its screen.
  await(wizard->validateCreateStep());
  shoot(aw, QStringLiteral("rooms-wizard-step2-open"));
  // Switches the room to approval, which is why ben's form below leads to a request in ana's
  // sheet.
  pressCard(aw, "createRoomYouDecide");
  shoot(aw, QStringLiteral("rooms-wizard-step2-approval"));
  await(wizard->validateCreateStep());
  ASSERT_TRUE(waitUntil([&] { return aw.navigator()->top()->objectName() == QStringLiteral("studyRoomScreen"); }));
  // The code exists only once the room is created, so it is read from the room screen.
  const QString code = aw.navigator()->top()->property("roomCode").toString();

  Member& ben = member("ben");
  await(ben->setUserName(QStringLiteral("ben")));
  ben.sources->setMascot({kSecondStarterPackId, starterPacks()[1].imageForPose(OrvyPose::normal), {}});
  asServer([&](cloud::DocumentStore& s) {
    await(s.set(RoomPaths::user("ben"), Map{{"username", "ben"}, {"orvy", starterPacks()[1].imageForPose(OrvyPose::normal)}}));
  });
  auto* join = new JoinGroupScreen(*ben, code);
  MainWindow& bw = windowWith(join, "JoinGroupScreen");
  // The password and answers are filled in once loading has ended. The password has to match the
  // "owl" typed in the wizard.
  ASSERT_TRUE(waitUntil([&] { return !join->isLoading(); }));
  find<QLineEdit>(bw, "joinGroupPassword")->setText(QStringLiteral("owl"));
  find<QPlainTextEdit>(bw, "joinGroupAnswer1")->setPlainText(QStringLiteral("AIIMS Delhi, 2027"));
  find<QPlainTextEdit>(bw, "joinGroupAnswer2")->setPlainText(QStringLiteral("Ben, second drop year"));
  shoot(bw, QStringLiteral("rooms-join-screen"));
  await(join->submitJoinForm());

  auto* sheet = new JoinRequestsSheet(*ana, code);
  ui::showBottomSheet(aw.navigator()->top(), sheet);
  ASSERT_TRUE(waitUntil([&] { return sheet->requests().size() == 1; }));
  shoot(aw, QStringLiteral("rooms-requests-sheet"));
  sheet->findChild<ui::FlatButton*>(QStringLiteral("joinRequestApprove"))->click();
  // The approval has to reach ben's own client before he can sync a timer into the room.
  ASSERT_TRUE(waitUntil([&] { return ben->hasRoom(code); }));
  ui::closeEnclosingLayer(sheet);
  ben.sources->setTimer({1500, true, QStringLiteral("Physiology"), 40, {}});
  // The timer set on ben's sources reaches the room through this sync. The wait below then looks
  // for his desk card in ana's window, where the shot is taken.
  await(ben->syncAllJoinedRooms());
  await(ana->setWarningTicket(code, "ben", "ben", true));
  ASSERT_TRUE(waitUntil([&] { return find(aw, "deskCard_ben") != nullptr; }));
  shoot(aw, QStringLiteral("rooms-room-admin"));
}

// Covers the rooms tab first, then a room with three seats and the sheets over it, and last the
// same room seen by a visitor. A sheet is closed before the next opens, so the shots do not stack.
TEST_F(RoomShotsTab, TabRoomSeatsAndSheets) {
  const QString packs[] = {defaultPack().imageForPose(OrvyPose::normal), starterPacks()[1].imageForPose(OrvyPose::normal)};
  Member& ana = member("ana");
  await(ana->setUserName("ana"));
  // Twenty days before now is 1728000000 ms. The LL suffix keeps the product in 64 bits, where 25
  // days would already pass the range of a 32-bit int. The present days are keyed by date, with 3
  // for today and 4 for yesterday.
  publicRoom("NEET01", Map{{"name", "NEET Night Owls"}, {"category", "NEET UG aspirant"}, {"totalStudySeconds", 91000},
                           {"participantCount", 4}, {"capacity", 20}, {"dailyTimeGoal", 6},
                           {"description", "Pomodoros from 10 pm. Cameras off, grind on."},
                           {"createdAt", clock_->nowMs() - 86400000LL * 20},
                           {"presentDays", Map{{clock_->today().toString("yyyy-MM-dd"), 3},
                                               {clock_->today().addDays(-1).toString("yyyy-MM-dd"), 4}}}});
  publicRoom("CATS01", Map{{"name", "CAT quant grind"}, {"category", "CAT"}, {"totalStudySeconds", 5400},
                           {"participantCount", 2}, {"password", "x"}});
  publicRoom("CHAR01", Map{{"name", "CA Finals — May attempt"}, {"category", "Chartered accountant (CA)"},
                           {"participantCount", 9}, {"capacity", 30}});
  // The room that ana belongs to is not among the three listed cards awaited below.
  seedRoom("MINE01", ana, Map{{"isPrivate", false}, {"name", "Morning Anatomy"}});
  auto* tab = new StudyRoomsScreen(*ana);
  MainWindow& tw = show(tab, {1000, 900});
  ASSERT_TRUE(waitUntil([&] { return tab->listedCards().size() == 3; }));
  shoot(tw, "rooms-tab");
  tab->toggleExpanded("NEET01");
  shoot(tw, "rooms-tab-expanded");
  tab->openRoomCodeDialog();
  shoot(tw, "rooms-code-dialog");

  // A room with members at their desks.
  Member& ben = member("ben");
  Member& cal = member("cal");
  // An empty string means that the join went through.
  ASSERT_EQ(joinError(ben, "MINE01"), "");
  ASSERT_EQ(joinError(cal, "MINE01"), "");
  const qint64 now = clock_->nowMs();
  // Merged as the server, so the fields that joining wrote stay. Ana and ben are running and
  // updated now, while cal stopped and was last updated 900000 ms (15 minutes) ago.
  asServer([&](cloud::DocumentStore& s) {
    // Ana's 1510 s equals the reading of StaticRoomTimer, so her desk and her timer bar agree.
    await(s.setMerge(RoomPaths::participant("MINE01", "ana"),
                     Map{{"name", "ana"}, {"secondsElapsed", 1510}, {"isRunning", true}, {"lastUpdated", now},
                         {"orvy", packs[0]}, {"roomSecondsElapsed", 40000}, {"synapseScore", 1200}}));
    await(s.setMerge(RoomPaths::participant("MINE01", "ben"),
                     Map{{"name", "ben"}, {"nickname", "Benedict the Brave"}, {"secondsElapsed", 7300},
                         {"isRunning", true}, {"lastUpdated", now}, {"orvy", packs[1]}, {"roomSecondsElapsed", 120000},
                         {"synapseScore", 9000}, {"warningTicket", true}}));
    await(s.setMerge(RoomPaths::participant("MINE01", "cal"),
                     Map{{"name", "cal"}, {"secondsElapsed", 300}, {"isRunning", false}, {"lastUpdated", now - 900000},
                         {"orvy", packs[0]}}));
  });
  auto* screen = new StudyRoomScreen(*ana, "MINE01", &timer_);
  MainWindow& rw = show(new QWidget, {1000, 900});
  rw.navigator()->push(screen, "StudyRoomScreen", Navigator::Transition::None);
  // Refreshes on each try, since the seats come from data that is still arriving. Three seats with
  // two live match the participants written above.
  ASSERT_TRUE(waitUntil([&] {
    screen->refresh();
    return screen->seats().size() == 3 && screen->liveCount() == 2;
  }));
  shoot(rw, "rooms-room-scene");
  screen->setShowScene(false);
  shoot(rw, "rooms-room-grid");
  // Back to the scene, which lies behind the sheets in the following shots.
  screen->setShowScene(true);
  screen->openSeatActions("ben");
  shoot(rw, "rooms-participant-actions");
  ui::closeEnclosingLayer(rw.findChild<ParticipantActionSheet*>());
  // Lets the closing run before the next sheet opens.
  processEvents(3);
  showReportUserSheet(screen, *ana, ParticipantTarget{"MINE01", "ben", "Benedict the Brave", true, false});
  rw.findChild<ReportUserSheet*>()->choose("Harassment");
  shoot(rw, "rooms-report-sheet");
  ui::closeEnclosingLayer(rw.findChild<ReportUserSheet*>());
  processEvents(3);
  showBlockFromRoomDialog(screen, *ana, ParticipantTarget{"MINE01", "ben", "Benedict the Brave", true, false});
  shoot(rw, "rooms-block-dialog");
  // The block, warning and leave dialogs share one panel type, so each is looked up by its name.
  ui::closeEnclosingLayer(rw.findChild<ui::RoomDialogPanel*>("blockFromRoomDialog"));
  processEvents(3);
  screen->openSeatWarning("ben");
  shoot(rw, "rooms-warning-dialog");
  ui::closeEnclosingLayer(rw.findChild<ui::RoomDialogPanel*>("officialWarningDialog"));
  processEvents(3);
  screen->openLeaveDialog();
  shoot(rw, "rooms-leave-dialog");
  ui::closeEnclosingLayer(rw.findChild<ui::RoomDialogPanel*>("leaveRoomDialog"));
  processEvents(3);
  showSubjectSwitcherSheet(screen, timer_);
  shoot(rw, "rooms-subject-switcher");

  // A visitor's inspected view.
  Member& dan = member("dan");
  await(dan->viewRoom("MINE01"));
  // A visitor has no timer in the room, hence the null. Dan views without joining, so three seats
  // are still expected.
  auto* visit = new StudyRoomScreen(*dan, "MINE01", nullptr);
  MainWindow& vw = show(new QWidget, {1000, 900});
  vw.navigator()->push(visit, "StudyRoomScreen", Navigator::Transition::None);
  ASSERT_TRUE(waitUntil([&] {
    visit->refresh();
    return visit->seats().size() == 3;
  }));
  shoot(vw, "rooms-room-inspect");
}

TEST_F(RoomSheetShots, RankingsAttendanceEditAndAtmosphere) {
  Member& ben = member("ben");
  Member& ana = member("ana");
  // Each sheet gets a page of its own, so topSheet finds the one just opened.
  QWidget* from = page();
  openRoomRankings(from, *ben, members(), QStringLiteral("Night Owls"), todaySeconds());
  auto* rankings = qobject_cast<RoomRankingsSheet*>(topSheet(from));
  ASSERT_TRUE(waitUntil([&] { return !rankings->isLoading(); }));
  shoot(from, QStringLiteral("rooms-rankings-today"));
  rankings->selectPeriod(RankingsPeriod::Weekly);
  // Steps in units of the chosen period, so after the switch to Weekly it goes back one week.
  rankings->stepDate(-1);
  shoot(from, QStringLiteral("rooms-rankings-last-week"));
  ui::closeEnclosingLayer(rankings);

  QWidget* from2 = page();
  openRoomAttendance(from2, *ben, members(), 2);
  auto* attendance = qobject_cast<RoomAttendanceSheet*>(topSheet(from2));
  ASSERT_TRUE(waitUntil([&] { return !attendance->isLoading(); }));
  shoot(from2, QStringLiteral("rooms-attendance-month"));
  attendance->selectMode(AttendanceMode::Weekly);
  shoot(from2, QStringLiteral("rooms-attendance-week"));

  QWidget* from3 = page();
  // The call is kept and not awaited here, because the sheet has to be shot and closed first; it
  // is awaited after that.
  auto opening = openEditRoomSheet(from3, *ana, code);
  ASSERT_TRUE(waitUntil([&] { return topSheet(from3) != nullptr; }));
  shoot(from3, QStringLiteral("rooms-edit-room"));
  ui::closeEnclosingLayer(topSheet(from3));
  await(std::move(opening));

  QWidget* from4 = page();
  showChangeAtmosphereSheet(from4, *ana, code, QStringLiteral("sakura_night"));
  shoot(from4, QStringLiteral("rooms-change-atmosphere"));
}

TEST_F(RoomChatShots, ChatSettingsAndChallenges) {
  Member& ana = member("ana");
  Member& ben = member("ben");
  await(ben->sendRoomMessage(code, "Morning! Starting pharmacology block 1 💊"));
  // Moves the clock on by a minute, so the messages carry different times.
  clock_->advance(60000);
  await(ana->sendRoomMessage(code, "Let's go. 4 pomodoros before lunch?"));
  clock_->advance(60000);
  await(ana->sendRoomMessage(code, "Shared a flashcard deck.", "shared_deck", QStringLiteral("deck1"),
                             QStringLiteral("Antibiotics — mechanisms")));
  clock_->advance(60000);
  await(ben->sendRoomMessage(code, "Deal. Importing the deck now"));
  await(ana->setWarningTicket(code, "ben", "Ben", true));
  // Ben has sent two messages, so a limit of 5 leaves the "3 left today" that the wait below
  // expects.
  setRoom(Map{{"dailyMessageLimit", 5}});
  MainWindow& bw = window();
  RoomChatView* view = chat(bw, ben);
  // The test sends four messages; the count of six includes entries that come from elsewhere in
  // the room.
  ASSERT_TRUE(waitUntil([&] { return view->messages().size() >= 6 && text(view, "chatLeftToday") == "3 left today"; }));
  named<QPlainTextEdit>(view, "chatField")->setPlainText("See you at the 11:00 break");
  shoot(bw, "room-chat");

  MainWindow& aw = window();
  RoomChatView* adminView = chat(aw, ana);
  named<ui::FlatButton>(adminView, "chatSettingsButton")->click();
  ChatSettingsSheet* sheet = nullptr;
  // The assignment inside the condition keeps the sheet that ended the wait.
  ASSERT_TRUE(waitUntil([&] { return (sheet = findVisible<ChatSettingsSheet>(&aw, "chatSettingsSheet")) != nullptr; }));
  // The first toggle() returns the switch, the second flips it.
  findVisible<ChatSettingToggle>(sheet, "chatRestrictToggle")->toggle()->toggle();
  processEvents();
  shoot(aw, "room-chat-settings");

  MainWindow& cw = window();
  // The three challenges differ in type, frequency, deadline and target. The clock moves a second
  // between them, so their start times differ.
  await(ana->startChallenge(code, {}, QStringLiteral("21:00"), "specific_day", false, 50, "mcq"));
  clock_->advance(1000);
  await(ana->startChallenge(code, {}, {}, "everyday", true, 2.5, "run"));
  clock_->advance(1000);
  await(ana->startChallenge(code, QStringLiteral("2026-03-20"), {}, "specific_day", false, 30, "workout"));
  // Ben needs the three challenges on his side before he syncs, as his progress is reported
  // against them.
  ASSERT_TRUE(waitUntil([&] { return ben->room(code)->activeChallenges.size() == 3; }));
  // 50 MCQs meet the target of 50, and 1.2 km is about half of the 2.5 km run. The workout gets no
  // value, so the board shows different stages.
  ben.sources->setTrackers(dayKey(clock_->today()), {.mcqs = 50, .runningKm = 1.2});
  await(ben->syncAllJoinedRooms());
  // Waits until ben's progress has come through to ana, whose view of the room the board shows.
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& p : ana->room(code)->participants)
      if (p.uid == "ben" && !p.challengeProgress.isEmpty()) return ana->room(code)->activeChallenges.size() == 3;
    return false;
  }));
  auto* board = openGroupChallenges(host(cw), *ana, code);
  ASSERT_TRUE(board && waitUntil([&] { return board->isVisible(); }));
  // The ids are made when a challenge starts, so the run card is found by its type.
  for (auto it = ana->room(code)->activeChallenges.begin(); it != ana->room(code)->activeChallenges.end(); ++it)
    if (it.value().value("type") == Value("run")) board->toggleCard(it.key());
  shoot(cw, "room-challenges");
  board->pressAdd();
  board->chooseFrequency("specific_day");
  board->pickDate(QDate(2026, 3, 14));
  board->setDeadline(true, QTime(20, 30));
  board->setStrict(true);
  shoot(cw, "room-challenges-create");
}

// One PNG of the scene per world and one of an unknown id, each over a dark
// backdrop (the room screen's lies behind the scene) inside a grey frame 50
// wide, so that anything drawn outside the scene would show; then the world
// tiles.
TEST(SceneShots, EveryWorld) {
  const QString out = shots::folder();
  // A plain test without the shot fixture, so it checks the folder itself.
  if (out.isEmpty()) return;
  for (const char* world : kScenePainterWorlds) {
    ScenePainterFixture f(QString::fromLatin1(world), 0.3);
    // The particles spread out, drawn from a fixed seed: the shots of two builds compare pixel for pixel.
    SceneRandom random(20261218);
    // Starts each world from no particles and with a freshly seeded generator, so a picture does
    // not depend on the worlds drawn before it.
    f.motion.sceneParticles.clear();
    for (int i = 0; i < 200; ++i) stepParticles(f.motion, random);
    f.motion.floatingReactions = {{QStringLiteral("🔥"), seatPositionFor(0), 0.25, 1.1, 15, 1.5},
                                  {QStringLiteral("👏"), seatPositionFor(4), 0.55, 1.0, -12, 1.5},
                                  {QStringLiteral("💯"), seatPositionFor(6), 0.05, 1.2, 8, 1.5}};
    // The scene's 900 by 650 plus 50 on each side.
    QImage img(1000, 750, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0x80, 0x80, 0x80));
    {
      // The inner block ends the painter before the image is saved.
      QPainter p(&img);
      // Moves the origin inside the frame. No clip is set, so paint that leaves the scene lands on
      // the grey.
      p.translate(50, 50);
      p.fillRect(QRectF(0, 0, 900, 650), QColor(0x0A, 0x0E, 0x1A));
      paintRoomScene(p, f.input);
    }
    EXPECT_TRUE(img.save(out + QStringLiteral("/scene-%1.png").arg(QString::fromLatin1(world))));
  }
  // The tiles of the atmosphere sheet, two columns as the sheet lays them out.
  QImage tiles(2 * 240 + 12, 5 * (120 + 12), QImage::Format_ARGB32_Premultiplied);
  // The image is 492 by 660, which holds two columns and five rows. More than ten worlds would
  // need a taller one.
  tiles.fill(QColor(0x0F, 0x17, 0x2A));
  QPainter p(&tiles);
  int i = 0;
  for (const char* world : kScenePainterWorlds) {
    // The steps of 252 and 132 are the tile size plus the gap of 12. Tile 3 falls in column 1, row
    // 1, at 252, 132.
    const QRectF cell((i % 2) * 252, (i / 2) * 132, 240, 120);
    // Saved and restored around each tile, so its offset and pen do not carry over to the next.
    p.save();
    p.translate(cell.topLeft());
    p.fillRect(QRectF(0, 0, 240, 120), QColor(0x20, 0x20, 0x28));
    ThemeTilePainter(QString::fromLatin1(world)).paint(p, cell.size());
    p.setPen(Qt::white);
    // Drawn after the tile, so the name lies on top of it; y 16 is the baseline of the text.
    p.drawText(QPointF(8, 16), QString::fromLatin1(world));
    p.restore();
    ++i;
  }
  // This painter shares the image's scope and would still be active, so it is ended before the
  // save.
  p.end();
  EXPECT_TRUE(tiles.save(out + QStringLiteral("/scene-tiles.png")));
}

}  // namespace
