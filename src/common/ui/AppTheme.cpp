/*
 * Builds a ThemeColors from a room style and its accent, keeps it as the process-wide current
 * theme and pushes it into Qt's application palette and font. The theme is stored first, the
 * palette, style and font follow, and the notifier's signal comes last, so a slot that calls
 * currentTheme() already gets the new colours.
 */
#include "common/ui/AppTheme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>

#include "common/ui/Fonts.h"
#include "common/ui/RoomStyle.h"

namespace orv::ui {

namespace {
ThemeColors& current() {
  static ThemeColors colors;
  return colors;
}
}  // namespace

QColor withAlpha(QColor c, double fraction) {
  // Rounded, then clamped to 0..255: 0.5 gives 127.5, so 128, and a fraction above 1 stays at full
  // opacity.
  c.setAlpha(std::clamp(int(std::lround(fraction * 255)), 0, 255));
  return c;
}

// Fields not assigned here, such as card, popupMenu and the radii, keep the defaults of
// ThemeColors.
ThemeColors themeColorsFor(const RoomStyle& style, const RoomStyleAccent& accent) {
  ThemeColors t;
  t.gradient = style.gradient;
  t.pageBackground = style.gradient[0];
  t.text = style.textColor;
  t.accent = accent.color;
  t.accentSecondary = accent.secondaryColor;
  return t;
}

const ThemeColors& currentTheme() { return current(); }

void applyAppTheme(const RoomStyle& style, const RoomStyleAccent& accent) {
  const ThemeColors t = themeColorsFor(style, accent);
  current() = t;
  // Without a QApplication the palette and font are skipped, but the theme is still stored and
  // announced.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // The style is set at most once per process; later themes change just the palette and font.
    // QApplication takes ownership of it.
    static bool styled = false;
    if (!styled) {
      styled = true;
      if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    }
    QPalette p;
    const QColor white(Qt::white);
    p.setColor(QPalette::Window, t.pageBackground);
    p.setColor(QPalette::WindowText, t.text);
    p.setColor(QPalette::Base, t.card);
    p.setColor(QPalette::AlternateBase, t.popupMenu);
    p.setColor(QPalette::Text, t.text);
    p.setColor(QPalette::PlaceholderText, withAlpha(t.text, 0.5));
    p.setColor(QPalette::Button, t.timePickerField);
    p.setColor(QPalette::ButtonText, white);
    p.setColor(QPalette::BrightText, white);
    p.setColor(QPalette::Highlight, t.accent);
    p.setColor(QPalette::HighlightedText, t.onPrimary);
    p.setColor(QPalette::Link, t.accent);
    p.setColor(QPalette::LinkVisited, t.accentSecondary);
    p.setColor(QPalette::ToolTipBase, t.popupMenu);
    p.setColor(QPalette::ToolTipText, white);
    p.setColor(QPalette::Light, QColor(0x3A3A4E));
    p.setColor(QPalette::Midlight, QColor(0x2E2E40));
    p.setColor(QPalette::Mid, QColor(0x26263A));
    p.setColor(QPalette::Dark, QColor(0x101018));
    p.setColor(QPalette::Shadow, Qt::black);
    // setColor without a group writes to every group, so these disabled colours must come after
    // the ones above.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      p.setColor(QPalette::Disabled, role, withAlpha(white, 0.38));
    QApplication::setPalette(p);
    QApplication::setFont(uiFont(14));
  }
  Q_EMIT ThemeNotifier::instance().themeChanged();
}

ThemeNotifier& ThemeNotifier::instance() {
  static ThemeNotifier* n = new ThemeNotifier(nullptr);
  return *n;
}

}  // namespace orv::ui
