/*
 * Exercises the preference store through real files: typed values across restarts, batches,
 * foreign content, corrupt files, failed writes and several writers on one file. A test changes
 * values through the fixture's prefs_, calls simulateRestart() to have them loaded from disk
 * again, and compares. Changes may sit in a journal beside the JSON file before being folded into
 * it, so the crash tests look at the file, the journal and the temp file separately. The two child
 * programs at the top run as separate processes for the tests that need a killed or a competing
 * writer.
 */
#include "platform/prefs/Preferences.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <cmath>
#include <csignal>
#include <limits>
#include <nlohmann/json.hpp>

#include "common/Diagnostics.h"
#include "support/TestSupport.h"

using namespace orv;
using orv::test::ProfileTest;

namespace {

// A file that cannot be opened reads as empty, so a caller cannot tell a missing file from an
// empty one.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole file and creates its folder first. A failed ASSERT leaves only this helper;
// the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Throws on malformed JSON, which fails the calling test. The end pointer comes from the byte
// count, so an embedded zero does not cut the input short.
nlohmann::json parseFile(const QString& path) {
  const QByteArray bytes = readAll(path);
  return nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
}

}  // namespace

// A child that dies by SIGKILL while folding the journal into the file: after
// the new contents are durable in the temp file, before the rename. That is
// what a crash or power cut at that moment leaves.
ORV_TEST_CHILD(prefsKilledBeforeReplace) {
  // With a limit of 0 the single setInt below goes straight on to replacing the file, which is
  // where the hook sits. With a larger limit the change could stay in the journal and the child
  // would live on.
  Preferences::setJournalLimitForTesting(0);
  Preferences prefs(args.value(0));
  // SIGKILL cannot be caught, so no destructor runs and no buffer is flushed after this point.
  Preferences::setBeforeReplaceHookForTesting([] { ::raise(SIGKILL); });
  prefs.setInt(QStringLiteral("a"), 2);
  return 3;  // not reached
}

// A child that writes count keys "<prefix><i>" one by one.
ORV_TEST_CHILD(prefsWriter) {
  Preferences prefs(args.value(0));
  const QString prefix = args.value(1);
  const int count = args.value(2).toInt();
  // The first refused write ends the child with code 1, which the parent sees as a nonzero exit
  // code.
  for (int i = 0; i < count; ++i)
    if (!prefs.setInt(prefix + QString::number(i), i)) return 1;
  return 0;
}

class PreferencesTest : public ProfileTest {};

TEST_F(PreferencesTest, KindsSurviveRestartExactly) {
  // Both ends of the 64-bit range: a double has 53 bits of precision, so 9223372036854775807 would
  // come back changed if integers passed through one.
  const qint64 big = std::numeric_limits<qint64>::max();
  const qint64 small = std::numeric_limits<qint64>::min();
  ASSERT_TRUE(prefs_->setInt("int", 5));
  ASSERT_TRUE(prefs_->setInt("intMax", big));
  ASSERT_TRUE(prefs_->setInt("intMin", small));
  ASSERT_TRUE(prefs_->setDouble("realOne", 1.0));
  ASSERT_TRUE(prefs_->setDouble("realTenth", 0.1));
  ASSERT_TRUE(prefs_->setDouble("realNegZero", -0.0));
  ASSERT_TRUE(prefs_->setBool("flag", true));
  ASSERT_TRUE(prefs_->setBool("off", false));
  ASSERT_TRUE(prefs_->setString("text", QStringLiteral("Ünïcode \"quoted\"\n\ttab 😀")));
  ASSERT_TRUE(prefs_->setString("empty", QString()));
  ASSERT_TRUE(prefs_->setStringList("list", {QStringLiteral("a"), QString(), QStringLiteral("ß,c")}));
  ASSERT_TRUE(prefs_->setStringList("emptyList", {}));

  simulateRestart();

  EXPECT_FALSE(prefs_->hadCorruptFile());
  EXPECT_EQ(prefs_->getInt("int"), 5);
  EXPECT_EQ(prefs_->getInt("intMax"), big);
  EXPECT_EQ(prefs_->getInt("intMin"), small);
  EXPECT_EQ(prefs_->getDouble("realOne"), 1.0);
  EXPECT_EQ(prefs_->getDouble("realTenth"), 0.1);
  ASSERT_TRUE(prefs_->getDouble("realNegZero").has_value());
  // -0.0 == 0.0 holds, so only the sign bit shows that the sign survived.
  EXPECT_TRUE(std::signbit(*prefs_->getDouble("realNegZero")));
  EXPECT_EQ(prefs_->getBool("flag"), true);
  EXPECT_EQ(prefs_->getBool("off"), false);
  EXPECT_EQ(prefs_->getString("text"), QStringLiteral("Ünïcode \"quoted\"\n\ttab 😀"));
  // Qt compares a null string equal to an empty one, so this checks that the key exists with no
  // text, not which of the two comes back.
  EXPECT_EQ(prefs_->getString("empty"), QString());
  EXPECT_EQ(prefs_->getStringList("list"), (QStringList{"a", "", "ß,c"}));
  EXPECT_EQ(prefs_->getStringList("emptyList"), QStringList());

  // Getters are strict: no kind reads as another.
  EXPECT_FALSE(prefs_->getDouble("int"));
  EXPECT_FALSE(prefs_->getInt("realOne"));
  EXPECT_FALSE(prefs_->getInt("flag"));
  EXPECT_FALSE(prefs_->getBool("int"));
  EXPECT_FALSE(prefs_->getString("list"));
  EXPECT_FALSE(prefs_->getStringList("text"));
  // Three integers, three reals, two flags, two strings and two lists; the refused reads above
  // neither add nor drop a key.
  EXPECT_EQ(prefs_->keys().size(), 12);

  // The file itself keeps the distinction for other readers.
  const auto root = parseFile(prefs_->filePath());
  EXPECT_TRUE(root["int"].is_number_integer());
  // 1.0 has to be written with a fraction or exponent; written as a bare 1 it would load as an
  // integer and getDouble would refuse it.
  EXPECT_TRUE(root["realOne"].is_number_float());
  EXPECT_TRUE(root["flag"].is_boolean());
}

