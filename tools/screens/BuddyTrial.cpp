// The helper of tools/cards-share-trial, which runs two app windows
// as two study buddies.
//   ORVANE_TEST_CHILD=buddyTrialPair build/tools/orvane-screens STORE PROFILE-A PROFILE-B
// writes, from each profile's own signed-in client, its user's studyPartnerId
// (the other user) as an accepted buddy request leaves it, so both apps start
// paired.
#include <QTextStream>

#include "common/Diagnostics.h"
#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/auth/AuthService.h"
#include "platform/auth/EmbeddedAuthService.h"
#include "platform/backend/EmbeddedServices.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "support/CloudFixture.h"

namespace orv::test {
namespace {

struct BuddyTrialClient {
  AppPaths paths;
  std::unique_ptr<cloud::EmbeddedDocumentStore> store;
  std::unique_ptr<backend::EmbeddedServices> services;
  QString uid;
};

BuddyTrialClient buddyTrialClient(const QString& profile, const QString& storeFile) {
  BuddyTrialClient c;
  c.paths = AppPaths::forProfile(profile, storeFile);
  c.paths.ensureDirs();
  const DeploymentSettings settings = DeploymentSettings::load(c.paths.configDir).settings;
  c.store = std::make_unique<cloud::EmbeddedDocumentStore>(c.paths.storeFile);
  if (!c.store->isOpen()) throw AppError(QStringLiteral("cannot open the store: ") + c.store->openError());
  c.services = backend::EmbeddedServices::start(c.paths, settings, *c.store);
  const auto user = c.services->auth().currentUser();
  if (!user) throw AppError(profile + QStringLiteral(" is not signed in"));
  c.uid = user->uid;
  return c;
}

ORV_TEST_CHILD(buddyTrialPair) {
  QTextStream err(stderr);
  if (args.size() != 3) {
    err << "usage: STORE PROFILE-A PROFILE-B\n";
    return 2;
  }
  try {
    BuddyTrialClient a = buddyTrialClient(args[1], args[0]);
    BuddyTrialClient b = buddyTrialClient(args[2], args[0]);
    await(a.store->setMerge(QStringLiteral("users/") + a.uid,
                            {{QStringLiteral("studyPartnerId"), b.uid}, {QStringLiteral("studyPartnerEnabled"), true}}));
    await(b.store->setMerge(QStringLiteral("users/") + b.uid,
                            {{QStringLiteral("studyPartnerId"), a.uid}, {QStringLiteral("studyPartnerEnabled"), true}}));
    QTextStream(stdout) << a.uid << " " << b.uid << "\n";
  } catch (const std::exception& e) {
    err << "buddyTrialPair: " << errorText(e) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace orv::test
