// What keeps the flash cards whole against kills, crafted backups and large
// packages: restores and imports killed at random moments (the short form of
// tools/cards-kill-loop), backup rows read with the store's rules, image
// references from backups checked, the uploader kept inside the documents
// folder, private file modes, and archives refused while they inflate.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Diagnostics.h"
#include "common/Format.h"
#include "flashcards/AnkiImportService.h"
#include "flashcards/AnkiPackageBuilder.h"
#include "flashcards/CardContent.h"
#include "flashcards/CardImages.h"
#include "flashcards/RecallBackupService.h"
#include "flashcards/RecallLocalFixture.h"
#include "flashcards/ZipBomb.h"
#include "platform/AppInfo.h"
#include "platform/ZipArchive.h"
#include "platform/prefs/Preferences.h"
#include "platform/storage/EmbeddedStorage.h"
#include "support/CloudFixture.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

// lstat judges a link itself, not its target. The mask drops the file type and keeps the
// permission and special bits, so a private file compares equal to 0600. A missing file gives -1,
// which matches no mode.
int safetyMode(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

void safetyWrite(const QString& file, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile f(file);
  // ASSERT leaves only this helper: the failure is recorded, but the calling test goes on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Every file below dir (relative name -> SHA-256), the restore's side folders excluded.
QMap<QString, QByteArray> safetyFiles(const QString& dir) {
  QMap<QString, QByteArray> out;
  // The side folders lie next to dir (its path plus ".restore-new" or ".restore-old"), not below
  // it, so this walk does not meet them.
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    out.insert(QDir(dir).relativeFilePath(file), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
  }
  return out;
}

// The cards of a database file: id -> front, and whether integrity_check is ok.
struct SafetyCards {
  QMap<QString, QString> cards;
  QStringList decks;
  bool integrityOk = false;
};
SafetyCards safetyRead(const QString& dbPath) {
  SafetyCards out;
  {
    // Reading through the store is also a start of it: its first query finishes or clears
    // interrupted work, so this can change files on disk. The block closes the store before SQLite
    // opens the file directly below.
    RecallDatabase db(dbPath);
    for (const Deck& d : db.getDecks()) {
      out.decks.append(d.name);
      // Cards are gathered deck by deck, so a card whose deck is gone is missing from the result
      // and shows up as a difference.
      for (const FlashCard& c : db.getCardsForDeck(d.id)) out.cards.insert(c.id(), c.frontContent());
    }
  }
  sqlite3* raw = nullptr;
  sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &s, nullptr);
  // An intact database answers with the single row "ok", a damaged one with descriptions of the
  // damage, so the first row decides. If opening or preparing failed, the step on a null statement
  // returns an error and the result stays false.
  out.integrityOk = sqlite3_step(s) == SQLITE_ROW && qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok") == 0;
  sqlite3_finalize(s);
  sqlite3_close(raw);
  // Sorted so that a comparison does not depend on the order in which the store returns decks.
  out.decks.sort();
  return out;
}

// Copies a folder tree (or removes dst when src is missing).
void safetyCopyTree(const QString& src, const QString& dst) {
  // Emptied first, so nothing a killed run left survives the reset. QFile::copy also needs this,
  // as it does not overwrite an existing file.
  QDir(dst).removeRecursively();
  if (!QFileInfo(src).isDir()) return;
  QDir().mkpath(dst);
  QDirIterator it(src, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = dst + QLatin1Char('/') + QDir(src).relativeFilePath(file);
    // Folders are created for their own sake too, so empty ones are carried over.
    if (QFileInfo(file).isDir()) QDir().mkpath(target);
    else QFile::copy(file, target);
  }
}

// ORVANE_KILL_RUNS sets the number of killed runs; unset, not a number, zero or negative, it falls
// back to 10.
int safetyRuns() {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue("ORVANE_KILL_RUNS", &ok);
  return ok && n > 0 ? n : 10;
}

// The child's profile: the paths of the parent's test profile.
void safetyUseProfile(const QString& profileDir, const QString& storeFile) {
  // A child is a new process without the fixture's set-up, so this must run before anything asks
  // for a default path.
  AppPaths::setCurrent(AppPaths::forProfile(profileDir, storeFile));
  resetAppInfoForTests();
  cacheDocumentsDirectory();
}

class RecallSafetyTest : public test::RecallLocalFixture {
 protected:
  static QString dbPath() { return RecallDatabase::defaultFilePath(); }
  // Handed to each child together with paths_.storeFile, from which safetyUseProfile() rebuilds
  // the same paths.
  QString profileDir() const { return dir_.path() + QStringLiteral("/profile"); }

  // A backup file made from a database the test writes itself.
  QString backupOf(const std::function<void(RecallDatabase&, const QString& file)>& fill, const QStringList& extraImages = {}) {
    // Counted up before use, so each crafted backup of a test gets its own database and zip names;
    // the zip takes the same number below.
    const QString file = path(QStringLiteral("crafted-%1.db").arg(++crafted_));
    {
      RecallDatabase db(file);
      fill(db, file);
      // The zip takes just this one file, so no rows may be left in a -wal file beside it.
      db.closeAsSingleFile();
    }
    zip::ZipWriter w;
    w.addFile(QString::fromLatin1(kRecallDatabaseName), file);
    // The content names the picture ("picture mine.png"), so it can be told from a file of the
    // same name on the device.
    for (const QString& name : extraImages) w.addBytes(QStringLiteral("images/") + name, QByteArray("picture ") + name.toUtf8());
    const QString zipPath = path(QStringLiteral("crafted-%1.zip").arg(crafted_));
    w.save(zipPath);
    return zipPath;
  }
  QStringList restoreSideFiles() const {
    // Covers temporary databases of restore, switch and import, and below them the two folders
    // next to the documents. An empty list means that nothing temporary is left.
    QStringList out = QDir(paths_.databasesDir()).entryList({QStringLiteral("*.restore*"), QStringLiteral("*.switch*"), QStringLiteral("anki_import_*")}, QDir::Files);
    for (const QString& dir : {docs_ + QStringLiteral(".restore-new"), docs_ + QStringLiteral(".restore-old")})
      if (QFileInfo::exists(dir)) out.append(dir);
    return out;
  }

  int crafted_ = 0;
};

}  // namespace

