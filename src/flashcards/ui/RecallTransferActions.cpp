/*
 * Runs the backup, restore and deck import actions as coroutines that start from a widget and end
 * in snack messages. Each action takes the window into a QPointer before its first co_await,
 * because the widget or window may be gone when the coroutine resumes. The work itself is left to
 * the backup service, the Anki import service or the provider, and exceptions derived from
 * std::exception become message text here. The two imports hold a modal layer over the window
 * while they work and close it before they report.
 */
#include "flashcards/ui/RecallTransferActions.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <qcoro/qcorofuture.h>
#include <variant>

#include "common/Diagnostics.h"
#include "common/ui/FileDialog.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "flashcards/AnkiImportService.h"
#include "flashcards/RecallBackupService.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ui/RecallHomeScreen.h"
#include "flashcards/ui/RecallWidgets.h"

namespace orv::flashcards {

namespace {

// Callers pass a window held across a co_await, so null is expected here and drops the message.
// The red colours go on after the snack exists, and only if showSnack returned one.
void showTransferSnack(QWidget* window, const QString& text, bool error = false, int durationMs = ui::kSnackDurationMs) {
  if (!window) return;
  if (ui::SnackMessage* snack = ui::showSnack(window, text, durationMs))
    if (error) snack->setColors(kRecallRed, Qt::white);
}

// The small dialog over a shared deck's import.
QWidget* sharedImportProgress() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("sharedDeckImportProgress"));
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(QStringLiteral("#sharedDeckImportProgress { background: #1E1E2E; border-radius: 16px; }"));
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(24, 20, 24, 20);
  row->setSpacing(16);
  auto* spinner = new ui::Spinner(panel, 28, 3);
  spinner->setColor(kRecallGreen);
  row->addWidget(spinner);
  row->addWidget(plainLabel(QStringLiteral("Importing deck…"), recallFont(15, 600), Qt::white, panel), 1);
  return panel;
}

}  // namespace

// Shows the first notice and hands the shorter list to itself when that snack is dismissed. With
// three notices, the first call shows one and captures two, the next captures one, and the last
// returns before connecting anything. An empty list or a null window ends the chain.
void showRecallNotices(QWidget* window, QList<RecallNotice> notices) {
  if (!window || notices.isEmpty()) return;
  const RecallNotice first = notices.takeFirst();
  ui::SnackMessage* snack = ui::showSnack(window, first.text, first.durationMs);
  if (!snack) return;
  if (first.error) snack->setColors(kRecallRed, Qt::white);
  if (notices.isEmpty()) return;
  // The next one waits until this one has gone (a later message replacing it
  // also ends the chain's wait).
  QPointer<QWidget> w(window);
  // Single-shot, so one snack can advance the chain only once. The remaining notices are captured
  // by value because the parameter is gone by the time the signal arrives.
  QObject::connect(snack, &ui::SnackMessage::dismissed, window, [w, notices] {
    if (w) showRecallNotices(w, notices);
  }, Qt::SingleShotConnection);
}

QCoro::Task<void> runCreateBackup(QWidget* context, RecallProvider& recall) {
  // Taken before the file dialog opens: context may not outlive the wait, and the QPointer turns
  // null if the window goes too.
  QPointer<QWidget> window = context->window();
  RecallBackupService backup(recall.database());
  try {
    backup.documentsDir();  // no place for the pictures: say so before asking where to save
    ui::FileDialogRequest request;
    request.mode = ui::FileDialogRequest::Mode::Save;
    request.title = backuptexts::kSaveTitle;
    request.suggestedName = RecallBackupService::suggestedFileName();
    request.extensions = {QStringLiteral("zip")};
    const std::optional<QString> path = co_await ui::chooseFile(context, request);
    if (!path) co_return;  // cancelled: nothing written, nothing to say
    backup.exportBackupTo(*path);
    showTransferSnack(window, QStringLiteral("Backup exported successfully!"));
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Export backup failed: "), e);
    showTransferSnack(window, QStringLiteral("Export failed: ") + recallFailureText(e), true);
  }
}

