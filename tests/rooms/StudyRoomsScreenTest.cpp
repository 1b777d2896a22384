// The rooms tab in a real window: the anonymous notice, the live public list
// with its category, search and sort, the active strip, INSPECT, the code
// dialog and the removal notice.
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
#include "rooms/RoomScreenFixtures.h"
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

TEST_F(StudyRoomsScreenTest, AnAnonymousAccountSeesOnlyTheLoginNotice) {
  Member& ana = member("ana");
  // The sign-in comes before the tab is opened, so the tab is built for an account that is already
  // anonymous.
  ana.user->auth().signIn("ana", true);
  processEvents(3);
  StudyRoomsScreen* tab = openTab(ana);
  // isVisibleTo(tab) asks whether a widget would show if the tab itself were shown, so these
  // checks don't depend on the window being on screen.
  EXPECT_TRUE(tab->findChild<QWidget*>("roomsLoginNotice")->isVisibleTo(tab));
  EXPECT_FALSE(tab->findChild<QWidget*>("studyRoomsScroll")->isVisibleTo(tab));
  EXPECT_FALSE(tab->findChild<QWidget*>("roomsJoinWithCode")->isVisibleTo(tab));
}

TEST_F(StudyRoomsScreenTest, ThePublicListFiltersSortsAndShowsItsEmptyStates) {
  Member& ana = member("ana");
  // The values are chosen so that the two sort modes give opposite orders: study seconds 100, 900
  // and none against creation times 10, 5 and 20. PRIV01 must not turn up in any of the lists
  // below.
  publicRoom("NEET01", Map{{"name", "NEET Night Owls"}, {"category", "NEET UG aspirant"}, {"totalStudySeconds", 100},
                           {"createdAt", 10}});
  publicRoom("CATS01", Map{{"name", "CAT quant grind"}, {"category", "CAT"}, {"totalStudySeconds", 900}, {"createdAt", 5}});
  publicRoom("CHAR01", Map{{"name", "CA Finals"}, {"category", "Chartered accountant (CA)"}, {"createdAt", 20}});
  publicRoom("PRIV01", Map{{"name", "Hidden"}, {"isPrivate", true}});
  StudyRoomsScreen* tab = openTab(ana);
  ASSERT_TRUE(waitUntil([&] { return tab->hasDelivered(); }));
  // Without a chosen mode the most studied room leads: 900, then 100, then CHAR01, which has no
  // total at all.
  EXPECT_EQ(listed(tab), (QStringList{"CATS01", "NEET01", "CHAR01"}));
  auto* title = tab->findChild<ui::TextBlock*>("roomsListTitle");
  EXPECT_EQ(title->text(), QStringLiteral("ALL STUDY ROOMS"));
  EXPECT_FALSE(tab->findChild<QWidget*>("roomsActiveCaption")->isVisibleTo(tab));

  tab->setSortMode("newest");
  // Creation times 20, 10 and 5, newest first.
  EXPECT_EQ(listed(tab), (QStringList{"CHAR01", "NEET01", "CATS01"}));
  EXPECT_TRUE(tab->findChild<ui::FlatButton*>("roomsSort")->text().endsWith("Newest"));
  qobject_cast<ui::RoomChip*>(tab->findChild<QWidget*>("roomsCategory_CA"))->click();
  EXPECT_EQ(title->text(), QStringLiteral("CA ROOMS"));
  // The chip matches any category containing its label, whatever the case, so NEET01 drops out,
  // and the newest-first order still holds.
  EXPECT_EQ(listed(tab), (QStringList{"CHAR01", "CATS01"}));  // "CAT" contains "ca"
  // The search narrows the chosen category further and ignores case: "FINALS" finds "CA Finals".
  tab->searchField()->setText(QStringLiteral("FINALS"));
  EXPECT_EQ(listed(tab), (QStringList{"CHAR01"}));
  tab->searchField()->setText(QStringLiteral("zzz"));
  EXPECT_TRUE(listed(tab).isEmpty());
  // The empty text names the category, even though it is the search that left nothing to list.
  EXPECT_EQ(tab->findChild<ui::TextBlock*>("roomsEmptyText")->text(), QStringLiteral("No CA rooms active"));
  // Both filters are lifted before the cards are expanded, since NEET01 is not listed under CA.
  tab->searchField()->clear();
  tab->selectCategory("All");
  // Expanding a card: one at a time; a passcode room offers no INSPECT.
  tab->toggleExpanded("NEET01");
  tab->toggleExpanded("CATS01");
  // Asserted, not just expected, because the next line dereferences the optional.
  ASSERT_TRUE(tab->expandedRoom());
  EXPECT_EQ(*tab->expandedRoom(), QStringLiteral("CATS01"));
  int expanded = 0;
  // The cards are counted as well as the id read: expandedRoom() can hold one id while a second
  // card still stands open.
  for (PublicRoomCard* c : tab->listedCards()) expanded += c->isExpanded();
  EXPECT_EQ(expanded, 1);

  // Joining a room moves it into the active strip.
  seedRoom("MINE01", ana, Map{{"isPrivate", false}, {"name", "My room"}});
  ASSERT_TRUE(waitUntil([&] { return tab->findChild<QWidget*>("activeRoomCard_MINE01") != nullptr; }));
  EXPECT_TRUE(tab->findChild<QWidget*>("roomsActiveCaption")->isVisibleTo(tab));
  // MINE01 is public, so it is ana's membership that keeps it out of the list, not its privacy.
  EXPECT_FALSE(listed(tab).contains("MINE01"));
}

