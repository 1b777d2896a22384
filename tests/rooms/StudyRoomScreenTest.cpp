// The study room screen, its seats and the participant actions in a real
// window, driven by objectName, with ana (admin), ben and cal on one store.
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <QTest>

#include "app/MainWindow.h"
#include "common/Diagnostics.h"
#include "common/ui/AppContext.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "rooms/RoomChat.h"
#include "rooms/RoomTimerControl.h"
#include "rooms/RoomWindowsFixture.h"
#include "rooms/ui/ChangeAtmosphereSheet.h"
#include "rooms/ui/EditRoomSheet.h"
#include "rooms/ui/GroupChallengesSheet.h"
#include "rooms/ui/ParticipantActions.h"
#include "rooms/ui/RoomAttendanceSheet.h"
#include "rooms/ui/RoomChatView.h"
#include "rooms/ui/RoomRankingsSheet.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "rooms/ui/RoomSceneView.h"
#include "rooms/ui/RoomSeatWidgets.h"
#include "rooms/ui/RoomTimerBar.h"
#include "rooms/ui/StudyRoomScreen.h"

using namespace orv;
using namespace orv::test;
using cloud::Map;

namespace {

// The timer as the bar sees it; start and stop flip the state.
class FakeRoomTimerControl final : public RoomTimerControl {
 public:
  RoomTimerBarReading reading() const override { return r; }
  QList<RoomSubjectChoice> selectableSubjects() const override { return subjects; }
  void startTimer() override {
    ++starts;
    r.running = true;
    Q_EMIT changed();
  }
  void stopTimer() override {
    ++stops;
    r.running = false;
    Q_EMIT changed();
  }
  void setSelectedSubject(const QString& id) override {
    r.subjectId = id;
    Q_EMIT changed();
  }
  RoomTimerBarReading r;
  QList<RoomSubjectChoice> subjects;
  int starts = 0, stops = 0;
};

class StudyRoomScreenTest : public RoomWindowsFixture {
 protected:
  StudyRoomScreen* open(Member& m, const QString& code) {
    auto* screen = new StudyRoomScreen(*m, code, &timer_);
    newWindow(new QWidget).navigator()->push(screen, "StudyRoomScreen", Navigator::Transition::None);
    processEvents(3);
    return screen;
  }
  MainWindow& window() { return *windows_.back(); }
  template <class T = QWidget>
  static T* child(QWidget* screen, const QString& name) {
    return screen->findChild<T*>(name);
  }
  static void click(QWidget* screen, const QString& name) {
    auto* b = child<ui::FlatButton>(screen, name);
    ASSERT_TRUE(b) << name.toStdString();
    b->click();
  }
  QString snack() {
    ui::OverlayHost* host = ui::OverlayHost::find(&window());
    return host && host->snack() ? host->snack()->text() : QString();
  }
  template <class T>
  T* topLayerContent() {
    ui::OverlayHost* host = ui::OverlayHost::find(&window());
    ui::ModalLayer* layer = host ? host->topLayer() : nullptr;
    return layer && !layer->isClosing() ? qobject_cast<T*>(layer->content()) : nullptr;
  }
  // A member's document as its mirror leaves it.
  void setMember(const QString& code, const QString& uid, Map fields) {
    asServer([&](cloud::DocumentStore& s) { await(s.setMerge(RoomPaths::participant(code, uid), fields)); });
  }
  bool visible(QWidget* screen, const QString& name) {
    QWidget* w = child(screen, name);
    return w && w->isVisibleTo(screen);
  }

