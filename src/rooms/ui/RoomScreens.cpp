/*
 * Builds the rooms' screens behind plain QWidget pointers, so one screen can open another knowing
 * only this header and not the other's class. Each factory passes the provider and app straight
 * through and keeps nothing itself.
 */
#include "rooms/ui/RoomScreens.h"

#include "rooms/ui/CreateRoomWizard.h"
#include "rooms/ui/JoinGroupScreen.h"
#include "rooms/ui/StudyRoomsScreen.h"
#include "rooms/ui/StudyRoomScreen.h"

namespace orv {

QWidget* createStudyRoomScreen(RoomProvider& rooms, const QString& code, AppContext* app) {
  return makeStudyRoomScreen(rooms, code, app);
}
QWidget* createJoinGroupScreen(RoomProvider& rooms, const QString& code, AppContext* app) {
  return new JoinGroupScreen(rooms, code, nullptr, app);
}
QWidget* createCreateRoomWizard(RoomProvider& rooms, AppContext* app) { return new CreateRoomWizard(rooms, nullptr, app); }
QWidget* createRoomsHomeScreen(RoomProvider& rooms, AppContext* app) { return new StudyRoomsScreen(rooms, nullptr, app); }

}  // namespace orv
