/*
 * Holds the table of room worlds and looks them up by id. findRoomWorld reports an unknown id as
 * null, and roomWorldLook builds on it for drawing, where a look is needed for any id. Both hand
 * out addresses inside the one shared table, so callers must not free them.
 */
#include "rooms/RoomWorlds.h"

namespace orv {

const std::vector<RoomWorld>& roomWorlds() {
  // Built on the first call and constant from then on, so pointers to its entries stay valid. The
  // colours are 0xRRGGBB: QColor ignores the alpha byte of such a number and makes the colour
  // opaque. The first entry doubles as the fallback look, so putting another world in front
  // changes how unknown ids are drawn.
  static const std::vector<RoomWorld> worlds = {
      {QStringLiteral("midnight_library"), QStringLiteral("Midnight Library"), QStringLiteral("📚"), QColor(0x0F172A),
       QColor(0x020617), QColor(0x3B82F6), QStringLiteral("Deep indigo ambience, quiet rustling books, and warm lofi vibes.")},
      {QStringLiteral("dark_academia"), QStringLiteral("Dark Academia Hall"), QStringLiteral("🕯️"), QColor(0x2C241B),
       QColor(0x14100C), QColor(0xD4AF37), QStringLiteral("Antique wood, flickering candle shadows, and classic book rustles.")},
      {QStringLiteral("rainy_hostel"), QStringLiteral("Rainy Hostel Room"), QStringLiteral("🌧️"), QColor(0x232526),
       QColor(0x414345), QColor(0x94A3B8), QStringLiteral("Cozy slate grey-blue rain sounds and windowpane splash particles.")},
      {QStringLiteral("cyber_focus"), QStringLiteral("Cyber Focus Cafe"), QStringLiteral("💻"), QColor(0x0A0F1C),
       QColor(0x02040A), QColor(0x00FF9D),
       QStringLiteral("Neon teal grids, dynamic coding screen sparks, and caffeinated lofi beats.")},
      {QStringLiteral("sakura_night"), QStringLiteral("Rooftop Night Study"), QStringLiteral("🌸"), QColor(0x1F121C),
       QColor(0x0F050A), QColor(0xFF7EB3),
       QStringLiteral("Violet starlit skyline with drifting cherry blossoms and night breeze.")},
      {QStringLiteral("hospital_duty"), QStringLiteral("Anatomy War Room"), QStringLiteral("🩺"), QColor(0x0E1A1F),
       QColor(0x050A0C), QColor(0x18FFFF),
       QStringLiteral("Slate teal medical walls, glowing vital charts, and heartbeat soundscapes.")},
      {QStringLiteral("coffee_shop"), QStringLiteral("Medical Hostel Lounge"), QStringLiteral("☕"), QColor(0x2A1C14),
       QColor(0x140D09), QColor(0xE6B381),
       QStringLiteral("Latte warm accents, fireplace hearth embers, and cozy wood crackles.")},
      {QStringLiteral("exam_mode"), QStringLiteral("Silent Exam Hall"), QStringLiteral("📝"), QColor(0x121212),
       QColor(Qt::black), QColor(0xEF4444),
       QStringLiteral("Intense clinical grey, ticking mechanical clocks, and high-adrenaline alerts.")},
  };
  return worlds;
}

const RoomWorld* findRoomWorld(const QString& id) {
  // The match is exact and case-sensitive: "exam_mode" is found, "Exam_Mode" is not.
  for (const RoomWorld& w : roomWorlds())
    if (w.id == id) return &w;
  return nullptr;
}

const RoomWorld& roomWorldLook(const QString& id) {
  const RoomWorld* w = findRoomWorld(id);
  // front() relies on the table never being empty.
  return w ? *w : roomWorlds().front();
}

}  // namespace orv
