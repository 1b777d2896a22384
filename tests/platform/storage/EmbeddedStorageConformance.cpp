// The shared storage behaviour against the embedded storage.
#include "platform/DeploymentSettings.h"
#include "platform/storage/EmbeddedStorage.h"
#include "StorageConformance.h"

namespace orv::test {

namespace {

// Each view is a separate storage opened on the same profile paths, so what one user uploads is
// there for the others, while the caller behind each view stays fixed.
struct EmbeddedStorageRig : StorageRig {
  explicit EmbeddedStorageRig(const AppPaths& paths) : paths_(paths) {}
  storage::StorageService& as(const QString& uid) override {
    cloud::Caller c;
    c.uid = uid;
    return with(c);
  }
  storage::StorageService& signedOut() override { return with(cloud::Caller()); }
  storage::StorageService& backEnd() override {
    cloud::Caller c;
    c.server = true;
    return with(c);
  }
  storage::StorageService& with(const cloud::Caller& caller) {
    // The lambda keeps its own copy of the caller, whose original is a local of as() or backEnd().
    opened_.push_back(storage::EmbeddedStorage::create(paths_, DeploymentSettings(), [caller] { return caller; }));
    return *opened_.back();
  }
  AppPaths paths_;
  // Holding pointers keeps the references already handed out valid when the vector grows.
  std::vector<std::unique_ptr<storage::EmbeddedStorage>> opened_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Embedded, StorageConformance,
                         ::testing::Values(StorageKind{"Embedded", [](const AppPaths& paths, Clock&) {
                           // This maker does not return null, so the suite is not skipped for the
                           // embedded storage.
                           return std::unique_ptr<StorageRig>(new EmbeddedStorageRig(paths));
                         }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace orv::test
