#pragma once
// Everything the embedded back end gives the app, made at start-up around the
// app's cloud store: the account service (whose ID tokens give the store its
// caller), object storage, the callable functions and their back end (with
// its own server-side store on the same file), and the study-plan client.
//
//   auto services = backend::EmbeddedServices::start(AppPaths::current(), DeploymentSettings::current(), store);
//   services->installInstances();  // AuthService::instance(), StorageService::instance(), …
//
// start() throws AuthError when the accounts file cannot be opened.
#include <memory>

namespace orv {
struct AppPaths;
struct DeploymentSettings;
}  // namespace orv
namespace orv::cloud {
class EmbeddedDocumentStore;
}
namespace orv::auth {
class EmbeddedAuthService;
}
namespace orv::storage {
class EmbeddedStorage;
}
namespace orv::functions {
class EmbeddedFunctions;
class StudyPlanClient;
}  // namespace orv::functions

namespace orv::backend {

class EmbeddedBackend;

class EmbeddedServices {
 public:
  static std::unique_ptr<EmbeddedServices> start(const AppPaths& paths, const DeploymentSettings& settings,
                                                 cloud::EmbeddedDocumentStore& appStore);
  ~EmbeddedServices();  // removes the instances it installed

  // Makes these the process-wide AuthService, StorageService, Functions and StudyPlanClient.
  void installInstances();

  auth::EmbeddedAuthService& auth() const { return *auth_; }
  storage::EmbeddedStorage& storage() const { return *storage_; }
  functions::EmbeddedFunctions& functions() const { return *functions_; }
  functions::StudyPlanClient& studyPlan() const { return *studyPlan_; }
  EmbeddedBackend& backend() const { return *backend_; }

 private:
  EmbeddedServices() = default;
  bool installed_ = false;
  std::unique_ptr<EmbeddedBackend> backend_;
  std::unique_ptr<auth::EmbeddedAuthService> auth_;
  std::unique_ptr<storage::EmbeddedStorage> storage_;
  std::unique_ptr<functions::EmbeddedFunctions> functions_;
  std::unique_ptr<functions::StudyPlanClient> studyPlan_;
};

}  // namespace orv::backend
