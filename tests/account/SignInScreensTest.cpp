// The sign-in, sign-up and onboarding screens in the window, on the embedded
// account service and cloud store, as a new user goes through them. With
// ORVANE_SCREENSHOT_DIR set (tools/account-screenshots) each step is also
// saved as a PNG.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "account/AuthProvider.h"
#include "account/OnboardingFlow.h"
#include "account/Usernames.h"
#include "account/ui/LoginScreen.h"
#include "account/ui/OnboardingScreen.h"
#include "account/ui/SignUpScreen.h"
#include "app/AppHolders.h"
#include "app/AppRoot.h"
#include "app/MainWindow.h"
#include "common/ui/AppContext.h"
#include "common/ui/Capture.h"
#include "common/ui/Fonts.h"
#include "common/ui/MessageDialog.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "platform/auth/AuthFixture.h"
#include "support/UiProbe.h"

using namespace orv;
using test::await;
using Branch = AppRoot::Branch;

namespace {

// Runs the real AppRoot on the fixture's account service, so the screens change by themselves when
// the account state does. Tests act by object name through type() and click(), then wait for a
// branch, a dialog or a snack. Nothing may be looked up on the next screen before that wait.
class SignInScreensTest : public test::AuthFixture {
 protected:
  void SetUp() override {
    AuthFixture::SetUp();
    shots_ = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (!shots_.isEmpty()) {
      QDir().mkpath(shots_);
      // The fonts are loaded for screenshots only, and once per process because the flag is
      // static. If no font was loaded the flag stays false and the next test tries again.
      static bool fonts = false;
      if (!fonts) fonts = !ui::loadBundledFonts().isEmpty();
    }
    // Installed before the holders and the root view are built, so they find this service from the
    // start.
    auth::AuthService::setInstance(auth_.get());
    context_ = std::make_unique<AppHolders>();
    window_ = std::make_unique<MainWindow>();
    window_->resize(1280, 800);
    root_ = new AppRoot(*context_);
    window_->setRootView(root_);
    window_->show();
    test::processEvents();
  }
  void TearDown() override {
    // The root view was built on a reference to the context, so the window that shows it has to go
    // before the context does.
    window_.reset();
    context_.reset();
    auth::AuthService::setInstance(nullptr);
    AuthFixture::TearDown();
  }

  // The widget of that name on the screen now (screens the root view left may
  // still wait for their deletion).
  template <class W = QWidget>
  W* find(const char* name) const {
    for (W* w : window_->findChildren<W*>(QString::fromLatin1(name)))
      if (ui::isMounted(w)) return w;
    return nullptr;
  }
  // Replaces the whole text of the field in one step; Qt then emits textChanged but not
  // textEdited. A failed ASSERT leaves only this helper, and the calling test runs on.
  void type(const char* field, const QString& text) {
    auto* edit = find<QLineEdit>(field);
    ASSERT_NE(edit, nullptr) << field;
    edit->setText(text);
  }
  void click(const char* name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name;
    // click() on a disabled Qt button silently does nothing, so without this check a test would
    // fail much later, on a wait that runs out.
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
    button->click();
  }
  ui::MessageDialog* dialog() const {
    auto* host = ui::OverlayHost::find(window_.get());
    if (!host) return nullptr;
    // Only message dialogs match. Other modal content, such as the password reset dialog, is
    // skipped, as are layers already closing.
    for (ui::ModalLayer* layer : host->layers())
      if (auto* d = qobject_cast<ui::MessageDialog*>(layer->content()); d && !layer->isClosing()) return d;
    return nullptr;
  }
  // Waits for the dialog and returns {title, message}; closes it after a screenshot.
  std::pair<QString, QString> takeDialog(const QString& shot = QString()) {
    // The result of the wait is not checked here: if no dialog comes, the empty pair returned
    // below makes the caller's text comparison fail.
    test::waitUntil([this] { return dialog() != nullptr; }, 10000);
    auto* d = dialog();
    if (!d) return {};
    // The texts are copied and the picture taken before OK is clicked, because the dialog may be
    // gone afterwards.
    std::pair<QString, QString> out{d->title(), d->message()};
    save(shot);
    d->okButton()->click();
    test::processEvents();
    return out;
  }
  QString snack() const { return test::snackText(window_.get()); }
  bool waitForBranch(Branch b) {
    return test::waitUntil([&] { return root_->branch() == b; }, 10000);
  }
  void settle() {
    window_->navigator()->finishTransitionsForTests();
    if (auto* onboarding = find<OnboardingScreen>("onboardingScreen")) onboarding->finishAnimations();
    // The condition never holds, so this always runs the event loop for the full 500 ms and lets
    // remaining animations and layout finish.
    test::waitUntil([] { return false; }, 500);
  }
  void save(const QString& name) {
    // Without a screenshot directory even settle() is skipped. A test that needs a finished
    // transition must therefore call settle() itself and not count on save().
    if (shots_.isEmpty() || name.isEmpty()) return;
    settle();
    ui::saveWidgetPng(window_.get(), shots_ + QLatin1Char('/') + name + QStringLiteral(".png"), QRect(), 1.0);
  }
  // Types a name and lets the delayed availability check answer.
  void typeUsername(const QString& name) {
    type("usernameField", name);
    // The availability check waits on the fixture's clock, so moving it by exactly the delay
    // starts the check without real waiting. The name has to be typed first, as that is what
    // starts the delay; the answer still arrives asynchronously, hence the wait below.
    clock_->advance(OnboardingFlow::kUsernameCheckDelayMs);
    test::waitUntil([this] { return !find<OnboardingScreen>("onboardingScreen")->flow().isCheckingUsername(); });
  }