TEST_F(StudyRoomsScreenTest, CardsAreMadeAsTheListScrolls) {
  Member& ana = member("ana");
  StudyRoomsScreen* tab = openTab(ana);
  std::vector<cloud::DocumentSnapshot> docs;
  for (int i = 0; i < 30; ++i) {
    cloud::DocumentSnapshot d;
    // The number is padded to two digits, so 7 gives LIST07.
    d.id = QStringLiteral("LIST%1").arg(i, 2, 10, QLatin1Char('0'));
    d.exists = true;
    // Totals fall from 1000 to 971, so the default sort keeps the rooms in the order they were
    // made, LIST00 first and LIST29 last.
    d.data = Map{{"name", "Room " + d.id}, {"totalStudySeconds", 1000 - i}};
    docs.push_back(d);
  }
  tab->deliverPublicRooms(docs);
  // listedCount() covers the whole filtered list, while listedCards() holds just the cards made so
  // far, at first one batch.
  EXPECT_EQ(tab->listedCount(), 30);
  ASSERT_EQ(int(tab->listedCards().size()), StudyRoomsScreen::kRoomsListBatch);
  EXPECT_EQ(tab->listedCards().front()->roomId(), QStringLiteral("LIST00"));
  auto* scroll = tab->findChild<QScrollArea*>("studyRoomsScroll");
  // Events run before each jump so that the scroll range takes in the cards added last; the limit
  // of ten rounds makes a list that stops growing fail instead of hanging.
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
  // With no category chosen the empty text is the general one, unlike "No CA rooms active" above.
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
  // The page transition is finished by hand, so the top screen can be read without waiting for an
  // animation.
  w.navigator()->finishTransitionsForTests();
  EXPECT_EQ(w.navigator()->topName(), QStringLiteral("StudyRoomScreen"));
  ASSERT_TRUE(ben->hasRoom("OPEN01"));
  // Inspecting gives ben the room as a viewer, not as a participant.
  EXPECT_TRUE(ben->room("OPEN01")->viewOnly);
  // The inspected room stays in the public list.
  EXPECT_TRUE(listed(tab).contains("OPEN01"));
  w.navigator()->pop();
  w.navigator()->finishTransitionsForTests();
  processEvents(3);
  // Popping the screen also lets go of the view-only room, once the transition has ended and
  // events have run.
  EXPECT_FALSE(ben->hasRoom("OPEN01"));
  await(tab->inspectRoom("GONE99"));
  EXPECT_EQ(snack(w), QStringLiteral("Error: Exception: Room not found"));
  // Depth 1 is the root alone: a failed inspect leaves a message and pushes no screen.
  EXPECT_EQ(w.navigator()->depth(), 1);
}

