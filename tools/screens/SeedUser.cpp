// Prepares a profile that starts signed in, with a username, on an embedded
// cloud store, for looking at the running app (run by tools/seed-user with
// ORVANE_SEED_PROFILE and ORVANE_SEED_STORE).
#include <QDir>

#include "app/CloudInit.h"
#include "platform/AppPaths.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "support/TestSupport.h"

using namespace orv;

namespace {
QCoro::Task<void> seed(auth::AuthService* accounts, QString name, QString* failure, bool* done) {
  try {
    const QString email = name + QString::fromLatin1("@example.org");
    const QString password = QString::fromLatin1("correct horse battery");
    const auth::AuthUser user = co_await accounts->createUserWithEmailAndPassword(email, password);
    cloud::Map fields;
    fields.set(QString::fromLatin1("username"), cloud::Value(name));
    co_await cloud::DocumentStore::instance()->set(QString::fromLatin1("users/") + user.uid, fields,
                                                   cloud::SetOptions::Merge());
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
  QDir().mkpath(profile);
  AppPaths::setCurrent(AppPaths::forProfile(profile, store));
  initializeCloud();
  auth::AuthService* accounts = auth::AuthService::instance();
  ASSERT_TRUE(accounts);
  bool done = false;
  QString failure;
  auto task = seed(accounts, name, &failure, &done);
  ASSERT_TRUE(test::waitUntil([&] { return done; }, 30000));
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  shutdownCloud();
}
