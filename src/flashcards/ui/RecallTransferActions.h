#pragma once
// The settings sheet's BACKUP and IMPORT rows: each asks for a file in the
// window's file dialog, runs the service and reports the outcome in the
// window's snack messages. A cancelled dialog shows nothing.
#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>

class QWidget;

namespace orv::flashcards {

class RecallProvider;
struct RecallNotice;

// "Create Backup": "Backup exported successfully!" or "Export failed: " + error.
QCoro::Task<void> runCreateBackup(QWidget* context, RecallProvider& recall);
// "Restore Backup": refresh, then "Backup restored successfully!", or
// "Import failed: " + error with the cards as they were.
QCoro::Task<void> runRestoreBackup(QWidget* context, RecallProvider& recall);
// "Import Anki Deck": any file, refused unless it ends in ".apkg"; parsed on a
// worker thread under the progress dialog "Importing Anki deck", stored here;
// then the summary and each warning, or one red message.
QCoro::Task<void> importAnkiDeckAction(QWidget* context, RecallProvider& recall);

// A chat's "Import Deck" on a "shared_deck" message: importSharedDeck under a
// progress dialog that cannot be dismissed, then "Deck imported successfully."
// or "Failed to import: " + error (4 seconds each).
QCoro::Task<void> importSharedDeckFromChat(QWidget* context, RecallProvider& recall, QString sharedId);

// Shows the notices one after another in the window's snack bar, each for its
// own duration.
void showRecallNotices(QWidget* window, QList<RecallNotice> notices);

}  // namespace orv::flashcards
