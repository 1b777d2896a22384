#pragma once
// The flash-card home, "Orvane Recall": the root folders and the top-level
// decks with their due counts, the add sheet ("New Folder", "New Deck"), the
// folder menu ("Rename", "Delete"), and the settings button that opens
// RecallSettingsSheet (sync, backup, import). Long operations run under
// SyncProgressDialog, which follows the provider's syncProgress/syncMessage.
#include <qcoro/qcorotask.h>
#include <QSet>
#include <functional>

#include "flashcards/ui/RecallWidgets.h"

class QProgressBar;

namespace orv::ui {
class TextBlock;
}
class QToolButton;

namespace orv::flashcards {

class RecallProvider;
struct DeckFolder;

class RecallHomeScreen : public RecallPage {
  Q_OBJECT
 public:
  explicit RecallHomeScreen(RecallProvider& recall, QWidget* parent = nullptr);

  void openAddSheet();
  void openSettings();
  void openFolderMenu(const DeckFolder& folder, QWidget* anchor);

 private:
  void rebuild();
  RecallProvider& recall_;
  QToolButton* settings_;
  QSet<QString> shown_;
  QString shownKey_{QChar(0)};  // never a real key: the first build always runs
};

class RecallSettingsSheet : public SheetPanel {
  Q_OBJECT
 public:
  RecallSettingsSheet(RecallProvider& recall, QWidget* screen);
};

// The progress of a long operation; no buttons, its caller closes it.
class SyncProgressDialog : public QWidget {
  Q_OBJECT
 public:
  SyncProgressDialog(RecallProvider& recall, const QString& title, QWidget* parent = nullptr);
  QString statusText() const;
  QString percentText() const;
  bool indeterminate() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();
  RecallProvider& recall_;
  QProgressBar* bar_;
  ui::TextBlock* status_;
  QLabel* percent_;
};

// Runs operation under SyncProgressDialog (not dismissible), then shows the
// success text, or the error's text on red.
QCoro::Task<void> runSyncAction(QWidget* context, RecallProvider& recall, QString title,
                                std::function<QCoro::Task<void>()> operation, QString successText);

// The text form of an error for a message: "Exception: " + the message.
QString recallErrorText(const std::exception& e);

}  // namespace orv::flashcards
