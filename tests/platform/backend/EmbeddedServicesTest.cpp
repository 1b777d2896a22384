/*
 * Starts the back end's services in both ways, on the embedded store and on a networked one, and
 * checks how they are wired. start or startNetworked builds the set, installInstances makes it
 * reachable through the static instance() accessors, and destroying it clears the account
 * service's instance again. In the first test one new account is carried through the store,
 * storage and functions to show that they act for the same signed-in caller.
 */
#include "platform/backend/EmbeddedServices.h"

#include "platform/auth/AuthFixture.h"
#include "platform/auth/NetworkAuthService.h"
#include "platform/cloud/NetworkDocumentStore.h"
#include "platform/functions/EmbeddedFunctions.h"
#include "platform/storage/EmbeddedStorage.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::failureCode;


namespace {

class EmbeddedServicesTest : public orv::test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    // This switch is global and not part of the fixture, so TearDown has to set it back, or it
    // would stay on for later tests in the process.
    auth::setMinimumHashCostForTests(true);
  }
  void TearDown() override {
    auth::setMinimumHashCostForTests(false);
    CloudFixture::TearDown();
  }
};

TEST_F(EmbeddedServicesTest, StartWiresRulesAccountsStorageAndFunctions) {
  DeploymentSettings settings;
  // This is the address of the account created below, so the refusal of grantInitialAdmin at the
  // end is due to its being unverified and not to a different address.
  settings.adminBootstrapEmail = QStringLiteral("boss@example.com");
  auto services = backend::EmbeddedServices::start(paths_, settings, store());
  services->installInstances();
  EXPECT_EQ(auth::AuthService::instance(), &services->auth());
  EXPECT_EQ(functions::Functions::instance()->region(), QStringLiteral("asia-east1"));

  const auth::AuthUser u =
      await(services->auth().createUserWithEmailAndPassword(QStringLiteral("boss@example.com"), QStringLiteral("secret!")));
  // Creating an account also signs it in: the store already acts for the new user.
  EXPECT_EQ(store().caller().uid, u.uid);
  // The access rules are in force on the app's store.
  EXPECT_EQ(orv::test::errorCode(store().set(QStringLiteral("users/someone-else"), Map{{QStringLiteral("x"), 1}})),
            QStringLiteral("permission-denied"));
  await(store().set(QStringLiteral("users/") + u.uid, Map{{QStringLiteral("x"), 1}}));
  // Storage follows the signed-in caller.
  const QString object = QStringLiteral("users/") + u.uid + QStringLiteral("/flashcard_images/a.png");
  await(services->storage().putData(object, QByteArray("img"), QStringLiteral("image/png")));
  EXPECT_EQ(await(services->storage().fetchURL(await(services->storage().getDownloadURL(object)))), QByteArray("img"));
  // The functions reach the back end with the user's token.
  EXPECT_EQ(failureCode(functions::Functions::instance()->call(QStringLiteral("grantInitialAdmin"), {})),
            QStringLiteral("permission-denied"));  // the address is not verified
  services.reset();
  EXPECT_EQ(auth::AuthService::instance(), nullptr);
}

// With a server's store the accounts are the server's; a server that cannot
// be reached is the account service's "network-request-failed".
TEST_F(EmbeddedServicesTest, StartNetworkedTakesTheAccountsOfTheServer) {
  NetworkDocumentStore unreachable(QUrl(QStringLiteral("ws://127.0.0.1:1")), *clock_);
  auto services = backend::EmbeddedServices::startNetworked(paths_, DeploymentSettings(), unreachable);
  services->installInstances();
  EXPECT_NE(dynamic_cast<auth::NetworkAuthService*>(auth::AuthService::instance()), nullptr);
  EXPECT_FALSE(services->auth().currentUser());
  // Starting works without a server; the failure shows only when an account call needs it.
  EXPECT_EQ(failureCode(services->auth().signInWithEmailAndPassword(QStringLiteral("a@example.com"), QStringLiteral("secret!"))),
            QStringLiteral("network-request-failed"));
  services.reset();
  EXPECT_EQ(auth::AuthService::instance(), nullptr);
}

}  // namespace
