#pragma once
// The eight built-in room worlds, in their order. A room stores its world as
// the text environmentId of rooms/{code}; the id is what is stored and
// compared everywhere, the name is only shown. An id that is none of the eight
// stays in the record unchanged and is drawn with the first world's look.
#include <QColor>
#include <QString>
#include <vector>

namespace orv {

struct RoomWorld {
  QString id;
  QString name;
  QString emoji;
  QColor gradientStart;  // top-left of a tile
  QColor gradientEnd;    // bottom-right
  QColor border;         // the current world's border, badge and glow
  QString tagline;
};

const std::vector<RoomWorld>& roomWorlds();
// The world with this id; nullptr for any other text.
const RoomWorld* findRoomWorld(const QString& id);
// The look a room with this environmentId is drawn with: its world, else the first one.
const RoomWorld& roomWorldLook(const QString& id);

}  // namespace orv