  QString shots_;
  std::unique_ptr<AppContext> context_;
  std::unique_ptr<MainWindow> window_;
  // Not deleted by the fixture: the view is handed to the window, and the pointer is used only
  // while the window lives.
  AppRoot* root_ = nullptr;
};

TEST_F(SignInScreensTest, SignInShowsTheTextOfEachFailure) {
  // The account must exist and be signed out again, so that a wrong password and an unknown
  // address can give different texts.
  signUp("ada@example.com", "correct horse");
  await(auth_->signOut());
  ASSERT_TRUE(waitForBranch(Branch::SignIn));
  ASSERT_NE(find<LoginScreen>("loginScreen"), nullptr);
  EXPECT_TRUE(find("welcomePanel")->isVisible()) << "wide window: the welcome panel beside the column";
  save("welcome");

  // Blank rows: a snack and no call.
  type("emailField", "   ");
  // An email of spaces alone counts as missing even though a password is present. The answer is a
  // snack, and no dialog may open.
  type("passwordField", "secret");
  click("loginButton");
  EXPECT_EQ(snack(), QStringLiteral("Please enter email and password"));
  EXPECT_EQ(dialog(), nullptr);

  struct Case {
    const char* email;
    const char* password;
    const char* title;
    const char* message;
    const char* shot;
  };
  // The first address has spaces around it and still gets the wrong-password text, not the
  // invalid-address one, so it was trimmed before the call. The last row has an empty picture
  // name, which makes save() do nothing.
  const Case cases[] = {
      {" ada@example.com ", "wrong pass", "Authentication Error", "The email or password you entered is incorrect.",
       "sign-in-wrong-password"},
      {"nobody@example.com", "whatever", "Authentication Error", "No account found with this email.",
       "sign-in-unknown-email"},
      {"ada", "whatever", "Authentication Error", "The email address is not valid.", ""},
  };
  for (const Case& c : cases) {
    type("emailField", QString::fromUtf8(c.email));
    type("passwordField", QString::fromUtf8(c.password));
    find<QLineEdit>("passwordField")->setFocus();
    QTest::keyClick(find<QLineEdit>("passwordField"), Qt::Key_Return);  // Enter is the Login button
    const auto [title, message] = takeDialog(QString::fromLatin1(c.shot));
    EXPECT_EQ(title, QString::fromUtf8(c.title)) << c.email;
    EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.email;
    // The screen must have left its loading state, or the next row could not be submitted.
    EXPECT_FALSE(find<LoginScreen>("loginScreen")->isLoading());
  }

  click("googleButton");
  const auto [gTitle, gMessage] = takeDialog("sign-in-google");
  EXPECT_EQ(gTitle, QStringLiteral("Authentication Error"));
  EXPECT_EQ(gMessage, QStringLiteral("This operation is not allowed. Please contact support."));

  // The window shrinks from 1280 to 480 wide; the events have to be processed before the new
  // layout can be checked.
  window_->resize(480, 860);
  test::processEvents();
  EXPECT_FALSE(find("welcomePanel")->isVisible()) << "narrow window: the column alone";
  save("sign-in-narrow");
}

TEST_F(SignInScreensTest, ThePasswordIsSentAsTypedAndOnlyTheEmailIsTrimmed) {
  // A password with spaces at its ends (set through a reset link) can be entered.
  signUp("ada@example.com", "  spaced secret ");
  await(auth_->signOut());
  ASSERT_TRUE(waitForBranch(Branch::SignIn));
  type("emailField", " ada@example.com ");
  // The first try leaves out the spaces and must fail, which shows that the stored password kept
  // them. The second try retypes only the password, as the email row still holds its text.
  type("passwordField", "spaced secret");
  click("loginButton");
  EXPECT_EQ(takeDialog().second, QStringLiteral("The email or password you entered is incorrect."));
  type("passwordField", "  spaced secret ");
  click("loginButton");
  // Either branch means that the sign-in worked; which of the two follows is not the concern here.
  EXPECT_TRUE(test::waitUntil(
      [&] { return root_->branch() == Branch::Onboarding || root_->branch() == Branch::Home; }, 10000));
}

TEST_F(SignInScreensTest, PasswordResetWritesTheOutbox) {
  signUp("ada@example.com", "correct horse");
  await(auth_->signOut());
  ASSERT_TRUE(waitForBranch(Branch::SignIn));
  type("emailField", "  ada@example.com ");
  click("forgotPassword");
  auto* field = find<QLineEdit>("resetEmailField");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), QStringLiteral("ada@example.com")) << "pre-filled with the trimmed row";
  save("reset-password-dialog");
  // Spaces alone count as blank: the dialog stays open, so the same field pointer can be used for
  // the next try.
  field->setText("   ");
  click("resetSendLink");
  EXPECT_NE(find("resetPasswordDialog"), nullptr) << "a blank field keeps the dialog open";
  field->setText("ada@example.com");
  click("resetSendLink");
  ASSERT_TRUE(test::waitUntil([this] { return !snack().isEmpty(); }, 10000));
  EXPECT_EQ(snack(), QStringLiteral("Password reset email sent! Check your inbox."));
  // The fixture's outbox receives the message, so both the address and the kind of link can be
  // checked in its text.
  EXPECT_TRUE(outbox().contains(QStringLiteral("ada@example.com")));
  EXPECT_TRUE(outbox().contains(QStringLiteral("mode=resetPassword")));
  save("reset-password-sent");

  // An address without an account: the mapped text, and no message claimed.
  click("forgotPassword");
  find<QLineEdit>("resetEmailField")->setText("nobody@example.com");
  click("resetSendLink");
  // The failure comes as a message dialog, unlike the success above, which is a snack.
  EXPECT_EQ(takeDialog().second, QStringLiteral("No account found with this email."));
}

