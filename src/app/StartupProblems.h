#pragma once
// Problems that keep the app from working normally, told to the user in the
// window and on the terminal (stderr): a profile folder that cannot be written
// (nothing can start), and a cloud store that cannot be opened (the app runs
// signed out of the cloud; the profile, its sign-in included, is left as it is).
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace orv {

class MainWindow;
struct AppPaths;
namespace cloud {
class DocumentStore;
}

struct FolderProblem {
  QString folder;
  QString reason;
};

// Why no file can be created in dir ("a file is in its place", the system's
// reason, …); nullopt when one can.
std::optional<QString> cannotWriteIn(const QString& dir);

// The first of the profile's data and config folders this process cannot
// write to; nullopt when both can be written.
std::optional<FolderProblem> firstUnwritableFolder(const AppPaths& paths);
// "Orvane cannot write to its data folder <folder> (<reason>). …"
QString unwritableFolderMessage(const FolderProblem& problem);

// A window with nothing but the message dialog (the app cannot start); closing
// the dialog quits the application.
std::unique_ptr<MainWindow> showStartupFailureWindow(const QString& title, const QString& message);

// After the window is up: the message about the cloud store, when it could not
// be opened or a damaged file was replaced (the failure is printed on stderr too).
void showCloudStoreNotices(MainWindow* window);

// From now on, a write made offline or before a restart that the cloud server
// refuses when it is sent, and whose caller is gone, is told in window's snack
// line ("Error: …"); a caller that still waits shows its own error as usual.
void showRefusedOfflineWrites(QWidget* window, cloud::DocumentStore* store);

}  // namespace orv
