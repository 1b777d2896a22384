// Writes screenshots of the window into ORVANE_SCREENSHOT_DIR (run by
// tools/screenshots).
#include <QDir>
#include <QVBoxLayout>

#include "ShotFolder.h"
#include "app/AppFakes.h"
#include "app/AppHolders.h"
#include "app/AppRoot.h"
#include "app/MainWindow.h"
#include "common/ui/AppContext.h"
#include "common/ui/Capture.h"
#include "common/ui/Fonts.h"
#include "common/ui/GradientPage.h"
#include "common/ui/MessageDialog.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/ThemeProvider.h"
#include "settings/ui/RoomStylePicker.h"
#include "support/TestSupport.h"

using namespace orv;

namespace {
// Drives a real MainWindow and AppRoot through a few app states and writes a picture of each.
// Sign-in and the user document come from fakes, so a test moves from the signed-out gate to the
// themed frame by feeding them in turn. save() lets transitions and animations run out before it
// grabs the window.
class Screenshots : public test::ProfileTest {
 protected:
  void SetUp() override {
    out_ = shots::folder();
    if (out_.isEmpty()) return;
    ProfileTest::SetUp();
    // Installed before the holders and the root are built, so that a lookup of the auth service
    // finds the fake.
    auth::AuthService::setInstance(&auth_);
    context_ = std::make_unique<AppHolders>();
    window_ = std::make_unique<MainWindow>();
    window_->resize(1280, 800);
    root_ = new AppRoot(*context_, RootScreens::defaults(*context_), docs_.stream());
    window_->setRootView(root_);
    window_->show();
    test::processEvents();
  }
  void TearDown() override {
    // SetUp built nothing when there is no output folder, so there is nothing to take down either.
    if (out_.isEmpty()) return;
    // The root view was built on *context_, so the window goes first; the global pointer is
    // cleared because auth_ dies with the fixture.
    window_.reset();
    context_.reset();
    auth::AuthService::setInstance(nullptr);
    ProfileTest::TearDown();
  }
  void settle() {
    window_->navigator()->finishTransitionsForTests();
    // The condition is never true, so this waits the full 450 ms.
    test::waitUntil([] { return false; }, 450);  // animations run out
  }
  void save(const QString& name) {
    settle();
    // A failed assert returns from save() only; the test is marked failed but goes on to its next
    // picture.
    ASSERT_TRUE(shots::save(window_.get(), out_, name));
  }
  void signInWithUsername() {
    auth_.signIn(QStringLiteral("shot"));
    docs_.deliver(QStringLiteral("ana"));
  }
  QString out_;
  test::FakeAuthService auth_;
  test::FakeUserDocuments docs_;
  std::unique_ptr<AppContext> context_;
  std::unique_ptr<MainWindow> window_;
  AppRoot* root_ = nullptr;
};
}  // namespace

TEST_F(Screenshots, ThemedFrameInThreeStyles) {
  signInWithUsername();
  for (const char* style : {"midnight_library", "sakura_night", "coffee_shop"}) {
    context_->theme().selectRoomStyle(QString::fromLatin1(style));
    save(QStringLiteral("frame-") + QString::fromLatin1(style));
  }
}

TEST_F(Screenshots, SignInGateAndLoading) {
  save(QStringLiteral("gate-signed-out"));
  // Without a delivered user document the root stays at loading; signInWithUsername() adds that
  // second step.
  auth_.signIn(QStringLiteral("shot"));
  save(QStringLiteral("gate-loading"));
}

TEST_F(Screenshots, MessageDialogOverTheFrame) {
  signInWithUsername();
  ui::showMessageDialog(root_, QStringLiteral("Sign in failed"),
                        QStringLiteral("The password is wrong or the account does not exist. Try again or reset "
                                       "your password."));
  save(QStringLiteral("message-dialog"));
  // The dialog stays open while the window shrinks from 1280 to 400 px wide, so both pictures show
  // the same dialog.
  window_->resize(400, 760);
  save(QStringLiteral("message-dialog-narrow"));
}

TEST_F(Screenshots, RoomStylePickerOnAPage) {
  context_->theme().selectRoomStyleAccent(QStringLiteral("dark_academia"), QStringLiteral("crimson_quill"));
  auto* page = new ui::GradientPage;
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 40, 0, 0);
  col->addWidget(new RoomStylePicker(context_->theme(), page));
  col->addStretch(1);
  window_->navigator()->push(page, QString(), Navigator::Transition::None);
  save(QStringLiteral("room-style-picker"));
}
