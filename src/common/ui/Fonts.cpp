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
#include <climits>
#include <cstdlib>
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

namespace {
// Held: the faces asked for are only noted. By weight: a font made with
// familyFont loads only the files of its weight (the nearest the family has,
// both when two are as near), from the hold until every face is loaded.
bool g_familiesHeld = false;
bool g_byWeight = false;
struct Asked {
  QString family;
  QString folder;
  int weight;  // -1: every file of the family
  bool operator==(const Asked&) const = default;
};
QList<Asked>& heldFaces() {
  static QList<Asked> held;
  return held;
}

// The weight a file is named with ("inter-600.woff2" -> 600), -1 when none.
int fileWeight(const QFileInfo& f) {
  const QString base = f.completeBaseName();
  const int dash = base.lastIndexOf(QLatin1Char('-'));
  const int w = dash > 0 ? base.mid(dash + 1).toInt() : 0;
  return w > 0 ? w : -1;
}

void loadFace(const QString& family, const QString& folder, int weight) {
  static QSet<QString> done;  // families loaded whole
  const QString key = familyKey(family);
  if (done.contains(key + folder)) return;
  QFileInfoList files;
  for (const QFileInfo& f : fontFiles(folder))
    if (fileFamilyKey(f) == key) files.append(f);
  if (files.isEmpty()) {
    done.insert(key + folder);
    debugLine(QStringLiteral("Font face missing: %1 is not among the bundled faces in \"%2\"; the default face stands in")
                  .arg(family, folder));
    return;
  }
  if (weight < 0) {
    done.insert(key + folder);
    for (const QFileInfo& f : files) addFile(f, nullptr);
    return;
  }
  // The toolkit draws a weight with the nearest face the family has; a file
  // named without a weight is its only face.
  int nearest = INT_MAX;
  for (const QFileInfo& f : files)
    if (fileWeight(f) > 0) nearest = std::min(nearest, std::abs(fileWeight(f) - weight));
  for (const QFileInfo& f : files)
    if (fileWeight(f) < 0 || std::abs(fileWeight(f) - weight) == nearest) addFile(f, nullptr);
}

void askFace(const QString& family, const QString& folder, int weight) {
  if (g_familiesHeld) {
    const Asked asked{family, folder, weight};
    if (!heldFaces().contains(asked)) heldFaces().append(asked);
    return;
  }
  loadFace(family, folder, weight);
}
}  // namespace

QStringList loadBundledFonts(const QString& folder) {
  g_byWeight = false;
  QStringList families;
  const QFileInfoList files = fontFiles(folder);
  if (files.isEmpty()) debugLine(QStringLiteral("No bundled font faces in \"%1\": the default face stands in").arg(folder));
  for (const QFileInfo& f : files) addFile(f, &families);
  return families;
}

QStringList loadedFontFiles() { return QStringList(loadedFiles().cbegin(), loadedFiles().cend()); }

void holdBundledFamilies() {
  g_familiesHeld = true;
  g_byWeight = true;
}

void releaseBundledFamilies() {
  if (!std::exchange(g_familiesHeld, false)) return;
  const auto held = std::exchange(heldFaces(), {});
  for (const Asked& a : held) loadFace(a.family, a.folder, a.weight);
}

void loadBundledFamily(const QString& family, const QString& folder) { askFace(family, folder, -1); }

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
  const QFont::Weight w = cssWeight(weight);
  askFace(family, fontsDirectory(), g_byWeight ? int(w) : -1);
  QFont f(family);
  f.setPixelSize(std::max(1, int(std::lround(sizePx * textScale()))));
  f.setWeight(w);
  if (letterSpacingPx != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacingPx);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QFont uiFont(double sizePx, int weight, double letterSpacingPx) {
  return familyFont(QString::fromLatin1(kInterFamily), sizePx, weight, letterSpacingPx);
}

}  // namespace orv::ui
