// The admin bootstrap from the settings drawer against the embedded back end:
// the account service, the callable functions and grantInitialAdmin.
#include "platform/auth/AccountStore.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/auth/EmbeddedAuthService.h"
#include "platform/backend/EmbeddedBackend.h"
#include "platform/functions/EmbeddedFunctions.h"
#include "settings/SettingsFixture.h"
#include "settings/ui/SettingsProfileHeader.h"

using namespace orv;
using test::await;
using test::processEvents;
using test::waitUntil;

namespace {

class AdminBootstrapTest : public test::SettingsFixtureBase {
 protected:
  void SetUp() override {
    SettingsFixtureBase::SetUp();
    auth::setMinimumHashCostForTests(true);
    settings_.adminBootstrapEmail = QStringLiteral("boss@example.com");
    DeploymentSettings::setCurrent(settings_);
    accounts_ = std::make_shared<auth::AccountStore>(auth::AccountStore::pathBesideStore(paths_.storeFile));
    auth_ = std::make_unique<auth::EmbeddedAuthService>(accounts_, auth::EmbeddedAuthService::optionsFor(paths_, settings_),
                                                        &store());
    backend_ = std::make_unique<backend::EmbeddedBackend>(accounts_, paths_.storeFile, settings_, *clock_);
    functions_ = std::make_unique<functions::EmbeddedFunctions>(backend_.get(), auth_.get(), settings_.functionsRegion);
    functions::Functions::setInstance(functions_.get());
    makeTimer();
  }
  void TearDown() override {
    functions::Functions::setInstance(nullptr);
    window_.reset();
    timer_.reset();
    functions_.reset();
    backend_.reset();
    auth_.reset();
    auth::setMinimumHashCostForTests(false);
    SettingsFixtureBase::TearDown();
  }
  auth::AuthService* authService() override { return auth_.get(); }

  void signUp(const QString& email, bool verified) {
    const auth::AuthUser u = await(auth_->createUserWithEmailAndPassword(email, QStringLiteral("correct horse")));
    if (verified) {
      accounts_->setEmailVerified(u.uid, true);
      await(auth_->getIdTokenResult(true));
    }
    processEvents();
  }
  // The long press on the e-mail line; returns the message shown (empty: none
  // within waitMs).
  QString longPressEmail(SettingsScreen* s, int waitMs = 3000) {
    auto* host = ui::OverlayHost::of(window_.get());
    if (host->snack()) host->snack()->deleteLater();
    processEvents();
    s->header()->emailLine()->longPress();
    waitUntil([&] { return !snackText().isEmpty(); }, waitMs);
    return snackText();
  }

  DeploymentSettings settings_;
  std::shared_ptr<auth::AccountStore> accounts_;
  std::unique_ptr<auth::EmbeddedAuthService> auth_;
  std::unique_ptr<backend::EmbeddedBackend> backend_;
  std::unique_ptr<functions::EmbeddedFunctions> functions_;
};

TEST_F(AdminBootstrapTest, TheBootstrapAddressGetsAdminAccessAndTheAdminTile) {
  const auth::AuthUser boss = await(auth_->createUserWithEmailAndPassword(QStringLiteral("boss@example.com"), QStringLiteral("correct horse")));
  processEvents();
  SettingsScreen* s = openDrawer();
  EXPECT_FALSE(find(QStringLiteral("adminPanelTile"))->isVisibleTo(s));
  // Offered, but the back end wants a verified address first.
  EXPECT_EQ(longPressEmail(s), QStringLiteral("Admin grant failed: Verify the e-mail address of this account first."));
  accounts_->setEmailVerified(boss.uid, true);
  await(auth_->getIdTokenResult(true));
  EXPECT_EQ(longPressEmail(s), QStringLiteral("Admin access granted."));
  EXPECT_TRUE(accounts_->byUid(boss.uid)->claims.value(QStringLiteral("admin")).toBool());
  EXPECT_TRUE(waitUntil([&] { return find(QStringLiteral("adminPanelTile"))->isVisibleTo(s); }));
  EXPECT_EQ(longPressEmail(s), QStringLiteral("You already have admin access."));
}

TEST_F(AdminBootstrapTest, AnyOtherAddressGetsNothingAndTheBackEndHasTheLastWord) {
  signUp(QStringLiteral("someone@example.com"), true);
  const QString uid = auth_->currentUser()->uid;
  SettingsScreen* s = openDrawer();
  auto withSetting = [](const char* email) {
    DeploymentSettings d;
    d.adminBootstrapEmail = QString::fromLatin1(email);
    DeploymentSettings::setCurrent(d);
  };
  // Another address, the same address in other letter case, or none: nothing happens.
  for (const char* setting : {"boss@example.com", "Someone@example.com", ""}) {
    SCOPED_TRACE(setting);
    withSetting(setting);
    EXPECT_EQ(longPressEmail(s, 300), QString());
  }
  // A client configured for this address offers the grant; the back end, set
  // up for another one, refuses it.
  withSetting("someone@example.com");
  EXPECT_EQ(longPressEmail(s), QStringLiteral("Admin grant failed: This account may not grant admin access."));
  EXPECT_FALSE(accounts_->byUid(uid)->claims.value(QStringLiteral("admin")).toBool());
  EXPECT_FALSE(find(QStringLiteral("adminPanelTile"))->isVisibleTo(s));
}

}  // namespace
