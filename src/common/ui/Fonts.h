#pragma once
// Typefaces. Every text is set in Inter; the timer's clock faces and the
// status line's Outfit are picked by family name. The faces are the .woff2
// files that scripts/setup puts into assets/fonts, built into the binary as the
// resource folder :/fonts; a face that is not there falls back to the default
// face, and the log says so.
#include <QFont>
#include <QString>
#include <QStringList>

namespace orv::ui {

inline constexpr const char kInterFamily[] = "Inter";

// The folder holding the bundled faces: $ORVANE_FONTS_DIR, else the faces built
// into the binary (":/fonts").
QString fontsDirectory();
// Adds every .woff2 (and .ttf/.otf) file of the folder to the application's
// fonts; returns the families added. A file that cannot be read is skipped.
// Files already added are not added again. Ends the loading by weight below.
QStringList loadBundledFonts(const QString& folder = fontsDirectory());
// Adds only the files of one family ("Inter", "Chakra Petch", "VT323"; files
// are named after the family in lower case with dashes, e.g. chakra-petch-700.woff2).
void loadBundledFamily(const QString& family, const QString& folder = fontsDirectory());
bool isFontFamilyAvailable(const QString& family);
// While held, the families asked for are only noted; releasing loads them.
// Start-up holds them while its first frame (the loading page, no text) is
// drawn, so that frame does not wait for the font database and the faces.
// From the hold until loadBundledFonts() loads every face, a font made with
// familyFont or uiFont loads only its weight's file (the nearest weight the
// family has, both when two are as near), so the home shell's frame waits for
// the few faces it draws.
void holdBundledFamilies();
void releaseBundledFamilies();
// The font files added so far (paths as given to the font database).
QStringList loadedFontFiles();

// The platform's text scale clamped to 0.9 ... 1.3 (no scaling counts as 1.0).
double clampTextScale(double platformScale);
// The scale in use (from the screen's logical DPI against 96, clamped).
double textScale();
void setTextScaleForTests(double scale);  // <= 0 restores the platform's

// Inter at size px (scaled by textScale), weight as in CSS (400, 500, 600,
// 700, ...), letter spacing in px.
QFont uiFont(double sizePx, int weight = 400, double letterSpacingPx = 0);
// The same with another family, loading its bundled files on first use (falls
// back to the default face when missing).
QFont familyFont(const QString& family, double sizePx, int weight = 400, double letterSpacingPx = 0);

}  // namespace orv::ui
