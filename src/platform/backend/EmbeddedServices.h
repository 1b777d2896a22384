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
//
// With an orvane-server (startNetworked) the accounts are the server's
// (NetworkAuthService on the app store's connection); storage and functions
// are still the embedded ones. build() is where each service of a back end
// is chosen.
#include <memory>

namespace orv {
struct AppPaths;
struct DeploymentSettings;
}  // namespace orv
namespace orv::cloud {
class DocumentStore;
class EmbeddedDocumentStore;
class NetworkDocumentStore;
}  // namespace orv::cloud
namespace orv::auth {
class AuthService;
class EmbeddedAuthService;
}  // namespace orv::auth
namespace orv::storage {
class StorageService;
}
namespace orv::functions {
class Functions;
class StudyPlanClient;
}  // namespace orv::functions

namespace orv::backend {

class EmbeddedBackend;

class EmbeddedServices {
 public:
  static std::unique_ptr<EmbeddedServices> start(const AppPaths& paths, const DeploymentSettings& settings,
                                                 cloud::EmbeddedDocumentStore& appStore);
  // The services of an orvane-server: its accounts, storage and functions,
  // all over appStore's connection.
  static std::unique_ptr<EmbeddedServices> startNetworked(const AppPaths& paths, const DeploymentSettings& settings,
                                                          cloud::NetworkDocumentStore& appStore);
  ~EmbeddedServices();  // removes the instances it installed

  // Makes these the process-wide AuthService, StorageService, Functions and StudyPlanClient.
  void installInstances();

  auth::AuthService& auth() const { return *auth_; }
  storage::StorageService& storage() const { return *storage_; }
  functions::Functions& functions() const { return *functions_; }
  functions::StudyPlanClient& studyPlan() const { return *studyPlan_; }
  EmbeddedBackend& backend() const { return *backend_; }  // the embedded back end only

 private:
  EmbeddedServices() = default;
  // The four services around appStore: the embedded back end's, or, with
  // server, the ones of that orvane-server connection.
  static std::unique_ptr<EmbeddedServices> build(const AppPaths& paths, const DeploymentSettings& settings,
                                                 cloud::DocumentStore& appStore, cloud::NetworkDocumentStore* server);
  bool installed_ = false;
  std::unique_ptr<EmbeddedBackend> backend_;
  std::unique_ptr<auth::AuthService> auth_;
  std::unique_ptr<storage::StorageService> storage_;
  std::unique_ptr<functions::Functions> functions_;
  std::unique_ptr<functions::StudyPlanClient> studyPlan_;
};

}  // namespace orv::backend
