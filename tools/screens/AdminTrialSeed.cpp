// The seed of tools/admin-two-window-trial.
//   ORVANE_TEST_CHILD=adminTrialSeed build/tools/orvane-screens DIR STORE
// makes three accounts on the store, each signed in on its own profile under
// DIR (a: ann, the bootstrap address boss@example.com, verified; b: bea;
// c: cal), and today's daily leaderboard entry of cal (16 hours, as his app
// would write it), so that bea finds him on the Hall of Fame to report him and
// ann has an entry to remove. Prints "name uid" lines.
#include <QTextStream>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/Diagnostics.h"
#include "platform/AppInfo.h"
#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/auth/AccountStore.h"
#include "platform/auth/EmbeddedAuthService.h"
#include "platform/backend/EmbeddedServices.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "support/CloudFixture.h"

namespace orv::test {
namespace {

struct AdminTrialUser {
  const char* profile;
  const char* name;
  const char* email;
};

// Signs the user up on the profile's own client of the store (as the app
// builds it); the profile then starts signed in. Returns the uid.
QString seedAdminTrialUser(const QString& dir, const QString& storeFile, const AdminTrialUser& u) {
  const AppPaths paths = AppPaths::forProfile(dir + QLatin1Char('/') + QLatin1String(u.profile), storeFile);
  paths.ensureDirs();
  const DeploymentSettings settings = DeploymentSettings::load(paths.configDir).settings;
  cloud::EmbeddedDocumentStore store(paths.storeFile);
  if (!store.isOpen()) throw AppError(QStringLiteral("cannot open the store: ") + store.openError());
  auto services = backend::EmbeddedServices::start(paths, settings, store);
  const auth::AuthUser user =
      await(services->auth().createUserWithEmailAndPassword(QLatin1String(u.email), QStringLiteral("trial password")));
  const QString name = QLatin1String(u.name);
  await(store.setMerge(QStringLiteral("users/") + user.uid,
                       cloud::Map{{QStringLiteral("username"), name}, {QStringLiteral("displayName"), name}}));
  if (name == QLatin1String("cal")) {
    const QString today = dayKey(Clock::instance().now().date());
    await(store.set(QStringLiteral("leaderboard_daily/%1_%2").arg(today, user.uid),
                    cloud::Map{{QStringLiteral("uid"), user.uid},
                               {QStringLiteral("name"), name},
                               {QStringLiteral("dateStr"), today},
                               {QStringLiteral("totalSeconds"), 16 * 3600},
                               {QStringLiteral("appVersion"), appVersionText()}}));
  }
  return user.uid;
}

ORV_TEST_CHILD(adminTrialSeed) {
  QTextStream err(stderr);
  if (args.size() != 2) {
    err << "usage: DIR STORE\n";
    return 2;
  }
  const AdminTrialUser users[] = {
      {"a", "ann", "boss@example.com"}, {"b", "bea", "bea@example.com"}, {"c", "cal", "cal@example.com"}};
  QMap<QString, QString> uids;
  try {
    for (const AdminTrialUser& u : users) uids.insert(QLatin1String(u.name), seedAdminTrialUser(args[0], args[1], u));
  } catch (const std::exception& e) {
    err << "adminTrialSeed: " << errorText(e) << "\n";
    return 1;
  }
  // The bootstrap address counts once verified (a mailed link would do the same).
  auth::AccountStore(auth::AccountStore::pathBesideStore(args[1])).setEmailVerified(uids.value(QStringLiteral("ann")), true);
  for (const AdminTrialUser& u : users) QTextStream(stdout) << u.name << " " << uids.value(QLatin1String(u.name)) << "\n";
  return 0;
}

}  // namespace
}  // namespace orv::test
