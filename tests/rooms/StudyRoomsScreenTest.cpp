// The rooms tab in a real window: the anonymous notice, the live public list
// with its category, search and sort, the active strip, INSPECT, the code
// dialog and the removal notice. With ORVANE_SCREENSHOT_DIR set,
// RoomShotsTab.* writes PNGs of the tab, the room screen and its sheets.
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/MainWindow.h"
#include "common/ui/AppContext.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "progression/MascotPack.h"
#include "rooms/RoomTimerControl.h"
#include "rooms/RoomWindowsFixture.h"
#include "rooms/ui/ParticipantActions.h"
#include "rooms/ui/PublicRoomCard.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "rooms/ui/RoomSceneView.h"
#include "rooms/ui/StudyRoomScreen.h"
#include "rooms/ui/StudyRoomsScreen.h"

using namespace orv;
using namespace orv::test;
using cloud::Map;

namespace {

class StudyRoomsScreenTest : public RoomWindowsFixture {
 protected:
  MainWindow& show(QWidget* root, const QSize& size = {900, 860}) {
    MainWindow& window = newWindow(root, size);
    processEvents(3);
    return window;
  }
  StudyRoomsScreen* openTab(Member& m) {
    auto* tab = new StudyRoomsScreen(*m);
    show(tab);
    return tab;
  }
  QString snack(MainWindow& w) {
    ui::OverlayHost* host = ui::OverlayHost::find(&w);
    return host && host->snack() ? host->snack()->text() : QString();
  }
  static QStringList listed(StudyRoomsScreen* tab) {
    QStringList ids;
    for (PublicRoomCard* c : tab->listedCards()) ids << c->roomId();
    return ids;
  }
  // A public room of another admin, written as the back end.
  void publicRoom(const QString& code, Map fields) {
    Map room{{"name", "Room " + code}, {"adminId", "zed"}, {"isPrivate", false}, {"participantCount", 0}};
    for (const auto& [k, v] : fields) room.set(k, v);
    asServer([&](cloud::DocumentStore& s) { await(s.set(RoomPaths::room(code), room)); });
  }

};

TEST_F(StudyRoomsScreenTest, AnAnonymousAccountSeesOnlyTheLoginNotice) {
  Member& ana = member("ana");
  ana.user->auth().signIn("ana", true);
  processEvents(3);
  StudyRoomsScreen* tab = openTab(ana);
  EXPECT_TRUE(tab->findChild<QWidget*>("roomsLoginNotice")->isVisibleTo(tab));
  EXPECT_FALSE(tab->findChild<QWidget*>("studyRoomsScroll")->isVisibleTo(tab));
  EXPECT_FALSE(tab->findChild<QWidget*>("roomsJoinWithCode")->isVisibleTo(tab));
}

TEST_F(StudyRoomsScreenTest, ThePublicListFiltersSortsAndShowsItsEmptyStates) {
  Member& ana = member("ana");
  publicRoom("NEET01", Map{{"name", "NEET Night Owls"}, {"category", "NEET UG aspirant"}, {"totalStudySeconds", 100},
                           {"createdAt", 10}});
  publicRoom("CATS01", Map{{"name", "CAT quant grind"}, {"category", "CAT"}, {"totalStudySeconds", 900}, {"createdAt", 5}});
  publicRoom("CHAR01", Map{{"name", "CA Finals"}, {"category", "Chartered accountant (CA)"}, {"createdAt", 20}});
  publicRoom("PRIV01", Map{{"name", "Hidden"}, {"isPrivate", true}});
  StudyRoomsScreen* tab = openTab(ana);
  ASSERT_TRUE(waitUntil([&] { return tab->hasDelivered(); }));
  EXPECT_EQ(listed(tab), (QStringList{"CATS01", "NEET01", "CHAR01"}));
  auto* title = tab->findChild<ui::TextBlock*>("roomsListTitle");
  EXPECT_EQ(title->text(), QStringLiteral("ALL STUDY ROOMS"));
  EXPECT_FALSE(tab->findChild<QWidget*>("roomsActiveCaption")->isVisibleTo(tab));

  tab->setSortMode("newest");
  EXPECT_EQ(listed(tab), (QStringList{"CHAR01", "NEET01", "CATS01"}));
  EXPECT_TRUE(tab->findChild<ui::FlatButton*>("roomsSort")->text().endsWith("Newest"));
  qobject_cast<ui::RoomChip*>(tab->findChild<QWidget*>("roomsCategory_CA"))->click();
  EXPECT_EQ(title->text(), QStringLiteral("CA ROOMS"));
  EXPECT_EQ(listed(tab), (QStringList{"CHAR01", "CATS01"}));  // "CAT" contains "ca"
  tab->searchField()->setText(QStringLiteral("FINALS"));
  EXPECT_EQ(listed(tab), (QStringList{"CHAR01"}));
  tab->searchField()->setText(QStringLiteral("zzz"));
  EXPECT_TRUE(listed(tab).isEmpty());
  EXPECT_EQ(tab->findChild<ui::TextBlock*>("roomsEmptyText")->text(), QStringLiteral("No CA rooms active"));
  tab->searchField()->clear();
  tab->selectCategory("All");
  // Expanding a card: one at a time; a passcode room offers no INSPECT.
  tab->toggleExpanded("NEET01");
  tab->toggleExpanded("CATS01");
  ASSERT_TRUE(tab->expandedRoom());
  EXPECT_EQ(*tab->expandedRoom(), QStringLiteral("CATS01"));
  int expanded = 0;
  for (PublicRoomCard* c : tab->listedCards()) expanded += c->isExpanded();
  EXPECT_EQ(expanded, 1);

  // Joining a room moves it into the active strip.
  seedRoom("MINE01", ana, Map{{"isPrivate", false}, {"name", "My room"}});
  ASSERT_TRUE(waitUntil([&] { return tab->findChild<QWidget*>("activeRoomCard_MINE01") != nullptr; }));
  EXPECT_TRUE(tab->findChild<QWidget*>("roomsActiveCaption")->isVisibleTo(tab));
  EXPECT_FALSE(listed(tab).contains("MINE01"));
}

TEST_F(StudyRoomsScreenTest, CardsAreMadeAsTheListScrolls) {
  Member& ana = member("ana");
  StudyRoomsScreen* tab = openTab(ana);
  std::vector<cloud::DocumentSnapshot> docs;
  for (int i = 0; i < 30; ++i) {
    cloud::DocumentSnapshot d;
    d.id = QStringLiteral("LIST%1").arg(i, 2, 10, QLatin1Char('0'));
    d.exists = true;
    d.data = Map{{"name", "Room " + d.id}, {"totalStudySeconds", 1000 - i}};
    docs.push_back(d);
  }
  tab->deliverPublicRooms(docs);
  EXPECT_EQ(tab->listedCount(), 30);
  ASSERT_EQ(int(tab->listedCards().size()), StudyRoomsScreen::kRoomsListBatch);
  EXPECT_EQ(tab->listedCards().front()->roomId(), QStringLiteral("LIST00"));
  auto* scroll = tab->findChild<QScrollArea*>("studyRoomsScroll");
  for (int i = 0; i < 10 && tab->listedCards().size() < 30; ++i) {
    processEvents(2);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  }
  EXPECT_EQ(tab->listedCards().size(), 30u);
  EXPECT_EQ(tab->listedCards().back()->roomId(), QStringLiteral("LIST29"));
}

TEST_F(StudyRoomsScreenTest, AMemberOfEveryRoomSeesTheStripAndTheEmptyState) {
  Member& ana = member("ana");
  seedRoom("MINE02", ana, Map{{"isPrivate", false}});
  StudyRoomsScreen* tab = openTab(ana);
  ASSERT_TRUE(waitUntil([&] { return tab->hasDelivered(); }));
  EXPECT_TRUE(tab->findChild<QWidget*>("activeRoomCard_MINE02"));
  EXPECT_TRUE(listed(tab).isEmpty());
  EXPECT_EQ(tab->findChild<ui::TextBlock*>("roomsEmptyText")->text(), QStringLiteral("No active rooms right now"));
}

TEST_F(StudyRoomsScreenTest, InspectOpensTheRoomAndAGoneRoomShowsTheError) {
  Member& ana = member("ana");
  seedRoom("OPEN01", ana, Map{{"isPrivate", false}});
  Member& ben = member("ben");
  StudyRoomsScreen* tab = openTab(ben);
  MainWindow& w = *windows_.back();
  ASSERT_TRUE(waitUntil([&] { return listed(tab).contains("OPEN01"); }));
  await(tab->inspectRoom("OPEN01"));
  w.navigator()->finishTransitionsForTests();
  EXPECT_EQ(w.navigator()->topName(), QStringLiteral("StudyRoomScreen"));
  ASSERT_TRUE(ben->hasRoom("OPEN01"));
  EXPECT_TRUE(ben->room("OPEN01")->viewOnly);
  // The inspected room stays in the public list.
  EXPECT_TRUE(listed(tab).contains("OPEN01"));
  w.navigator()->pop();
  w.navigator()->finishTransitionsForTests();
  processEvents(3);
  EXPECT_FALSE(ben->hasRoom("OPEN01"));
  await(tab->inspectRoom("GONE99"));
  EXPECT_EQ(snack(w), QStringLiteral("Error: Exception: Room not found"));
  EXPECT_EQ(w.navigator()->depth(), 1);
}

TEST_F(StudyRoomsScreenTest, TheCodeDialogOpensTheJoinScreenForSixCharacters) {
  Member& ana = member("ana");
  StudyRoomsScreen* tab = openTab(ana);
  MainWindow& w = *windows_.back();
  tab->openRoomCodeDialog();
  auto* dialog = w.findChild<RoomCodeDialog*>("roomCodeDialog");
  ASSERT_TRUE(dialog);
  dialog->field()->setText(QStringLiteral(" ab1c2"));
  EXPECT_EQ(w.navigator()->depth(), 1);
  dialog->submit();
  EXPECT_EQ(snack(w), QStringLiteral("Please enter a 6-character code."));
  dialog->field()->setText(QStringLiteral("ab1c2d"));
  w.navigator()->finishTransitionsForTests();
  EXPECT_EQ(w.navigator()->topName(), QStringLiteral("JoinGroupScreen"));
  EXPECT_EQ(w.navigator()->top()->property("roomCode").toString(), QStringLiteral("AB1C2D"));
}

TEST_F(StudyRoomsScreenTest, ARemovalIsAnnouncedOnceInRed) {
  Member& ana = member("ana");
  seedRoom("KICK01", ana);
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, "KICK01"), "");
  await(ana->kickParticipant("KICK01", "ben", "ben"));
  ASSERT_TRUE(waitUntil([&] { return ben->removedRoomName().has_value(); }));
  openTab(ben);
  MainWindow& w = *windows_.back();
  const QString text = QStringLiteral("You were kicked from Room KICK01 by the Admin.");
  ASSERT_TRUE(waitUntil([&] { return snack(w) == text; }));
  EXPECT_FALSE(ben->removedRoomName().has_value());
}

