// The layer order of src/: a folder includes only itself and the folders below
// it. The order is the README's ("Layers, bottom to top: ..." in the layout
// section); this test holds the same list and checks that the two agree.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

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