TEST_F(PreferencesTest, RemoveAndBatchesWriteOnceAndSignalInOrder) {
  ASSERT_TRUE(prefs_->setInt("a", 1));
  ASSERT_TRUE(prefs_->setInt("b", 2));
  QSignalSpy spy(prefs_.get(), &Preferences::changed);
  // An invalid QVariant in a batch removes its key, so this one call sets c, d and e and removes
  // a.
  ASSERT_TRUE(prefs_->setMany({{"c", QVariant(qint64(3))}, {"a", QVariant()}, {"d", 1.5}, {"e", QStringList{"x"}}}));
  // One signal for each key of the batch, in the order given, with the removal of a in second
  // place.
  ASSERT_EQ(spy.count(), 4);
  EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("a"));
  // An unsupported kind refuses the whole batch.
  EXPECT_FALSE(prefs_->setMany({{"f", 1}, {"g", QVariant(QDate(2026, 1, 1))}}));
  // JSON has no notation for NaN or infinity, so these values are refused instead of being stored
  // as something else.
  EXPECT_FALSE(prefs_->setDouble("nan", std::nan("")));
  EXPECT_FALSE(prefs_->setDouble("inf", std::numeric_limits<double>::infinity()));
  // A key that does not exist is no error; the call still succeeds and removes b.
  ASSERT_TRUE(prefs_->removeKeys({"b", "missing"}));
  simulateRestart();
  // a went with the batch and b with removeKeys. f is absent although its own value was fine,
  // because g made the batch fail as a whole.
  EXPECT_EQ(prefs_->keys(), (QStringList{"c", "d", "e"}));
  EXPECT_EQ(prefs_->getInt("c"), 3);
  EXPECT_EQ(prefs_->getDouble("d"), 1.5);
}

TEST_F(PreferencesTest, UnknownKindsFromANewerVersionAreKeptThroughRewrites) {
  // Holds what the typed getters cannot return: a nested object, a null, a list of mixed kinds,
  // and 18446744073709551615, which is 2^64 - 1 and beyond qint64.
  const QByteArray original = R"({"obj": {"z": [1, {"b": null}], "a": 2.5}, "nul": null, "mixed": [1, "a", true],
    "huge": 18446744073709551615, "kept": "x", "n": 7})";
  // The running store is let go before the file is replaced underneath it, so the restart loads
  // exactly this text.
  prefs_.reset();
  writeFile(Preferences::defaultFilePath(), original);
  simulateRestart();
  ASSERT_FALSE(prefs_->hadCorruptFile());
  EXPECT_FALSE(prefs_->getStringList("mixed"));
  EXPECT_FALSE(prefs_->getInt("huge"));
  EXPECT_TRUE(prefs_->contains("obj"));
  // A change, a removal and, after another restart, an addition: the unknown values have to
  // survive being loaded and saved more than once.
  ASSERT_TRUE(prefs_->setInt("n", 8));
  ASSERT_TRUE(prefs_->remove("kept"));
  simulateRestart();
  ASSERT_TRUE(prefs_->setString("new", "y"));

  // ordered_json keeps keys in file order, while plain nlohmann::json sorts them. The dump
  // comparison below needs that: "z" stands before "a" in obj, and sorting would hide a
  // reordering.
  const auto before = nlohmann::ordered_json::parse(original.constData());
  const auto after = nlohmann::ordered_json::parse(readAll(prefs_->filePath()).toStdString());
  for (const char* key : {"obj", "nul", "mixed", "huge"}) EXPECT_EQ(after[key], before[key]) << key;
  EXPECT_EQ(after["obj"].dump(), before["obj"].dump());  // nested key order too
  EXPECT_EQ(after["n"], 8);
  EXPECT_FALSE(after.contains("kept"));
}