// ---- crafted backups ----------------------------------------------------------------

TEST_F(RecallSafetyTest, ABackupWhoseRowsTheStoreCannotReadIsRefusedBeforeAnythingChanges) {
  const Deck mine = recall_->createDeck(QStringLiteral("Mine"));
  recall_->addCard(mine.id, QStringLiteral("kept"), QStringLiteral("whole"));
  // Has the same name as the picture in the backup but other content: if the restore swapped
  // pictures before it checked the rows, "mine" would be gone.
  safetyWrite(docs_ + QStringLiteral("/mine.png"), "mine");
  const QString zipPath = backupOf([](RecallDatabase& db, const QString& file) {
    db.saveDeck(Deck{QStringLiteral("d1"), std::nullopt, QStringLiteral("Bad"), QDateTime::currentDateTimeUtc(), 10});
    db.saveCard(FlashCard::createCard(QStringLiteral("c1"), QStringLiteral("d1"), QStringLiteral("f"), QStringLiteral("b")));
    // The store lets go of the file before SQLite edits it directly. The state is set by plain SQL
    // because the test needs a number that the store refuses when it reads the row.
    db.close();
    sqlite3* raw = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &raw);
    sqlite3_exec(raw, "UPDATE cards SET state=77", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }, {QStringLiteral("mine.png")});

  try {
    RecallBackupService(*db_).restoreBackupFrom(zipPath);
    FAIL() << "restored";
  } catch (const std::exception& e) {
    EXPECT_EQ(recallFailureText(e),
              QStringLiteral("Exception: The flash-card database in this backup cannot be used: Invalid state value: 77"));
  }
  // The provider's lists would still show the old deck whatever happened on disk; only a new read
  // makes the checks below mean something.
  recall_->refresh();
  ASSERT_EQ(recall_->decks().size(), 1u);
  EXPECT_EQ(recall_->decks()[0].name, QStringLiteral("Mine"));
  EXPECT_EQ(db_->getCardsForDeck(mine.id).size(), 1u);
  QFile mineFile(docs_ + QStringLiteral("/mine.png"));
  ASSERT_TRUE(mineFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(mineFile.readAll(), QByteArray("mine"));
  EXPECT_TRUE(restoreSideFiles().isEmpty()) << restoreSideFiles().join(QLatin1Char(' ')).toStdString();
}

TEST_F(RecallSafetyTest, ImageReferencesOfABackupAreCheckedAndTheUploaderReadsOnlyTheDocumentsFolder) {
  // Lies outside the documents folder. No file named secret.png may be put into that folder later
  // in this test, or the first reference of the last loop would find it by its name.
  const QString outside = path(QStringLiteral("secret.png"));
  safetyWrite(outside, "not for the cloud");
  // One text with three kinds of image reference: an absolute path, a local name that climbs out
  // of the folder, and a web address.
  const QString face = contentText(Map::array({Map{{"insert", "a"}}, Map{{"insert", Map{{"image", outside.toStdString()}}}},
                                               Map{{"insert", Map{{"image", "local://../../secret.png"}}}},
                                               Map{{"insert", Map{{"image", "https://example.invalid/x.png"}}}},
                                               Map{{"insert", "\n"}}}));
  const QString zipPath = backupOf([&](RecallDatabase& db, const QString&) {
    db.saveDeck(Deck{QStringLiteral("d1"), std::nullopt, QStringLiteral("Carried"), QDateTime::currentDateTimeUtc(), 10});
    db.saveCard(FlashCard::createCard(QStringLiteral("c1"), QStringLiteral("d1"), face, face));
  });
  RecallBackupService(*db_).restoreBackupFrom(zipPath);
  const std::optional<FlashCard> card = db_->getCard(QStringLiteral("c1"));
  ASSERT_TRUE(card);
  // The absolute path becomes the documents folder's file of that name; the
  // name with a folder part is dropped; the web reference stays.
  EXPECT_EQ(contentImageReferences(card->frontContent()),
            (QStringList{QStringLiteral("local://secret.png"), QStringLiteral("https://example.invalid/x.png")}));
  // Front and back were given the same text, so equal results show that both sides went through
  // the check.
  EXPECT_EQ(card->backContent(), card->frontContent());

  // Whatever a card says, the uploader reads only files inside the documents folder.
  safetyWrite(docs_ + QStringLiteral("/inside.png"), "mine");
  // The name is inside the folder, but the file behind it is not: only resolving the link reveals
  // that.
  ASSERT_TRUE(QFile::link(outside, docs_ + QStringLiteral("/link.png")));
  // The function returns resolved paths. The expected ones must be resolved too, or a link
  // somewhere above the profile would make them differ.
  const QString canonicalDocs = QFileInfo(docs_).canonicalFilePath();
  EXPECT_EQ(documentsImageFile(QStringLiteral("local://inside.png"), docs_), canonicalDocs + QStringLiteral("/inside.png"));
  // Of an absolute path only the file name counts, looked up in this documents folder, so cards
  // from another machine still find their pictures.
  EXPECT_EQ(documentsImageFile(QStringLiteral("/elsewhere/on/another/machine/inside.png"), docs_),
            canonicalDocs + QStringLiteral("/inside.png"));
  // These fail for different reasons: two absolute paths whose names are not in the folder, a link
  // leading out of it, a name with a folder part, and a file that does not exist.
  for (const QString& reference : {outside, QStringLiteral("local://link.png"), QStringLiteral("local://../secret.png"),
                                   QStringLiteral("/etc/passwd"), QStringLiteral("local://missing.png")})
    EXPECT_EQ(documentsImageFile(reference, docs_), std::nullopt) << reference.toStdString();
}

TEST_F(RecallSafetyTest, WhatAKilledRestoreOrImportLeftGoesAtTheNextStartAndTheUserIsTold) {
  recall_->createDeck(QStringLiteral("Kept"));
  // Both are released so that the leftovers planted below meet a new start, not a store that is
  // already open.
  recall_.reset();
  db_.reset();
  // The import's leftover is this database; the restore's are the ".restore" file and the
  // ".restore-new" folder.
  safetyWrite(paths_.databasesDir() + QStringLiteral("/anki_import_1765000000000.db"), QByteArray(8192, 'a'));
  safetyWrite(RecallDatabase::defaultFilePath() + QStringLiteral(".restore"), "half a database");
  safetyWrite(docs_ + QStringLiteral(".restore-new/half.png"), "half");
  QStringList told;
  db_ = std::make_unique<RecallDatabase>(RecallDatabase::defaultFilePath());
  // Set before the first query, because that query opens the store, clears the leftovers and sends
  // the notice.
  db_->setInterruptedWorkHandler([&](const QString& notice) { told.append(notice); });
  ASSERT_EQ(db_->getDecks().size(), 1u);
  EXPECT_TRUE(restoreSideFiles().isEmpty()) << restoreSideFiles().join(QLatin1Char(' ')).toStdString();
  // Both notices come as one text joined by a line break, the restore first, so the handler is
  // called once.
  EXPECT_EQ(told, QStringList{QStringLiteral(
                      "A backup restore was interrupted before it changed anything; your cards are as they were. Restore the "
                      "backup again.\nAn Anki import was interrupted before it finished; none of its cards were kept. Import "
                      "the package again.")});
  db_->close();
  db_->getDecks();  // a later open of the same run finds nothing more to tell
  EXPECT_EQ(told.size(), 1);
}

// ---- file modes ------------------------------------------------------------------------

TEST_F(RecallSafetyTest, TheCardFilesArePrivateAndStartUpMakesOldOnesPrivate) {
  const Deck deck = recall_->createDeck(QStringLiteral("Private"));
  recall_->addCard(deck.id, QStringLiteral("f"), QStringLiteral("b"));
  const QString picture =
      saveDownloadedImage(QStringLiteral("png"), [](const QString& target) { safetyWrite(target, "picture"); }).mid(8);
  const QString backup = path(QStringLiteral("Exports/backup.zip"));
  QDir().mkpath(QFileInfo(backup).absolutePath());
  RecallBackupService(*db_).exportBackupTo(backup);
  const QString storageRoot = path(QStringLiteral("store/storage"));
  storage::EmbeddedStorage storage(storageRoot, QStringLiteral("localhost"), QStringLiteral("bucket"),
                                   [] { return cloud::Caller{QString(), false, QString(), false, {}, true}; });
  test::await(storage.putData(QStringLiteral("users/u1/flashcard_images/a.png"), QByteArray("bytes"), QStringLiteral("image/png")));

  // Used twice with the same expectations, for the files as written and for those loosened and
  // then started again; when tells the two apart in a failure.
  auto expectPrivate = [&](const char* when) {
    EXPECT_EQ(safetyMode(dbPath()), 0600) << when;
    EXPECT_EQ(safetyMode(dbPath() + QStringLiteral("-wal")), 0600) << when;
    EXPECT_EQ(safetyMode(paths_.databasesDir()), 0700) << when;
    EXPECT_EQ(safetyMode(docs_), 0700) << when;
    EXPECT_EQ(safetyMode(docs_ + QLatin1Char('/') + picture), 0600) << when;
    EXPECT_EQ(safetyMode(backup), 0600) << when;
    QDirIterator it(storageRoot, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // Counted so that the loop cannot pass by finding nothing: the one putData() above leaves two
    // files below the storage root.
    int objects = 0;
    while (it.hasNext()) {
      const QString file = it.next();
      EXPECT_EQ(safetyMode(file), QFileInfo(file).isDir() ? 0700 : 0600) << when << " " << file.toStdString();
      objects += QFileInfo(file).isFile();
    }
    EXPECT_EQ(objects, 2) << when;
  };
  // A missing file would give mode -1 in the checks; stopping here gives the clearer reason.
  ASSERT_TRUE(QFileInfo::exists(dbPath() + QStringLiteral("-wal")));
  expectPrivate("as written");

  // Files of an older version, or of a lax umask: the next start fixes them.
  recall_.reset();
  db_.reset();
  // World-readable modes for the files and 0755 for the folders. The backup is left out, since a
  // start does not look for exported files.
  for (const QString& file : {dbPath(), dbPath() + QStringLiteral("-wal"), docs_ + QLatin1Char('/') + picture})
    ::chmod(QFile::encodeName(file).constData(), 0644);
  ::chmod(QFile::encodeName(docs_).constData(), 0755);
  ::chmod(QFile::encodeName(paths_.databasesDir()).constData(), 0755);
  QDirIterator it(storageRoot, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    ::chmod(QFile::encodeName(file).constData(), QFileInfo(file).isDir() ? 0755 : 0644);
  }
  ::chmod(QFile::encodeName(storageRoot).constData(), 0755);
  // (an exported backup lies wherever the user put it: it is made private when written)
  ::chmod(QFile::encodeName(backup).constData(), 0600);

  // The start is replayed for all three owners of files: the documents folder, the card store and
  // the object storage. expectPrivate() checks files of each.
  resetAppInfoForTests();
  cacheDocumentsDirectory();
  db_ = std::make_unique<RecallDatabase>(RecallDatabase::defaultFilePath());
  // The store opens its file with the first query, not when it is constructed.
  db_->getDecks();
  // Constructing it must be enough: nothing is called on it before the modes are checked.
  storage::EmbeddedStorage again(storageRoot, QStringLiteral("localhost"), QStringLiteral("bucket"));
  expectPrivate("after a restart");
  // The walk in expectPrivate() yields only what lies below the root, so the root itself is
  // checked here.
  EXPECT_EQ(safetyMode(storageRoot), 0700);
}

// ---- archives past their limits ---------------------------------------------------

TEST_F(RecallSafetyTest, ArchivesAreLimitedWhileTheyInflateWhateverTheySayOfThemselves) {
  const QString honest = path(QStringLiteral("honest.zip")), lying = path(QStringLiteral("lying.zip"));
  ASSERT_TRUE(test::writeZipBomb(honest, {{QStringLiteral("small"), QByteArray("x")}, {QStringLiteral("big"), {}, 64 << 20}}));
  // Holds 64 MB like the other, but its entry claims 1000 bytes. A check of the stated size alone
  // would let it through, so the inflated bytes have to be counted.
  ASSERT_TRUE(test::writeZipBomb(lying, {{QStringLiteral("big"), {}, 64 << 20, 1000}}));
  for (const QString& file : {honest, lying}) {
    // The first limit is for one file, the second for all files together; 0 switches a limit off.
    const auto reader = zip::ZipReader::open(file, {qint64(16) << 20, 0});
    const zip::ZipEntry* big = reader->findFile(QStringLiteral("big"));
    ASSERT_TRUE(big);
    const QString target = path(QStringLiteral("out.bin"));
    try {
      reader->extractTo(*big, target);
      FAIL() << file.toStdString();
    } catch (const zip::ZipLimitError& e) {
      EXPECT_EQ(e.message(), QStringLiteral("one file in it unpacks to more than 16 MB (the limit for one file)"));
    }
    // The part already written must be removed when the limit stops the extraction.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_LE(reader->bytesRead(), (qint64(16) << 20) + 64 * 1024);  // stopped within the block past the limit
  }
  // All entries together.
  const QString many = path(QStringLiteral("many.zip"));
  ASSERT_TRUE(test::writeZipBomb(many, {{QStringLiteral("a"), {}, 6 << 20}, {QStringLiteral("b"), {}, 6 << 20}}));
  const auto reader = zip::ZipReader::open(many, {0, qint64(10) << 20});
  // Takes 6 of the 10 MB and passes. The reader keeps the sum, so the next 6 MB cross the limit at
  // 12, though neither entry is too large by itself.
  reader->read(*reader->findFile(QStringLiteral("a")), 0);
  try {
    reader->read(*reader->findFile(QStringLiteral("b")), 0);
    FAIL();
  } catch (const zip::ZipLimitError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("its files unpack to more than 10 MB in all (the limit for the whole archive)"));
  }
  // A backup with a picture past the limit: refused, nothing changed.
  const Deck deck = recall_->createDeck(QStringLiteral("Kept"));
  const QString backup = path(QStringLiteral("big-backup.zip"));
  // A real export supplies a valid database for the crafted backup, so that only the picture can
  // be the reason for the refusal.
  RecallBackupService(*db_).exportBackupTo(path(QStringLiteral("real.zip")));
  {
    const auto real = zip::ZipReader::open(path(QStringLiteral("real.zip")));
    // 300 MB against the limit of 256 MB for one file, with a claimed size of 100 bytes.
    ASSERT_TRUE(test::writeZipBomb(backup, {{QString::fromLatin1(kRecallDatabaseName), real->read(*real->findFile(QString::fromLatin1(kRecallDatabaseName)), 0)},
                                            {QStringLiteral("images/big.png"), {}, qint64(300) << 20, 100}}));
  }
  // Deleted after the export, so the deck exists only in the backup. If any of it were restored,
  // decks() would not be empty at the end.
  recall_->deleteDeck(deck.id);
  try {
    RecallBackupService(*db_).restoreBackupFrom(backup);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_EQ(recallFailureText(e), QStringLiteral("Exception: This backup is too large to restore: one file in it unpacks to "
                                                   "more than 256 MB (the limit for one file)."));
  }
  recall_->refresh();
  EXPECT_TRUE(recall_->decks().empty());
  EXPECT_TRUE(restoreSideFiles().isEmpty());
}

// The 1 GiB picture of a 1 MB package, imported in a child that reports its peak memory.
ORV_TEST_CHILD(ankiBombImport) {
  safetyUseProfile(args.value(0), args.value(1));
  // 0 means that the package was refused, as the parent expects; an import that succeeds ends with
  // 1.
  int code = 0;
  try {
    AnkiImportService().parsePackage(args.value(2));
    std::printf("imported\n");
    code = 1;
  } catch (const std::exception& e) {
    std::printf("message=%s\n", errorText(e).toUtf8().constData());
  }
  rusage usage{};
  // The peak covers the whole life of the process and never goes down, so it has to be measured in
  // a child: in the test process earlier tests would count too. Linux gives it in kilobytes.
  getrusage(RUSAGE_SELF, &usage);
  std::printf("maxrss_kb=%ld\n", usage.ru_maxrss);
  // Printed lines may still be buffered; the parent reads both from the output.
  std::fflush(stdout);
  return code;
}

TEST_F(RecallSafetyTest, AOneGigabytePictureInASmallPackageIsRefusedWithBoundedMemory) {
  test::AnkiPackageBuilder b;
  // The card shows big.png, so the import has a use for the entry and has to unpack it.
  b.basic(b.deck(QStringLiteral("Bomb")), QStringLiteral("<img src=\"big.png\">"), QStringLiteral("b"));
  const QString collection = path(QStringLiteral("bomb.anki2"));
  // Written alone, not as a finished package, so that it can be packed together with the oversized
  // entry below.
  b.writeCollection(collection);
  QFile c(collection);
  ASSERT_TRUE(c.open(QIODevice::ReadOnly));
  const QString apkg = path(QStringLiteral("bomb.apkg"));
  // The media entry claims 1 KB: the limit holds while it inflates.
  ASSERT_TRUE(test::writeZipBomb(apkg, {{QStringLiteral("collection.anki2"), c.readAll()},
                                        {QStringLiteral("media"), QByteArray(R"({"0": "big.png"})")},
                                        {QStringLiteral("0"), {}, qint64(1) << 30, 1024}}));
  // Deflate shrinks at best about 1000 to 1, which brings 1 GiB down to roughly 1 MB. The bound
  // shows that the package really is small.
  EXPECT_LT(QFileInfo(apkg).size(), 2 << 20);

  const test::ChildResult r = test::runChild(QStringLiteral("ankiBombImport"), {profileDir(), paths_.storeFile, apkg}, 120000);
  ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
  EXPECT_TRUE(r.output.contains("message=This Anki package is too large to import: one file in it unpacks to more than 256 MB "
                                "(the limit for one file).\n"))
      << r.output.toStdString();
  const qsizetype at = r.output.indexOf("maxrss_kb=");
  ASSERT_GE(at, 0);
  // Skips the 10 characters of "maxrss_kb=". The child prints this line last, so only the number
  // and a line break follow.
  const long peakKb = r.output.mid(at + 10).trimmed().toLong();
  std::printf("peak RSS of the refused 1 GiB import: %ld MB\n", peakKb / 1024);
#ifdef __SANITIZE_ADDRESS__
  // The sanitizer's shadow memory and quarantine add a few hundred MB of their
  // own; holding the inflated gigabyte would still show far above this.
  EXPECT_LT(peakKb, 600 * 1024);
#else
  // 200 MB is less than the 256 MB limit for one file. An import that gathered the entry in memory
  // until the limit struck would already fail here, so it has to be written out as it inflates.
  EXPECT_LT(peakKb, 200 * 1024);
#endif
  // Up to 256 MB may have been written before the refusal; that partial picture must be gone, and
  // so must the import's temporary database.
  EXPECT_TRUE(QDir(docs_).entryList(QDir::Files).isEmpty()) << "no picture is left of the refused entry";
  EXPECT_TRUE(QDir(paths_.databasesDir()).entryList({QStringLiteral("anki_import_*")}, QDir::Files).isEmpty());
}

// ---- kills at random moments -----------------------------------------------------

ORV_TEST_CHILD(killableRestore) {
  safetyUseProfile(args.value(0), args.value(1));
  RecallDatabase db(RecallDatabase::defaultFilePath());
  // Opens the store and settles any earlier work before the restore begins, as a normal start
  // would.
  db.getDecks();
  RecallBackupService(db).restoreBackupFrom(args.value(2));
  return 0;
}

ORV_TEST_CHILD(killableImport) {
  safetyUseProfile(args.value(0), args.value(1));
  Preferences prefs(Preferences::defaultFilePath());
  RecallDatabase db(RecallDatabase::defaultFilePath());
  // Works with preferences and the store alone: no clock, no sign-in and no cloud, so a kill meets
  // nothing but local writes.
  RecallProvider recall(RecallProvider::Services{&prefs, nullptr, nullptr, &db, nullptr});
  recall.importAnkiPackage(args.value(2));
  return 0;
}

namespace {

// Runs the child once unkilled (to learn how long it takes), then runs times
// more, each killed at a random moment of that span; after each, check()
// opens the store as the next start would and judges what it finds.
void safetyKillLoop(const QString& child, const QStringList& args, const std::function<void()>& reset,
                    const std::function<void(int run, bool finished)>& check) {
  reset();
  QElapsedTimer timer;
  timer.start();
  const test::ChildResult whole = test::runChild(child, args, 120000);
  // Includes the time the process needs to start. At least 20 ms, so that a very quick child still
  // leaves a range to choose from.
  const qint64 span = std::max<qint64>(timer.elapsed(), 20);
  ASSERT_EQ(whole.exitCode, 0) << whole.output.toStdString();
  // Run 0 was not killed, so check() must find its work complete.
  check(0, true);
  const int runs = safetyRuns();
  int killed = 0;
  for (int run = 1; run <= runs; ++run) {
    reset();
    const auto process = test::startChild(child, args);
    // The first part of the span is the child starting up: most kills fall
    // in the rest, where the work is.
    const int delay = int(span * 3 / 10 + QRandomGenerator::global()->bounded(span * 7 / 10 + 1));
    // The delay counts from a running process, and the process id used by the kill is valid only
    // from here on.
    process->waitForStarted();
    // True if the child ended by itself within the delay; then there is nothing to kill.
    const bool finishedEarly = process->waitForFinished(delay);
    if (!finishedEarly) {
      ::kill(pid_t(process->processId()), SIGKILL);
      ++killed;
    }
    // The child must be gone before check() opens the store, or two processes would work on the
    // same files.
    process->waitForFinished(30000);
    // A killed child counts as not finished even if its work was already complete, so check() must
    // accept both outcomes for it.
    check(run, finishedEarly && process->exitCode() == 0);
    // Stops at the first failure and reports the delay. The profile is not reset again, so it
    // stays as the failed run left it.
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "run " << run << " killed after " << delay << " ms of " << span;
      return;
    }
  }
  std::printf("%s: %d runs, %d killed before the end (span %lld ms)\n", child.toUtf8().constData(), runs, killed,
              static_cast<long long>(span));
}

}  // namespace

