#include "flashcards/RecallBackupService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "flashcards/AnkiImportService.h"
#include "flashcards/RecallDatabase.h"
#include "platform/AppInfo.h"
#include "platform/ZipArchive.h"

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

// dir (canonical) holds path below it.
bool backupPathInside(const QString& canonicalDir, const QString& path) {
  return !canonicalDir.isEmpty() && path.startsWith(canonicalDir + QLatin1Char('/'));
}

void backupReplaceFile(const QString& from, const QString& to) {
  QFile::remove(to);
  if (!QFile::copy(from, to)) throw AppError(QStringLiteral("Cannot copy %1 to %2").arg(from, to));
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
  // Written beside the target first, so a failure never leaves half a backup.
  const QString part = zipPath + QStringLiteral(".part");
  archive.save(part);
  QFile::remove(zipPath);
  if (!QFile::rename(part, zipPath)) {
    QFile::remove(part);
    throw AppError(QStringLiteral("Cannot write %1").arg(zipPath));
  }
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

void RecallBackupService::restoreBackupFrom(const QString& zipPath) {
  const QString docs = documentsDir();
  std::unique_ptr<zip::ZipReader> archive;
  try {
    archive = zip::ZipReader::open(zipPath);
  } catch (const std::exception&) {
    throw RecallFormatError(QStringLiteral("This file is not a valid Orvane backup (it is not a ZIP archive)."));
  }
  const zip::ZipEntry* dbEntry = archive->findFile(QString::fromLatin1(kRecallDatabaseName));
  if (!dbEntry) throw RecallFormatError(backuptexts::kNoDatabase);

  // Every picture must land inside the documents folder; one that would not
  // refuses the whole backup before anything changes.
  QDir().mkpath(docs);
  const QString canonicalDocs = QFileInfo(docs).canonicalFilePath();
  std::vector<std::pair<const zip::ZipEntry*, QString>> images;
  for (const zip::ZipEntry& entry : archive->entries()) {
    if (entry.isDir || !entry.name.startsWith(kBackupImagesPrefix)) continue;
    const QString rest = entry.name.mid(kBackupImagesPrefix.size());
    const QString target = QDir::cleanPath(canonicalDocs + QLatin1Char('/') + rest);
    if (!isSafeBackupImagePath(rest) || !backupPathInside(canonicalDocs, target))
      throw RecallFormatError(QStringLiteral("This backup holds a picture outside the pictures folder (%1) and was not restored.")
                                  .arg(entry.name));
    images.emplace_back(&entry, target);
  }

  // The database entry is checked in a file of its own before it replaces anything.
  const QString dbPath = db_.filePath();
  QDir().mkpath(QFileInfo(dbPath).absolutePath());
  const QString incoming = dbPath + QStringLiteral(".restore");
  struct Cleanup {
    QString path;
    ~Cleanup() {
      QFile::remove(path);
      backupRemoveSidecars(path);
    }
  } cleanupIncoming{incoming};
  archive->extractTo(*dbEntry, incoming);
  try {
    RecallDatabase::checkRestorable(incoming);
  } catch (const std::exception& e) {
    throw AppError(QStringLiteral("The flash-card database in this backup cannot be used: ") + errorText(e));
  }
  backupRemoveSidecars(incoming);

  const QString bak = dbPath + QStringLiteral(".bak");
  db_.close();
  const bool hadDatabase = QFileInfo::exists(dbPath);
  std::exception_ptr failure;
  try {
    if (hadDatabase) backupReplaceFile(dbPath, bak);
    backupRemoveSidecars(dbPath);
    backupReplaceFile(incoming, dbPath);
    for (const auto& [entry, target] : images) {
      const QString parent = QFileInfo(target).absolutePath();
      if (!QDir().mkpath(parent)) throw AppError(QStringLiteral("Cannot create %1").arg(parent));
      // A folder of the documents folder that links elsewhere is not followed.
      if (parent != canonicalDocs && !backupPathInside(canonicalDocs, QFileInfo(parent).canonicalFilePath() + QLatin1Char('/')))
        throw AppError(QStringLiteral("Cannot restore %1: its folder lies outside the pictures folder").arg(entry->name));
      if (QFileInfo(target).isSymLink()) QFile::remove(target);
      archive->extractTo(*entry, target);
    }
    db_.database();
    db_.getDecks();
    // The restored records are the backup's: none of them is known to be in
    // the cloud, so the next download deletes none of them.
    db_.forgetCloudKnownIds();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    db_.close();
    backupRemoveSidecars(dbPath);
    if (hadDatabase) {
      try {
        backupReplaceFile(bak, dbPath);
      } catch (const std::exception& e) {
        // The old database stays in the ".bak" file then: keep it for the user.
        debugError(QStringLiteral("Restoring the previous flash-card database failed: "), e);
        db_.database();
        std::rethrow_exception(failure);
      }
    } else {
      QFile::remove(dbPath);
    }
  }
  QFile::remove(bak);
  db_.database();
  if (failure) std::rethrow_exception(failure);
}

QString recallFailureText(const std::exception& e) {
  if (dynamic_cast<const AnkiImportException*>(&e)) return errorText(e);
  if (dynamic_cast<const RecallFormatError*>(&e)) return QStringLiteral("FormatException: ") + errorText(e);
  if (dynamic_cast<const AppError*>(&e)) return QStringLiteral("Exception: ") + errorText(e);
  return errorText(e);
}

}  // namespace orv::flashcards
