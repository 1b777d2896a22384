// AuthProvider on the embedded account service and cloud store, and on a
// scripted service for the admin claim and Google sign-in.
#include "account/AuthProvider.h"
#include "account/AccountFakes.h"
#include "account/Usernames.h"
#include "common/Diagnostics.h"
#include "platform/auth/AuthFixture.h"

using namespace orv;
using test::await;
using test::failureCode;

namespace {

// Runs the provider against the fixture's own account service and store, so the tests can check
// the resulting documents as well as the provider's state. The notification counter is never
// reset; tests compare it with an earlier reading or a minimum.
class AuthProviderTest : public test::AuthFixture {
 protected:
  void SetUp() override {
    AuthFixture::SetUp();
    // The base set-up has to run first, because the provider is given pointers to the fixture's
    // service and store.
    provider_ = std::make_unique<AuthProvider>(auth_.get(), &store());
    QObject::connect(provider_.get(), &AuthProvider::changed, [this] { ++notifications_; });
  }
  void TearDown() override {
    // The provider goes before the fixture, since it was built on pointers to objects the fixture
    // tears down.
    provider_.reset();
    AuthFixture::TearDown();
  }
  cloud::DocumentSnapshot userDoc(const QString& uid) { return await(store().getDocument("users/" + uid)); }
  // Searches the recent events for one with this name that carries exactly this parameter and
  // value; other parameters of the event don't matter.
  bool logged(const QString& event, const QString& param, const QVariant& value) const {
    for (const auto& e : sink_->recentEvents())
      for (const auto& [k, v] : e.params)
        if (e.name == event && k == param && v == value) return true;
    return false;
  }
  std::unique_ptr<AuthProvider> provider_;
  int notifications_ = 0;
};

TEST_F(AuthProviderTest, SignUpWritesTheAccountFieldsAndFollowsTheUser) {
  const auth::AuthUser user = await(provider_->signUpWithEmail("ada@example.com", "correct horse"));
  ASSERT_TRUE(provider_->currentUser());
  EXPECT_EQ(provider_->currentUser()->uid, user.uid);
  const auto doc = userDoc(user.uid);
  EXPECT_EQ(doc.get("displayName").toString(), QStringLiteral("User"));
  EXPECT_EQ(doc.get("email").toString(), QStringLiteral("ada@example.com"));
  EXPECT_TRUE(doc.get("lastSeen").isTimestamp());
  EXPECT_TRUE(logged("sign_up", "method", "email"));
  EXPECT_GE(notifications_, 2) << "the state stream and the sign-up itself notify";
  // Both diagnostics identities follow the account: they hold the uid after sign-up and must be
  // empty again after the sign-out below.
  EXPECT_EQ(sink_->crashUserId(), user.uid);
  EXPECT_EQ(sink_->analyticsUserId(), user.uid);

  await(provider_->signOut());
  EXPECT_FALSE(provider_->currentUser());
  EXPECT_EQ(sink_->crashUserId(), QString());
  EXPECT_EQ(sink_->analyticsUserId(), QString());
}

TEST_F(AuthProviderTest, SignInKeepsTheNameChosenInTheOnboarding) {
  const auth::AuthUser user = await(provider_->signUpWithEmail("ada@example.com", "correct horse"));
  // Imitates the onboarding by writing the chosen name straight to the document, so the account
  // service itself knows nothing of it.
  await(store().setMerge("users/" + user.uid, {{"displayName", "ada.l"}, {"username", "ada.l"}}));
  await(provider_->signOut());
  // Moves the clock on by a minute so that the lastSeen left by the sign-up differs from the one
  // the sign-in must write; otherwise a missing update would go unnoticed.
  clock_->advance(60'000);
  await(provider_->signInWithEmail("ada@example.com", "correct horse"));
  auto doc = userDoc(user.uid);
  EXPECT_EQ(doc.get("displayName").toString(), QStringLiteral("ada.l")) << "a sign-in must not reset the name";
  EXPECT_EQ(doc.get("lastSeen").toEpochMs(), clock_->nowMs());
  EXPECT_TRUE(logged("login", "method", "email"));

  // A name of the account itself is written.
  await(provider_->updateDisplayName("Ada Lovelace"));
  EXPECT_EQ(userDoc(user.uid).get("displayName").toString(), QStringLiteral("Ada Lovelace"));
}

TEST_F(AuthProviderTest, FailuresCarryTheServiceCodeAndArePrinted) {
  await(provider_->signUpWithEmail("ada@example.com", "correct horse"));
  // Starts the cases signed out, so the check after the loop shows that no failed call left a user
  // behind.
  await(provider_->signOut());
  struct Case {
    // Holds a function rather than a task, because the call must not start until the loop has its
    // diagnostics capture in place; a task made in the table would print its line too early.
    std::function<QCoro::Task<void>()> run;
    const char* code;
    const char* line;
  };
  // Drops the user from the result so that sign-in, sign-up and password reset fit the same field.
  // An exception still passes through the co_await, and the task is taken by value so that it
  // lives as long as the wrapping coroutine.
  auto voidOf = [](QCoro::Task<auth::AuthUser> t) -> QCoro::Task<void> { co_await std::move(t); };
  const Case cases[] = {
      {[&] { return voidOf(provider_->signInWithEmail("ada@example.com", "wrong one")); }, "wrong-password",
       "Error signing in with email/password: "},
      {[&] { return voidOf(provider_->signInWithEmail("nobody@example.com", "whatever")); }, "user-not-found",
       "Error signing in with email/password: "},
      {[&] { return voidOf(provider_->signUpWithEmail("new@example.com", "12345")); }, "weak-password",
       "Error signing up with email/password: "},
      {[&] { return voidOf(provider_->signUpWithEmail("ADA@example.com", "long enough")); }, "email-already-in-use",
       "Error signing up with email/password: "},
      {[&] { return voidOf(provider_->signUpWithEmail("not-an-address", "long enough")); }, "invalid-email",
       "Error signing up with email/password: "},
      {[&] { return provider_->sendPasswordReset("nobody@example.com"); }, "user-not-found",
       "Error sending password reset email: "},
  };
  for (const Case& c : cases) {
    DiagnosticsCapture lines;
    EXPECT_EQ(failureCode(c.run()), QString::fromLatin1(c.code));
    EXPECT_TRUE(lines.containsPrefix(QString::fromLatin1(c.line))) << c.code;
  }
  EXPECT_FALSE(provider_->currentUser());
}

// Deletion covers three things: the account, users/{uid} and the usernames reservation. A refused
// deletion must leave all of them in place, and a successful one must leave none.
TEST_F(AuthProviderTest, DeleteAccountRemovesAccountDocumentAndReservationTogetherOrNothing) {
  const auth::AuthUser user = await(provider_->signUpWithEmail("ada@example.com", "correct horse"));
  // An empty optional means the change was accepted; a refusal would come back as a text. The
  // reservation is stored under the lower-case key, which is why the name Ada is looked up as
  // usernames/ada below.
  ASSERT_FALSE(await(changeUsername(user.uid, "", "Ada", 0, std::nullopt, &store())));

  // The account cannot be deleted (the sign-in is too old): nothing goes.
  clock_->advance(6 * 60'000);
  {
    DiagnosticsCapture lines;
    // The sign-in is six minutes old here, which the service refuses for a deletion. The documents
    // are checked afterwards because removing them before the refusal would leave an account
    // without its data.
    EXPECT_EQ(failureCode(provider_->deleteAccount()), QStringLiteral("requires-recent-login"));
    EXPECT_TRUE(lines.containsPrefix(QStringLiteral("Error deleting account: ")));
  }
  EXPECT_TRUE(provider_->currentUser());
  EXPECT_EQ(userDoc(user.uid).get("username").toString(), QStringLiteral("Ada"));
  EXPECT_TRUE(await(store().getDocument("usernames/ada")).exists);

  // A fresh sign-in renews the time the service checks, so the same deletion now goes through.
  await(provider_->signOut());
  await(provider_->signInWithEmail("ada@example.com", "correct horse"));
  const int before = notifications_;
  await(provider_->deleteAccount());
  EXPECT_GT(notifications_, before);
  EXPECT_FALSE(provider_->currentUser());
  // Looked at by another signed-in user: the deleted one is signed out.
  EXPECT_FALSE(await(clientFor("observer").getDocument("users/" + user.uid)).exists);
  EXPECT_FALSE(await(clientFor("observer").getDocument("usernames/ada")).exists);
  // The code is user-not-found and not wrong-password, which shows that the account itself is gone
  // and not just the session.
  EXPECT_EQ(failureCode(provider_->signInWithEmail("ada@example.com", "correct horse")), QStringLiteral("user-not-found"));
}

// Uses the scripted service for what the tests must dictate: claims, token failures and the order
// of credential errors. Cloud documents still go to the fixture's store.
class AuthProviderScriptedTest : public test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    auto picker = std::make_unique<test::FakeGooglePicker>();
    // Ownership moves into the provider below, so this raw pointer is kept for changing the
    // picker's answer and is valid only while the provider lives.
    picker_ = picker.get();
    // Without this link the store would keep its old identity when the scripted user signs in or
    // out.
    service_.store = &store();
    provider_ = std::make_unique<AuthProvider>(&service_, &store(), std::move(picker));
    QObject::connect(provider_.get(), &AuthProvider::changed, [this] { ++notifications_; });
  }
  void TearDown() override {
    provider_.reset();
    CloudFixture::TearDown();
  }
  test::ScriptedAuthService service_;
  test::FakeGooglePicker* picker_ = nullptr;
  std::unique_ptr<AuthProvider> provider_;
  int notifications_ = 0;
};

TEST_F(AuthProviderScriptedTest, AdminOnlyWithTheBooleanClaim) {
  service_.claims = {{"admin", "true"}};
  service_.signInAs("u1");
  // The state change starts work that finishes through the event loop, so events are processed
  // before the claim is read.
  test::processEvents();
  EXPECT_FALSE(provider_->isAdmin()) << "the text \"true\" is no admin";

  service_.claims = {{"admin", true}};
  const int before = notifications_;
  EXPECT_TRUE(await(provider_->refreshAdminClaim()));
  // The claim goes from false to true here, and that change is announced exactly once.
  EXPECT_EQ(notifications_, before + 1);

  DiagnosticsCapture lines;
  service_.failTokens = true;
  // A token failure counts as not being an admin and is printed, not thrown. The earlier true is
  // not kept as an answer, and the next successful refresh restores it.
  EXPECT_FALSE(await(provider_->refreshAdminClaim()));
  EXPECT_TRUE(lines.containsPrefix(QStringLiteral("Failed to resolve admin claim: ")));

  service_.failTokens = false;
  EXPECT_TRUE(await(provider_->refreshAdminClaim()));
  // The scripted claims still say admin after this, so the false below has to come from the
  // provider dropping the claim with the user.
  await(provider_->signOut());
  test::processEvents();
  EXPECT_FALSE(provider_->isAdmin());
}

TEST_F(AuthProviderScriptedTest, GoogleSignInCancelRetryAndFailure) {
  // The code alone is a general one; the marker inside the message is what sets this error apart
  // as the kind that is retried.
  const auth::AuthError duplicate(QStringLiteral("internal-error"), QStringLiteral("... DUPLICATE_RAW_ID ..."));
  {
    DiagnosticsCapture lines;
    picker_->cancel = true;
    // A cancel gives an empty result: nothing is printed and the account service is never asked.
    EXPECT_FALSE(await(provider_->signInWithGoogle()));
    EXPECT_TRUE(lines.lines().isEmpty());
    EXPECT_EQ(service_.credentialSignIns, 0);
    picker_->cancel = false;
  }
  // One duplicate-id failure: signed out, then signed in again once.
  service_.credentialFailures = {duplicate};
  // The queue holds one error, so the first attempt throws, the provider signs out, and the second
  // attempt finds the queue empty and returns g1: two sign-ins and one sign-out.
  const auto user = await(provider_->signInWithGoogle());
  ASSERT_TRUE(user);
  EXPECT_EQ(service_.credentialSignIns, 2);
  EXPECT_EQ(service_.signOuts, 1);
  EXPECT_EQ(await(store().getDocument("users/g1")).get("displayName").toString(), QStringLiteral("Grace"));

  // A second failure, or any other failure, is printed and passed on.
  for (const auto& failures : {std::deque<auth::AuthError>{duplicate, duplicate},
                               std::deque<auth::AuthError>{auth::AuthError(QStringLiteral("user-disabled"))}}) {
    // Counted afresh for each list. Two duplicate errors use up the single retry and give 2
    // attempts; the disabled user is not retried and gives 1.
    service_.credentialSignIns = 0;
    service_.credentialFailures = failures;
    DiagnosticsCapture lines;
    // The error that reaches the caller is the last one thrown, so after a failed retry it is the
    // retry's error.
    EXPECT_EQ(failureCode(provider_->signInWithGoogle()), failures.back().code());
    EXPECT_EQ(service_.credentialSignIns, int(failures.size()));
    EXPECT_TRUE(lines.containsPrefix(QStringLiteral("Error signing in with Google: ")));
  }

  // The desktop build has no account picker.
  AuthProvider desktop(&service_, &store());
  // Without a picker the call fails with a code instead of returning empty, so callers can tell it
  // from a cancel.
  EXPECT_EQ(failureCode(desktop.signInWithGoogle()), QStringLiteral("operation-not-allowed"));
}

}  // namespace