TEST_F(RecallSafetyTest, ARestoreKilledAtAnyMomentLeavesTheOldCardsOrTheNewOnesWhole) {
  // A fixed seed gives the same pictures in every run of the test; only the moment of the kill
  // varies.
  QRandomGenerator pictures(52);
  auto pictureBytes = [&] {
    // 256 KB of random bytes hardly compress, so the pictures give the restore real work for a
    // kill to fall into.
    QByteArray b(256 * 1024, '\0');
    for (char& c : b) c = char(pictures.bounded(256));
    return b;
  };
  // The backup: 300 cards, eight pictures and one of the name the old set has too.
  const Deck fresh = recall_->createDeck(QStringLiteral("From the backup"));
  std::vector<FlashCard> newCards;
  for (int i = 0; i < 300; ++i)
    newCards.push_back(FlashCard::createCard(uuidV4(), fresh.id, QStringLiteral("new %1").arg(i), QStringLiteral("b")));
  db_->saveCards(newCards);
  for (int i = 0; i < 8; ++i) safetyWrite(docs_ + QStringLiteral("/new%1.png").arg(i), pictureBytes());
  safetyWrite(docs_ + QStringLiteral("/shared.png"), "from the backup");
  const QString backup = path(QStringLiteral("kill.zip"));
  RecallBackupService(*db_).exportBackupTo(backup);
  // Read before the deck is deleted below: this is the state that a completed restore must bring
  // back.
  const SafetyCards newSet = safetyRead(dbPath());

  // The device: other cards and pictures.
  recall_->deleteDeck(fresh.id);
  // The pictures of the backup are removed, so that they can come back only through a restore.
  for (const QString& name : QDir(docs_).entryList(QDir::Files)) QFile::remove(docs_ + QLatin1Char('/') + name);
  const Deck old = recall_->createDeck(QStringLiteral("On the device"));
  std::vector<FlashCard> oldCards;
  for (int i = 0; i < 200; ++i)
    oldCards.push_back(FlashCard::createCard(uuidV4(), old.id, QStringLiteral("old %1").arg(i), QStringLiteral("b")));
  db_->saveCards(oldCards);
  for (int i = 0; i < 8; ++i) safetyWrite(docs_ + QStringLiteral("/old%1.png").arg(i), pictureBytes());
  // Same name as in the backup but other content: this file shows which of the two sets won.
  safetyWrite(docs_ + QStringLiteral("/shared.png"), "from the device");
  recall_.reset();
  // Closed so that the files are settled before they are read and copied as the starting point of
  // each run.
  db_->close();
  const SafetyCards oldSet = safetyRead(dbPath());
  const QMap<QString, QByteArray> oldPictures = safetyFiles(docs_);
  // A restore adds its pictures and replaces those of the same name, but keeps the others. The
  // expected set is therefore the union: 8 old, 8 new and shared.png from the backup, 17 in all.
  QMap<QString, QByteArray> newPictures = oldPictures;
  {
    const auto archive = zip::ZipReader::open(backup);
    for (const zip::ZipEntry& e : archive->entries())
      if (e.name.startsWith(QLatin1String("images/")))
        newPictures.insert(e.name.mid(7), QCryptographicHash::hash(archive->read(e, 0), QCryptographicHash::Sha256));
  }
  // If the two states were equal, the loop could not tell them apart and would prove nothing.
  ASSERT_NE(oldPictures, newPictures);
  ASSERT_NE(oldSet.cards, newSet.cards);

  // The copy and the backup have to lie outside dataDir, which each reset empties.
  const QString pristine = path(QStringLiteral("pristine"));
  safetyCopyTree(paths_.dataDir, pristine);
  int sawOld = 0, sawNew = 0;
  safetyKillLoop(
      QStringLiteral("killableRestore"), {profileDir(), paths_.storeFile, backup},
      [&] { safetyCopyTree(pristine, paths_.dataDir); },
      [&](int run, bool finished) {
        const SafetyCards now = safetyRead(dbPath());  // the next start: finishes a decided switch
        // Read after the cards, because opening the store may still move pictures into place.
        const QMap<QString, QByteArray> pictures = safetyFiles(docs_);
        EXPECT_TRUE(now.integrityOk) << run;
        // Decks are compared as well as cards, so a state with all the cards of one set and a deck
        // of the other is neither old nor new.
        const bool isNew = now.cards == newSet.cards && now.decks == newSet.decks;
        const bool isOld = now.cards == oldSet.cards && now.decks == oldSet.decks;
        EXPECT_TRUE(isNew || isOld) << run << ": " << now.cards.size() << " cards";
        // The pictures must belong to the same side as the cards: new cards with old pictures, or
        // the reverse, are a torn restore.
        EXPECT_TRUE(pictures == (isNew ? newPictures : oldPictures))
            << run << (isNew ? " new cards" : " old cards") << ", pictures: " << pictures.keys().join(QLatin1Char(' ')).toStdString();
        // Holds in one direction only: a killed run may also show the new set, when the kill came
        // after the switch was decided.
        if (finished) {
          EXPECT_TRUE(isNew) << run;
        }
        EXPECT_TRUE(restoreSideFiles().isEmpty()) << run << ": " << restoreSideFiles().join(QLatin1Char(' ')).toStdString();
        (isNew ? sawNew : sawOld)++;
      });
  // Shows whether the kills fell on both sides. It is printed and not checked, since the moments
  // are random.
  std::printf("restore kill loop: %d old, %d new\n", sawOld, sawNew);
}