QCoro::Task<void> runRestoreBackup(QWidget* context, RecallProvider& recall) {
  QPointer<QWidget> window = context->window();
  ui::ScreenGuard guard(context);
  RecallBackupService backup(recall.database());
  try {
    backup.documentsDir();
    ui::FileDialogRequest request;
    request.title = QStringLiteral("Restore Backup");
    request.extensions = {QStringLiteral("zip")};
    const std::optional<QString> path = co_await ui::chooseFile(context, request);
    if (!path) co_return;
    backup.restoreBackupFrom(*path);
    // The restore has already finished at this point; a guard that no longer holds skips just the
    // refresh and the message.
    if (!guard) co_return;
    recall.refresh();
    showTransferSnack(window, QStringLiteral("Backup restored successfully!"));
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Import backup failed: "), e);
    showTransferSnack(window, QStringLiteral("Import failed: ") + recallFailureText(e), true);
  }
}

QCoro::Task<void> importAnkiDeckAction(QWidget* context, RecallProvider& recall) {
  QPointer<QWidget> window = context->window();
  ui::FileDialogRequest request;
  request.title = QStringLiteral("Import Anki Deck");
  const std::optional<QString> path = co_await ui::chooseFile(context, request);
  if (!path || !window) co_return;
  if (const std::optional<RecallNotice> refusal = ankiPackagePathRefusal(*path)) {
    showRecallNotices(window, {*refusal});
    co_return;
  }
  auto* dialog = new SyncProgressDialog(recall, QStringLiteral("Importing Anki deck"));
  ui::LayerOptions options;
  options.barrierDismissible = false;
  QPointer<ui::ModalLayer> layer = ui::showDialog(window, dialog, options);
  // Without a layer nothing has taken the dialog over, so it is deleted here. The import still
  // goes on, only without visible progress.
  if (!layer) delete dialog;
  // Reading the package (unzipping, the collection, copying pictures) touches
  // nothing of the holder, so it runs beside the window; the decks are stored here.
  using Parsed = std::variant<AnkiImportResult, std::exception_ptr>;
  const QString folder = recall.ankiWorkFolder();
  const QString file = *path;
  // Folder and file are captured by value, so the worker thread holds no reference to the provider
  // or to this coroutine's locals. A failure travels back as a value of the variant rather than as
  // an exception crossing the thread.
  auto parse = [folder, file]() -> Parsed {
    try {
      return AnkiImportService(folder).parsePackage(file);
    } catch (...) {
      return std::current_exception();
    }
  };
  // Named, not a temporary of the co_await expression: GCC 12 destroys such
  // temporaries twice.
  QFuture<Parsed> parsing = QtConcurrent::run(std::move(parse));
  const Parsed parsed = co_await parsing;
  QList<RecallNotice> notices;
  try {
    // Rethrowing here sends a parse failure through the same catch as a failure in
    // storeAnkiImport, so both end as one failure notice.
    if (const auto* failure = std::get_if<std::exception_ptr>(&parsed)) std::rethrow_exception(*failure);
    const AnkiImportResult& result = std::get<AnkiImportResult>(parsed);
    recall.storeAnkiImport(result);
    notices = ankiImportNotices(result);
  } catch (const std::exception& e) {
    notices = {ankiImportFailureNotice(e)};
  }
  // Reached after success and after a caught failure alike. The QPointer is tested because the
  // layer may have been destroyed during the parse.
  if (layer) layer->close();
  showRecallNotices(window, notices);
}

QCoro::Task<void> importSharedDeckFromChat(QWidget* context, RecallProvider& recall, QString sharedId) {
  QPointer<QWidget> window = context->window();
  QWidget* panel = sharedImportProgress();
  ui::LayerOptions options;
  options.barrierDismissible = false;
  options.maxWidth = 360;
  QPointer<ui::ModalLayer> layer = ui::showDialog(context, panel, options);
  if (!layer) delete panel;
  try {
    co_await recall.importSharedDeck(sharedId);
    if (layer) layer->close();
    showTransferSnack(window, QStringLiteral("Deck imported successfully."));
  } catch (const std::exception& e) {
    // The success path closes the layer as well, so in both cases the barrier is told to go before
    // the message is shown.
    if (layer) layer->close();
    showTransferSnack(window, QStringLiteral("Failed to import: ") + recallErrorText(e));
  }
}

}  // namespace orv::flashcards
