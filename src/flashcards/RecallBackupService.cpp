#include "flashcards/RecallBackupService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "flashcards/AnkiImportService.h"
#include "flashcards/CardImages.h"
#include "flashcards/RecallDatabase.h"
#include "platform/AppInfo.h"
#include "platform/PrivateFiles.h"
#include "platform/ZipArchive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orv::flashcards {

namespace {

const QString kBackupImagesPrefix = QStringLiteral("images/");

bool isBackupImageFile(const QFileInfo& file) {
  static const QStringList kinds{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
                                 QStringLiteral("webp")};
  return kinds.contains(file.suffix().toLower());
}

// The part of an "images/" entry name below the documents folder, when it
// stays inside it: relative, no "..", no backslash, colon or NUL, no empty part.
bool isSafeBackupImagePath(const QString& rest) {
  if (rest.isEmpty() || rest.startsWith(QLatin1Char('/')) || rest.contains(QLatin1Char('\\')) ||
      rest.contains(QLatin1Char(':')) || rest.contains(QChar(0)) || rest.contains(QLatin1String("..")))
    return false;
  for (const QString& part : rest.split(QLatin1Char('/')))
    if (part.isEmpty() || part == QLatin1String(".")) return false;
  return true;
}

// dir holds path below it.
bool backupPathInside(const QString& canonicalDir, const QString& path) {
  return !canonicalDir.isEmpty() && path.startsWith(canonicalDir + QLatin1Char('/'));
}

// Flushes a file, or a folder's entries, to disk.
void backupSyncPath(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void backupRemoveSidecars(const QString& dbPath) {
  for (const char* suffix : {"-wal", "-shm", "-journal"}) QFile::remove(dbPath + QLatin1String(suffix));
}

}  // namespace

RecallBackupService::RecallBackupService(RecallDatabase& database, QString documentsDir)
    : db_(database), documentsDir_(std::move(documentsDir)) {}

QString RecallBackupService::suggestedFileName() {
  return QStringLiteral("orvane_backup_%1.zip").arg(Clock::instance().nowMs());
}

QString RecallBackupService::documentsDir() const {
  const QString dir = documentsDir_.isEmpty() ? documentsDirectoryPath() : documentsDir_;
  if (dir.isEmpty())
    throw AppError(QStringLiteral("The documents folder of Orvane is not known, so card pictures cannot be found. Restart Orvane and try again."));
  return dir;
}

bool RecallBackupService::exportBackup(const RecallFileDialogs& dialogs) {
  try {
    documentsDir();
    const std::optional<QString> path = dialogs.saveFile(backuptexts::kSaveTitle, suggestedFileName(), QStringLiteral("zip"));
    if (!path || path->isEmpty()) return false;
    exportBackupTo(*path);
    return true;
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Export backup failed: "), e);
    throw;
  }
}

void RecallBackupService::exportBackupTo(const QString& zipPath) {
  const QString docs = documentsDir();
  zip::ZipWriter archive;
  const QString dbPath = db_.filePath();
  const QString copy = dbPath + QStringLiteral(".export-%1").arg(Clock::instance().nowMs());
  struct Cleanup {
    QString path;
    ~Cleanup() { QFile::remove(path); }
  } cleanup{copy};
  if (db_.isOpen() || QFileInfo::exists(dbPath)) {
    db_.backupTo(copy);
    archive.addFile(QString::fromLatin1(kRecallDatabaseName), copy);
  }
  const QFileInfoList files = QDir(docs).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& file : files)
    if (isBackupImageFile(file))
      archive.addFile(kBackupImagesPrefix + file.fileName(), file.absoluteFilePath(), zip::ZipWriter::Compression::Store);
  // Written in a private folder beside the target first, so a failure never
  // leaves half a backup and no other user can read it while it is written;
  // the backup holds every card and picture, so it stays private (0600).
  const QString partDir = zipPath + QStringLiteral(".part-%1").arg(Clock::instance().nowMs());
  struct PartCleanup {
    QString dir;
    ~PartCleanup() { QDir(dir).removeRecursively(); }
  } partCleanup{partDir};
  if (!QDir().mkdir(partDir) || !QFile::setPermissions(partDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
    throw AppError(QStringLiteral("Cannot write %1").arg(zipPath));
  const QString part = partDir + QStringLiteral("/backup.zip");
  archive.save(part);
  makeFilePrivate(part);
  backupSyncPath(part);
  QFile::remove(zipPath);
  if (!QFile::rename(part, zipPath)) throw AppError(QStringLiteral("Cannot write %1").arg(zipPath));
}

bool RecallBackupService::restoreBackup(const RecallFileDialogs& dialogs) {
  try {
    documentsDir();
    const std::optional<QString> path = dialogs.openFile({QStringLiteral("zip")});
    if (!path || path->isEmpty()) return false;
    restoreBackupFrom(*path);
    return true;
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Import backup failed: "), e);
    throw;
  }
}

namespace {

// The files of a restore beside the live ones ("<db>.switch" is named apart
// from the journal files SQLite makes for "<db>.restore"). The switch file is
// the commit point: before it exists a restore changed nothing, after it every
// open finishes the switch, so a kill leaves the old cards or the new ones.
struct RestoreFiles {
  QString database, incoming, journal;
  QString documents, staging, previous;
  RestoreFiles(const QString& dbPath, const QString& docs)
      : database(dbPath),
        incoming(dbPath + QStringLiteral(".restore")),
        journal(dbPath + QStringLiteral(".switch")),
        documents(docs),
        staging(docs.isEmpty() ? QString() : docs + QStringLiteral(".restore-new")),
        previous(docs.isEmpty() ? QString() : docs + QStringLiteral(".restore-old")) {}
};

void backupRemoveTree(const QString& dir) {
  if (!dir.isEmpty() && QFileInfo(dir).isDir() && !QFileInfo(dir).isSymLink()) QDir(dir).removeRecursively();
}

void backupRemoveDatabaseFile(const QString& path) {
  QFile::remove(path);
  backupRemoveSidecars(path);
}

void backupRename(const QString& from, const QString& to) {
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
    throw AppError(QStringLiteral("Cannot move %1 to %2: %3").arg(from, to, QString::fromLocal8Bit(strerror(errno))));
}

// The picture set of the documents folder in a new folder: every file linked
// (no copy; pictures are never changed in place, only replaced by new files),
// every folder made anew, links kept as links.
void backupLinkTree(const QString& from, const QString& to) {
  if (!ensurePrivateDir(to)) throw AppError(QStringLiteral("Cannot create %1").arg(to));
  const QFileInfoList entries = QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    const QString target = to + QLatin1Char('/') + entry.fileName();
    if (entry.isSymLink()) {
      // Kept as the link it is; a backup picture is never written through one.
      char link[4096];
      const ssize_t n = ::readlink(QFile::encodeName(entry.absoluteFilePath()).constData(), link, sizeof link - 1);
      if (n > 0 && ::symlink(QByteArray(link, int(n)).constData(), QFile::encodeName(target).constData()) == 0) continue;
      throw AppError(QStringLiteral("Cannot prepare the pictures folder (%1)").arg(entry.absoluteFilePath()));
    }
    if (entry.isDir()) {
      backupLinkTree(entry.absoluteFilePath(), target);
    } else if (entry.isFile()) {
      const QByteArray src = QFile::encodeName(entry.absoluteFilePath()), dst = QFile::encodeName(target);
      if (::link(src.constData(), dst.constData()) != 0 && !QFile::copy(entry.absoluteFilePath(), target))
        throw AppError(QStringLiteral("Cannot prepare the pictures folder (%1)").arg(entry.absoluteFilePath()));
    }
  }
}

void backupWriteJournal(const RestoreFiles& f) {
  const QString part = f.journal + QStringLiteral(".part");
  QFile out(part);
  const QByteArray text = QFile::encodeName(f.documents) + '\n';
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      out.write(text) != text.size() || !out.flush() || ::fsync(out.handle()) != 0)
    throw AppError(QStringLiteral("Cannot write %1: %2").arg(part, out.errorString()));
  out.close();
  backupRename(part, f.journal);
  backupSyncPath(QFileInfo(f.journal).absolutePath());
}

// Finishes a switch whose journal exists; each step can run again after a kill.
void backupRollForward(const RestoreFiles& f) {
  if (QFileInfo::exists(f.incoming)) {
    // The old database's log belongs to the old file: never apply it to the new one.
    backupRemoveSidecars(f.database);
    backupRename(f.incoming, f.database);
  }
  if (!f.staging.isEmpty() && QFileInfo(f.staging).isDir()) {
    if (QFileInfo(f.previous).isDir()) {
      // Killed between the two renames: the documents folder is missing, or a
      // new one was made at start-up since; anything written there is kept.
      if (QFileInfo(f.documents).isDir()) {
        for (const QFileInfo& entry : QDir(f.documents).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
          const QString target = f.staging + QLatin1Char('/') + entry.fileName();
          if (!QFileInfo::exists(target)) QFile::rename(entry.absoluteFilePath(), target);
        }
        backupRemoveTree(f.documents);
      }
    } else if (QFileInfo(f.documents).isDir()) {
      backupRename(f.documents, f.previous);
    }
    backupRename(f.staging, f.documents);
    backupSyncPath(QFileInfo(f.documents).absolutePath());
  }
  backupRemoveTree(f.previous);
  QFile::remove(f.journal);
  backupSyncPath(QFileInfo(f.journal).absolutePath());
}

QString backupJournalDocuments(const QString& journal) {
  QFile in(journal);
  if (!in.open(QIODevice::ReadOnly)) return QString();
  const QString docs = QFile::decodeName(in.readAll()).trimmed();
  return QDir::isAbsolutePath(docs) ? QDir::cleanPath(docs) : QString();
}

}  // namespace