  FakeRoomTimerControl timer_;
};

TEST_F(StudyRoomScreenTest, AMemberSeesTheRoomLiveWithoutWidgetsRebuilt) {
  Member& ana = member("ana");
  seedRoom("ROOM01", ana, Map{{"name", "Night <b>Owls</b>"}});
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, "ROOM01"), "");
  const qint64 now = clock_->nowMs();
  setMember("ROOM01", "ana", Map{{"secondsElapsed", 600}, {"isRunning", true}, {"lastUpdated", now - 30000}});
  setMember("ROOM01", "ben", Map{{"secondsElapsed", 50}, {"isRunning", false}, {"lastUpdated", now}});
  StudyRoomScreen* screen = open(ben, "ROOM01");
  ASSERT_TRUE(waitUntil([&] {
    screen->refresh();
    return screen->seats().size() == 2 && screen->liveCount() == 1;
  }));
  // Other users' texts stay plain text.
  EXPECT_EQ(child<ui::TextBlock>(screen, "studyRoomName")->text(), QStringLiteral("Night <b>Owls</b>"));
  EXPECT_EQ(child<ui::TextBlock>(screen, "studyRoomLiveCount")->text(), QString::fromUtf8("●  1 active studying"));
  EXPECT_EQ(screen->seats()[0].uid, QStringLiteral("ana"));
  EXPECT_EQ(screen->seats()[0].todaySeconds, 630);
  // The scene seats ben first (his own seat), then ana.
  ASSERT_EQ(screen->sceneView()->frame().seated.size(), 2u);
  EXPECT_EQ(screen->sceneView()->frame().seated[0].uid, QStringLiteral("ben"));
  // A member's view: leave and the member panel, no admin tools, no inspect bar.
  EXPECT_TRUE(visible(screen, "studyRoomLeave"));
  EXPECT_TRUE(visible(screen, "studyRoomMemberPanel"));
  EXPECT_FALSE(visible(screen, "studyRoomRequests"));
  EXPECT_FALSE(visible(screen, "inspectModeBar"));
  for (const char* capsule : {"studyRoomLayoutToggle", "studyRoomRankings", "studyRoomChallenges",
                              "studyRoomAttendance", "studyRoomChat"})
    EXPECT_TRUE(visible(screen, capsule)) << capsule;

  // Time moves on: the refresh updates the same widgets.
  const int made = screen->widgetsCreated();
  const auto before = screen->findChildren<QWidget*>().size();
  clock_->advance(10000);
  for (int i = 0; i < 5; ++i) screen->refresh();
  EXPECT_EQ(screen->seats()[0].todaySeconds, 640);
  EXPECT_EQ(screen->widgetsCreated(), made);
  EXPECT_EQ(screen->findChildren<QWidget*>().size(), before);

  // The layout toggle: "3D" while the scene shows, the grid and "2D" after a tap.
  auto* toggle = child<ui::FlatButton>(screen, "studyRoomLayoutToggle");
  EXPECT_TRUE(toggle->text().endsWith(QStringLiteral("3D")));
  toggle->click();
  EXPECT_FALSE(screen->showScene());
  EXPECT_TRUE(toggle->text().endsWith(QStringLiteral("2D")));
  EXPECT_TRUE(visible(screen, "roomDeskGrid"));
  const auto cards = screen->deskCards();
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0]->objectName(), QStringLiteral("deskCard_ana"));
  EXPECT_EQ(cards[0]->shownTime(), QStringLiteral("10:40"));

  // The timer bar runs the app's own timer.
  auto* bar = child<RoomTimerBar>(screen, "roomTimerBar");
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->subjectText(), QStringLiteral("General Study"));
  click(screen, "roomTimerToggle");
  EXPECT_EQ(timer_.starts, 1);
  EXPECT_TRUE(bar->shownRunning());
  click(screen, "roomTimerToggle");
  EXPECT_EQ(timer_.stops, 1);
}

TEST_F(StudyRoomScreenTest, TheAdminSeesItsToolsTheRequestsDotAndTheClosingWarning) {
  Member& ana = member("ana");
  seedRoom("ROOM02", ana);
  StudyRoomScreen* screen = open(ana, "ROOM02");
  EXPECT_TRUE(screen->isAdmin());
  for (const char* tool : {"studyRoomRequests", "studyRoomAtmosphere", "studyRoomEdit", "studyRoomLeave"})
    EXPECT_TRUE(visible(screen, tool)) << tool;
  auto* requests = child<ui::FlatButton>(screen, "studyRoomRequests");
  EXPECT_EQ(requests->toolTip(), QStringLiteral("Join Requests"));
  EXPECT_EQ(child<ui::FlatButton>(screen, "studyRoomAtmosphere")->toolTip(), QStringLiteral("Change Atmosphere"));
  EXPECT_EQ(child<ui::FlatButton>(screen, "studyRoomEdit")->toolTip(), QStringLiteral("Edit Room"));
  Member& ben = member("ben");
  await(ben->sendJoinRequest("ROOM02", await(ben->prefillJoinForm("ROOM02")), {}));
  EXPECT_TRUE(waitUntil([&] { return requests->property("dot").toBool(); }));

  screen->openLeaveDialog();
  auto* dialog = topLayerContent<ui::RoomDialogPanel>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->titleBlock()->text(), QStringLiteral("Leave Chamber?"));
  EXPECT_EQ(dialog->textBlock()->text(),
            QStringLiteral("As the administrator, leaving will end and close this study chamber for all participants."));
  click(dialog, "leaveRoomConfirm");
  window().navigator()->finishTransitionsForTests();
  EXPECT_NE(window().navigator()->top(), screen);
  EXPECT_FALSE(ana->hasRoom("ROOM02"));
  EXPECT_TRUE(waitUntil([&] { return !read(RoomPaths::room("ROOM02")).exists; }));
}

