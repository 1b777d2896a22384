// The layer order of src/: a folder includes only itself and the folders below
// it. The order is the README's ("Layers, bottom to top: ..." in the layout
// section); this test holds the same list and checks that the two agree, and
// that the libraries' link graph (one library per layer, src/CMakeLists.txt)
// keeps the same order.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

namespace {

// Bottom to top. A path belongs to the longest entry it starts with, so
// "common/ui" (the toolkit) is a layer above "common" (the files directly in
// src/common/: time, errors, diagnostics, day keys and formatting, Qt only).
const QStringList kLayers = {
    "common",     "platform", "telemetry", "common/ui", "notifications", "progression",
    "studylog",   "timer",    "account",   "flashcards", "lockin",       "planner",
    "rooms",      "buddy",    "admin",     "settings",  "app",
};

// Upward includes allowed for now, while a seam for them is made. Each entry
// is "file -> included"; an entry that no longer occurs fails the test, so the
// list only shrinks.
const std::set<std::pair<QString, QString>> kPendingUpwardIncludes = {};

// Links against the order allowed for now, while what they stand for moves
// down. Each entry is "library -> linked"; an entry that no longer occurs fails
// the test, so the list only shrinks. They count for neither the order nor what
// a library may include.
const std::set<std::pair<QString, QString>> kPendingUpwardLinks = {};

// The layer index of a path relative to src/ ("timer/ui/TimerPage.cpp"), or -1
// when no layer holds it. src/main.cpp belongs to the app.
int layerOf(const QString& path) {
  if (!path.contains(QLatin1Char('/'))) return int(kLayers.indexOf(QStringLiteral("app")));
  int best = -1;
  qsizetype bestLength = 0;
  for (int i = 0; i < kLayers.size(); ++i) {
    const QString prefix = kLayers[i] + QLatin1Char('/');
    if (path.startsWith(prefix) && prefix.size() > bestLength) {
      best = i;
      bestLength = prefix.size();
    }
  }
  return best;
}

struct IncludeFinding {
  QString file;      // relative to the source root
  int line = 0;
  QString included;  // empty: the file itself lies in no layer
  QString text() const {
    if (included.isEmpty()) return file + QStringLiteral(": the folder is not in the layer order");
    return QStringLiteral("%1:%2: includes \"%3\" (%4), a layer above %5")
        .arg(file)
        .arg(line)
        .arg(included, kLayers[layerOf(included)], kLayers[layerOf(file)]);
  }
};

// Every include of a .h or .cpp under root whose layer lies above the file's,
// and every file outside the layers. Includes without a folder (a file's own
// moc output) and <system> includes are not checked.
std::vector<IncludeFinding> findUpwardIncludes(const QString& root) {
  static const QRegularExpression kInclude(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+/[^"]+)")re"));
  std::vector<IncludeFinding> out;
  const QDir base(root);
  QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
  QStringList files;
  while (it.hasNext()) files << base.relativeFilePath(it.next());
  files.sort();
  for (const QString& file : files) {
    const int own = layerOf(file);
    if (own < 0) {
      out.push_back({file, 0, QString()});
      continue;
    }
    QFile f(base.filePath(file));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
    QTextStream in(&f);
    for (int line = 1; !in.atEnd(); ++line) {
      const auto m = kInclude.match(in.readLine());
      if (!m.hasMatch()) continue;
      const QString included = m.captured(1);
      const int theirs = layerOf(included);
      if (theirs > own) out.push_back({file, line, included});
    }
  }
  return out;
}

// The library that holds a path relative to src/: orvane_<layer>, and for the
// ui/ folder of a subsystem orvane_<subsystem>_ui ("timer/ui/TimerPage.h" ->
// orvane_timer_ui, "common/ui/Navigator.h" -> orvane_common_ui).
QString libraryOf(const QString& path) {
  const int layer = layerOf(path);
  if (layer < 0) return QString();
  const QString name = kLayers[layer];
  QString lib = QStringLiteral("orvane_") + QString(name).replace(QLatin1Char('/'), QLatin1Char('_'));
  if (!name.contains(QLatin1Char('/')) && path.startsWith(name + QStringLiteral("/ui/"))) lib += QStringLiteral("_ui");
  return lib;
}

// Where a library lies in the order: a subsystem's screens just above the
// subsystem itself.
// "orvane_common_ui" is the toolkit's layer, not the screens of "common".
double rankOf(const QString& library) {
  for (int i = 0; i < kLayers.size(); ++i)
    if (library == QStringLiteral("orvane_") + QString(kLayers[i]).replace(QLatin1Char('/'), QLatin1Char('_'))) return i;
  for (int i = 0; i < kLayers.size(); ++i)
    if (library == QStringLiteral("orvane_") + kLayers[i] + QStringLiteral("_ui")) return i + 0.5;
  return -1;
}

// The link graph CMake writes: per library "name|folder|sources|links".
struct Library {
  QStringList sources;  // relative to the source root given to the check
  QStringList links;
};
std::map<QString, Library> parseLinkGraph(const QString& text, const QString& srcRoot) {
  std::map<QString, Library> graph;
  const QDir src(srcRoot);
  for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList parts = line.split(QLatin1Char('|'));
    if (parts.size() != 4) continue;
    Library& lib = graph[parts[0]];
    const QDir folder(parts[1]);
    for (const QString& s : parts[2].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString rel = src.relativeFilePath(folder.absoluteFilePath(s));
      if (!rel.startsWith(QStringLiteral(".."))) lib.sources << rel;
    }
    lib.links = parts[3].split(QLatin1Char(';'), Qt::SkipEmptyParts);
  }
  return graph;
}

using LinkPairs = std::set<std::pair<QString, QString>>;

// What a library links, directly or through the libraries it links, leaving
// out the pending links.
std::set<QString> linkClosure(const std::map<QString, Library>& graph, const QString& library,
                              const LinkPairs& pending = kPendingUpwardLinks) {
  std::set<QString> out;
  QStringList todo{library};
  while (!todo.isEmpty()) {
    const QString from = todo.takeLast();
    const auto it = graph.find(from);
    if (it == graph.end()) continue;
    for (const QString& l : it->second.links)
      if (!pending.count({from, l}) && out.insert(l).second) todo << l;
  }
  return out;
}

// Every disagreement between the link graph and the layer order: a file that
// no library or the wrong library holds, a library that links one at or above
// its own place, an include of a file whose library the including library does
// not link, and a Qt Widgets header included by a library that does not link
// Qt Widgets (the records, holders and services below the screens; platform
// most of all, which the server links alone).
// The pending links that occur are added to pendingSeen.
QStringList findLinkFindings(const QString& srcRoot, const QString& graphText, const QSet<QString>& widgetHeaders,
                             const LinkPairs& pending = {}, LinkPairs* pendingSeen = nullptr) {
  const auto graph = parseLinkGraph(graphText, srcRoot);
  QStringList out;
  std::map<QString, QString> holder;  // file -> library
  for (const auto& [name, lib] : graph)
    for (const QString& s : lib.sources) holder[s] = name;

  const QDir base(srcRoot);
  QDirIterator it(srcRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
  QStringList files;
  while (it.hasNext()) files << base.relativeFilePath(it.next());
  files.sort();
  for (const QString& file : files) {
    if (!file.contains(QLatin1Char('/'))) continue;  // main.cpp: the program itself
    const auto h = holder.find(file);
    const QString expected = libraryOf(file);
    if (h == holder.end())
      out << QStringLiteral("%1: in no library (it belongs in %2)").arg(file, expected);
    else if (!expected.isEmpty() && h->second != expected)
      out << QStringLiteral("%1: in %2, not in %3").arg(file, h->second, expected);
  }

  for (const auto& [name, lib] : graph) {
    const double own = rankOf(name);
    if (own < 0) continue;  // a program's library (the server's) links what it needs
    for (const QString& l : lib.links) {
      if (!l.startsWith(QStringLiteral("orvane_")) || l == QStringLiteral("orvane_options")) continue;
      if (pending.count({name, l})) {
        if (pendingSeen) pendingSeen->insert({name, l});
        continue;
      }
      if (rankOf(l) < 0 || rankOf(l) >= own) out << QStringLiteral("%1 links %2, which is not below it").arg(name, l);
    }
  }

  static const QRegularExpression kProjectInclude(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+/[^"]+)")re"));
  static const QRegularExpression kSystemInclude(QStringLiteral(R"re(^\s*#\s*include\s*<([^>]+)>)re"));
  for (const auto& [name, lib] : graph) {
    const std::set<QString> closure = linkClosure(graph, name, pending);
    const bool widgets = closure.count(QStringLiteral("Qt6::Widgets")) > 0;
    for (const QString& file : lib.sources) {
      QFile f(base.filePath(file));
      if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
      QTextStream in(&f);
      for (int line = 1; !in.atEnd(); ++line) {
        const QString text = in.readLine();
        if (const auto m = kProjectInclude.match(text); m.hasMatch()) {
          const auto h = holder.find(m.captured(1));
          if (h != holder.end() && h->second != name && !closure.count(h->second))
            out << QStringLiteral("%1:%2: includes \"%3\" of %4, which %5 does not link")
                       .arg(file)
                       .arg(line)
                       .arg(m.captured(1), h->second, name);
        } else if (const auto s = kSystemInclude.match(text); s.hasMatch() && !widgets) {
          const QString header = s.captured(1);
          if (header.startsWith(QStringLiteral("QtWidgets/")) || widgetHeaders.contains(header))
            out << QStringLiteral("%1:%2: includes <%3> of Qt Widgets, which %4 does not link")
                       .arg(file)
                       .arg(line)
                       .arg(header, name);
        }
      }
    }
  }
  return out;
}

QSet<QString> qtWidgetsHeaders() {
  const QStringList names = QDir(QStringLiteral(ORVANE_QT_WIDGETS_DIR)).entryList(QDir::Files);
  return QSet<QString>(names.begin(), names.end());
}

void writeFile(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

TEST(IncludeOrder, SourceTreeIncludesOnlyItsOwnAndLowerLayers) {
  const QString src = QStringLiteral(ORVANE_SOURCE_DIR "/src");
  std::set<std::pair<QString, QString>> pendingSeen;
  QStringList upward;
  for (const IncludeFinding& f : findUpwardIncludes(src)) {
    if (kPendingUpwardIncludes.count({f.file, f.included})) {
      pendingSeen.insert({f.file, f.included});
      continue;
    }
    upward << f.text();
  }
  EXPECT_TRUE(upward.isEmpty()) << "A folder includes one above it; put a small interface in the lower folder, "
                                   "implement it above and wire it in app/:\n"
                                << upward.join(QLatin1Char('\n')).toStdString();
  for (const auto& [file, included] : kPendingUpwardIncludes)
    EXPECT_TRUE(pendingSeen.count({file, included}))
        << file.toStdString() << " no longer includes " << included.toStdString()
        << ": remove the entry from kPendingUpwardIncludes";
}

TEST(IncludeOrder, NamesFileAndLineOfAnUpwardIncludeAndOfAFolderOutsideTheOrder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  writeFile(dir.filePath("timer/TimerProvider.h"), "#pragma once\n#include \"common/Clock.h\"\n");
  writeFile(dir.filePath("studylog/ui/Report.cpp"),
            "#include \"studylog/ui/Report.h\"\n#include <QWidget>\n#include \"common/ui/Paint.h\"\n"
            "// a planted upward include:\n  #  include \"timer/TimerProvider.h\"\n#include \"Report.moc\"\n");
  writeFile(dir.filePath("common/Format.cpp"), "#include \"common/ui/Palette.h\"\n");
  writeFile(dir.filePath("app/Wiring.cpp"), "#include \"settings/ui/SettingsScreen.h\"\n#include \"timer/TimerProvider.h\"\n");
  writeFile(dir.filePath("main.cpp"), "#include \"app/AppMain.h\"\n");
  writeFile(dir.filePath("gadgets/Gadget.cpp"), "#include \"common/Clock.h\"\n");

  QStringList texts;
  for (const IncludeFinding& f : findUpwardIncludes(dir.path())) texts << f.text();
  EXPECT_EQ(texts.join(QLatin1Char('\n')).toStdString(),
            "common/Format.cpp:1: includes \"common/ui/Palette.h\" (common/ui), a layer above common\n"
            "gadgets/Gadget.cpp: the folder is not in the layer order\n"
            "studylog/ui/Report.cpp:5: includes \"timer/TimerProvider.h\" (timer), a layer above studylog");
}

TEST(IncludeOrder, LinkGraphAgreesWithTheIncludeOrder) {
  QFile graph(QStringLiteral(ORVANE_LINK_GRAPH));
  ASSERT_TRUE(graph.open(QIODevice::ReadOnly | QIODevice::Text)) << ORVANE_LINK_GRAPH;
  const QString text = QString::fromUtf8(graph.readAll());
  const QSet<QString> widgetHeaders = qtWidgetsHeaders();
  ASSERT_TRUE(widgetHeaders.contains(QStringLiteral("QLabel"))) << ORVANE_QT_WIDGETS_DIR;
  LinkPairs pendingSeen;
  const QStringList findings = findLinkFindings(QStringLiteral(ORVANE_SOURCE_DIR "/src"), text, widgetHeaders,
                                                kPendingUpwardLinks, &pendingSeen);
  EXPECT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();
  for (const auto& [library, linked] : kPendingUpwardLinks)
    EXPECT_TRUE(pendingSeen.count({library, linked}))
        << library.toStdString() << " no longer links " << linked.toStdString()
        << ": remove the entry from kPendingUpwardLinks";

  // The platform layer links no Qt Widgets, so a server can link it alone.
  const auto libraries = parseLinkGraph(text, QStringLiteral(ORVANE_SOURCE_DIR "/src"));
  ASSERT_TRUE(libraries.count(QStringLiteral("orvane_platform")));
  for (const char* lib : {"orvane_common", "orvane_platform", "orvane_telemetry", "orvane_timer", "orvane_rooms",
                          "orvane_server_lib"})
    EXPECT_FALSE(linkClosure(libraries, QString::fromLatin1(lib)).count(QStringLiteral("Qt6::Widgets"))) << lib;
  // The server links the platform layer and what lies below it, nothing else of the app.
  QStringList serverLinks;
  for (const QString& l : linkClosure(libraries, QStringLiteral("orvane_server_lib")))
    if (l.startsWith(QStringLiteral("orvane_"))) serverLinks << l;
  serverLinks.sort();
  EXPECT_EQ(serverLinks.join(QLatin1Char(' ')).toStdString(), "orvane_common orvane_options orvane_platform");
}

TEST(IncludeOrder, NamesWhatTheLinkGraphGetsWrong) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString src = dir.filePath("src");
  writeFile(src + "/common/Clock.h", "#pragma once\n#include <QString>\n");
  writeFile(src + "/platform/Store.cpp", "#include \"common/Clock.h\"\n#include <QtWidgets/QWidget>\n");
  writeFile(src + "/timer/Timer.cpp", "#include \"platform/Store.h\"\n#include <QLabel>\n");
  writeFile(src + "/timer/ui/TimerPage.cpp", "#include \"timer/Timer.h\"\n#include <QLabel>\n");
  writeFile(src + "/timer/ui/Stray.cpp", "\n");
  writeFile(src + "/studylog/Log.cpp", "\n");
  writeFile(src + "/platform/Store.h", "#pragma once\n");
  writeFile(src + "/timer/Timer.h", "#pragma once\n");
  const QString graph = QStringLiteral(
                            "orvane_common|%1/common|Clock.h|orvane_options;Qt6::Core\n"
                            "orvane_platform|%1/platform|Store.cpp;Store.h|Qt6::Gui\n"
                            "orvane_studylog|%1/studylog|Log.cpp|orvane_timer\n"
                            "orvane_timer|%1/timer|Timer.cpp;Timer.h;ui/Stray.cpp|orvane_platform\n"
                            "orvane_timer_ui|%1/timer|ui/TimerPage.cpp|orvane_timer;Qt6::Widgets\n")
                            .arg(src);
  const QStringList findings = findLinkFindings(src, graph, {QStringLiteral("QLabel"), QStringLiteral("QWidget")}, {});
  EXPECT_EQ(findings.join(QLatin1Char('\n')).toStdString(),
            "timer/ui/Stray.cpp: in orvane_timer, not in orvane_timer_ui\n"
            "orvane_studylog links orvane_timer, which is not below it\n"
            "platform/Store.cpp:1: includes \"common/Clock.h\" of orvane_common, which orvane_platform does not link\n"
            "platform/Store.cpp:2: includes <QtWidgets/QWidget> of Qt Widgets, which orvane_platform does not link\n"
            "timer/Timer.cpp:2: includes <QLabel> of Qt Widgets, which orvane_timer does not link");
}

TEST(IncludeOrder, ReadmeWritesTheSameOrder) {
  QFile readme(QStringLiteral(ORVANE_SOURCE_DIR "/README.md"));
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly | QIODevice::Text));
  const QString text = QString::fromUtf8(readme.readAll());
  static const QRegularExpression kOrder(QStringLiteral(R"(Layers, bottom to top: ([^.]+)\.)"));
  const auto m = kOrder.match(text);
  ASSERT_TRUE(m.hasMatch()) << "README.md has no \"Layers, bottom to top: ...\" line";
  QStringList written;
  for (const QString& name : m.captured(1).split(QStringLiteral("→")))
    written << name.trimmed().remove(QLatin1Char('`')).split(QRegularExpression(QStringLiteral("\\s+"))).value(0);
  EXPECT_EQ(written.join(QStringLiteral(" → ")).toStdString(), kLayers.join(QStringLiteral(" → ")).toStdString());
}

}  // namespace
