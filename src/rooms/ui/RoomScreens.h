#pragma once
// Where the rooms' screens open one another: the room's own screen for a
// joined room, the join screen for a code, the creation wizard.
#include <QString>
#include <QWidget>

namespace orv {

class AppContext;
class RoomProvider;

// app: the registration whose timer a room's page controls and whose flash
// cards its chat shares; the screens pass it on to those they open. Without
// it a room's page has no timer and its chat shares no decks.
// The page of a joined or inspected room (StudyRoomScreen, with the app's timer).
QWidget* createStudyRoomScreen(RoomProvider& rooms, const QString& code, AppContext* app = nullptr);
QWidget* createJoinGroupScreen(RoomProvider& rooms, const QString& code, AppContext* app = nullptr);
QWidget* createCreateRoomWizard(RoomProvider& rooms, AppContext* app = nullptr);
// The Rooms page of the home shell.
QWidget* createRoomsHomeScreen(RoomProvider& rooms, AppContext* app = nullptr);

}  // namespace orv