TEST_F(StudyRoomScreenTest, AnInspectedRoomShowsTheInspectBarAndEndsWithItsPage) {
  Member& ana = member("ana");
  seedRoom("ROOM03", ana);
  Member& cal = member("cal");
  await(cal->viewRoom("ROOM03"));
  DiagnosticsCapture diagnostics;  // a chat query of the visitor would be refused, with its line
  StudyRoomScreen* screen = open(cal, "ROOM03");
  ASSERT_TRUE(waitUntil([&] {
    screen->refresh();
    return screen->seats().size() == 1;
  }));
  processEvents(3);
  EXPECT_FALSE(diagnostics.containsPrefix(QStringLiteral("Room stream error"))) << diagnostics.lines().join('\n').toStdString();
  EXPECT_TRUE(visible(screen, "inspectModeBar"));
  EXPECT_FALSE(visible(screen, "studyRoomMemberPanel"));
  EXPECT_FALSE(visible(screen, "studyRoomLeave"));
  EXPECT_FALSE(visible(screen, "studyRoomRequests"));
  EXPECT_TRUE(visible(screen, "studyRoomCodeChip"));
  EXPECT_TRUE(visible(screen, "studyRoomShare"));
  EXPECT_TRUE(screen->sceneView()->isVisibleTo(screen));
  // A long press on a seat: the report row is greyed and inert.
  screen->openSeatActions("ana");
  auto* sheet = topLayerContent<ParticipantActionSheet>();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(child<ui::FlatButton>(sheet, "participantReport")->text().section("   ", 1),
            QStringLiteral("Report User (Disabled in Inspect)"));
  child<ui::FlatButton>(sheet, "participantReport")->click();
  EXPECT_EQ(topLayerContent<ParticipantActionSheet>(), sheet);
  EXPECT_FALSE(child<ui::FlatButton>(sheet, "participantRemove"));
  ui::closeEnclosingLayer(sheet);
  // "JOIN ROOM" hands the room to the join screen; the inspection ends.
  click(screen, "inspectJoinRoom");
  window().navigator()->finishTransitionsForTests();
  EXPECT_EQ(window().navigator()->topName(), QStringLiteral("JoinGroupScreen"));
  EXPECT_FALSE(cal->hasRoom("ROOM03"));
}

TEST_F(StudyRoomScreenTest, ClosingAnInspectedPageEndsTheInspectionAndAJoinedOneStays) {
  Member& ana = member("ana");
  seedRoom("ROOM04", ana);
  Member& cal = member("cal");
  await(cal->viewRoom("ROOM04"));
  open(cal, "ROOM04");
  click(window().navigator()->top(), "studyRoomBack");
  window().navigator()->finishTransitionsForTests();
  processEvents(3);
  EXPECT_FALSE(cal->hasRoom("ROOM04"));  // at once, not when the page is deleted later
  open(ana, "ROOM04");
  click(window().navigator()->top(), "studyRoomBack");
  window().navigator()->finishTransitionsForTests();
  processEvents(3);
  EXPECT_TRUE(ana->hasRoom("ROOM04"));
}

TEST_F(StudyRoomScreenTest, AKickedMemberSeesTheLeavingStateAndThePageCloses) {
  Member& ana = member("ana");
  seedRoom("ROOM05", ana);
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, "ROOM05"), "");
  StudyRoomScreen* screen = open(ben, "ROOM05");
  QPointer<StudyRoomScreen> alive(screen);
  await(ana->kickParticipant("ROOM05", "ben", "ben"));
  ASSERT_TRUE(waitUntil([&] { return !alive || window().navigator()->top() != screen; }));
  EXPECT_FALSE(ben->hasRoom("ROOM05"));
  EXPECT_TRUE(ben->removedRoomName().has_value());
}

