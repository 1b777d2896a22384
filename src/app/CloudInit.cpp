#include "app/CloudInit.h"

#include "platform/auth/AuthService.h"

namespace orv {

void initializeCloud() {
  // CLOUD: open the embedded document store at AppPaths::current().storeFile and
  // the embedded account service here (DocumentStore::setInstance,
  // AuthService::setInstance) once they are on main. Until then the app runs
  // without a back end: the root view shows the sign-in gate.
  if (auth::AuthService::instance()) return;
}

}  // namespace orv
