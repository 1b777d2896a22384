#pragma once
// Choosing a file to open or a place to save one, drawn inside the window like
// every other dialog (so window captures show it and Esc closes it):
//
//   FileDialogRequest request;
//   request.mode = FileDialogRequest::Mode::Save;
//   request.title = QStringLiteral("Save Backup");
//   request.suggestedName = QStringLiteral("backup.zip");
//   request.extensions = {QStringLiteral("zip")};
//   const std::optional<QString> path = co_await chooseFile(this, request);
//   if (!path) co_return;  // cancelled
//
// The dialog is the toolkit's own file browser (never a separate native
// window), named "fileDialog"; it starts in the folder last chosen in this
// process, else the user's documents folder. Saving over a file that exists
// first asks "Replace File?" on top of the browser ("replaceFileDialog");
// "Cancel" there goes back to the browser.
#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QFileDialog;

namespace orv::ui {

struct FileDialogRequest {
  enum class Mode { Open, Save };
  Mode mode = Mode::Open;
  QString title;
  QString suggestedName;   // Save: the file name filled in
  QStringList extensions;  // without the dot; empty: any file
  QString directory;       // where it starts (empty: the last folder chosen)
  bool multiple = false;   // Open: several files may be chosen
};

// The panel shown in the dialog layer; tests and tools reach the browser through it.
class FileDialogPanel : public QWidget {
  Q_OBJECT
 public:
  explicit FileDialogPanel(const FileDialogRequest& request, QWidget* parent = nullptr);
  QFileDialog* browser() const { return browser_; }
  // Chooses path as if the user had typed it and pressed the accept button.
  void choose(const QString& path);
  // Save: the browser's choice, once the user agreed to replace a file that exists.
  void acceptChoice(const QStringList& files);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFileDialog* browser_;
};

// The chosen absolute path, or none when the user cancelled (the cancel button,
// Esc, a tap beside the dialog) or the context is no longer shown.
QCoro::Task<std::optional<QString>> chooseFile(QWidget* context, FileDialogRequest request);
// Open with request.multiple: every chosen absolute path (empty when cancelled).
QCoro::Task<QStringList> chooseFiles(QWidget* context, FileDialogRequest request);

}  // namespace orv::ui
