/*
 * Puts together the account, storage, function and study-plan services, either around a back end
 * in this process or over one server connection. Both start functions lead to build, which creates
 * each service after the ones it points to. installInstances then publishes the set process-wide,
 * and the destructor withdraws it and destroys it in the opposite order. The set borrows the app's
 * store, which has to outlive it.
 */
#include "platform/backend/EmbeddedServices.h"

#include <QPointer>

#include "common/Clock.h"
#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/auth/AccountStore.h"
#include "platform/auth/EmbeddedAuthService.h"
#include "platform/auth/NetworkAuthService.h"
#include "platform/cloud/NetworkDocumentStore.h"
#include "platform/backend/EmbeddedBackend.h"
#include "platform/backend/StudyPlanFunction.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "platform/functions/EmbeddedFunctions.h"
#include "platform/functions/NetworkFunctions.h"
#include "platform/functions/StudyPlanClient.h"
#include "platform/storage/EmbeddedStorage.h"
#include "platform/storage/NetworkStorage.h"

namespace orv::backend {

std::unique_ptr<EmbeddedServices> EmbeddedServices::start(const AppPaths& paths, const DeploymentSettings& settings,
                                                          cloud::EmbeddedDocumentStore& appStore) {
  return build(paths, settings, appStore, nullptr);
}

std::unique_ptr<EmbeddedServices> EmbeddedServices::startNetworked(const AppPaths& paths, const DeploymentSettings& settings,
                                                                   cloud::NetworkDocumentStore& appStore) {
  // The same store goes in twice: the non-null server pointer is what makes build choose the
  // networked services.
  return build(paths, settings, appStore, &appStore);
}

std::unique_ptr<EmbeddedServices> EmbeddedServices::build(const AppPaths& paths, const DeploymentSettings& settings,
                                                          cloud::DocumentStore& appStore, cloud::NetworkDocumentStore* server) {
  std::unique_ptr<EmbeddedServices> s(new EmbeddedServices);
  if (server) {
    s->auth_ = std::make_unique<auth::NetworkAuthService>(*server, auth::NetworkAuthService::sessionFileFor(paths), Clock::instance());
    s->storage_ = storage::makeNetworkStorage(*server, settings);
    s->functions_ = functions::makeNetworkFunctions(*server, settings);
    s->studyPlan_ = functions::makeNetworkStudyPlanClient(*server, s->auth_.get());
    // backend_ stays null on this path, so backend() must not be called on the result.
    return s;
  }
  auto accounts = auth::AccountStore::openShared(auth::AccountStore::pathBesideStore(paths.storeFile));
  s->backend_ = std::make_unique<EmbeddedBackend>(accounts, paths.storeFile, settings, Clock::instance());
  auto embedded = std::make_unique<auth::EmbeddedAuthService>(accounts, auth::EmbeddedAuthService::optionsFor(paths, settings), &appStore);
  embedded->setBackEndStore(&s->backend_->store());
  s->auth_ = std::move(embedded);
  cloud::DocumentStore* store = &appStore;
  // The callback asks the store for its caller each time it runs, instead of keeping the one from
  // start-up.
  s->storage_ = storage::EmbeddedStorage::create(paths, settings, [store] { return store->caller(); });
  s->functions_ =
      std::make_unique<functions::EmbeddedFunctions>(s->backend_.get(), s->auth_.get(), settings.functionsRegion);
  // Without a configured address, plans come from the back end's own generateStudyPlan.
  QPointer<EmbeddedBackend> backend = s->backend_.get();
  auto local = [backend](const QByteArray& body, const QByteArray& authorization) {
    // The QPointer turns null once the back end is destroyed; a plan asked for after that gets
    // status 503 and an empty body.
    if (!backend) return functions::StudyPlanClient::LocalReply{503, QByteArray()};
    const HttpsReply r = serveGenerateStudyPlan(*backend, body, authorization);
    return functions::StudyPlanClient::LocalReply{r.status, r.body};
  };
  s->studyPlan_ = std::make_unique<functions::StudyPlanClient>(settings.studyPlanUrl, s->auth_.get(), local);
  return s;
}

EmbeddedServices::~EmbeddedServices() {
  if (installed_) {
    // Each instance is cleared only if it is still this set's own, so a set installed later stays
    // in place.
    if (auth::AuthService::instance() == auth_.get()) auth::AuthService::setInstance(nullptr);
    if (storage::StorageService::instance() == storage_.get()) storage::StorageService::setInstance(nullptr);
    if (functions::Functions::instance() == functions_.get()) functions::Functions::setInstance(nullptr);
    if (functions::StudyPlanClient::instance() == studyPlan_.get()) functions::StudyPlanClient::setInstance(nullptr);
  }
  // Clients before the back end they call.
  studyPlan_.reset();
  functions_.reset();
  storage_.reset();
  // After the function and plan clients, which were given its pointer, and before backend_, whose
  // store it was given.
  auth_.reset();
  backend_.reset();
}

// The setters get plain pointers and ownership stays here, so this object must live as long as the
// instances are in use.
void EmbeddedServices::installInstances() {
  auth::AuthService::setInstance(auth_.get());
  storage::StorageService::setInstance(storage_.get());
  functions::Functions::setInstance(functions_.get());
  functions::StudyPlanClient::setInstance(studyPlan_.get());
  installed_ = true;
}

}  // namespace orv::backend
