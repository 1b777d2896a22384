/*
 * Drives the root view through its branches (sign-in, loading, onboarding, home) with the fake
 * account service and document stream, and checks what each step shows. A test normally calls
 * `start()`, then signs in on `auth_`, which makes the root subscribe, and then delivers documents
 * through `docs_`. Later tests build on the home branch to check theme changes, invite links and
 * the pages of the shell. The account service and the incoming links are process-wide, so the
 * fixture installs and clears them around each test.
 */
#include "app/AppFakes.h"
#include "app/AppHolders.h"
#include "app/AppRoot.h"
#include "app/HomeShell.h"
#include "app/MainWindow.h"
#include "app/NavigationRail.h"
#include "common/ui/AppContext.h"
#include "common/ui/Navigator.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/ThemeProvider.h"
#include "platform/channels/DeepLinks.h"
#include "support/TestSupport.h"

using namespace orv;
using Branch = AppRoot::Branch;

namespace {
class AppRootTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    // The fake is installed before the holders and the root view are built, so that they find it
    // when they look up the service.
    auth::AuthService::setInstance(&auth_);
    context_ = std::make_unique<AppHolders>();
  }
  void TearDown() override {
    // The root view was built on `*context_`, so the window showing it goes first, then the
    // holders, and the service instance is withdrawn last.
    window_.reset();
    context_.reset();
    auth::AuthService::setInstance(nullptr);
    // The links object is a singleton; an initial link left in it would carry over into the next
    // test.
    channels::IncomingLinks::instance().setInitialLink(std::nullopt);
    ProfileTest::TearDown();
  }
  AppRoot* start() {
    window_ = std::make_unique<MainWindow>();
    root_ = new AppRoot(*context_, RootScreens::defaults(*context_), docs_.stream());
    window_->setRootView(root_);
    window_->show();
    test::processEvents();
    return root_;
  }
  Navigator* nav() const { return window_->navigator(); }

  test::FakeAuthService auth_;
  test::FakeUserDocuments docs_;
  std::unique_ptr<AppContext> context_;
  std::unique_ptr<MainWindow> window_;
  // Set only by `start()`; a test that builds its own root view leaves it null.
  AppRoot* root_ = nullptr;
};
}  // namespace

TEST_F(AppRootTest, GateFollowsTheAccountAndTheUserDocument) {
  AppRoot* root = start();
  EXPECT_EQ(root->branch(), Branch::SignIn);
  // Just these two holders exist on the sign-in screen; the others are not created until something
  // needs them.
  EXPECT_EQ(context_->createdHolders(), QStringList({"ThemeProvider", "AuthProvider"}));
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Orvane Timer"));

  auth_.signIn(QStringLiteral("u1"));
  ASSERT_EQ(docs_.subscriptions.size(), 1u);
  EXPECT_EQ(docs_.subscriptions[0]->uid, QStringLiteral("u1"));
  EXPECT_EQ(root->branch(), Branch::Loading) << "no delivery yet: loading, not the onboarding";

  docs_.deliver(QString());  // username ""
  EXPECT_EQ(root->branch(), Branch::Onboarding);
  docs_.deliver(std::nullopt, /*exists=*/false);
  EXPECT_EQ(root->branch(), Branch::Onboarding);

  docs_.deliver(QStringLiteral("ana"));
  EXPECT_EQ(root->branch(), Branch::Home);
  // The guard turns false once the screen is deleted, which lets the test tell a kept home shell
  // from a rebuilt one.
  ui::ScreenGuard home(root->view());
  docs_.deliver(QStringLiteral("ana"));  // a later delivery keeps the home shell and its state
  EXPECT_EQ(root->view(), home.get());

  // Another notification of the account: a new subscription, the home shell stays meanwhile.
  Q_EMIT auth_.authStateChanged();
  // The list now has two subscriptions, but the first has been cancelled; two active ones would
  // deliver every document twice.
  EXPECT_EQ(docs_.activeCount(), 1);
  EXPECT_EQ(root->branch(), Branch::Home);

  docs_.deliver(std::nullopt, /*exists=*/false);  // the document was deleted
  EXPECT_EQ(root->branch(), Branch::Onboarding);
  EXPECT_FALSE(home) << "the home shell that was left is disposed";

  // A stream error leads to the loading page, not to onboarding, since it says nothing about
  // whether the user has a name.
  docs_.fail();
  EXPECT_EQ(root->branch(), Branch::Loading);

  auth_.signOutNow();
  EXPECT_EQ(root->branch(), Branch::SignIn);
  EXPECT_EQ(docs_.activeCount(), 0);
}

