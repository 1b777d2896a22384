// Seeds the admin trial (tools/admin-two-window-trial):
//   ORVANE_TEST_CHILD=adminTrialSeed build/tests/test_admin DIR STORE
// makes three accounts on the store, each signed in on its own profile under
// DIR (a: ann, the bootstrap address boss@example.com, verified; b: bea;
// c: cal), and a room report of cal by bea, as the room screens would write
// it. Prints "name uid" lines.
#include <QTextStream>

#include "common/Clock.h"
#include "app/CloudInit.h"
#include "common/Diagnostics.h"
#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/auth/AccountStore.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "rooms/RoomReports.h"
#include "support/CloudFixture.h"

namespace orv::test {
namespace {

ORV_TEST_CHILD(adminTrialSeed) {
  QTextStream err(stderr);
  if (args.size() != 2) {
    err << "usage: DIR STORE\n";
    return 2;
  }
  const QString dir = args[0];
  const QString storeFile = args[1];
  struct Seed {
    const char* profile;
    const char* name;
    const char* email;
  };
  const Seed seeds[] = {{"a", "ann", "boss@example.com"}, {"c", "cal", "cal@example.com"}, {"b", "bea", "bea@example.com"}};
  QMap<QString, QString> uids;
  for (const Seed& s : seeds) {
    AppPaths::setCurrent(AppPaths::forProfile(dir + QLatin1Char('/') + QLatin1String(s.profile), storeFile));
    AppPaths::current().ensureDirs();
    DeploymentSettings::setCurrent(DeploymentSettings::load(AppPaths::current().configDir).settings);
    try {
      initializeCloud();
      auth::AuthService& auth = *auth::AuthService::instance();
      const auth::AuthUser user =
          await(auth.createUserWithEmailAndPassword(QLatin1String(s.email), QStringLiteral("trial password")));
      const QString name = QLatin1String(s.name);
      cloud::Map fields{{QStringLiteral("username"), name}, {QStringLiteral("displayName"), name}};
      await(cloud::DocumentStore::instance()->setMerge(QStringLiteral("users/") + user.uid, std::move(fields)));
      uids.insert(name, user.uid);
      if (name == QLatin1String("bea"))
        await(reportUser(*cloud::DocumentStore::instance(), Clock::instance(), user.uid, QStringLiteral("ROOM01"), uids.value(QStringLiteral("cal")),
                         QStringLiteral("cal"), QStringLiteral("Spamming links in the room chat")));
    } catch (const std::exception& e) {
      err << "adminTrialSeed: " << errorText(e) << "\n";
      shutdownCloud();
      return 1;
    }
    shutdownCloud();
    QTextStream(stdout) << s.name << " " << uids.value(QLatin1String(s.name)) << "\n";
  }
  // The bootstrap address counts once verified (a mailed link would do the same).
  auth::AccountStore(auth::AccountStore::pathBesideStore(storeFile)).setEmailVerified(uids.value(QStringLiteral("ann")), true);
  return 0;
}

}  // namespace
}  // namespace orv::test
