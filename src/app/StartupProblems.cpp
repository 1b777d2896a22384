/*
 * Detects problems with the profile folders and the cloud store and puts them into words for the
 * user. firstUnwritableFolder() probes through cannotWriteIn(), and unwritableFolderMessage()
 * turns its result into text fit for showStartupFailureWindow(), which builds a window of its own.
 * The last two functions need a window that already exists and attach dialogs or snack messages to
 * it.
 */
#include "app/StartupProblems.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

#include "app/CloudInit.h"
#include "app/MainWindow.h"
#include "common/ui/FrameCallbacks.h"
#include "common/ui/MessageDialog.h"
#include "common/ui/Overlay.h"
#include "platform/AppPaths.h"
#include "platform/cloud/NetworkDocumentStore.h"

namespace orv {

namespace {

void printLine(const QString& text) {
  // The converted bytes are a temporary that lives until the end of this statement, long enough
  // for fputs().
  std::fputs((QStringLiteral("orvane: ") + text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::optional<QString> cannotWriteIn(const QString& dir) {
  const QFileInfo info(dir);
  if (info.exists() && !info.isDir()) return QStringLiteral("a file is in its place");
  // Nothing here creates the folder, so the wording relies on creation having been tried before
  // the call.
  if (!info.exists()) return QStringLiteral("it does not exist and cannot be created");
  // Creating a real file also catches causes that permission bits do not show, such as a read-only
  // file system. Qt replaces the X's with a unique ending and removes the file when probe goes out
  // of scope.
  QTemporaryFile probe(dir + QStringLiteral("/.orvane-write-check-XXXXXX"));
  if (probe.open()) return std::nullopt;
  return probe.errorString();
}

std::optional<FolderProblem> firstUnwritableFolder(const AppPaths& paths) {
  for (const QString& dir : {paths.dataDir, paths.configDir}) {
    if (auto reason = cannotWriteIn(dir)) return FolderProblem{QDir::toNativeSeparators(dir), *reason};
  }
  return std::nullopt;
}

QString unwritableFolderMessage(const FolderProblem& problem) {
  // The two-argument arg() fills both markers in one pass, so a folder name that itself contains
  // "%2" stays as it is.
  return QStringLiteral(
             "Orvane cannot write to its data folder %1 (%2). It keeps your settings and study data there. "
             "Make the folder writable, or start Orvane with --profile and a folder you can write to.")
      .arg(problem.folder, problem.reason);
}

// The caller has to keep the returned pointer while the dialog is up, since dropping it destroys
// the window.
std::unique_ptr<MainWindow> showStartupFailureWindow(const QString& title, const QString& message) {
  auto window = std::make_unique<MainWindow>();
  auto* blank = new QWidget;
  blank->setObjectName(QStringLiteral("startupFailurePage"));
  blank->setStyleSheet(QStringLiteral("#startupFailurePage { background: #0A0A14; }"));
  blank->setAttribute(Qt::WA_StyledBackground);
  window->setRootView(blank);
  window->show();
  ui::ModalLayer* layer = ui::showMessageDialog(window.get(), title, message);
  if (layer) {
    layer->setObjectName(QStringLiteral("startupFailure"));
    QObject::connect(layer, &ui::ModalLayer::closed, qApp, [] { QCoreApplication::quit(); });
  }
  return window;
}

void showCloudStoreNotices(MainWindow* window) {
  if (const QString failure = takeCloudStoreFailure(); !failure.isEmpty()) {
    printLine(failure);
    // The text is copied into the callback, so it does not depend on the local variable, whose
    // scope ends with this if.
    ui::postFrame(window, [window, failure] {
      ui::showMessageDialog(window, QStringLiteral("Study data unavailable"), failure);
    });
  }
  if (const QString notice = takeCloudStoreNotice(); !notice.isEmpty()) {
    ui::postFrame(window, [window, notice] {
      ui::showMessageDialog(window, QStringLiteral("Study data file replaced"), notice);
    });
  }
}

void showRefusedOfflineWrites(QWidget* window, cloud::DocumentStore* store) {
  // The cast gives null for a null store or one of another type, and then nothing is connected.
  auto* network = qobject_cast<cloud::NetworkDocumentStore*>(store);
  if (!network || !window) return;
  // With window as the context object the connection ends when the window is destroyed, so the
  // captured pointer is not used after that.
  QObject::connect(network, &cloud::NetworkDocumentStore::writeRefused, window,
                   [window](const QStringList&, const QString& code, const QString& message, bool callerTold) {
                     if (callerTold) return;
                     const QString why = message.isEmpty() ? code : message;
                     ui::showSnack(window, QStringLiteral("Error: a change made while offline was not saved: ") + why);
                   });
}

}  // namespace orv