TEST_F(PreferencesTest, CorruptFileIsKeptAsideReportedAndTheStoreStartsEmpty) {
  const QByteArray cases[] = {
      "{\"a\": 1,",          // truncated
      "[1, 2]",              // not an object
      "",                    // empty
      "\xff\xfe garbage",    // not JSON
      "{\"a\": \"\xc3\x28\"}"  // invalid UTF-8
  };
  // The fixture's clock stands at 09:00 in Berlin: 08:00 UTC.
  const QString stamped = Preferences::defaultFilePath() + QStringLiteral(".corrupt-20260310-080000");
  // The clock does not move between the cases, so all of them get the same time stamp and only the
  // counter tells the kept files apart.
  int n = 0;
  for (const auto& bytes : cases) {
    SCOPED_TRACE(bytes.toStdString());
    prefs_.reset();
    writeFile(Preferences::defaultFilePath(), bytes);
    // Cleared for each case, so that the single crash record expected below belongs to this one.
    sink_->clearRecent();
    DiagnosticsCapture diag;
    simulateRestart();
    ++n;
    EXPECT_TRUE(prefs_->hadCorruptFile());
    EXPECT_TRUE(prefs_->keys().isEmpty());
    // The first kept file has the plain stamped name, the second ends in "-2" and the fifth in
    // "-5"; no earlier one is overwritten.
    const QString expected = n == 1 ? stamped : stamped + QLatin1Char('-') + QString::number(n);
    EXPECT_EQ(prefs_->corruptFileMovedTo(), expected);
    EXPECT_EQ(readAll(expected), bytes);
    EXPECT_TRUE(diag.containsPrefix(QStringLiteral("Preferences load error: ")));
    const auto crashes = sink_->recentCrashes();
    ASSERT_EQ(crashes.size(), 1);
    EXPECT_FALSE(crashes[0].fatal);
    EXPECT_EQ(crashes[0].reason, QStringLiteral("preferences file unreadable"));

    // The store works afterwards, and the next start finds a sound file.
    ASSERT_TRUE(prefs_->setInt("after", n));
    simulateRestart();
    EXPECT_FALSE(prefs_->hadCorruptFile());
    EXPECT_EQ(prefs_->getInt("after"), n);
  }
}

TEST_F(PreferencesTest, FailedWriteKeepsThePreviousValueAndReports) {
  // A path below a regular file cannot be created by anyone, so the write fails whatever rights
  // the test runs with.
  writeFile(path("blocker"), "a file where a folder should be");
  Preferences prefs(path("blocker/preferences.json"));
  DiagnosticsCapture diag;
  EXPECT_FALSE(prefs.setInt("a", 1));
  // The value in memory must not run ahead of the disk: after the refused write the key is as
  // absent as before.
  EXPECT_FALSE(prefs.contains("a"));
  EXPECT_TRUE(diag.containsPrefix(QStringLiteral("Preferences write error: ")));
  ASSERT_FALSE(sink_->recentCrashes().isEmpty());
  EXPECT_EQ(sink_->recentCrashes().last().reason, QStringLiteral("preferences write failed"));
}

