/*
 * Lets the user pick files in a panel shown as a modal layer inside the app, with Qt's own file
 * browser embedded in it. chooseFiles() shows the panel and suspends until the layer closes; the
 * browser's finished signal closes the layer with the chosen paths, and these become the
 * coroutine's result. Saving over an existing file takes a detour: the browser holds back its
 * acceptance, the panel shows a second layer with the question, and a yes completes the first
 * acceptance. Cancelling and failing to open both end as an empty result.
 */
#include "common/ui/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"

namespace orv::ui {

namespace {

// One folder shared by all dialogs of the process, empty until a choice has been accepted. The
// reference serves for both reading and writing it.
QString& fileDialogLastFolder() {
  static QString folder;
  return folder;
}

// The caller's folder wins and is passed on unchecked. The remembered folder is tested first, as
// it may have been removed since, and the home folder stands in when there is no documents folder.
QString fileDialogStartFolder(const FileDialogRequest& request) {
  if (!request.directory.isEmpty()) return request.directory;
  if (!fileDialogLastFolder().isEmpty() && QFileInfo(fileDialogLastFolder()).isDir()) return fileDialogLastFolder();
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

// The browser's own widgets in the app's dark colours.
const char* const kFileDialogStyle =
    "QWidget { color: white; font-size: 13px; }"
    "QLineEdit, QComboBox, QListView, QTreeView { background: #14141F; border: 1px solid rgba(255,255,255,40);"
    " border-radius: 6px; padding: 4px; selection-background-color: #3D5AFE; }"
    "QHeaderView::section { background: #1E1E2E; color: rgba(255,255,255,170); border: none; padding: 4px; }"
    "QPushButton { background: rgba(255,255,255,24); border: none; border-radius: 8px; padding: 7px 18px; }"
    "QPushButton:default { background: #3D5AFE; font-weight: 600; }"
    "QPushButton:disabled { color: rgba(255,255,255,90); }"
    "QToolButton { background: transparent; border: none; padding: 3px; }";

// The browser, holding back a save over an existing file until its panel has
// asked whether to replace it.
class FileDialogBrowser : public QFileDialog {
 public:
  FileDialogBrowser(FileDialogPanel* panel, const QString& title, const QString& folder)
      : QFileDialog(panel, title, folder), panel_(panel) {}
  // Calls the base class's done() directly, so the replace question is not asked a second time.
  void finishAccepted() {
    replaceAgreed_ = true;
    QFileDialog::done(QDialog::Accepted);
  }

 protected:
  // QDialog's accept and reject both end here. Opening, cancelling and saving under a new name
  // pass straight through; just an accepted save onto an existing file is stopped.
  void done(int result) override {
    if (result == QDialog::Accepted && acceptMode() == QFileDialog::AcceptSave && !replaceAgreed_) {
      const QStringList files = selectedFiles();
      if (!files.isEmpty() && QFileInfo(files.first()).isFile()) {
        panel_->acceptChoice(files);
        // Returning without the base call leaves the browser open and finished unsent, so the
        // panel's layer stays up while the question is shown.
        return;
      }
    }
    QFileDialog::done(result);
  }

 private:
  FileDialogPanel* panel_;
  bool replaceAgreed_ = false;
};

// Builds the question without a parent; it answers by closing its layer with true or false, which
// acceptChoice() reads from the closed signal.
QFrame* fileDialogReplacePanel(const QString& fileName) {
  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("replaceFileDialog"));
  panel->setMaximumWidth(420);
  // The selector names this frame, so the border and background do not spread to the labels and
  // buttons in it.
  panel->setStyleSheet(QStringLiteral("#replaceFileDialog { background: #1E1E2E; border: 1px solid rgba(255,255,255,40);"
                                      " border-radius: 16px; }"));
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(24, 20, 24, 16);
  col->setSpacing(10);
  auto* title = new QLabel(QStringLiteral("Replace File?"), panel);
  title->setTextFormat(Qt::PlainText);
  title->setFont(uiFont(18, 700));
  title->setStyleSheet(QStringLiteral("color: white;"));
  col->addWidget(title);
  auto* message = new QLabel(QStringLiteral("\u201C%1\u201D already exists. Replacing it overwrites its contents.").arg(fileName), panel);
  message->setObjectName(QStringLiteral("replaceFileMessage"));
  // A file name may contain markup characters; as plain text, a name such as <b>a</b>.txt is shown
  // literally.
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  message->setFont(uiFont(14, 400));
  message->setStyleSheet(QStringLiteral("color: rgba(255,255,255,200);"));
  col->addWidget(message);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new FlatButton(QStringLiteral("Cancel"), panel);
  cancel->setObjectName(QStringLiteral("replaceFileCancel"));
  cancel->setFill(Qt::transparent);
  cancel->setTextColor(Qt::white);
  cancel->setPadding(9, 16);
  buttons->addWidget(cancel);
  auto* replace = new FlatButton(QStringLiteral("Replace"), panel);
  replace->setObjectName(QStringLiteral("replaceFileConfirm"));
  replace->setFill(QColor(0x3D, 0x5A, 0xFE));
  replace->setTextColor(Qt::white);
  replace->setPadding(9, 18);
  buttons->addWidget(replace);
  col->addLayout(buttons);
  QObject::connect(cancel, &FlatButton::clicked, panel, [panel] { closeEnclosingLayer(panel, false); });
  QObject::connect(replace, &FlatButton::clicked, panel, [panel] { closeEnclosingLayer(panel, true); });
  return panel;
}

}  // namespace

FileDialogPanel::FileDialogPanel(const FileDialogRequest& request, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fileDialog"));
  setMinimumSize(640, 440);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(18, 16, 18, 14);
  col->setSpacing(6);
  auto* title = new QLabel(request.title, this);
  title->setObjectName(QStringLiteral("fileDialogTitle"));
  title->setTextFormat(Qt::PlainText);
  title->setFont(uiFont(18, 700));
  title->setStyleSheet(QStringLiteral("color: white; padding: 2px 8px;"));
  col->addWidget(title);
  browser_ = new FileDialogBrowser(this, request.title, fileDialogStartFolder(request));
  browser_->setObjectName(QStringLiteral("fileBrowser"));
  // A native dialog could not be embedded as a child widget, and the name field that choose()
  // looks up exists just in Qt's own version.
  browser_->setOption(QFileDialog::DontUseNativeDialog);
  browser_->setWindowFlags(Qt::Widget);  // a part of this panel, not a window of its own
  browser_->setSizeGripEnabled(false);
  browser_->setStyleSheet(QString::fromLatin1(kFileDialogStyle));
  if (request.mode == FileDialogRequest::Mode::Save) {
    browser_->setAcceptMode(QFileDialog::AcceptSave);
    browser_->setFileMode(QFileDialog::AnyFile);
    // The browser's own question would be a window of its own: the panel asks instead.
    browser_->setOption(QFileDialog::DontConfirmOverwrite);
    // Completes a name typed without an extension: with "pdf" first in the list, "report" becomes
    // "report.pdf".
    if (!request.extensions.isEmpty()) browser_->setDefaultSuffix(request.extensions.first());
    if (!request.suggestedName.isEmpty()) browser_->selectFile(request.suggestedName);
  } else {
    browser_->setAcceptMode(QFileDialog::AcceptOpen);
    browser_->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  if (!request.extensions.isEmpty()) {
    // Extensions come without a dot: png and jpg give the filter "PNG, JPG (*.png *.jpg)",
    // followed by one that shows all files.
    QStringList patterns;
    for (const QString& ext : request.extensions) patterns << QStringLiteral("*.") + ext;
    browser_->setNameFilters({QStringLiteral("%1 (%2)").arg(request.extensions.join(QStringLiteral(", ")).toUpper(),
                                                             patterns.join(QLatin1Char(' '))),
                              QStringLiteral("All files (*)")});
  }
  col->addWidget(browser_);
  // finished comes for both outcomes. A cancelled dialog leaves the list empty, so the remembered
  // folder stays as it was and the layer closes with an invalid QVariant.
  connect(browser_, &QFileDialog::finished, this, [this](int result) {
    QStringList chosen;
    if (result == QDialog::Accepted)
      for (const QString& file : browser_->selectedFiles()) chosen.append(QFileInfo(file).absoluteFilePath());
    if (!chosen.isEmpty()) fileDialogLastFolder() = QFileInfo(chosen.first()).absolutePath();
    closeEnclosingLayer(this, chosen.isEmpty() ? QVariant() : QVariant(chosen));
  });
}

// Picks a path from code and accepts it the way the button would, so in Save mode an existing file
// still brings up the replace question.
void FileDialogPanel::choose(const QString& path) {
  // What typing does: the name field takes a whole path too (selectFile leaves
  // a focused field as it is).
  if (auto* name = browser_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    name->setText(path);
  else
    browser_->selectFile(path);
  QMetaObject::invokeMethod(browser_, "accept");  // the accept button's slot (protected in QFileDialog)
}

// Called by the browser in the middle of its done(); it just opens the question and returns, and
// the answer arrives later through closed.
void FileDialogPanel::acceptChoice(const QStringList& files) {
  ModalLayer* layer = showDialog(this, fileDialogReplacePanel(QFileInfo(files.first()).fileName()), [] {
    LayerOptions options;
    options.maxWidth = 420;
    return options;
  }());
  // With no layer there is no way to ask, so nothing is accepted and the browser stays open.
  if (!layer) return;
  // The panel may be destroyed while the question is open, so the handler checks a guarded pointer
  // before it touches the browser.
  QPointer<FileDialogPanel> self(this);
  connect(layer, &ModalLayer::closed, this, [self](const QVariant& result) {
    if (!self) return;
    // An invalid QVariant converts to false, so a layer closed without an answer counts as a
    // refusal.
    if (result.toBool())
      static_cast<FileDialogBrowser*>(self->browser_)->finishAccepted();
    else if (auto* name = self->browser_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      name->setFocus();  // back to the browser, the name still typed
  });
}

void FileDialogPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1E, 0x1E, 0x2E));
  p.drawRoundedRect(rect(), 16, 16);
}

// Forces single selection whatever the request says, and turns the empty list into nullopt.
QCoro::Task<std::optional<QString>> chooseFile(QWidget* context, FileDialogRequest request) {
  request.multiple = false;
  const QStringList chosen = co_await chooseFiles(context, std::move(request));
  if (chosen.isEmpty()) co_return std::nullopt;
  co_return chosen.first();
}

// The request is taken by value so that it lives in the coroutine's frame and does not depend on
// the caller's object after a suspension.
QCoro::Task<QStringList> chooseFiles(QWidget* context, FileDialogRequest request) {
  if (!isMounted(context)) co_return QStringList();
  auto* panel = new FileDialogPanel(request);
  LayerOptions options;
  options.maxWidth = 820;
  QPointer<ModalLayer> layer = showDialog(context, panel, options);
  if (!layer) {
    // The panel was made without a parent and no layer took it over, so it has to be deleted here.
    delete panel;
    co_return QStringList();
  }
  // Suspends until closed is emitted and yields the signal's argument.
  const QVariant result = co_await qCoro(layer.data(), &ModalLayer::closed);
  // The invalid QVariant of a cancelled dialog converts to an empty list, so callers need just one
  // check.
  co_return result.toStringList();
}

}  // namespace orv::ui
