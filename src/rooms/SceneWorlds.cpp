/*
 * Keeps one table row per world and answers the scene's questions about colours, planks and decor
 * from it. Colours go through sceneColourRow, which falls back to the first row; planks and decor
 * use the plain lookup, so an unknown id gets none of them. The tile seed is computed from the
 * id's text alone and needs no row.
 */
#include "rooms/SceneWorlds.h"

#include <array>

namespace orv {

namespace {

using enum WallDecorItem;

struct SceneWorldRow {
  const char* id;
  QRgb floor, leftWall, rightWall;
  // Empty for a world whose floor has no planks.
  std::optional<std::pair<QRgb, QRgb>> planks;
  std::vector<WallDecorItem> decor;  // in drawing order
};

// The ids are those of roomWorlds(), so a new world needs an entry in both tables.
// midnight_library must stay first, as the fallback takes the front row.
const std::vector<SceneWorldRow>& sceneWorldRows() {
  static const std::vector<SceneWorldRow> rows{
      {"midnight_library", 0x090D18, 0x1B233A, 0x121727, std::pair{0x101625u, 0x080C14u}, {window, notice, bookshelf}},
      {"dark_academia", 0x1C130D, 0x38291D, 0x261C14, std::pair{0x231810u, 0x1C120Bu}, {window, notice, bookshelf, anatomyChart}},
      {"rainy_hostel", 0x161B26, 0x2C384B, 0x1D2633, std::pair{0x182030u, 0x0E131Eu}, {window}},
      {"cyber_focus", 0x05070D, 0x0F1524, 0x070B14, std::nullopt, {codeScreen}},
      {"sakura_night", 0x0E040E, 0x241020, 0x170815, std::nullopt, {window, zigZag}},
      {"hospital_duty", 0x061E26, 0x104452, 0x0A2F3B, std::nullopt, {anatomyChart, heartMonitor}},
      {"coffee_shop", 0x1E110A, 0x38231E, 0x271714, std::pair{0x281C15u, 0x1E130Eu}, {window, bookshelf, fireplace}},
      {"exam_mode", 0x121212, 0x282828, 0x1A1A1A, std::nullopt, {clock}},
  };
  return rows;
}

const SceneWorldRow* sceneWorldRow(const QString& worldId) {
  for (const auto& row : sceneWorldRows()) {
    if (worldId == QLatin1String(row.id)) return &row;
  }
  return nullptr;
}

// Unknown ids take the first row's (Midnight Library's) colours.
const SceneWorldRow& sceneColourRow(const QString& worldId) {
  const SceneWorldRow* row = sceneWorldRow(worldId);
  return row ? *row : sceneWorldRows().front();
}

}  // namespace

bool isSceneWorld(const QString& worldId) { return sceneWorldRow(worldId) != nullptr; }

QColor floorColorForTheme(const QString& worldId) { return QColor(sceneColourRow(worldId).floor); }
QColor leftWallColorForTheme(const QString& worldId) { return QColor(sceneColourRow(worldId).leftWall); }
QColor rightWallColorForTheme(const QString& worldId) { return QColor(sceneColourRow(worldId).rightWall); }

std::optional<std::pair<QColor, QColor>> floorPlankColors(const QString& worldId) {
  const SceneWorldRow* row = sceneWorldRow(worldId);
  // Two cases end here: an unknown id and a known world without planks, such as cyber_focus.
  if (!row || !row->planks) return std::nullopt;
  return std::pair{QColor(row->planks->first), QColor(row->planks->second)};
}

std::vector<WallDecorItem> wallDecorItems(const QString& worldId) {
  const SceneWorldRow* row = sceneWorldRow(worldId);
  return row ? row->decor : std::vector<WallDecorItem>{};
}

quint32 stableWorldSeed(const QString& worldId) {
  quint32 h = 2166136261u;
  for (const QChar c : worldId) {
    // The XOR comes before the multiplication, which wraps at 32 bits. For "a", 0x811C9DC5 becomes
    // 0x811C9DA4 and then 0xE40C292C. Any change here gives the world tiles other patterns.
    h ^= c.unicode();
    h *= 16777619u;
  }
  return h;
}

}  // namespace orv
