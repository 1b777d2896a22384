// Writes screenshots of the settings drawer and its dialogs into
// ORVANE_SCREENSHOT_DIR (run by tools/settings-screenshots).
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ShotFolder.h"
#include "common/ui/Capture.h"
#include "common/ui/Fonts.h"
#include "common/ui/GradientPage.h"
#include "settings/SettingsFixture.h"
#include "settings/ui/SettingsDialogs.h"
#include "settings/ui/SettingsProfileHeader.h"
#include "settings/ui/TimerSettingsSection.h"

using namespace orv;
using test::await;
using test::processEvents;
using test::waitUntil;

namespace {

// Photographs the settings drawer and the dialogs opened from it, in front of a page that shows a
// fixed clock time. SetUp builds the window and that page, openOver lays a SettingsScreen over it
// as a drawer, and save writes the whole window as one picture. The tests seed accounts, documents
// or the theme before openOver, then drive the one open drawer from picture to picture, so its
// scroll position and expanded section carry over.
class SettingsScreenshots : public test::SettingsFixture {
 protected:
  void SetUp() override {
    // Comes first because it also loads the bundled fonts, which the clock label below is drawn
    // with.
    out_ = shots::folder();
    if (out_.isEmpty()) return;
    SettingsFixture::SetUp();
    // A page behind the drawer, as the timer page would be.
    auto* page = new ui::GradientPage;
    auto* col = new QVBoxLayout(page);
    auto* big = new QLabel(QStringLiteral("01:23:45"), page);
    big->setStyleSheet(QStringLiteral("color: white;"));
    big->setFont(ui::familyFont(QStringLiteral("Orbitron"), 96, 700));
    big->setAlignment(Qt::AlignCenter);
    col->addWidget(big);
    window_->navigator()->push(page, QString(), Navigator::Transition::None);
    // Pictures are written at scale 1, so this size gives PNGs of 1100 by 760 pixels.
    window_->resize(1100, 760);
    processEvents();
  }
  void TearDown() override {
    // Mirrors the test in SetUp: without a folder the base fixture was never set up, so there is
    // nothing to tear down.
    if (out_.isEmpty()) return;
    SettingsFixture::TearDown();
  }
  void save(const QString& name) {
    // The condition never holds, so this is a fixed wait of 350 ms, not a wait for some state.
    waitUntil([] { return false; }, 350);  // animations run out
    // A failed assertion leaves only this helper; the calling test goes on to its next picture.
    ASSERT_TRUE(shots::save(window_.get(), out_, name));
  }
  SettingsScreen* openOver() {
    flushDeletes();
    auto* screen = new SettingsScreen(*timer_, display(), *theme_, mascot_.get(), &account_, &store());
    ui::LayerOptions options;
    options.drawerWidth = SettingsScreen::kDrawerWidth;
    ui::openDrawer(window_->navigator()->top(), screen, false, options);
    processEvents();
    return screen;
  }
  QString out_;
};

TEST_F(SettingsScreenshots, DrawerDialogsAndSheet) {
  signIn(QStringLiteral("ana"), QStringLiteral("Ana Lovelace"));
  await(store().set(QStringLiteral("users/ana"), cloud::Map{{QStringLiteral("isGtReviewEnabled"), true}}));
  await(clientFor(QStringLiteral("ben")).set(QStringLiteral("studyPartnerRequests/r1"),
                    cloud::Map{{QStringLiteral("senderId"), QStringLiteral("ben")}, {QStringLiteral("recipientId"), QStringLiteral("ana")},
                               {QStringLiteral("status"), QStringLiteral("pending")}}));
  account_.claims = {{QStringLiteral("admin"), true}};
  timer_->ledger().addSynapseBalance(42);
  SettingsScreen* s = openOver();
  // Without this wait the first picture could show the drawer before the profile has loaded.
  waitUntil([&] { return s->model().profileLoaded(); });
  save(QStringLiteral("settings-drawer"));
  s->timerSection()->setExpanded(true);
  auto* scroll = s->findChild<QScrollArea*>(QStringLiteral("settingsList"));
  scroll->verticalScrollBar()->setValue(420);
  save(QStringLiteral("settings-drawer-timer-settings"));
  // The maximum is read only now, after the previous save gave the expanded section time to
  // lengthen the list.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  save(QStringLiteral("settings-drawer-account"));

  showTimerFontDialog(s, display());
  save(QStringLiteral("settings-font-dialog"));
  // The top layer is the dialog just photographed. One close per dialog leaves the drawer open
  // beneath, so s stays usable and the next dialog doesn't stack on this one.
  ui::closeEnclosingLayer(ui::OverlayHost::find(window_.get())->topLayer()->content());
  showDigitSizeDialog(s, display());
  save(QStringLiteral("settings-digit-size-dialog"));
  ui::closeEnclosingLayer(ui::OverlayHost::find(window_.get())->topLayer()->content());
  showDisplayNameDialog(s, s->model());
  save(QStringLiteral("settings-display-name-dialog"));
  ui::closeEnclosingLayer(ui::OverlayHost::find(window_.get())->topLayer()->content());
  s->confirmDeleteAccount();
  save(QStringLiteral("settings-delete-dialog"));
  ui::closeEnclosingLayer(ui::OverlayHost::find(window_.get())->topLayer()->content());
  await(adminClient().set(QStringLiteral("orvyPacks/space_cat"),
                    cloud::Map{{QStringLiteral("name"), QStringLiteral("Cosmo")},
                               {QStringLiteral("isActive"), true},
                               {QStringLiteral("sortOrder"), 5},
                               {QStringLiteral("poses"), cloud::Map{{QStringLiteral("normal"), QStringLiteral("assets/images/orvy_free.png")}}}}));
  // The chooser is opened only once the mascot lists three packs, so that the one just stored is
  // among them.
  waitUntil([&] { return mascot_->allPacks().size() == 3; });
  s->header()->avatar()->tap();
  save(QStringLiteral("settings-mascot-chooser"));
  ui::closeEnclosingLayer(ui::OverlayHost::find(window_.get())->topLayer()->content());
  // The fake cloud is switched before each sync, so the same call yields first the failed and then
  // the completed outcome.
  cloud_->sync = test::SyncingTimerCloud::Sync::Fails;
  await(s->forceCloudSync());
  save(QStringLiteral("settings-sync-failed"));
  cloud_->sync = test::SyncingTimerCloud::Sync::Works;
  await(s->forceCloudSync());
  save(QStringLiteral("settings-sync-complete"));
}

// No signIn here, and the fixture is built anew for each test, so the drawer shows a guest. The
// style is chosen before the drawer opens.
TEST_F(SettingsScreenshots, GuestDrawerInAnotherStyle) {
  theme_->selectRoomStyleAccent(QStringLiteral("sakura_night"), QStringLiteral("warm_coral"));
  openOver();
  save(QStringLiteral("settings-drawer-guest-sakura"));
}

}  // namespace