TEST_F(StudyRoomsScreenTest, TheCodeDialogOpensTheJoinScreenForSixCharacters) {
  Member& ana = member("ana");
  StudyRoomsScreen* tab = openTab(ana);
  MainWindow& w = *windows_.back();
  tab->openRoomCodeDialog();
  auto* dialog = w.findChild<RoomCodeDialog*>("roomCodeDialog");
  ASSERT_TRUE(dialog);
  // Six characters with the leading space but five without it, so the join screen must not open
  // and submitting gives the message.
  dialog->field()->setText(QStringLiteral(" ab1c2"));
  EXPECT_EQ(w.navigator()->depth(), 1);
  dialog->submit();
  EXPECT_EQ(snack(w), QStringLiteral("Please enter a 6-character code."));
  // The sixth character is enough to open the join screen; submit() is not called again.
  dialog->field()->setText(QStringLiteral("ab1c2d"));
  w.navigator()->finishTransitionsForTests();
  EXPECT_EQ(w.navigator()->topName(), QStringLiteral("JoinGroupScreen"));
  // The code is passed on in capitals although it was typed in lower case.
  EXPECT_EQ(w.navigator()->top()->property("roomCode").toString(), QStringLiteral("AB1C2D"));
}

TEST_F(StudyRoomsScreenTest, ARemovalIsAnnouncedOnceInRed) {
  Member& ana = member("ana");
  seedRoom("KICK01", ana);
  Member& ben = member("ben");
  // An empty string means the join succeeded.
  ASSERT_EQ(joinError(ben, "KICK01"), "");
  await(ana->kickParticipant("KICK01", "ben", "ben"));
  // The removal is already recorded before ben's tab exists, so this covers a notice that waits
  // for the tab to open.
  ASSERT_TRUE(waitUntil([&] { return ben->removedRoomName().has_value(); }));
  openTab(ben);
  MainWindow& w = *windows_.back();
  const QString text = QStringLiteral("You were kicked from Room KICK01 by the Admin.");
  ASSERT_TRUE(waitUntil([&] { return snack(w) == text; }));
  // Showing the notice clears the record, which is what keeps it from being announced again.
  EXPECT_FALSE(ben->removedRoomName().has_value());
}

// The admin's leaving deletes the room: a member whose Rooms tab is shown is
// told at once, in the kick's words and red, and the room leaves the strip.
TEST_F(StudyRoomsScreenTest, TheDeletionOfARoomIsAnnouncedOnTheShownTab) {
  Member& ana = member("ana");
  seedRoom("GONE01", ana, cloud::Map{{"name", "Short lived"}});
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, "GONE01"), "");
  StudyRoomsScreen* tab = openTab(ben);
  MainWindow& w = *windows_.back();
  // The card must be in the strip before ana leaves, or its absence at the end would prove
  // nothing.
  ASSERT_TRUE(waitUntil([&] { return tab->findChild<QWidget*>("activeRoomCard_GONE01") != nullptr; }));
  await(ana->leaveRoom("GONE01"));
  const QString text = QStringLiteral("You were kicked from Short lived by the Admin.");
  ASSERT_TRUE(waitUntil([&] { return snack(w) == text; }, 5000));
  EXPECT_FALSE(ben->hasRoom("GONE01"));
  EXPECT_FALSE(ben->removedRoomName().has_value());
  EXPECT_TRUE(waitUntil([&] {
    // The card is looked up afresh on each poll, since a kept pointer could dangle once the card
    // is deleted; a card that is merely hidden counts as gone too.
    auto* card = tab->findChild<QWidget*>("activeRoomCard_GONE01");
    return !card || !card->isVisibleTo(tab);
  }));
}

}  // namespace