InterruptedRecallWork finishInterruptedRestore(const QString& dbPath, bool removeLeftovers) {
  InterruptedRecallWork found;
  const QString journal = dbPath + QStringLiteral(".switch");
  if (QFileInfo::exists(journal)) {
    const RestoreFiles files(dbPath, backupJournalDocuments(journal));
    backupRollForward(files);
    debugLine(QStringLiteral("Finished an interrupted flash-card restore"));
    found.restoreFinished = true;
    return found;
  }
  // Only the store's own file has leftovers (not a copy being checked).
  if (!removeLeftovers || QFileInfo(dbPath).fileName() != QLatin1String(kRecallDatabaseName)) return found;
  // No switch was decided: whatever a killed restore or import left is dropped.
  const RestoreFiles files(dbPath, documentsDirectoryPath());
  found.restoreDropped = QFileInfo::exists(files.incoming) || (!files.staging.isEmpty() && QFileInfo::exists(files.staging));
  backupRemoveDatabaseFile(files.incoming);
  QFile::remove(journal + QStringLiteral(".part"));
  backupRemoveTree(files.staging);
  backupRemoveTree(files.previous);
  const QDir dbDir = QFileInfo(dbPath).absoluteDir();
  for (const QString& name : dbDir.entryList({QStringLiteral("anki_import_*.db*"), QFileInfo(dbPath).fileName() + QStringLiteral(".export-*")},
                                             QDir::Files | QDir::Hidden)) {
    if (name.startsWith(QLatin1String("anki_import_"))) found.importDropped = true;
    QFile::remove(dbDir.filePath(name));
  }
  if (found.any()) debugLine(QStringLiteral("Removed what an interrupted flash-card restore or import left"));
  return found;
}

