#pragma once
// Backup and restore of every flash card of the device: one ZIP file holding
// "orvane_recall.db" (a consistent copy of the local database) and
// "images/<name>" for each picture lying directly in the documents folder
// (.jpg, .jpeg, .png, .gif, .webp). No preferences and no cloud state.
//
// A restore replaces the whole card set by the backup's, all or nothing.
// Nothing changes until the backup has been checked: every picture name must
// stay inside the documents folder (no "..", no leading '/', no '\\' or ':'),
// the database entry must open as an undamaged flash-card database whose every
// row reads with the store's rules, and its image references pass
// checkOutsideContent. The new database ("<db>.restore") and the new picture
// set ("<documents>.restore-new": the old pictures linked, the backup's over
// them) are made beside the live ones; then a journal ("<db>.switch")
// decides the switch, done by renames, which the next open of the store
// finishes when a kill interrupted it. So after any kill the user has the old
// cards and pictures or the new ones, whole. Pictures of the same name are
// replaced; others stay. Entries are limited in size while they inflate.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "common/Errors.h"
#include "platform/ZipArchive.h"

namespace orv::flashcards {

class RecallDatabase;

// Limits of a backup (one entry, and all entries together), checked while inflating.
inline constexpr zip::ZipLimits kBackupArchiveLimits{qint64(256) * 1024 * 1024, qint64(4) * 1024 * 1024 * 1024};

// What a kill had interrupted, found when the store opened.
struct InterruptedRecallWork {
  bool restoreFinished = false;  // the switch was decided: the backup's cards are in place now
  bool restoreDropped = false;   // killed before the switch: nothing had changed
  bool importDropped = false;    // an Anki import: none of its cards had been stored
  bool any() const { return restoreFinished || restoreDropped || importDropped; }
};
// Finishes a restore whose switch a kill interrupted. With removeLeftovers,
// also removes what a killed restore, import or export left beside the
// database and the documents folder before its switch. The store runs it when
// it first opens.
InterruptedRecallWork finishInterruptedRestore(const QString& dbPath, bool removeLeftovers);
// What the window tells the user about it (empty: nothing to tell).
QString interruptedRecallWorkNotice(const InterruptedRecallWork& work);

// A backup that is not one; its text form is "FormatException: " + message.
class RecallFormatError : public AppError {
 public:
  explicit RecallFormatError(QString message) : AppError(std::move(message), QStringLiteral("format")) {}
};

namespace backuptexts {
inline const QString kNoDatabase = QStringLiteral("This file is not a valid Orvane backup (no flashcard database found).");
inline const QString kSaveTitle = QStringLiteral("Save Backup");
}  // namespace backuptexts

// The platform's file dialogs, as the screens open them. Each gives the chosen
// path, or none when the user cancelled.
struct RecallFileDialogs {
  std::function<std::optional<QString>(const QString& title, const QString& suggestedName, const QString& extension)> saveFile;
  std::function<std::optional<QString>(const QStringList& extensions)> openFile;  // empty list: any file
};

class RecallBackupService {
 public:
  // documentsDir: the folder of the card pictures (empty: the one cached at
  // start-up; with none cached both operations fail with a clear error).
  RecallBackupService(RecallDatabase& database, QString documentsDir = QString());

  // "orvane_backup_<epoch ms>.zip"
  static QString suggestedFileName();

  // Asks where to save and writes the backup there; false when the user
  // cancelled (nothing written). Failures are printed and thrown.
  bool exportBackup(const RecallFileDialogs& dialogs);
  // Asks for a backup and restores it; false when the user picked nothing.
  // The caller refreshes RecallProvider afterwards.
  bool restoreBackup(const RecallFileDialogs& dialogs);

  // The same without dialogs.
  void exportBackupTo(const QString& zipPath);
  void restoreBackupFrom(const QString& zipPath);

  // The folder of the card pictures; throws a clear error when none is known.
  QString documentsDir() const;

 private:
  RecallDatabase& db_;
  QString documentsDir_;
};

// The text form of an error as the flash-card screens show it: "Exception: " +
// message for the errors raised with a message ("FormatException: " for a
// backup that is not one), the message alone for an Anki import failure.
QString recallFailureText(const std::exception& e);

}  // namespace orv::flashcards
