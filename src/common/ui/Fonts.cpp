#include "common/ui/Fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QResource>
#include <QScreen>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <utility>

#include "common/Diagnostics.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerFontResources() { Q_INIT_RESOURCE(fonts); }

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
  // Looked up once: uiFont() asks for it with every font it makes.
  static const QString found = [] {
    const QString env = qEnvironmentVariable("ORVANE_FONTS_DIR");
    if (!env.isEmpty()) return env;
    registerFontResources();
    return QStringLiteral(":/fonts");
  }();
  return found;
}

namespace {
QSet<QString>& loadedFiles() {
  static QSet<QString> files;
  return files;
}

// "Chakra Petch" -> "chakrapetch"; "chakra-petch-700.woff2" -> "chakrapetch".
QString familyKey(QString name) { return name.remove(QLatin1Char(' ')).remove(QLatin1Char('-')).toLower(); }
QString fileFamilyKey(const QFileInfo& f) {
  QString base = f.completeBaseName();
  const int dash = base.lastIndexOf(QLatin1Char('-'));
  if (dash > 0 && base.mid(dash + 1).toInt() > 0) base.truncate(dash);  // drop the weight
  return familyKey(base);
}

// Listed once per folder: each family loaded asks, and a listing (a read of
// the folder, the sort) costs more than the look-up.
QFileInfoList fontFiles(const QString& folder) {
  static QHash<QString, QFileInfoList> listed;
  auto it = listed.constFind(folder);
  if (it != listed.constEnd()) return *it;
  QFileInfoList faces;
  if (!folder.isEmpty()) {
    // Picked by suffix here, not by name filters: QDir matches those with a
    // regular expression, and nothing else at start would load that engine.
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
      const QString name = f.fileName();
      if (name.endsWith(QLatin1String(".woff2"), Qt::CaseInsensitive) ||
          name.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive) ||
          name.endsWith(QLatin1String(".otf"), Qt::CaseInsensitive))
        faces.append(f);
    }
  }
  return *listed.insert(folder, faces);
}

void addFile(const QFileInfo& f, QStringList* families) {
  const QString path = f.absoluteFilePath();
  if (loadedFiles().contains(path)) return;
  loadedFiles().insert(path);
  // A face built into the binary is handed over as a view of its bytes there:
  // added by its resource path, it would be copied onto the heap when added
  // and again for each font engine that draws with it.
  const QResource resource(path);
  const int id = resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression
                     ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                           reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())))
                     : QFontDatabase::addApplicationFont(path);
  if (id < 0) debugLine(QStringLiteral("Font face could not be read: %1 (the default face stands in)").arg(path));
  if (id < 0 || !families) return;  // unreadable face: the default face stands in
  for (const QString& fam : QFontDatabase::applicationFontFamilies(id))
    if (!families->contains(fam)) families->append(fam);
}
}  // namespace

QStringList loadBundledFonts(const QString& folder) {
  QStringList families;
  const QFileInfoList files = fontFiles(folder);
  if (files.isEmpty()) debugLine(QStringLiteral("No bundled font faces in \"%1\": the default face stands in").arg(folder));
  for (const QFileInfo& f : files) addFile(f, &families);
  return families;
}

namespace {
bool g_familiesHeld = false;
QList<std::pair<QString, QString>>& heldFamilies() {
  static QList<std::pair<QString, QString>> held;
  return held;
}
}  // namespace

void holdBundledFamilies() { g_familiesHeld = true; }

void releaseBundledFamilies() {
  if (!std::exchange(g_familiesHeld, false)) return;
  const auto held = std::exchange(heldFamilies(), {});
  for (const auto& [family, folder] : held) loadBundledFamily(family, folder);
}

void loadBundledFamily(const QString& family, const QString& folder) {
  if (g_familiesHeld) {
    if (!heldFamilies().contains(std::pair(family, folder))) heldFamilies().append({family, folder});
    return;
  }
  static QSet<QString> done;
  const QString key = familyKey(family);
  if (done.contains(key + folder)) return;
  done.insert(key + folder);
  bool found = false;
  for (const QFileInfo& f : fontFiles(folder)) {
    if (fileFamilyKey(f) != key) continue;
    found = true;
    addFile(f, nullptr);
  }
  if (!found)
    debugLine(QStringLiteral("Font face missing: %1 is not among the bundled faces in \"%2\"; the default face stands in")
                  .arg(family, folder));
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
  loadBundledFamily(family);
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