TEST_F(SignInScreensTest, NewUserSignsUpOnboardsSignsOutAndSignsInAgain) {
  // Someone else holds "taken".
  auto& other = secondClient("someone");
  // An empty optional means no error, so "taken" now belongs to another user. The write goes
  // through that user's own client.
  ASSERT_EQ(await(changeUsername("someone", "", "taken", 0, std::nullopt, &other)), std::nullopt);
  signUp("first@example.com", "long enough");
  await(auth_->signOut());
  ASSERT_TRUE(waitForBranch(Branch::SignIn));

  click("signUpLink");
  settle();
  auto* signUpPage = find<SignUpScreen>("signUpScreen");
  ASSERT_NE(signUpPage, nullptr);
  save("sign-up");
  click("createAccountButton");
  EXPECT_EQ(takeDialog("sign-up-empty-fields"), std::make_pair(QStringLiteral("Oops!"), QStringLiteral("Please fill all fields")));
  struct Case {
    const char* email;
    const char* password;
    const char* message;
    const char* shot;
  };
  const Case cases[] = {
      {"new@example.com", "12345", "The password provided is too weak. Please use a stronger password.",
       "sign-up-weak-password"},
      {"FIRST@example.com", "long enough", "An account already exists for that email.", "sign-up-email-in-use"},
      {"new@@example", "long enough", "The email address is not valid.", ""},
  };
  for (const Case& c : cases) {
    // The fields are reached through the page itself and not by name, because the sign-in page,
    // with fields of its own, still lies below it in the navigator.
    signUpPage->emailEdit()->setText(QString::fromUtf8(c.email));
    signUpPage->passwordEdit()->setText(QString::fromUtf8(c.password));
    click("createAccountButton");
    const auto [title, message] = takeDialog(QString::fromLatin1(c.shot));
    EXPECT_EQ(title, QStringLiteral("Authentication Error"));
    EXPECT_EQ(message, QString::fromUtf8(c.message));
  }

  signUpPage->emailEdit()->setText("new@example.com");
  signUpPage->passwordEdit()->setText("a good password");
  click("createAccountButton");
  ASSERT_TRUE(waitForBranch(Branch::Onboarding));
  settle();
  EXPECT_EQ(window_->navigator()->depth(), 1) << "the sign-up page closed itself";
  // Kept for the rest of the test, as the user's document is read again after onboarding and after
  // the second sign-in.
  const QString uid = auth_->currentUser()->uid;
  // A fresh account carries the placeholder "User". Once onboarding is done, the last check of
  // this test finds the chosen username in the same field.
  EXPECT_EQ(await(store().getDocument("users/" + uid)).get("displayName").toString(), QStringLiteral("User"));

  // Step 0: the username.
  EXPECT_FALSE(find<QAbstractButton>("continueButton")->isEnabled());
  save("onboarding-username-empty");
  // Uses type() and not typeUsername(): a name that is too short is reported at once, without the
  // delayed check.
  type("usernameField", "ab");
  EXPECT_EQ(find<QLabel>("usernameStatus")->text(), QStringLiteral("Min 3 characters"));
  // The name is held as "taken", so the comparison ignores case, while the message repeats the
  // name as it was typed.
  typeUsername("TAKEN");
  EXPECT_EQ(find<QLabel>("usernameStatus")->text(), QStringLiteral("@TAKEN is already taken"));
  EXPECT_FALSE(find<QAbstractButton>("continueButton")->isEnabled());
  save("onboarding-username-taken");
  type("usernameField", "new user!");  // the space and "!" are dropped
  EXPECT_EQ(find<QLineEdit>("usernameField")->text(), QStringLiteral("newuser"));
  typeUsername("Nova.Reads");
  EXPECT_EQ(find<QLabel>("usernameStatus")->text(), QStringLiteral("@Nova.Reads is available!"));
  save("onboarding-username-available");
  click("continueButton");

  // Step 1: the starter pack.
  settle();
  EXPECT_EQ(find<QLabel>("stepLabel")->text(), QStringLiteral("Step 2 of 3"));
  // Each step starts with the button disabled until something is chosen, here a pack. The label
  // counts steps from 1, the comments in this test from 0.
  EXPECT_FALSE(find<QAbstractButton>("continueButton")->isEnabled());
  click("packCard_headphone_girl");
  save("onboarding-pack");
  click("continueButton");

  // Step 2: the category.
  settle();
  EXPECT_EQ(find<QAbstractButton>("continueButton")->text(), QStringLiteral("Let's Study! →"));
  // All chips share one object name, so the right one is picked by its category property.
  for (auto* chip : window_->findChildren<QAbstractButton*>("categoryChip"))
    if (chip->property("category").toString() == QLatin1String("UPSC")) chip->click();
  save("onboarding-category");
  click("continueButton");
  ASSERT_TRUE(waitForBranch(Branch::Home));
  save("home-after-onboarding");
  const auto doc = await(store().getDocument("users/" + uid));
  EXPECT_EQ(doc.get("username").toString(), QStringLiteral("Nova.Reads"));
  EXPECT_EQ(doc.get("category").toString(), QStringLiteral("UPSC"));
  EXPECT_EQ(doc.get("orvyPackId").toString(), QStringLiteral("headphone_girl"));

  // Sign out, then sign in again: straight into the home shell.
  await(context_->auth().signOut());
  ASSERT_TRUE(waitForBranch(Branch::SignIn));
  type("emailField", "new@example.com");
  type("passwordField", "a good password");
  click("loginButton");
  // The finished onboarding is stored in the user's document, so the second sign-in skips it.
  ASSERT_TRUE(waitForBranch(Branch::Home));
  EXPECT_EQ(await(store().getDocument("users/" + uid)).get("displayName").toString(), QStringLiteral("Nova.Reads"));
}

TEST_F(SignInScreensTest, OnboardingSignOutAndBack) {
  signUp("ada@example.com", "correct horse");
  // A new account without a username lands in onboarding straight away, with no sign-in step.
  ASSERT_TRUE(waitForBranch(Branch::Onboarding));
  typeUsername("ada");
  click("continueButton");
  settle();
  click("onboardingBack");
  settle();
  EXPECT_EQ(find<QLabel>("stepLabel")->text(), QStringLiteral("Step 1 of 3"));
  // Going back keeps the name typed in the first step, so the user does not have to enter it
  // again.
  EXPECT_EQ(find<QLineEdit>("usernameField")->text(), QStringLiteral("ada"));
  click("onboardingSignOut");
  ASSERT_TRUE(waitForBranch(Branch::SignIn));
  // Checks the service as well as the screen: showing the sign-in branch is not enough, the
  // account must really be signed out.
  EXPECT_FALSE(auth_->currentUser());
}

}  // namespace
