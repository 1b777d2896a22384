// Start-up problems told in the window: a profile folder that cannot be
// written, a cloud store that cannot be opened (which file, and why), and
// offline writes the server refused once nobody waited for them.
#include <QDir>
#include <QFile>

#include "app/CloudInit.h"
#include "app/MainWindow.h"
#include "app/StartupProblems.h"
#include "common/ui/MessageDialog.h"
#include "common/ui/Overlay.h"
#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/cloud/NetworkDocumentStore.h"
#include "support/TestSupport.h"
#include "ScreenshotDir.h"

using namespace orv;

namespace {

ui::MessageDialog* startupDialog(QWidget* window) {
  auto* host = ui::OverlayHost::find(window);
  if (!host) return nullptr;
  for (ui::ModalLayer* layer : host->layers())
    if (auto* d = qobject_cast<ui::MessageDialog*>(layer->content()); d && !layer->isClosing()) return d;
  return nullptr;
}

class StartupProblemsTest : public test::ProfileTest {};

}  // namespace

TEST_F(StartupProblemsTest, AFolderThatCannotBeWrittenIsNamedWithItsReason) {
  EXPECT_FALSE(firstUnwritableFolder(paths_).has_value());
  // A file where the data folder should be (permissions do not bind root, who runs the tests).
  AppPaths blocked = paths_;
  blocked.dataDir = path(QStringLiteral("blocked"));
  QFile file(blocked.dataDir);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const auto problem = firstUnwritableFolder(blocked);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->folder, QDir::toNativeSeparators(blocked.dataDir));
  EXPECT_EQ(problem->reason, QStringLiteral("a file is in its place"));

  const auto window = showStartupFailureWindow(QStringLiteral("Orvane cannot start"), unwritableFolderMessage(*problem));
  test::processEvents();
  ui::MessageDialog* dialog = startupDialog(window.get());
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->title(), QStringLiteral("Orvane cannot start"));
  EXPECT_TRUE(dialog->message().contains(blocked.dataDir)) << dialog->message().toStdString();
  EXPECT_TRUE(dialog->message().contains(QStringLiteral("a file is in its place")));
  test::waitUntil([] { return false; }, 300);
  test::saveScreenshotIfAsked(window.get(), "startup-unwritable-folder");
}

TEST_F(StartupProblemsTest, AStoreThatCannotBeOpenedIsToldWithItsFileAndCause) {
  AppPaths paths = paths_;
  paths.storeFile = path(QStringLiteral("cloud/store.sqlite"));
  ASSERT_TRUE(QDir().mkpath(paths.storeFile));  // a folder in the file's place
  const AppPaths previous = AppPaths::current();
  AppPaths::setCurrent(paths);
  EXPECT_THROW(initializeCloud(), std::exception);
  AppPaths::setCurrent(previous);
  EXPECT_EQ(cloud::DocumentStore::instance(), nullptr);

  MainWindow window;
  window.show();
  showCloudStoreNotices(&window);
  ASSERT_TRUE(test::waitUntil([&] { return startupDialog(&window) != nullptr; }));
  ui::MessageDialog* dialog = startupDialog(&window);
  EXPECT_EQ(dialog->title(), QStringLiteral("Study data unavailable"));
  EXPECT_TRUE(dialog->message().contains(paths.storeFile)) << dialog->message().toStdString();
  EXPECT_TRUE(dialog->message().contains(QStringLiteral("a folder is in its place")));
  test::waitUntil([] { return false; }, 300);
  test::saveScreenshotIfAsked(&window, "startup-store-unavailable");
  EXPECT_TRUE(takeCloudStoreFailure().isEmpty()) << "told once";
}

// The server's settings are checked before anything connects: an address that
// is no WebSocket, a certificate file that holds no certificate (read through
// the network module, which the server client opens).
TEST_F(StartupProblemsTest, ServerSettingsThatCannotWorkAreToldAndNothingOpens) {
  QFile notPem(path(QStringLiteral("ca.pem")));
  ASSERT_TRUE(notPem.open(QIODevice::WriteOnly));
  notPem.write("not a certificate\n");
  notPem.close();
  const DeploymentSettings previous = DeploymentSettings::current();
  struct Case {
    QString server, caFile, told;
  };
  for (const Case& c :
       {Case{QStringLiteral("http://127.0.0.1:1"), QString(), QStringLiteral("is not a ws:// or wss:// address")},
        Case{QStringLiteral("wss://127.0.0.1:1"), notPem.fileName(),
             QStringLiteral("names no readable PEM certificate")},
        Case{QStringLiteral("wss://127.0.0.1:1"), path(QStringLiteral("missing.pem")),
             QStringLiteral("names no readable PEM certificate")}}) {
    DeploymentSettings settings = previous;
    settings.cloud.server = c.server;
    settings.cloud.caFile = c.caFile;
    DeploymentSettings::setCurrent(settings);
    EXPECT_THROW(initializeCloud(), std::exception) << c.server.toStdString();
    DeploymentSettings::setCurrent(previous);
    EXPECT_EQ(cloud::DocumentStore::instance(), nullptr);
    const QString failure = takeCloudStoreFailure();
    EXPECT_TRUE(failure.contains(c.told)) << failure.toStdString();
  }
}

// A write refused by the server after the app restarted (its caller is gone)
// is told in the window's snack line; one whose caller still waited is that
// caller's to show.
TEST_F(StartupProblemsTest, AnOfflineWriteTheServerRefusesAfterARestartIsToldInTheWindow) {
  cloud::NetworkDocumentStore store(QUrl(QStringLiteral("ws://127.0.0.1:1")), *clock_);  // nothing listens there
  MainWindow window;
  window.show();
  showRefusedOfflineWrites(&window, &store);
  const auto snackText = [&] {
    auto* host = ui::OverlayHost::find(&window);
    return host && host->snack() ? host->snack()->text() : QString();
  };
  emit store.writeRefused({QStringLiteral("users/bob/todos/t")}, QStringLiteral("permission-denied"),
                          QStringLiteral("Missing or insufficient permissions."), true);
  test::processEvents();
  EXPECT_EQ(snackText(), QString());
  emit store.writeRefused({QStringLiteral("users/bob/todos/t")}, QStringLiteral("permission-denied"),
                          QStringLiteral("Missing or insufficient permissions."), false);
  ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }));
  EXPECT_EQ(snackText(), QStringLiteral("Error: a change made while offline was not saved: Missing or insufficient permissions."));
  test::saveScreenshotIfAsked(&window, "startup-offline-write-refused");
}