TEST_F(StudyRoomScreenTest, ParticipantActionsFollowTheViewerAndShowTheirSnacks) {
  Member& ana = member("ana");
  seedRoom("ROOM06", ana);
  Member& ben = member("ben");
  await(ben->setUserName("ben"));
  ASSERT_EQ(joinError(ben, "ROOM06"), "");
  StudyRoomScreen* screen = open(ana, "ROOM06");
  ASSERT_TRUE(waitUntil([&] {
    screen->refresh();
    return screen->seats().size() == 2;
  }));
  // The own seat opens nothing, for the admin too.
  screen->openSeatActions("ana");
  EXPECT_FALSE(topLayerContent<ParticipantActionSheet>());

  screen->openSeatActions("ben");
  auto* sheet = topLayerContent<ParticipantActionSheet>();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->isAdmin());
  for (const char* row : {"participantReport", "participantRemove", "participantBlock", "participantWarning"})
    EXPECT_TRUE(child<ui::FlatButton>(sheet, row)) << row;
  EXPECT_TRUE(child<ui::FlatButton>(sheet, "participantWarning")->text().endsWith("Issue Warning Ticket"));
  click(sheet, "participantWarning");
  ASSERT_TRUE(waitUntil([&] { return snack() == QString::fromUtf8("⚠️ Warning issued to ben"); }));
  ASSERT_TRUE(waitUntil([&] {
    screen->refresh();
    const SeatView* seat = nullptr;
    for (const SeatView& s : screen->seats())
      if (s.uid == "ben") seat = &s;
    return seat && seat->participant.warningTicket;
  }));

  // Report: "Submit Report" stays disabled until a reason is chosen.
  screen->openSeatActions("ben");
  click(topLayerContent<ParticipantActionSheet>(), "participantReport");
  auto* report = topLayerContent<ReportUserSheet>();
  ASSERT_TRUE(report);
  EXPECT_EQ(child<ui::TextBlock>(report, "reportUserTitle")->text(), QStringLiteral("Report ben"));
  EXPECT_FALSE(report->canSubmit());
  report->submit();
  EXPECT_EQ(topLayerContent<ReportUserSheet>(), report);
  click(report, "reportReason_Spam");
  click(report, "reportReason_Cheating");
  EXPECT_EQ(report->chosen(), QStringLiteral("Cheating"));
  click(report, "reportSubmit");
  ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Report submitted. Thank you."); }));
  EXPECT_EQ(read("roomReports/ana_ben").data.value("reason").toString(), QStringLiteral("Cheating"));
  // The same report again: the refusal without "Exception: ".
  (void)runReportUser(screen, *ana, ParticipantTarget{"ROOM06", "ben", "ben"}, "Spam");
  ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("You have already reported this user in the last 7 days."); }));

  // Block, through its dialog.
  screen->openSeatActions("ben");
  click(topLayerContent<ParticipantActionSheet>(), "participantBlock");
  auto* block = topLayerContent<ui::RoomDialogPanel>();
  ASSERT_TRUE(block);
  EXPECT_EQ(block->textBlock()->text(), QStringLiteral("ben will be permanently blocked and cannot rejoin this room."));
  click(block, "blockConfirm");
  EXPECT_TRUE(waitUntil([&] {
    screen->refresh();
    return screen->seats().size() == 1;
  }));
  EXPECT_TRUE(read(RoomPaths::room("ROOM06")).data.value("blockedUsers").toStringList().contains("ben"));
}

TEST_F(StudyRoomScreenTest, AMemberOnlyReportsAndTheWarningMarkOpensItsDialog) {
  Member& ana = member("ana");
  seedRoom("ROOM07", ana);
  Member& ben = member("ben");
  await(ben->setUserName("ben"));
  ASSERT_EQ(joinError(ben, "ROOM07"), "");
  await(ana->setWarningTicket("ROOM07", "ben", "ben", true));
  StudyRoomScreen* screen = open(ben, "ROOM07");
  ASSERT_TRUE(waitUntil([&] {
    screen->refresh();
    return screen->seats().size() == 2;
  }));
  screen->openSeatActions("ana");
  auto* sheet = topLayerContent<ParticipantActionSheet>();
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(sheet->isAdmin());
  EXPECT_TRUE(child<ui::FlatButton>(sheet, "participantReport"));
  EXPECT_FALSE(child<ui::FlatButton>(sheet, "participantRemove"));
  ui::closeEnclosingLayer(sheet);
  processEvents(3);
  // Every member may open the warning of any seat, the own included.
  screen->openSeatWarning("ben");
  auto* warning = topLayerContent<ui::RoomDialogPanel>();
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->titleBlock()->text(), QStringLiteral("Official Warning"));
  EXPECT_TRUE(warning->textBlock()->text().startsWith("ben has received an official warning from the room admin."));
  // The member's leave dialog text.
  ui::closeEnclosingLayer(warning);
  processEvents(3);
  screen->openLeaveDialog();
  auto* leave = topLayerContent<ui::RoomDialogPanel>();
  ASSERT_TRUE(leave);
  EXPECT_EQ(leave->textBlock()->text(),
            QStringLiteral("Are you sure you want to disconnect from this synchronized environment?"));
  click(leave, "leaveRoomCancel");
  EXPECT_TRUE(ben->hasRoom("ROOM07"));
}

