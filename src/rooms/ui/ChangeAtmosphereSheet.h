#pragma once
// "Chamber Atmosphere": the admin picks one of the room's eight worlds from a
// grid of tiles (the current world marked); a tap closes the sheet and writes
// the world with RoomProvider::setRoomEnvironment. The members' screens show
// it when the room listener delivers it.
#include <QWidget>

#include "rooms/RoomWorlds.h"

class QGridLayout;
class QVBoxLayout;

namespace orv {

class RoomProvider;

// One world: its gradient, emoji, name and tagline; the current one with a
// border and glow in the world's colour and a check badge.
class WorldTile : public QWidget {
  Q_OBJECT
 public:
  WorldTile(const RoomWorld& world, bool current, QWidget* parent = nullptr);
  const RoomWorld& world() const { return world_; }
  bool isCurrent() const { return current_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width / 2; }
  QSize sizeHint() const override { return {280, 140}; }
  void click() { Q_EMIT tapped(world_.id); }

 Q_SIGNALS:
  void tapped(const QString& worldId);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  const RoomWorld& world_;
  bool current_;
};

class ChangeAtmosphereSheet : public QWidget {
  Q_OBJECT
 public:
  ChangeAtmosphereSheet(RoomProvider& rooms, QString code, QString environmentId, QWidget* parent = nullptr);
  // A tile's tap: closes the sheet, then writes the world.
  void chooseWorld(const QString& worldId);
  // As tall as the title, the line and the whole grid at this width.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  RoomProvider& rooms_;
  QString code_;
  int sideMargin(int width) const;
  QVBoxLayout* column_;
  QWidget* line_;
  QWidget* grid_;
};

// Opens the sheet over the window of from, marking environmentId as current.
void showChangeAtmosphereSheet(QWidget* from, RoomProvider& rooms, const QString& code, const QString& environmentId);

}  // namespace orv
