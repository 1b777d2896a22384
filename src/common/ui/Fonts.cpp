#include "common/ui/Fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace orv::ui {

namespace {
double g_testScale = 0;

QFont::Weight cssWeight(int w) {
  if (w >= 850) return QFont::Black;
  if (w >= 750) return QFont::ExtraBold;
  if (w >= 650) return QFont::Bold;
  if (w >= 550) return QFont::DemiBold;
  if (w >= 450) return QFont::Medium;
  if (w >= 350) return QFont::Normal;
  if (w >= 250) return QFont::Light;
  return QFont::Thin;
}
}  // namespace

QString fontsDirectory() {
  const QString env = qEnvironmentVariable("ORVANE_FONTS_DIR");
  if (!env.isEmpty()) return env;
  const QString appDir = QCoreApplication::applicationDirPath();
  // build/src/orvane and build/tests/test_* sit two levels below the source tree.
  for (const char* rel : {"/assets/fonts", "/../assets/fonts", "/../../assets/fonts", "/../share/orvane/fonts"}) {
    const QString dir = QDir::cleanPath(appDir + QLatin1String(rel));
    if (QFileInfo(dir).isDir()) return dir;
  }
  return QString();
}

QStringList loadBundledFonts(const QString& folder) {
  QStringList families;
  if (folder.isEmpty()) return families;
  const QDir dir(folder);
  const auto files = dir.entryInfoList({QStringLiteral("*.woff2"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                                       QDir::Files, QDir::Name);
  for (const QFileInfo& f : files) {
    const int id = QFontDatabase::addApplicationFont(f.absoluteFilePath());
    if (id < 0) continue;  // unreadable face: the default face stands in
    for (const QString& fam : QFontDatabase::applicationFontFamilies(id))
      if (!families.contains(fam)) families.append(fam);
  }
  return families;
}

bool isFontFamilyAvailable(const QString& family) { return QFontDatabase::families().contains(family); }

double clampTextScale(double platformScale) {
  if (!(platformScale > 0) || !std::isfinite(platformScale)) return 1.0;
  return std::clamp(platformScale, 0.9, 1.3);
}

double textScale() {
  if (g_testScale > 0) return g_testScale;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 1.0;
  return clampTextScale(screen->logicalDotsPerInch() / 96.0);
}

void setTextScaleForTests(double scale) { g_testScale = scale; }

QFont familyFont(const QString& family, double sizePx, int weight, double letterSpacingPx) {
  QFont f(family);
  f.setPixelSize(std::max(1, int(std::lround(sizePx * textScale()))));
  f.setWeight(cssWeight(weight));
  if (letterSpacingPx != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacingPx);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QFont uiFont(double sizePx, int weight, double letterSpacingPx) {
  return familyFont(QString::fromLatin1(kInterFamily), sizePx, weight, letterSpacingPx);
}

}  // namespace orv::ui