// ---------------------------------------------------------------------------
// Screenshots (tools/rooms-screenshots)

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

class RoomShotsTab : public StudyRoomsScreenTest {
 protected:
  void SetUp() override {
    out_ = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (out_.isEmpty()) GTEST_SKIP() << "set ORVANE_SCREENSHOT_DIR to write screenshots";
    QDir().mkpath(out_);
    StudyRoomsScreenTest::SetUp();
  }
  void shoot(MainWindow& w, const QString& name) {
    w.navigator()->finishTransitionsForTests();
    processEvents(5);
    QTest::qWait(400);
    EXPECT_TRUE(w.grab().save(out_ + QLatin1Char('/') + name + QStringLiteral(".png")));
  }
  QString out_;
  StaticRoomTimer timer_;
};

TEST_F(RoomShotsTab, TabRoomSeatsAndSheets) {
  const QString packs[] = {defaultPack().imageForPose(OrvyPose::normal), starterPacks()[1].imageForPose(OrvyPose::normal)};
  Member& ana = member("ana");
  await(ana->setUserName("ana"));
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
  ASSERT_EQ(joinError(ben, "MINE01"), "");
  ASSERT_EQ(joinError(cal, "MINE01"), "");
  const qint64 now = clock_->nowMs();
  asServer([&](cloud::DocumentStore& s) {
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
  ASSERT_TRUE(waitUntil([&] {
    screen->refresh();
    return screen->seats().size() == 3 && screen->liveCount() == 2;
  }));
  shoot(rw, "rooms-room-scene");
  screen->setShowScene(false);
  shoot(rw, "rooms-room-grid");
  screen->setShowScene(true);
  screen->openSeatActions("ben");
  shoot(rw, "rooms-participant-actions");
  ui::closeEnclosingLayer(rw.findChild<ParticipantActionSheet*>());
  processEvents(3);
  showReportUserSheet(screen, *ana, ParticipantTarget{"MINE01", "ben", "Benedict the Brave", true, false});
  rw.findChild<ReportUserSheet*>()->choose("Harassment");
  shoot(rw, "rooms-report-sheet");
  ui::closeEnclosingLayer(rw.findChild<ReportUserSheet*>());
  processEvents(3);
  showBlockFromRoomDialog(screen, *ana, ParticipantTarget{"MINE01", "ben", "Benedict the Brave", true, false});
  shoot(rw, "rooms-block-dialog");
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
  auto* visit = new StudyRoomScreen(*dan, "MINE01", nullptr);
  MainWindow& vw = show(new QWidget, {1000, 900});
  vw.navigator()->push(visit, "StudyRoomScreen", Navigator::Transition::None);
  ASSERT_TRUE(waitUntil([&] {
    visit->refresh();
    return visit->seats().size() == 3;
  }));
  shoot(vw, "rooms-room-inspect");
}

}  // namespace
