#include "app/CloudInit.h"

#include <memory>

#include "common/Diagnostics.h"
#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/auth/AuthService.h"
#include "platform/backend/EmbeddedServices.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/cloud/EmbeddedDocumentStore.h"

namespace orv {

namespace {
struct CloudBackEnd {
  std::unique_ptr<cloud::EmbeddedDocumentStore> store;
  std::unique_ptr<backend::EmbeddedServices> services;
  QString notice;
};
CloudBackEnd& backEnd() {
  static CloudBackEnd b;
  return b;
}
}  // namespace

// Opens the embedded cloud store shared by every process on the machine and
// the embedded back end around it (access rules, accounts, storage, functions).
// Throws when the store cannot be opened; start-up prints that and goes on
// without a back end, so the root view shows the sign-in gate.
void initializeCloud() {
  auto& b = backEnd();
  if (cloud::DocumentStore::instance()) return;
  const AppPaths& paths = AppPaths::current();
  auto store = std::make_unique<cloud::EmbeddedDocumentStore>(paths.storeFile);
  if (!store->isOpen())
    throw cloud::CloudError(
        QStringLiteral("unavailable"),
        QStringLiteral("cannot open the cloud store %1: %2").arg(paths.storeFile, store->openError()));
  if (store->hadCorruptFile())
    b.notice = QStringLiteral(
                   "The shared study data file was damaged and has been kept as %1. A new, empty one "
                   "is in use.")
                   .arg(store->corruptFileMovedTo());
  auto services = backend::EmbeddedServices::start(paths, DeploymentSettings::current(), *store);
  cloud::DocumentStore::setInstance(store.get());
  services->installInstances();
  b.store = std::move(store);
  b.services = std::move(services);
}

QString takeCloudStoreNotice() { return std::exchange(backEnd().notice, QString()); }

void shutdownCloud() {
  auto& b = backEnd();
  b.services.reset();  // removes the instances it installed
  if (b.store && cloud::DocumentStore::instance() == b.store.get()) cloud::DocumentStore::setInstance(nullptr);
  b.store.reset();
}

}  // namespace orv