// Start-up holds the gate until the first frame is out: a delivery meanwhile
// is kept, and the release routes by the last one.
TEST_F(AppRootTest, AHeldGateShowsTheLoadingPageUntilReleased) {
  AppRoot* root = start();
  root->holdRouting();
  root->releaseRouting();  // nothing held back: the sign-in screen stays
  EXPECT_EQ(root->branch(), Branch::SignIn);

  root->holdRouting();
  auth_.signIn(QStringLiteral("u1"));
  EXPECT_EQ(root->branch(), Branch::Loading);
  docs_.deliver(QString());
  // The first delivery alone would lead to onboarding and this one leads to home. Only the last
  // counts at release, so onboarding never flashes up.
  docs_.deliver(QStringLiteral("ana"));
  EXPECT_EQ(root->branch(), Branch::Loading) << "held: no onboarding and no home shell yet";
  // The holder list is still the one from the sign-in screen, so the held delivery has not started
  // building the home shell.
  EXPECT_EQ(context_->createdHolders(), QStringList({"ThemeProvider", "AuthProvider"}));
  root->releaseRouting();
  EXPECT_EQ(root->branch(), Branch::Home);
  root->releaseRouting();  // a second release changes nothing
  EXPECT_EQ(root->branch(), Branch::Home);

  // A hold keeps only a loading page on show; signing out is not held back.
  root->holdRouting();
  docs_.deliver(QStringLiteral("ana"));
  EXPECT_EQ(root->branch(), Branch::Home);
  auth_.signOutNow();
  EXPECT_EQ(root->branch(), Branch::SignIn);
  // The release must not bring back the "ana" delivery from before the sign-out.
  root->releaseRouting();
  EXPECT_EQ(root->branch(), Branch::SignIn);
}

TEST_F(AppRootTest, WithoutADocumentStreamASignedInUserSeesTheLoadingPage) {
  // The sign-in comes before the root view exists, so the root has to read the current user itself
  // and cannot rely on the signal.
  auth_.signIn(QStringLiteral("u2"));
  window_ = std::make_unique<MainWindow>();
  // The default-constructed stream offers nothing to subscribe to, so no document can arrive and
  // the gate stays on loading.
  auto* root = new AppRoot(*context_, RootScreens::defaults(*context_), UserDocumentStream());
  window_->setRootView(root);
  EXPECT_EQ(root->branch(), Branch::Loading);
}

TEST_F(AppRootTest, AnotherRoomStyleRepaintsThePageBackgroundAtOnce) {
  AppRoot* root = start();
  EXPECT_EQ(root->palette().color(QPalette::Window), QColor(0x0F172A));
  context_->theme().selectRoomStyle(QStringLiteral("sakura_night"));
  test::processEvents(1);  // the palette reaches every widget before the next frame
  EXPECT_EQ(root->palette().color(QPalette::Window), QColor(0x1F121C));
  EXPECT_EQ(root->palette().color(QPalette::WindowText), QColor(0xFFF0F5));
  EXPECT_EQ(root->palette().color(QPalette::Highlight), QColor(0xFF9ECA));
  // Choosing an accent within the same style moves the highlight from FF9ECA to E879F9.
  context_->theme().selectRoomStyleAccent(QStringLiteral("sakura_night"), QStringLiteral("orchid_glow"));
  test::processEvents(1);
  EXPECT_EQ(root->palette().color(QPalette::Highlight), QColor(0xE879F9));
}

