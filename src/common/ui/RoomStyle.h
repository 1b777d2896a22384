#pragma once
// The built-in room styles: named dark palettes (two background colours, a
// primary, a secondary and a text colour) with three accent variants each.
#include <QColor>
#include <QString>
#include <array>
#include <vector>

namespace orv {

struct RoomStyleAccent {
  QString id;
  QString name;
  QColor color;
  QColor secondaryColor;
};

struct RoomStyle {
  QString id;
  QString name;
  std::array<QColor, 2> gradient;  // first, last
  QColor primaryColor;
  QColor textColor;
  QColor secondaryColor;
  QColor glassTint;  // white at 10 % (alpha 0x1A) in every style
  std::array<RoomStyleAccent, 3> accents;

  // The accent with this id, or the first accent when the style has none with it.
  const RoomStyleAccent& accentOr(const QString& accentId) const;
  bool hasAccent(const QString& accentId) const;
};

// The eight styles in table order; the first (midnight_library) is the default.
const std::vector<RoomStyle>& roomStyles();
const RoomStyle& defaultRoomStyle();
// The style with this id, or the default style when no style has it.
const RoomStyle& roomStyleById(const QString& id);

}  // namespace orv
