#include "rooms/ui/RoomScreens.h"

#include "rooms/ui/CreateRoomWizard.h"
#include "rooms/ui/JoinGroupScreen.h"
#include "rooms/ui/StudyRoomsScreen.h"
#include "rooms/ui/StudyRoomScreen.h"

namespace orv {

QWidget* createStudyRoomScreen(RoomProvider& rooms, const QString& code) { return makeStudyRoomScreen(rooms, code); }
QWidget* createJoinGroupScreen(RoomProvider& rooms, const QString& code) { return new JoinGroupScreen(rooms, code); }
QWidget* createCreateRoomWizard(RoomProvider& rooms) { return new CreateRoomWizard(rooms); }
QWidget* createRoomsHomeScreen(RoomProvider& rooms) { return new StudyRoomsScreen(rooms); }

}  // namespace orv
