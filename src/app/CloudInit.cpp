#include "app/CloudInit.h"

#include <memory>

#include "platform/AppPaths.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/cloud/EmbeddedDocumentStore.h"

namespace orv {

namespace {
struct CloudBackEnd {
  std::unique_ptr<cloud::EmbeddedDocumentStore> store;
  QString notice;
};
CloudBackEnd& backEnd() {
  static CloudBackEnd b;
  return b;
}
}  // namespace

void initializeCloud() {
  auto& b = backEnd();
  if (!cloud::DocumentStore::instance()) {
    auto store = std::make_unique<cloud::EmbeddedDocumentStore>(AppPaths::current().storeFile);
    if (!store->isOpen())
      throw cloud::CloudError(
          QStringLiteral("unavailable"),
          QStringLiteral("cannot open the cloud store %1: %2").arg(AppPaths::current().storeFile, store->openError()));
    if (store->hadCorruptFile())
      b.notice = QStringLiteral(
                     "The shared study data file was damaged and has been kept as %1. A new, empty one "
                     "is in use.")
                     .arg(store->corruptFileMovedTo());
    cloud::DocumentStore::setInstance(store.get());
    b.store = std::move(store);
  }
  // ACCOUNT: install the embedded account service here (AuthService::setInstance)
  // once it is on main. Until then nobody can sign in and the root view shows the
  // sign-in screen.
}

QString takeCloudStoreNotice() { return std::exchange(backEnd().notice, QString()); }

void shutdownCloud() {
  auto& b = backEnd();
  if (b.store && cloud::DocumentStore::instance() == b.store.get()) cloud::DocumentStore::setInstance(nullptr);
  b.store.reset();
}

}  // namespace orv
