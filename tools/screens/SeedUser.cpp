// Prepares a profile that starts signed in, with a username, on an embedded
// cloud store, for looking at the running app (run by tools/seed-user with
// ORVANE_SEED_PROFILE and ORVANE_SEED_STORE). With ORVANE_SEED_COINS the user
// also has that many coins and as much score (the store and the tiers), and
// the catalogue a pack for 200 ("Nova").
#include <QDir>

#include "app/CloudInit.h"
#include "platform/AppPaths.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "support/CloudFixture.h"
#include "support/TestSupport.h"

using namespace orv;

namespace {
QCoro::Task<void> seed(auth::AuthService* accounts, QString name, qint64 coins, QString storeFile, QString* failure,
                       bool* done) {
  try {
    const QString email = name + QString::fromLatin1("@example.org");
    const QString password = QString::fromLatin1("correct horse battery");
    const auth::AuthUser user = co_await accounts->createUserWithEmailAndPassword(email, password);
    cloud::Map fields;
    fields.set(QString::fromLatin1("username"), cloud::Value(name));
    if (coins > 0) {
      cloud::Map prefs;
      prefs.set(QString::fromLatin1("synapseBalance"), cloud::Value(coins));
      prefs.set(QString::fromLatin1("synapseScore"), cloud::Value(coins));
      fields.set(QString::fromLatin1("preferences"), std::move(prefs));
      fields.set(QString::fromLatin1("synapseScore"), cloud::Value(coins));
    }
    // The seeded name and score are the back end's to give (the user's own
    // writes would have to earn them).
    auto backEnd = test::BackEndStores::open(storeFile, Clock::instance());
    co_await backEnd->set(QString::fromLatin1("users/") + user.uid, fields, cloud::SetOptions::Merge());
    cloud::Map reservation;
    reservation.set(QString::fromLatin1("uid"), cloud::Value(user.uid));
    co_await backEnd->set(QString::fromLatin1("usernames/") + name.toLower(), reservation);
    if (coins > 0) {
      // The catalogue is the back end's.
      cloud::Map pack;
      pack.set(QString::fromLatin1("name"), cloud::Value(QString::fromLatin1("Nova")));
      pack.set(QString::fromLatin1("priceSynapse"), cloud::Value(qint64(200)));
      pack.set(QString::fromLatin1("isActive"), cloud::Value(true));
      pack.set(QString::fromLatin1("sortOrder"), cloud::Value(qint64(5)));
      co_await backEnd->set(QString::fromLatin1("orvyPacks/nova"), pack, cloud::SetOptions::Merge());
    }
  } catch (const std::exception& e) {
    *failure = QString::fromUtf8(e.what());
  }
  *done = true;
}
}  // namespace

TEST(SeedUser, SignedInWithAUsername) {
  const QString profile = qEnvironmentVariable("ORVANE_SEED_PROFILE");
  const QString store = qEnvironmentVariable("ORVANE_SEED_STORE");
  if (profile.isEmpty() || store.isEmpty()) FAIL() << "set ORVANE_SEED_PROFILE and ORVANE_SEED_STORE";
  const QString name = qEnvironmentVariable("ORVANE_SEED_USERNAME", QStringLiteral("ana"));
  const qint64 coins = qEnvironmentVariable("ORVANE_SEED_COINS").toLongLong();
  QDir().mkpath(profile);
  AppPaths::setCurrent(AppPaths::forProfile(profile, store));
  initializeCloud();
  auth::AuthService* accounts = auth::AuthService::instance();
  ASSERT_TRUE(accounts);
  bool done = false;
  QString failure;
  auto task = seed(accounts, name, coins, store, &failure, &done);
  ASSERT_TRUE(test::waitUntil([&] { return done; }, 30000));
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  shutdownCloud();
}
