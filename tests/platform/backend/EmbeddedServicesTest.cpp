#include "platform/backend/EmbeddedServices.h"

#include "platform/auth/AuthFixture.h"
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
    auth::setMinimumHashCostForTests(true);
  }
  void TearDown() override {
    auth::setMinimumHashCostForTests(false);
    CloudFixture::TearDown();
  }
};

TEST_F(EmbeddedServicesTest, StartWiresRulesAccountsStorageAndFunctions) {
  DeploymentSettings settings;
  settings.adminBootstrapEmail = QStringLiteral("boss@example.com");
  auto services = backend::EmbeddedServices::start(paths_, settings, store());
  services->installInstances();
  EXPECT_EQ(auth::AuthService::instance(), &services->auth());
  EXPECT_EQ(functions::Functions::instance()->region(), QStringLiteral("asia-east1"));

  const auth::AuthUser u =
      await(services->auth().createUserWithEmailAndPassword(QStringLiteral("boss@example.com"), QStringLiteral("secret!")));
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

}  // namespace
