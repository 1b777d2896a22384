// Backups of the flash cards: what the archive holds, a restore that brings a
// deleted deck back, the dialogs' cancels, and backups that are refused with
// the store as it was.
#include <QDir>
#include <QFile>
#include <sqlite3.h>

#include "flashcards/RecallBackupService.h"
#include "flashcards/RecallLocalFixture.h"
#include "platform/ZipArchive.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

// Adds to the store fixture the small helpers the tests share: files, deck names, and dialogs that
// answer at once, so no window is needed.
class RecallBackupTest : public test::RecallLocalFixture {
 protected:
  // Creates missing parent folders first. A failed assertion leaves just this helper, not the test
  // that called it.
  static void writeFile(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A file that cannot be opened reads as empty, so a picture missing after a restore shows up as
  // a failed comparison.
  static QByteArray readFile(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Refreshed each time, because a restore replaces the database beneath the provider, whose list
  // of decks would otherwise still be the earlier one.
  QStringList deckNames() {
    recall_->refresh();
    QStringList names;
    for (const Deck& d : recall_->decks()) names.append(d.name);
    return names;
  }
  // Files the restore works with beside the database.
  QStringList sideFiles() const {
    // Copies set aside, restored or exported under these names are leftovers; finding one after a
    // finished or refused run means that cleaning up was missed.
    return QDir(paths_.databasesDir()).entryList({QStringLiteral("*.bak"), QStringLiteral("*.restore"), QStringLiteral("*.export-*")}, QDir::Files);
  }
  // Records what the service asked for and answers with the given path. The closure holds this
  // fixture, so the dialogs must not outlive the test.
  RecallFileDialogs saveTo(const QString& file) {
    RecallFileDialogs d;
    d.saveFile = [this, file](const QString& title, const QString& name, const QString& ext) -> std::optional<QString> {
      asked_ = {title, name, ext};
      return file;
    };
    return d;
  }
  // An empty optional plays the user closing the dialog without a choice.
  static RecallFileDialogs pick(std::optional<QString> file) {
    RecallFileDialogs d;
    d.openFile = [file](const QStringList&) { return file; };
    return d;
  }

  // Title, proposed file name and extension of the last save dialog, in that order.
  QStringList asked_;
};

}  // namespace

TEST_F(RecallBackupTest, ABackupBringsADeletedDeckAndItsPicturesBack) {
  const Deck bio = recall_->createDeck(QStringLiteral("Biology"));
  recall_->addCard(bio.id, QStringLiteral("cell"), QStringLiteral("unit of life"));
  recall_->addCard(bio.id, QStringLiteral("[{\"insert\":{\"image\":\"local://a.png\"}},{\"insert\":\"\\n\"}]"), QStringLiteral("A"));
  recall_->createDeck(QStringLiteral("Chemistry"));
  // Only pictures lying directly in the documents folder go into the archive. The extension is
  // matched without regard to case, so B.PNG is in; the .bmp and the picture in the subfolder are
  // not.
  writeFile(docs_ + QStringLiteral("/a.png"), "png bytes");
  writeFile(docs_ + QStringLiteral("/B.PNG"), "upper");
  writeFile(docs_ + QStringLiteral("/c.bmp"), "not kept");
  writeFile(docs_ + QStringLiteral("/sub/d.png"), "not kept either");

  // Fixes the moment, as the proposed file name contains it in milliseconds.
  clock_->setNow(test::localTime(2026, 3, 10, 9, 0));
  RecallBackupService backup(*db_);
  const QString zipPath = path(QStringLiteral("saved/my backup.zip"));
  QDir().mkpath(path(QStringLiteral("saved")));
  ASSERT_TRUE(backup.exportBackup(saveTo(zipPath)));
  EXPECT_EQ(asked_, (QStringList{QStringLiteral("Save Backup"),
                                 QStringLiteral("orvane_backup_%1.zip").arg(clock_->nowMs()), QStringLiteral("zip")}));
  QStringList entries;
  const auto archive = zip::ZipReader::open(zipPath);
  for (const zip::ZipEntry& e : archive->entries()) entries.append(e.name);
  // Sorted so the order inside the archive does not matter. Capitals sort first, which puts B.PNG
  // before a.png.
  entries.sort();
  EXPECT_EQ(entries, (QStringList{QStringLiteral("images/B.PNG"), QStringLiteral("images/a.png"), QStringLiteral("orvane_recall.db")}));

  // From here on the store moves away from the backup in four ways: a deck deleted, a deck added,
  // a picture removed and a picture changed. The restore has to undo each of them.
  recall_->deleteDeck(bio.id);
  recall_->createDeck(QStringLiteral("Made after the backup"));
  QFile::remove(docs_ + QStringLiteral("/a.png"));
  writeFile(docs_ + QStringLiteral("/B.PNG"), "changed");

  ASSERT_TRUE(backup.restoreBackup(pick(zipPath)));
  // The deck made after the backup is gone: a restore replaces the store and does not merge into
  // it.
  EXPECT_EQ(deckNames(), (QStringList{QStringLiteral("Biology"), QStringLiteral("Chemistry")}));
  // Looked up by the old id, so the deck came back as itself with its cards and not as a copy with
  // a new id.
  EXPECT_EQ(db_->getCardsForDeck(bio.id).size(), 2u);
  EXPECT_EQ(readFile(docs_ + QStringLiteral("/a.png")), QByteArray("png bytes"));
  // An existing picture of the same name is overwritten by the one in the backup.
  EXPECT_EQ(readFile(docs_ + QStringLiteral("/B.PNG")), QByteArray("upper"));
  EXPECT_TRUE(sideFiles().isEmpty());

  // Cancelled dialogs change nothing and report nothing.
  EXPECT_FALSE(backup.exportBackup(saveTo(QString())));
  RecallFileDialogs cancelled;
  cancelled.saveFile = [](const QString&, const QString&, const QString&) { return std::optional<QString>(); };
  EXPECT_FALSE(backup.exportBackup(cancelled));
  EXPECT_FALSE(backup.restoreBackup(pick(std::nullopt)));
  // The earlier archive is still the one file there, so the cancelled exports wrote nothing.
  EXPECT_EQ(QDir(path(QStringLiteral("saved"))).entryList(QDir::Files), QStringList{QStringLiteral("my backup.zip")});
}

TEST_F(RecallBackupTest, BackupsThatAreNotUsableAreRefusedWithTheStoreIntact) {
  recall_->createDeck(QStringLiteral("Keep me"));
  const Deck extra = recall_->createDeck(QStringLiteral("Only in the backup"));
  RecallBackupService backup(*db_);
  const QString good = path(QStringLiteral("good.zip"));
  // Exported while both decks exist, and one is deleted right after. If a refused backup were
  // applied after all, "Only in the backup" would appear in the deck names.
  backup.exportBackupTo(good);
  recall_->deleteDeck(extra.id);
  const auto goodArchive = zip::ZipReader::open(good);
  // The bytes of a usable database, put into the cases below so that these fail for one reason
  // alone: the wrong place or a bad picture name.
  const QByteArray goodDb = goodArchive->read(*goodArchive->findFile(QStringLiteral("orvane_recall.db")));

  // An SQLite file of some other program.
  const QString other = path(QStringLiteral("other.sqlite"));
  // Valid SQLite with a table of its own, so a check of the file format alone would let it pass.
  // It is closed before its bytes are read, so the file is complete.
  sqlite3* o = nullptr;
  sqlite3_open(QFile::encodeName(other).constData(), &o);
  sqlite3_exec(o, "CREATE TABLE notes(x); PRAGMA user_version=3;", nullptr, nullptr, nullptr);
  sqlite3_close(o);
  // A folder of the documents folder that links outside it.
  const QString outside = path(QStringLiteral("outside"));
  QDir().mkpath(outside);
  // The name images/linked/evil.png looks harmless as text and leaves the folder only on disk, so
  // comparing names is not enough to refuse it.
  ASSERT_TRUE(QFile::link(outside, docs_ + QStringLiteral("/linked")));

  const struct {
    const char* name;
    std::vector<std::pair<QString, QByteArray>> entries;
    // Left empty where the exact words do not matter; the test then asks only that there is some
    // message to show.
    QString error;  // the text the settings sheet shows after "Import failed: "
  } cases[] = {
      {"no database", {{QStringLiteral("images/a.png"), "x"}},
       QStringLiteral("FormatException: This file is not a valid Orvane backup (no flashcard database found).")},
      {"database in a folder", {{QStringLiteral("backup/orvane_recall.db"), goodDb}},
       QStringLiteral("FormatException: This file is not a valid Orvane backup (no flashcard database found).")},
      {"garbage database", {{QStringLiteral("orvane_recall.db"), QByteArray(8192, 'x')}}, QString()},
      {"foreign database", {{QStringLiteral("orvane_recall.db"), readFile(other)}}, QString()},
      {"climbs out", {{QStringLiteral("orvane_recall.db"), goodDb}, {QStringLiteral("images/../../evil.png"), "x"}}, QString()},
      {"absolute", {{QStringLiteral("orvane_recall.db"), goodDb}, {QStringLiteral("images//tmp/evil.png"), "x"}}, QString()},
      {"backslash", {{QStringLiteral("orvane_recall.db"), goodDb}, {QStringLiteral("images/..\\evil.png"), "x"}}, QString()},
      {"drive", {{QStringLiteral("orvane_recall.db"), goodDb}, {QStringLiteral("images/C:evil.png"), "x"}}, QString()},
      {"through a link", {{QStringLiteral("orvane_recall.db"), goodDb}, {QStringLiteral("images/linked/evil.png"), "x"}}, QString()},
  };
  for (const auto& c : cases) {
    const QString zipPath = path(QStringLiteral("case.zip"));
    zip::ZipWriter w;
    // The good database goes in ahead of the bad picture. A restore that worked through the
    // entries in order would have swapped the database before it met the bad name, which the check
    // of the deck names would reveal.
    for (const auto& [name, bytes] : c.entries) w.addBytes(name, bytes);
    w.save(zipPath);
    try {
      backup.restoreBackupFrom(zipPath);
      ADD_FAILURE() << c.name << ": restored";
    } catch (const std::exception& e) {
      // The text is compared in the form shown to the user, not as the raw exception message.
      if (!c.error.isEmpty()) EXPECT_EQ(recallFailureText(e), c.error) << c.name;
      else EXPECT_FALSE(recallFailureText(e).isEmpty()) << c.name;
    }
    // Checked after each case and not once at the end, so a failure points to the backup that
    // caused it and later cases start from an intact store.
    EXPECT_EQ(deckNames(), QStringList{QStringLiteral("Keep me")}) << c.name;
    EXPECT_TRUE(sideFiles().isEmpty()) << c.name;
    // A file here would mean that the restore wrote through the link.
    EXPECT_TRUE(QDir(outside).isEmpty()) << c.name;
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("evil.png")))) << c.name;
  }
  // A file that is no ZIP archive at all.
  writeFile(path(QStringLiteral("plain.zip")), "hello");
  // Only this exception type is caught: a file that is not an archive must be reported as a format
  // error, and any other type fails the test.
  try {
    backup.restoreBackupFrom(path(QStringLiteral("plain.zip")));
    ADD_FAILURE() << "restored a text file";
  } catch (const RecallFormatError&) {
  }
  EXPECT_EQ(deckNames(), QStringList{QStringLiteral("Keep me")});
}

TEST_F(RecallBackupTest, WithoutADocumentsFolderBothFailClearlyBeforeAnyDialog) {
  // Clears the documents folder the fixture had set, which leaves pictures with no place to be
  // read from or written to.
  resetAppInfoForTests();
  RecallBackupService backup(*db_);
  bool asked = false;
  RecallFileDialogs dialogs;
  // Both dialogs would answer with a usable path, so the failure can come only from the missing
  // folder. The flag shows whether either was opened.
  dialogs.saveFile = [&](const QString&, const QString&, const QString&) -> std::optional<QString> {
    asked = true;
    return path(QStringLiteral("b.zip"));
  };
  dialogs.openFile = [&](const QStringList&) -> std::optional<QString> {
    asked = true;
    return path(QStringLiteral("b.zip"));
  };
  EXPECT_THROW(backup.exportBackup(dialogs), AppError);
  EXPECT_THROW(backup.restoreBackup(dialogs), AppError);
  // The user is not made to choose a file for an action that cannot succeed.
  EXPECT_FALSE(asked);
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("b.zip"))));
}
