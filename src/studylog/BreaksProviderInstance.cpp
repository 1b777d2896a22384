// The process-wide break log, on the app's cloud store and account service.
// Kept apart so that tests, which build their own holders, need neither.
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "studylog/BreaksProvider.h"

namespace orv {

BreaksProvider& BreaksProvider::instance() {
  static auto* provider = new BreaksProvider(cloud::DocumentStore::instance(), auth::AuthService::instance());
  return *provider;
}

}  // namespace orv