TEST_F(AppRootTest, InviteLinksOpenTheJoinRouteOnlyWithAValidCode) {
  // The link is set before start-up and has to wait until the gate reaches home. Its code
  // "%20ab12cd%20" decodes to " ab12cd ", is trimmed and put in capitals, and arrives as "AB12CD".
  channels::IncomingLinks::instance().setInitialLink(QStringLiteral("orvane://join?code=%20ab12cd%20"));
  start();
  auth_.signIn(QStringLiteral("u3"));
  docs_.deliver(QStringLiteral("ana"));
  ASSERT_EQ(root_->branch(), Branch::Home);
  // The join screen is pushed above the home page, so the depth goes from 1 to 2. It opens on a
  // later turn of the event loop, hence the wait.
  ASSERT_TRUE(test::waitUntil([&] { return nav()->depth() == 2; }));
  EXPECT_EQ(nav()->top()->objectName(), QStringLiteral("joinGroupScreen"));
  EXPECT_EQ(nav()->top()->property("roomCode").toString(), QStringLiteral("AB12CD"));
  // Returns to depth 1, the starting point for the checks below.
  nav()->pop();

  auto& links = channels::IncomingLinks::instance();
  // Three links that must be ignored: a code that is too short, no code at all, and a well-formed
  // code on a path other than join.
  links.deliver(QStringLiteral("orvane://join?code=ABC12"));  // five characters
  links.deliver(QStringLiteral("orvane://join"));
  links.deliver(QStringLiteral("https://orvane.app/profile?code=ABC123"));
  // Gives a wrongly accepted link time to open its screen before the depth is checked.
  test::processEvents(5);
  EXPECT_EQ(nav()->depth(), 1);
  links.deliver(QStringLiteral("https://orvane.app/join?code=ZZ9911"));
  ASSERT_TRUE(test::waitUntil([&] { return nav()->depth() == 2; }));
  EXPECT_EQ(nav()->top()->property("roomCode").toString(), QStringLiteral("ZZ9911"));
}

TEST_F(AppRootTest, ALinkArrivingAsTheHomeShellGoesIsDropped) {
  start();
  auth_.signIn(QStringLiteral("u4"));
  docs_.deliver(QStringLiteral("ana"));
  // The link arrives while home is showing, but its screen would open only on a later frame.
  // Signing out first removes the shell, so no join screen may appear over the sign-in page.
  channels::IncomingLinks::instance().deliver(QStringLiteral("orvane://join?code=ABC123"));
  auth_.signOutNow();  // before the next frame
  test::processEvents(5);
  EXPECT_EQ(nav()->depth(), 1);
}

TEST_F(AppRootTest, HomeShellKeepsOnlyTheSelectedPage) {
  start();
  auth_.signIn(QStringLiteral("u5"));
  docs_.deliver(QStringLiteral("ana"));
  auto* shell = qobject_cast<HomeShell*>(root_->view());
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->currentPage()->objectName(), QStringLiteral("timerPage"));
  // Guards on the pages show when they are deleted: the timer page goes as soon as Rooms is
  // selected.
  ui::ScreenGuard timer(shell->currentPage());
  shell->setSelectedIndex(1);
  ui::ScreenGuard rooms(shell->currentPage());
  EXPECT_FALSE(timer);
  EXPECT_EQ(shell->currentPage()->objectName(), QStringLiteral("studyRoomsScreen"));
  // Going to Timer and back deletes the first Rooms page and builds another, so state kept only in
  // a page is lost on a switch.
  shell->setSelectedIndex(0);
  shell->setSelectedIndex(1);
  EXPECT_FALSE(rooms);
  EXPECT_NE(shell->currentPage(), rooms.get()) << "a new Rooms page each time";
  EXPECT_EQ(shell->rail()->selectedIndex(), 1);
  EXPECT_EQ(shell->rail()->labels(), QStringList({"Timer", "Rooms", "Rank", "Recall"}));
}