TEST_F(PreferencesTest, KillBetweenTempWriteAndRenameLosesNothing) {
  // Every change folded into the file at once, so the file holds a and b.
  Preferences::setJournalLimitForTesting(0);
  ASSERT_TRUE(prefs_->setInt("a", 1));
  ASSERT_TRUE(prefs_->setString("b", "kept"));
  // The limit is set through a static function and so outlives a single store; from here on small
  // changes no longer fold at once.
  Preferences::setJournalLimitForTesting(256 * 1024);
  const QByteArray before = readAll(prefs_->filePath());
  ASSERT_EQ(parseFile(prefs_->filePath())["a"], 1);

  const auto child = orv::test::runChild(QStringLiteral("prefsKilledBeforeReplace"), {prefs_->filePath()});
  ASSERT_TRUE(child.crashed) << child.output.toStdString();

  // The child died with its new contents complete in the temp file; the
  // store's file is the old one, whole, and the change is in the journal.
  const QStringList temps = QDir(paths_.dataDir).entryList({"preferences.json.tmp-*"}, QDir::Files);
  // Exactly one temp file: the two folds above cleaned up after themselves, and only the killed
  // child left one.
  ASSERT_EQ(temps.size(), 1);
  EXPECT_EQ(parseFile(paths_.dataDir + "/" + temps[0])["a"], 2);
  EXPECT_EQ(readAll(prefs_->filePath()), before);

  prefs_.reset();
  simulateRestart();
  EXPECT_FALSE(prefs_->hadCorruptFile());
  // The file still says 1; the 2 comes from the child's journal entry, replayed on loading.
  EXPECT_EQ(prefs_->getInt("a"), 2);
  EXPECT_EQ(prefs_->getString("b"), QStringLiteral("kept"));
  // Starting the store also clears away the temp file the dead child left.
  EXPECT_TRUE(QDir(paths_.dataDir).entryList({"preferences.json.tmp-*"}, QDir::Files).isEmpty());
  EXPECT_TRUE(prefs_->setInt("a", 3));
}

TEST_F(PreferencesTest, UnfinishedJournalLineIsDroppedAndLaterChangesSurvive) {
  ASSERT_TRUE(prefs_->setInt("a", 1));
  // A writer that died mid-append leaves a line without its end.
  const QString journal = prefs_->filePath() + ".journal";
  {
    // Append mode leaves the complete entries in place, and the block closes the file so that the
    // bytes are on disk before the next store reads it.
    QFile f(journal);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(R"([["b",2)");
  }
  Preferences reader(prefs_->filePath());  // reads file + journal while the writer's store lives
  EXPECT_EQ(reader.getInt("a"), 1);
  EXPECT_FALSE(reader.contains("b"));
  ASSERT_TRUE(reader.setInt("c", 3));  // must not be glued to the broken line
  // A third store has only the disk to go by, so finding c proves that it was written as an entry
  // of its own after the broken one.
  Preferences third(prefs_->filePath());
  EXPECT_EQ(third.getInt("c"), 3);
  EXPECT_FALSE(third.hadCorruptFile());
}

TEST_F(PreferencesTest, TwoProcessesOnOneFileKeepEachOthersWrites) {
  ASSERT_TRUE(prefs_->setString("mine", "before"));
  const QString file = prefs_->filePath();
  // startChild returns while the child is still running, so the two writers overlap; waiting
  // begins once both are started.
  auto p1 = orv::test::startChild(QStringLiteral("prefsWriter"), {file, "one_", "150"});
  auto p2 = orv::test::startChild(QStringLiteral("prefsWriter"), {file, "two_", "150"});
  const auto r1 = orv::test::waitForChild(*p1);
  const auto r2 = orv::test::waitForChild(*p2);
  ASSERT_FALSE(r1.crashed);
  ASSERT_FALSE(r2.crashed);
  EXPECT_EQ(r1.exitCode, 0) << r1.output.toStdString();
  EXPECT_EQ(r2.exitCode, 0) << r2.output.toStdString();

  // This store had not seen the children's keys; its next write takes them in.
  QSignalSpy spy(prefs_.get(), &Preferences::changed);
  ASSERT_TRUE(prefs_->setString("mine", "after"));
  // 150 keys from each child plus this store's own change to "mine" make 301 signals.
  EXPECT_EQ(spy.count(), 301);
  EXPECT_EQ(prefs_->getInt("two_149"), 149);
  simulateRestart();
  EXPECT_EQ(prefs_->keys().size(), 301);
  for (int i = 0; i < 150; ++i) {
    ASSERT_EQ(prefs_->getInt("one_" + QString::number(i)), i);
    ASSERT_EQ(prefs_->getInt("two_" + QString::number(i)), i);
  }
  EXPECT_EQ(prefs_->getString("mine"), QStringLiteral("after"));
}

TEST_F(PreferencesTest, TwoStoresOnOneFileSeeEachOthersChanges) {
  Preferences other(prefs_->filePath());
  ASSERT_TRUE(prefs_->setInt("x", 1));
  ASSERT_TRUE(other.setInt("y", 2));  // re-reads first: keeps x
  EXPECT_EQ(other.getInt("x"), 1);
  // The spy is attached after both writes, so it counts only what refresh() reports.
  QSignalSpy spy(prefs_.get(), &Preferences::changed);
  prefs_->refresh();
  // Only y is news to this store; x was its own write and is not announced again.
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("y"));
  ASSERT_TRUE(prefs_->remove("y"));
  other.refresh();
  // A removal travels the same way as a new value.
  EXPECT_FALSE(other.contains("y"));
  simulateRestart();
  EXPECT_EQ(prefs_->keys(), QStringList{"x"});
}