TEST_F(StudyRoomScreenTest, SceneGesturesHitTheSeatsAndZoomStaysWithinItsLimits) {
  Member& ana = member("ana");
  seedRoom("ROOM08", ana);
  StudyRoomScreen* screen = open(ana, "ROOM08");
  RoomSceneView* scene = screen->sceneView();
  scene->setSceneTransform(QTransform());
  const QPointF seat0 = seatPositionFor(0) + QPointF(0, -40);
  EXPECT_EQ(scene->seatAt(seat0), 0);
  EXPECT_EQ(scene->seatAt(QPointF(20, 20)), -1);
  QString tapped;
  QObject::connect(scene, &RoomSceneView::seatTapped, scene, [&](const QString& uid) { tapped = uid; });
  QTest::mousePress(scene, Qt::LeftButton, {}, seat0.toPoint());
  QTest::mouseRelease(scene, Qt::LeftButton, {}, seat0.toPoint());
  EXPECT_EQ(tapped, QStringLiteral("ana"));
  for (int i = 0; i < 40; ++i) scene->zoomAt(QPointF(100, 100), 1.3);
  EXPECT_NEAR(scene->zoom(), kSceneMaxZoom, 1e-9);
  for (int i = 0; i < 40; ++i) scene->zoomAt(QPointF(100, 100), 0.7);
  EXPECT_NEAR(scene->zoom(), kSceneMinZoom, 1e-9);
  // Switching to the grid and back keeps the pan and zoom.
  const QTransform kept = scene->sceneTransform();
  screen->setShowScene(false);
  screen->setShowScene(true);
  EXPECT_EQ(scene->sceneTransform(), kept);
}

TEST_F(StudyRoomScreenTest, TheChatCapsuleOpensTheChatAndTheReadMarkerDrivesTheDot) {
  Member& ana = member("ana");
  seedRoom("ROOM09", ana, Map{{"chatEnabled", true}});
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, "ROOM09"), "");
  await(ana->sendRoomMessage("ROOM09", "hello ben"));
  clock_->advance(1000);
  StudyRoomScreen* screen = open(ben, "ROOM09");
  auto* chat = child<ui::FlatButton>(screen, "studyRoomChat");
  const auto dot = [&] { return chat->property("dot").toBool(); };
  // ben never opened this chat on this device: ana's message is unread.
  ASSERT_TRUE(waitUntil(dot));
  chat->click();
  EXPECT_TRUE(topLayerContent<RoomChatView>());
  EXPECT_FALSE(dot());
  const qint64 openedAt = clock_->nowMs();
  EXPECT_EQ(loadChatReadMarker(*ben->services().prefs, "ROOM09"), openedAt);
  // What arrives while the chat is open, the own messages too, is later than the marker.
  clock_->advance(3000);
  await(ben->sendRoomMessage("ROOM09", "hi ana"));
  EXPECT_TRUE(waitUntil(dot));

  // Another page of the room on this profile starts from the stored marker.
  screen->openChat();
  StudyRoomScreen* again = open(ben, "ROOM09");
  auto* chatAgain = child<ui::FlatButton>(again, "studyRoomChat");
  processEvents(5);
  EXPECT_EQ(again->chatReadAt(), screen->chatReadAt());
  EXPECT_FALSE(chatAgain->property("dot").toBool());
  clock_->advance(1000);
  await(ana->sendRoomMessage("ROOM09", "one more"));
  EXPECT_TRUE(waitUntil([&] { return chatAgain->property("dot").toBool(); }));
}

