#pragma once
// What the room scene takes from a room's world: the wall and floor colours,
// the floor's plank shades, the wall decor items and the seed of a world
// tile's pattern. Keyed by the world ids stored in a room's environmentId; an
// id outside the eight worlds gets the Midnight Library colours, the floor
// grid and no decor.
#include <QColor>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace orv {

// Whether the id is one of the eight built-in worlds.
bool isSceneWorld(const QString& worldId);

QColor floorColorForTheme(const QString& worldId);
QColor leftWallColorForTheme(const QString& worldId);
QColor rightWallColorForTheme(const QString& worldId);
// The two plank shades (A, B) of a world with a planked floor; none for the
// worlds whose floor is a grid of lines.
std::optional<std::pair<QColor, QColor>> floorPlankColors(const QString& worldId);

// The wall decor items, in the order they are drawn.
enum class WallDecorItem { window, notice, bookshelf, anatomyChart, fireplace, heartMonitor, codeScreen, zigZag, clock };
// The world's items in drawing order (empty for an unknown id).
std::vector<WallDecorItem> wallDecorItems(const QString& worldId);

// A hash of the id that is the same in every run and on every machine (FNV-1a
// over the UTF-16 code units): the seed of a world tile's still pattern.
quint32 stableWorldSeed(const QString& worldId);

}  // namespace orv
