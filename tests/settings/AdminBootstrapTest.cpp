// The admin bootstrap from the settings drawer against the embedded back end:
// the account service, the callable functions and grantInitialAdmin; and the
// admin panel that the drawer's tile opens, used with the mouse and keyboard.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "admin/ui/AdminPanelScreen.h"
#include "common/ui/TabBar.h"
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

// The tools of the panel as an admin reaches them in the app: the drawer's tile,
// the Tools tab, typed ids and clicked buttons, the confirmations and the
// result texts, each with its effect in the store.
TEST_F(AdminBootstrapTest, EachToolWorksFromThePanelTheDrawerOpens) {
  const auth::AuthUser cal = await(auth_->createUserWithEmailAndPassword(QStringLiteral("cal@example.com"), QStringLiteral("correct horse")));
  await(auth_->signOut());
  accounts_->setDisabled(cal.uid, true, 0, QStringLiteral("spam"));
  const QString entry = QStringLiteral("leaderboard_daily/2026-03-09_") + cal.uid;
  cloud::EmbeddedDocumentStore& server = backEndStore();
  await(server.set(entry, cloud::Map{{QStringLiteral("uid"), cal.uid}, {QStringLiteral("totalSeconds"), 57600}}));
  for (const char* path : {"rooms/SPAM01", "rooms/SPAM01/participants/x", "rooms/SPAM01/messages/m"})
    await(server.set(QLatin1String(path), cloud::Map{{QStringLiteral("x"), 1}}));
  signUp(QStringLiteral("boss@example.com"), true);
  accounts_->setClaims(auth_->currentUser()->uid, {{QStringLiteral("admin"), true}});
  await(auth_->getIdTokenResult(true));
  processEvents();

  SettingsScreen* drawer = openDrawer();
  QWidget* tile = find(QStringLiteral("adminPanelTile"));
  ASSERT_TRUE(waitUntil([&] { return tile->isVisibleTo(drawer); }));
  click(tile);
  AdminPanelScreen* panel = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    panel = qobject_cast<AdminPanelScreen*>(window_->navigator()->top());
    return panel && panel->tabs();
  }));
  EXPECT_FALSE(drawerOpen());
  ui::TabBar* bar = panel->tabs()->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
  ASSERT_EQ(bar->currentIndex(), 3);
  processEvents();
  auto type = [&](const char* field, const QString& text) {
    auto* f = find<QLineEdit>(QLatin1String(field));
    click(f);
    QTest::keyClicks(f, text);
  };
  auto press = [&](const char* button) { click(find(QLatin1String(button))); };
  auto confirmWith = [&](const char* title, const char* choice) {
    ui::ModalLayer* top = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (top = topLayer()) && top->content(); }));
    if (!top || !top->content()) return;
    EXPECT_EQ(top->content()->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QLatin1String(title));
    click(top->content()->findChild<QWidget*>(QLatin1String(choice)));
  };
  auto takeSnack = [&] {
    waitUntil([&] { return !snackText().isEmpty(); });
    const QString text = snackText();
    if (auto* host = ui::OverlayHost::find(window_.get()); host && host->snack()) delete host->snack();
    return text;
  };

  // Unban: cal signs in again.
  type("unbanUidField", cal.uid);
  press("toolUnbanButton");
  EXPECT_EQ(takeSnack(), QStringLiteral("User unbanned."));
  EXPECT_FALSE(accounts_->byUid(cal.uid)->disabled);

  // Remove entry: a key of another period is refused; the right one goes.
  type("entryUidField", cal.uid);
  type("periodKeyField", QStringLiteral("2026-03-10"));
  press("toolRemoveEntryButton");
  EXPECT_EQ(takeSnack(), QStringLiteral("There is no daily leaderboard entry 2026-03-10_") + cal.uid + QLatin1Char('.'));
  auto* key = find<QLineEdit>(QStringLiteral("periodKeyField"));
  key->selectAll();
  QTest::keyClicks(key, QStringLiteral("2026-03-09"));
  press("toolRemoveEntryButton");
  EXPECT_EQ(takeSnack(), QStringLiteral("Leaderboard entry removed."));
  EXPECT_FALSE(await(server.getDocument(entry)).exists);

  // Delete room: Cancel keeps it, Confirm deletes it with its members and messages.
  type("roomIdField", QStringLiteral("SPAM01"));
  press("toolDeleteRoomButton");
  confirmWith("Delete room?", "cancelButton");
  processEvents();
  EXPECT_TRUE(await(server.getDocument(QStringLiteral("rooms/SPAM01"))).exists);
  press("toolDeleteRoomButton");
  confirmWith("Delete room?", "confirmButton");
  EXPECT_EQ(takeSnack(), QStringLiteral("Room deleted."));
  for (const char* path : {"rooms/SPAM01", "rooms/SPAM01/participants/x", "rooms/SPAM01/messages/m"})
    EXPECT_FALSE(await(server.getDocument(QLatin1String(path))).exists) << path;

  // Ban (permanent), after its confirmation: cal can no longer sign in.
  type("banUidField", cal.uid);
  press("toolBanButton");
  confirmWith("Ban user?", "confirmButton");
  EXPECT_EQ(takeSnack(), QStringLiteral("User banned."));
  EXPECT_TRUE(accounts_->byUid(cal.uid)->disabled);
  // The fields keep their text.
  EXPECT_EQ(find<QLineEdit>(QStringLiteral("roomIdField"))->text(), QStringLiteral("SPAM01"));
}

}  // namespace