TEST_F(StudyRoomScreenTest, TheCapsulesOpenTheirSheetsWithTheRoomsMembers) {
  Member& ana = member("ana");
  seedRoom("ROOM10", ana, Map{{"dailyTimeGoal", 3}});
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, "ROOM10"), "");
  const qint64 now = clock_->nowMs();
  setMember("ROOM10", "ana", Map{{"secondsElapsed", 600}, {"isRunning", false}, {"lastUpdated", now}});
  setMember("ROOM10", "ben", Map{{"secondsElapsed", 50}, {"isRunning", false}, {"lastUpdated", now}});
  StudyRoomScreen* screen = open(ben, "ROOM10");
  ASSERT_TRUE(waitUntil([&] {
    screen->refresh();
    return screen->seats().size() == 2;
  }));
  click(screen, "studyRoomChallenges");
  EXPECT_TRUE(topLayerContent<GroupChallengesSheet>());
  ui::closeEnclosingLayer(topLayerContent<GroupChallengesSheet>());
  processEvents(3);
  click(screen, "studyRoomRankings");
  auto* rankings = topLayerContent<RoomRankingsSheet>();
  ASSERT_TRUE(rankings);
  EXPECT_TRUE(waitUntil([&] { return !rankings->isLoading(); }));
  EXPECT_EQ(child<ui::TextBlock>(rankings, "rankingsRoomName")->text(), QStringLiteral("Room ROOM10"));
  EXPECT_EQ(rankings->board().rows.size(), 2u);
  EXPECT_EQ(rankings->board().myRank, 2);  // ben, after ana's 600 s today
  ui::closeEnclosingLayer(rankings);
  processEvents(3);
  click(screen, "studyRoomAttendance");
  auto* attendance = topLayerContent<RoomAttendanceSheet>();
  ASSERT_TRUE(attendance);
  EXPECT_TRUE(waitUntil([&] { return !attendance->isLoading(); }));
  EXPECT_EQ(attendance->rowOrder().size(), 2);
}

TEST_F(StudyRoomScreenTest, TheTopBarCopiesTheCodeAndTheLinkAndOnlyTheAdminOpensItsTools) {
  Member& ana = member("ana");
  seedRoom("ROOM11", ana, Map{{"name", "Night Owls"}});
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, "ROOM11"), "");
  StudyRoomScreen* member = open(ben, "ROOM11");
  click(member, "studyRoomCodeChip");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ROOM11"));
  EXPECT_EQ(snack(), QString::fromUtf8("Room code copied! 📋"));
  // The desktop has no share sheet: the link alone goes to the clipboard.
  click(member, "studyRoomShare");
  ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Invite link copied to clipboard"); }));
  EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("/join?code=ROOM11")));
  // A member has no admin tools, and their actions do nothing for a member.
  EXPECT_FALSE(visible(member, "studyRoomAtmosphere"));
  member->openChangeAtmosphere();
  member->openEditRoom();
  processEvents(5);
  EXPECT_FALSE(topLayerContent<ChangeAtmosphereSheet>());
  EXPECT_FALSE(topLayerContent<EditRoomSheet>());

  StudyRoomScreen* admin = open(ana, "ROOM11");
  click(admin, "studyRoomAtmosphere");
  EXPECT_TRUE(topLayerContent<ChangeAtmosphereSheet>());
  ui::closeEnclosingLayer(topLayerContent<ChangeAtmosphereSheet>());
  processEvents(3);
  click(admin, "studyRoomEdit");
  EXPECT_TRUE(waitUntil([&] { return topLayerContent<EditRoomSheet>() != nullptr; }));
}

}  // namespace

