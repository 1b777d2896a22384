#pragma once
// The application's dark theme, derived from the selected room style and its
// accent: the palette every widget inherits (page background = the style's
// first gradient colour, text = the style's text colour, highlight = the
// accent) and the fixed surface colours of cards, dialogs, menus and snacks.
#include <QColor>
#include <QObject>
#include <array>

namespace orv {
struct RoomStyle;
struct RoomStyleAccent;
}  // namespace orv

namespace orv::ui {

struct ThemeColors {
  std::array<QColor, 2> gradient{QColor(0x0F172A), QColor(0x020617)};
  QColor pageBackground{0x0F172A};
  QColor text{0xF8FAFC};
  QColor accent{0x60A5FA};           // colour scheme primary
  QColor accentSecondary{0x3B82F6};  // colour scheme secondary
  QColor surface{255, 255, 255, 0x1A};
  QColor onPrimary{Qt::black};
  QColor onSurface{Qt::white};
  QColor card{0x161622};
  QColor dialog{0x161622};
  QColor popupMenu{0x1E1E2E};
  QColor snackBackground{0x1E1E2E};
  QColor timePickerField{0x26263A};
  int dialogRadius = 16;
  int popupMenuRadius = 12;
  int snackRadius = 12;
};

ThemeColors themeColorsFor(const RoomStyle& style, const RoomStyleAccent& accent);

// The theme in use (midnight_library with its first accent until applied).
const ThemeColors& currentTheme();
// Makes the theme current: sets the application palette and Inter as the
// default font, then emits ThemeNotifier::themeChanged.
void applyAppTheme(const RoomStyle& style, const RoomStyleAccent& accent);

class ThemeNotifier : public QObject {
  Q_OBJECT
 public:
  static ThemeNotifier& instance();
 Q_SIGNALS:
  void themeChanged();

 private:
  using QObject::QObject;
};

// c with its alpha set to fraction (0..1) of full opacity.
QColor withAlpha(QColor c, double fraction);

}  // namespace orv::ui
