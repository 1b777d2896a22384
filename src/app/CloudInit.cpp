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
  auto loaded = DeploymentSettings::load(paths.configDir);
  for (const auto& problem : loaded.problems) debugLine(QStringLiteral("Deployment settings: ") + problem);
  DeploymentSettings::setCurrent(loaded.settings);

  auto store = std::make_unique<cloud::EmbeddedDocumentStore>(paths.storeFile);
  if (!store->isOpen())
    throw cloud::CloudError(QStringLiteral("unavailable"), QStringLiteral("cannot open the cloud store %1: %2")
                                                               .arg(paths.storeFile, store->openError()));
  auto services = backend::EmbeddedServices::start(paths, DeploymentSettings::current(), *store);
  cloud::DocumentStore::setInstance(store.get());
  services->installInstances();
  b.store = std::move(store);
  b.services = std::move(services);
}

}  // namespace orv
