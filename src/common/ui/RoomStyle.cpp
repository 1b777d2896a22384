/*
 * Holds the table of styles and looks up styles and accents in it by id. The small helpers turn
 * literals into the structs, and the table is built once, on first use, and shared by reference.
 * Lookups compare ids exactly, case included, and fall back to the first entry, so a caller gets a
 * usable style or accent even for an unknown id.
 */
#include "common/ui/RoomStyle.h"

namespace orv {

namespace {

// Takes 0xRRGGBB and gives an opaque colour: 0x3B82F6 becomes 59, 130, 246.
QColor rgb(quint32 v) { return QColor::fromRgb(QRgb(0xFF000000u | v)); }

RoomStyleAccent accent(const char* id, const char* name, quint32 color, quint32 secondary) {
  return {QString::fromLatin1(id), QString::fromLatin1(name), rgb(color), rgb(secondary)};
}

RoomStyle style(const char* id, const char* name, quint32 g0, quint32 g1, quint32 primary, quint32 text,
                quint32 secondary, std::array<RoomStyleAccent, 3> accents) {
  // The values fill the struct by position, so their order must follow the fields of RoomStyle.
  // Swapping two colours would still compile.
  return {QString::fromLatin1(id), QString::fromLatin1(name),   {rgb(g0), rgb(g1)}, rgb(primary), rgb(text),
          rgb(secondary),          QColor(255, 255, 255, 0x1A), std::move(accents)};
}

// In each row the first accent repeats the style's own colours, its secondary and then its
// primary, so falling back to that accent keeps the base look. Keep the pair in step when changing
// a row: midnight_library has 0x60A5FA and 0x3B82F6 in both places. Give each style three accents:
// with two, the third would compile as an empty id with invalid colours. The first row is the
// default style, so reordering changes the default.
std::vector<RoomStyle> buildTable() {
  return {
      style("midnight_library", "Midnight Library", 0x0F172A, 0x020617, 0x3B82F6, 0xF8FAFC, 0x60A5FA,
            {accent("deep_sapphire", "Deep Sapphire", 0x60A5FA, 0x3B82F6),
             accent("luminous_teal", "Luminous Teal", 0x2DD4BF, 0x0D9488),
             accent("starlit_lavender", "Starlit Lavender", 0xC084FC, 0x8B5CF6)}),
      style("dark_academia", "Dark Academia", 0x2C241B, 0x14100C, 0xD4AF37, 0xF3E5D8, 0xC7923E,
            {accent("antique_gold", "Antique Gold", 0xC7923E, 0xD4AF37),
             accent("crimson_quill", "Crimson Quill", 0xE11D48, 0xBE123C),
             accent("forest_ivy", "Forest Ivy", 0x34D399, 0x059669)}),
      style("rainy_hostel", "Rainy Hostel", 0x232526, 0x414345, 0x94A3B8, 0xF1F5F9, 0xCBD5E1,
            {accent("storm_blue", "Storm Blue", 0xCBD5E1, 0x94A3B8),
             accent("misty_indigo", "Misty Indigo", 0x818CF8, 0x4F46E5),
             accent("dusk_rose", "Dusk Rose", 0xFDA4AF, 0xF43F5E)}),
      style("cyber_focus", "Cyber Focus", 0x0A0F1C, 0x02040A, 0x00FF9D, 0xE2F1F8, 0x00FF9D,
            {accent("cyber_neon", "Cyber Neon", 0x00FF9D, 0x00FF9D),
             accent("hot_purple", "Hot Purple", 0xD946EF, 0xC084FC),
             accent("electric_cyan", "Electric Cyan", 0x06B6D4, 0x22D3EE)}),
      style("sakura_night", "Sakura Night", 0x1F121C, 0x0F050A, 0xFF7EB3, 0xFFF0F5, 0xFF9ECA,
            {accent("sakura_petal", "Sakura Petal", 0xFF9ECA, 0xFF7EB3),
             accent("orchid_glow", "Orchid Glow", 0xE879F9, 0xD946EF),
             accent("warm_coral", "Warm Coral", 0xFB7185, 0xF43F5E)}),
      style("hospital_duty", "Hospital Duty", 0x0E1A1F, 0x050A0C, 0x00E5FF, 0xE0F7FA, 0x18FFFF,
            {accent("surgical_cyan", "Surgical Cyan", 0x18FFFF, 0x00E5FF),
             accent("warning_orange", "Warning Orange", 0xFF9100, 0xFF3D00),
             accent("heartbeat_purple", "Heartbeat Purple", 0xD500F9, 0xAA00FF)}),
      style("coffee_shop", "Coffee Shop", 0x2A1C14, 0x140D09, 0xE6B381, 0xFDF6E3, 0xD4A373,
            {accent("warm_caramel", "Warm Caramel", 0xD4A373, 0xE6B381),
             accent("matcha_cream", "Matcha Cream", 0xA7F3D0, 0x34D399),
             accent("chai_spice", "Chai Spice", 0xF59E0B, 0xD97706)}),
      style("exam_mode", "Exam Mode", 0x121212, 0x000000, 0xEF4444, 0xFFFFFF, 0xF87171,
            {accent("adrenaline_red", "Adrenaline Red", 0xF87171, 0xEF4444),
             accent("laser_white", "Laser White", 0xF8FAFC, 0x94A3B8),
             accent("alert_amber", "Alert Amber", 0xFBBF24, 0xF59E0B)}),
  };
}

}  // namespace

const std::vector<RoomStyle>& roomStyles() {
  // The table is never changed or freed while the program runs normally, so references to its
  // styles and accents can be kept.
  static const std::vector<RoomStyle> table = buildTable();
  return table;
}

const RoomStyle& defaultRoomStyle() { return roomStyles().front(); }

const RoomStyle& roomStyleById(const QString& id) {
  for (const auto& s : roomStyles())
    if (s.id == id) return s;
  return defaultRoomStyle();
}

// Tells a real match from the fallback, which accentOr() does not reveal.
bool RoomStyle::hasAccent(const QString& accentId) const {
  for (const auto& a : accents)
    if (a.id == accentId) return true;
  return false;
}

// An id from another style counts as unknown: matcha_cream asked of midnight_library gives
// deep_sapphire.
const RoomStyleAccent& RoomStyle::accentOr(const QString& accentId) const {
  for (const auto& a : accents)
    if (a.id == accentId) return a;
  return accents.front();
}

}  // namespace orv
