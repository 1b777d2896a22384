#include "common/ui/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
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

namespace orv::ui {

namespace {

QString& fileDialogLastFolder() {
  static QString folder;
  return folder;
}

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
  browser_ = new QFileDialog(this, request.title, fileDialogStartFolder(request));
  browser_->setObjectName(QStringLiteral("fileBrowser"));
  browser_->setOption(QFileDialog::DontUseNativeDialog);
  browser_->setWindowFlags(Qt::Widget);  // a part of this panel, not a window of its own
  browser_->setSizeGripEnabled(false);
  browser_->setStyleSheet(QString::fromLatin1(kFileDialogStyle));
  if (request.mode == FileDialogRequest::Mode::Save) {
    browser_->setAcceptMode(QFileDialog::AcceptSave);
    browser_->setFileMode(QFileDialog::AnyFile);
    // The name suggested holds the time, and replacing a file is what the user typed.
    browser_->setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.extensions.isEmpty()) browser_->setDefaultSuffix(request.extensions.first());
    if (!request.suggestedName.isEmpty()) browser_->selectFile(request.suggestedName);
  } else {
    browser_->setAcceptMode(QFileDialog::AcceptOpen);
    browser_->setFileMode(QFileDialog::ExistingFile);
  }
  if (!request.extensions.isEmpty()) {
    QStringList patterns;
    for (const QString& ext : request.extensions) patterns << QStringLiteral("*.") + ext;
    browser_->setNameFilters({QStringLiteral("%1 (%2)").arg(request.extensions.join(QStringLiteral(", ")).toUpper(),
                                                             patterns.join(QLatin1Char(' '))),
                              QStringLiteral("All files (*)")});
  }
  col->addWidget(browser_);
  connect(browser_, &QFileDialog::finished, this, [this](int result) {
    QVariant chosen;
    if (result == QDialog::Accepted && !browser_->selectedFiles().isEmpty()) {
      const QString path = QFileInfo(browser_->selectedFiles().first()).absoluteFilePath();
      fileDialogLastFolder() = QFileInfo(path).absolutePath();
      chosen = path;
    }
    closeEnclosingLayer(this, chosen);
  });
}

void FileDialogPanel::choose(const QString& path) {
  // What typing does: the name field takes a whole path too (selectFile leaves
  // a focused field as it is).
  if (auto* name = browser_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    name->setText(path);
  else
    browser_->selectFile(path);
  QMetaObject::invokeMethod(browser_, "accept");  // the accept button's slot (protected in QFileDialog)
}

void FileDialogPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1E, 0x1E, 0x2E));
  p.drawRoundedRect(rect(), 16, 16);
}

QCoro::Task<std::optional<QString>> chooseFile(QWidget* context, FileDialogRequest request) {
  if (!isMounted(context)) co_return std::nullopt;
  auto* panel = new FileDialogPanel(request);
  LayerOptions options;
  options.maxWidth = 820;
  QPointer<ModalLayer> layer = showDialog(context, panel, options);
  if (!layer) {
    delete panel;
    co_return std::nullopt;
  }
  const QVariant result = co_await qCoro(layer.data(), &ModalLayer::closed);
  if (!result.isValid() || result.toString().isEmpty()) co_return std::nullopt;
  co_return result.toString();
}

}  // namespace orv::ui