TEST_F(RecallSafetyTest, AnImportKilledAtAnyMomentLeavesNoHalfDeckAndNoTemporaryCopy) {
  const Deck old = recall_->createDeck(QStringLiteral("On the device"));
  for (int i = 0; i < 50; ++i) recall_->addCard(old.id, QStringLiteral("old %1").arg(i), QStringLiteral("b"));
  test::AnkiPackageBuilder b;
  const qint64 parent = b.deck(QStringLiteral("Big"));
  // "::" separates the levels of an Anki deck name, so this is a deck Part inside Big. The cards
  // alternate, 1500 to each.
  const qint64 child = b.deck(QStringLiteral("Big::Part"));
  for (int i = 0; i < 3000; ++i)
    b.basic(i % 2 ? parent : child, QStringLiteral("<b>front</b> %1").arg(i), QStringLiteral("back %1").arg(i));
  const QString apkg = path(QStringLiteral("big.apkg"));
  b.save(apkg);
  // Provider first, then the store, so that nothing holds the files while they are read and
  // copied.
  recall_.reset();
  db_->close();
  const SafetyCards oldSet = safetyRead(dbPath());

  const QString pristine = path(QStringLiteral("pristine"));
  safetyCopyTree(paths_.dataDir, pristine);
  int sawOld = 0, sawNew = 0;
  safetyKillLoop(
      QStringLiteral("killableImport"), {profileDir(), paths_.storeFile, apkg},
      [&] { safetyCopyTree(pristine, paths_.dataDir); },
      [&](int run, bool finished) {
        // Stands for the next start, which also has to clear a temporary copy that the killed
        // import left behind.
        const SafetyCards now = safetyRead(dbPath());
        EXPECT_TRUE(now.integrityOk) << run;
        const bool isOld = now.cards == oldSet.cards && now.decks == oldSet.decks;
        // The ids of imported cards are not known beforehand, so the new state is judged by count
        // (50 + 3000 = 3050) and by the sorted deck names. A deck imported in part misses the
        // count.
        const bool isNew = now.cards.size() == oldSet.cards.size() + 3000 &&
                           now.decks == (QStringList{QStringLiteral("Big"), QStringLiteral("On the device"), QStringLiteral("Part")});
        EXPECT_TRUE(isOld || isNew) << run << ": " << now.cards.size() << " cards in " << now.decks.join(QLatin1Char(',')).toStdString();
        // Whichever way the import ended, each old card must still be there with its front; a
        // missing id yields an empty text and fails.
        for (auto it = oldSet.cards.cbegin(); it != oldSet.cards.cend(); ++it) EXPECT_EQ(now.cards.value(it.key()), it.value());
        if (finished) {
          EXPECT_TRUE(isNew) << run;
        }
        EXPECT_TRUE(restoreSideFiles().isEmpty()) << run << ": " << restoreSideFiles().join(QLatin1Char(' ')).toStdString();
        (isNew ? sawNew : sawOld)++;
      });
  // As in the restore loop, the split between old and new depends on chance and is only reported.
  std::printf("import kill loop: %d old, %d new\n", sawOld, sawNew);
}
