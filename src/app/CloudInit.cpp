#include "app/CloudInit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "app/StartupProblems.h"
#include "common/Diagnostics.h"
#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/auth/AccountStore.h"
#include "platform/auth/AuthService.h"
#include "platform/backend/EmbeddedServices.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "platform/cloud/NetworkDocumentStore.h"
#include "platform/net/NetModule.h"

namespace orv {

namespace {
struct CloudBackEnd {
  std::unique_ptr<cloud::DocumentStore> store;
  std::unique_ptr<backend::EmbeddedServices> services;
  QString notice;
  QString failure;
};
CloudBackEnd& backEnd() {
  static CloudBackEnd b;
  return b;
}
// What keeps the store file from opening, in words, with the store's own error.
QString storeProblem(const QString& file, const QString& openError) {
  const QFileInfo info(file);
  QString cause;
  if (info.isDir()) {
    cause = QStringLiteral("a folder is in its place");
  } else if (auto folder = cannotWriteIn(info.absolutePath())) {
    cause = QStringLiteral("its folder cannot be written: ") + *folder;
  } else if (info.exists() && (!info.isReadable() || !info.isWritable())) {
    cause = QStringLiteral("the file cannot be read and written");
  }
  return cause.isEmpty() ? openError : cause + QStringLiteral(" (") + openError + QLatin1Char(')');
}

}  // namespace

// Opens the cloud of the deployment settings: with cloud.server, the
// orvane-server at that address (its documents and accounts); otherwise the
// embedded cloud store shared by every process on the machine and the
// embedded back end around it (access rules, accounts, storage, functions).
// Throws when the store cannot be opened; start-up prints that and goes on
// without a back end, so the root view shows the sign-in gate.
void initializeCloud() {
  auto& b = backEnd();
  if (cloud::DocumentStore::instance()) return;
  const AppPaths& paths = AppPaths::current();
  const DeploymentSettings& settings = DeploymentSettings::current();
  if (!settings.cloud.server.trimmed().isEmpty()) {
    // An orvane-server: documents, accounts, storage and functions over one connection.
    const QUrl url(settings.cloud.server.trimmed());
    if (!url.isValid() || (url.scheme() != QLatin1String("ws") && url.scheme() != QLatin1String("wss"))) {
      b.failure = QStringLiteral("The setting cloud.server (%1) is not a ws:// or wss:// address.").arg(settings.cloud.server);
      throw cloud::CloudError(QStringLiteral("unavailable"), b.failure);
    }
    QString problem;
    const net::NetModuleApi* network = net::netModule(&problem);
    if (!network) {
      b.failure = QStringLiteral("Orvane cannot reach the server %1: %2.").arg(settings.cloud.server, problem);
      throw cloud::CloudError(QStringLiteral("unavailable"), b.failure);
    }
    // Writes made while the server cannot be reached wait in the profile and go out when it is back.
    cloud::NetworkDocumentStore::Options options{cloud::NetworkDocumentStore::offlineFileIn(paths.databasesDir()), {}};
    if (const QString caFile = settings.cloud.caFile.trimmed(); !caFile.isEmpty()) {
      QFile pem(caFile);
      if (pem.open(QIODevice::ReadOnly)) options.caCertificates = pem.readAll();
      if (!network->countPemCertificates(options.caCertificates)) {
        b.failure = QStringLiteral("The setting cloud.caFile (%1) names no readable PEM certificate.").arg(caFile);
        throw cloud::CloudError(QStringLiteral("unavailable"), b.failure);
      }
    }
    auto store = std::make_unique<cloud::NetworkDocumentStore>(url, std::move(options));
    auto services = backend::EmbeddedServices::startNetworked(paths, settings, *store);
    cloud::DocumentStore::setInstance(store.get());
    services->installInstances();
    b.store = std::move(store);
    b.services = std::move(services);
    return;
  }
  auto store = std::make_unique<cloud::EmbeddedDocumentStore>(paths.storeFile);
  if (!store->isOpen()) {
    b.failure = QStringLiteral(
                    "Orvane could not open its study data file %1: %2. You stay signed in and your profile is "
                    "unchanged; fix the file or its folder, then start Orvane again.")
                    .arg(QDir::toNativeSeparators(paths.storeFile), storeProblem(paths.storeFile, store->openError()));
    throw cloud::CloudError(
        QStringLiteral("unavailable"),
        QStringLiteral("cannot open the cloud store %1: %2").arg(paths.storeFile, store->openError()));
  }
  if (store->hadCorruptFile())
    b.notice = QStringLiteral(
                   "The shared study data file was damaged and has been kept as %1. A new, empty one "
                   "is in use.")
                   .arg(store->corruptFileMovedTo());
  auto services = backend::EmbeddedServices::start(paths, settings, *store);
  // A damaged accounts file was kept aside and a new one is in use: the
  // accounts in it are gone from this machine, so the user signs in afresh.
  if (const QString kept = auth::AccountStore::corruptFileMovedTo(auth::AccountStore::pathBesideStore(paths.storeFile));
      !kept.isEmpty()) {
    const QString accounts = QStringLiteral(
                                 "The accounts file was damaged and has been kept as %1. A new, empty one is in use: "
                                 "sign up or sign in again.")
                                 .arg(kept);
    b.notice = b.notice.isEmpty() ? accounts : b.notice + QStringLiteral("\n\n") + accounts;
  }
  cloud::DocumentStore::setInstance(store.get());
  services->installInstances();
  b.store = std::move(store);
  b.services = std::move(services);
}

QString takeCloudStoreNotice() { return std::exchange(backEnd().notice, QString()); }
QString takeCloudStoreFailure() { return std::exchange(backEnd().failure, QString()); }

void shutdownCloud() {
  auto& b = backEnd();
  b.services.reset();  // removes the instances it installed
  if (b.store && cloud::DocumentStore::instance() == b.store.get()) cloud::DocumentStore::setInstance(nullptr);
  b.store.reset();
}

}  // namespace orv
