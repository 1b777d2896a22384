// A helper of tools/two-window-trial. Run as
//   ORVANE_TEST_CHILD=trialAccount build/tools/orvane-screens PROFILE STORE EMAIL PASSWORD USERNAME
// it signs the profile in to the account on the store (creating the account
// when it does not exist yet) and gives the account its username, so two
// windows of one user can be opened without going through the sign-in and
// onboarding screens.
#include <QTextStream>

#include "app/CloudInit.h"
#include "common/Diagnostics.h"
#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "support/CloudFixture.h"

namespace orv::test {
namespace {

ORV_TEST_CHILD(trialAccount) {
  QTextStream err(stderr);
  if (args.size() != 5) {
    err << "usage: PROFILE STORE EMAIL PASSWORD USERNAME\n";
    return 2;
  }
  AppPaths::setCurrent(AppPaths::forProfile(args[0], args[1]));
  AppPaths::current().ensureDirs();
  DeploymentSettings::setCurrent(DeploymentSettings::load(AppPaths::current().configDir).settings);
  try {
    initializeCloud();
    auth::AuthService& auth = *auth::AuthService::instance();
    auth::AuthUser user;
    try {
      user = await(auth.signInWithEmailAndPassword(args[2], args[3]));
    } catch (const auth::AuthError&) {
      user = await(auth.createUserWithEmailAndPassword(args[2], args[3]));
    }
    cloud::Map fields{{QStringLiteral("username"), args[4]}, {QStringLiteral("displayName"), args[4]}};
    await(cloud::DocumentStore::instance()->setMerge(QStringLiteral("users/") + user.uid, std::move(fields)));
    QTextStream(stdout) << user.uid << "\n";
  } catch (const std::exception& e) {
    err << "trialAccount: " << errorText(e) << "\n";
    shutdownCloud();
    return 1;
  }
  shutdownCloud();
  return 0;
}

}  // namespace
}  // namespace orv::test