// The bars over the moving scene are copied as layers: at each step, what the
// window shows is, pixel for pixel, what it shows once the same state is
// painted again with the layers off (their widgets straight over the scene),
// in every world, in the grid and under a sheet, through a hover and a
// keyboard focus inside a bar and their ends; the scene's ticks render no
// layer again, a hover does.
TEST_F(StudyRoomScreenTest, TheBarsOverTheMovingSceneShowWhatTheirWidgetsPaintAndFollowTheirChanges) {
  Member& ana = member("ana");
  Member& ben = member("ben");
  int room = 0;
  for (const char* world : {"midnight_library", "dark_academia", "rainy_hostel", "cyber_focus", "sakura_night",
                            "hospital_duty", "coffee_shop", "exam_mode", "grid", "chat"}) {
    SCOPED_TRACE(world);
    const bool grid = std::string(world) == "grid", chatOpen = std::string(world) == "chat";
    const QString code = QStringLiteral("ROOM%1").arg(40 + room++);
    seedRoom(code, ana, Map{{"environmentId", grid || chatOpen ? "rainy_hostel" : world}});
    ASSERT_EQ(joinError(ben, code), "");
    StudyRoomScreen* screen = open(ben, code);
    ASSERT_TRUE(waitUntil([&] {
      screen->refresh();
      return screen->seats().size() == 2;
    }));
    MainWindow& win = window();
    ASSERT_TRUE(waitUntil([&] { return win.windowHandle() && win.windowHandle()->isExposed(); }));
    std::vector<QWidget*> bars;
    std::vector<ui::LayerCache*> layers;
    for (const char* name : {"studyRoomTopBar", "studyRoomMemberPanel", "inspectModeBar"}) {
      QWidget* bar = child(screen, name);
      auto* layer = dynamic_cast<ui::LayerCache*>(bar->graphicsEffect());
      ASSERT_TRUE(layer) << name;
      bars.push_back(bar);
      layers.push_back(layer);
    }
    if (grid) screen->setShowScene(false);
    if (chatOpen) {
      screen->openChat();
      ASSERT_TRUE(waitUntil([&] { return topLayerContent<RoomChatView>() != nullptr; }));
      processEvents(20);
    }
    const auto shown = [&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
      return win.screen()->grabWindow(win.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto rendersNow = [&] {
      int n = 0;
      for (ui::LayerCache* layer : layers) n += layer->renders();
      return n;
    };
    // The pixels that differ between the bars painted with the layers off and
    // on, over the same still scene (each time the bars' rects painted again,
    // the scene beneath them too, so the scene paints the same rects twice).
    const auto differing = [&] {
      const auto paintBars = [&](bool layered) {
        for (ui::LayerCache* layer : layers) layer->setEnabled(layered);
        for (QWidget* bar : bars) bar->update();
        return shown();
      };
      // Painted without layers before and after: a pixel the scene itself
      // shows differently between the two (a few in sakura_night) is left out.
      const QImage painted = paintBars(false);
      const QImage layered = paintBars(true);
      const QImage paintedAgain = paintBars(false);
      paintBars(true);
      int n = 0;
      for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
          n += painted.pixel(x, y) == paintedAgain.pixel(x, y) && painted.pixel(x, y) != layered.pixel(x, y);
      return n;
    };
    RoomSceneView* view = screen->sceneView();
    for (int i = 0; i < 5; ++i) view->setAmbient(0.01 * i);
    shown();
    int renders = rendersNow();
    for (int i = 0; i < 8; ++i) {
      view->setAmbient(0.2 + 0.013 * i);
      shown();
    }
    EXPECT_EQ(rendersNow(), renders);  // the scene moved, the bars did not
    for (ui::LayerCache* layer : {layers[0], layers[1]}) EXPECT_TRUE(layer->recordable());
    // The grid shows a few pixels differently on a second paint of the same
    // state, with the layers off too: it is checked for stale layers only.
    if (grid) continue;
    for (int i = 0; i < 3; ++i) {
      view->setAmbient(0.4 + 0.013 * i);
      EXPECT_EQ(differing(), 0) << "step " << i;
    }
    if (std::string(world) != "rainy_hostel") continue;

    // A hover inside the member panel, its end, a keyboard focus and its end.
    auto* chat = child<ui::FlatButton>(screen, "studyRoomChat");
    const QRect chatArea(chat->mapTo(&win, QPoint()), chat->size());
    const QImage before = shown();
    renders = rendersNow();
    QEnterEvent enter(QPointF(5, 5), chat->mapTo(&win, QPointF(5, 5)), chat->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(chat, &enter);
    view->setAmbient(0.5);
    EXPECT_NE(shown().copy(chatArea), before.copy(chatArea));  // the hover shows
    EXPECT_GT(rendersNow(), renders);
    EXPECT_EQ(differing(), 0) << "hovered";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(chat, &leave);
    view->setAmbient(0.51);
    EXPECT_EQ(differing(), 0) << "the hover gone";
    QWidget* share = child(screen, "studyRoomShare");
    share->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(share->hasFocus());
    view->setAmbient(0.52);
    EXPECT_EQ(differing(), 0) << "focused";
    share->clearFocus();
    view->setAmbient(0.53);
    EXPECT_EQ(differing(), 0) << "the focus gone";
  }
}