QString interruptedRecallWorkNotice(const InterruptedRecallWork& work) {
  QStringList lines;
  if (work.restoreFinished)
    lines.append(QStringLiteral("A backup restore was interrupted; it has now been finished, and the cards of the backup are in place."));
  if (work.restoreDropped)
    lines.append(QStringLiteral("A backup restore was interrupted before it changed anything; your cards are as they were. Restore the "
                                "backup again."));
  if (work.importDropped)
    lines.append(QStringLiteral("An Anki import was interrupted before it finished; none of its cards were kept. Import the package "
                                "again."));
  return lines.join(QLatin1Char('\n'));
}

void RecallBackupService::restoreBackupFrom(const QString& zipPath) {
  const QString docs = QDir::cleanPath(QFileInfo(documentsDir()).absoluteFilePath());
  const QString dbPath = db_.filePath();
  finishInterruptedRestore(dbPath, false);
  std::unique_ptr<zip::ZipReader> archive;
  try {
    archive = zip::ZipReader::open(zipPath, kBackupArchiveLimits);
  } catch (const std::exception&) {
    throw RecallFormatError(QStringLiteral("This file is not a valid Orvane backup (it is not a ZIP archive)."));
  }
  const zip::ZipEntry* dbEntry = archive->findFile(QString::fromLatin1(kRecallDatabaseName));
  if (!dbEntry) throw RecallFormatError(backuptexts::kNoDatabase);

  // Every picture must land inside the documents folder; one that would not
  // refuses the whole backup before anything changes.
  if (!makeTreePrivate(docs)) throw AppError(QStringLiteral("Cannot create %1").arg(docs));
  std::vector<std::pair<const zip::ZipEntry*, QString>> images;
  for (const zip::ZipEntry& entry : archive->entries()) {
    if (entry.isDir || !entry.name.startsWith(kBackupImagesPrefix)) continue;
    const QString rest = entry.name.mid(kBackupImagesPrefix.size());
    bool inside = isSafeBackupImagePath(rest) && backupPathInside(docs, QDir::cleanPath(docs + QLatin1Char('/') + rest));
    // A folder on the way that is a link (or no folder) would lead elsewhere.
    QString walk = docs;
    const QStringList parts = rest.split(QLatin1Char('/'));
    for (qsizetype i = 0; inside && i + 1 < parts.size(); ++i) {
      walk += QLatin1Char('/') + parts[i];
      const QFileInfo on(walk);
      if (on.isSymLink() || (on.exists() && !on.isDir())) inside = false;
    }
    if (!inside)
      throw RecallFormatError(QStringLiteral("This backup holds a picture outside the pictures folder (%1) and was not restored.")
                                  .arg(entry.name));
    images.emplace_back(&entry, rest);
  }

  const RestoreFiles files(dbPath, docs);
  ensurePrivateDir(QFileInfo(dbPath).absolutePath());
  backupRemoveDatabaseFile(files.incoming);
  backupRemoveTree(files.staging);
  backupRemoveTree(files.previous);
  bool committed = false;
  struct Cleanup {
    const RestoreFiles& files;
    const bool& committed;
    ~Cleanup() {
      if (committed) return;
      backupRemoveDatabaseFile(files.incoming);
      backupRemoveTree(files.staging);
    }
  } cleanup{files, committed};

  try {
    // The database entry is checked in a file of its own, read row by row with
    // the store's rules, and its faces pass the check every outside content
    // passes, before it replaces anything.
    archive->extractTo(*dbEntry, files.incoming);
    RecallDatabase::checkRestorable(files.incoming);
    RecallDatabase incoming(files.incoming);
    incoming.database();
    incoming.validateAllRows();
    incoming.rewriteCardFaces(&checkOutsideContent);
    // The restored records are the backup's: none of them is known to be in
    // the cloud, so the next download deletes none of them.
    incoming.forgetCloudKnownIds();
    incoming.closeAsSingleFile();
    backupSyncPath(files.incoming);
  } catch (const zip::ZipLimitError& e) {
    throw AppError(QStringLiteral("This backup is too large to restore: ") + e.message() + QLatin1Char('.'),
                   QStringLiteral("resource-exhausted"));
  } catch (const std::exception& e) {
    throw AppError(QStringLiteral("The flash-card database in this backup cannot be used: ") + errorText(e));
  }

  // The new picture set beside the old one: the old pictures, then the
  // backup's over them (pictures of the same name are replaced, others stay).
  try {
    backupLinkTree(docs, files.staging);
    for (const auto& [entry, rest] : images) {
      const QString target = files.staging + QLatin1Char('/') + rest;
      if (!ensurePrivateDir(QFileInfo(target).absolutePath()))
        throw AppError(QStringLiteral("Cannot create the folder of %1").arg(entry->name));
      QFile::remove(target);  // a linked old picture is replaced, never written through
      archive->extractTo(*entry, target);
    }
  } catch (const zip::ZipLimitError& e) {
    throw AppError(QStringLiteral("This backup is too large to restore: ") + e.message() + QLatin1Char('.'),
                   QStringLiteral("resource-exhausted"));
  }

  db_.close();
  std::exception_ptr failure;
  try {
    backupWriteJournal(files);
    committed = true;
    backupRollForward(files);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !committed) {
    db_.database();
    std::rethrow_exception(failure);
  }
  // Past the journal the switch is decided: a failure here is finished at the next open.
  db_.database();
  db_.getDecks();
  if (failure) std::rethrow_exception(failure);
}

QString recallFailureText(const std::exception& e) {
  if (dynamic_cast<const AnkiImportException*>(&e)) return errorText(e);
  if (dynamic_cast<const RecallFormatError*>(&e)) return QStringLiteral("FormatException: ") + errorText(e);
  if (dynamic_cast<const AppError*>(&e)) return QStringLiteral("Exception: ") + errorText(e);
  return errorText(e);
}

}  // namespace orv::flashcards
