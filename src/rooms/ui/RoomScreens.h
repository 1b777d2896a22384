#pragma once
// Where the rooms' screens open one another: the room's own screen for a
// joined room, the join screen for a code, the creation wizard.
#include <QString>
#include <QWidget>

namespace orv {

class RoomProvider;

// The page of a joined or inspected room (StudyRoomScreen, with the app's timer).
QWidget* createStudyRoomScreen(RoomProvider& rooms, const QString& code);
QWidget* createJoinGroupScreen(RoomProvider& rooms, const QString& code);
QWidget* createCreateRoomWizard(RoomProvider& rooms);
// The Rooms page of the home shell.
QWidget* createRoomsHomeScreen(RoomProvider& rooms);

}  // namespace orv
