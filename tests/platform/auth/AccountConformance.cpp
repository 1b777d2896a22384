// What every account service does, run against the embedded one and against
// NetworkAuthService on an orvane-server (in this process, on PostgreSQL;
// skipped without a database unless ORVANE_REQUIRE_POSTGRES=1).
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/auth/AccountStore.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/auth/EmbeddedAuthService.h"
#include "platform/auth/NetworkAuthService.h"
#include "platform/auth/AuthFixture.h"
#include "platform/backend/EmbeddedBackend.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "platform/cloud/NetworkDocumentStore.h"
#include "server/PgAccountStore.h"
#include "support/CloudFixture.h"
#include "support/ServerHarness.h"

using namespace orv;
using namespace orv::auth;
using orv::cloud::Map;
using orv::test::await;
using orv::test::failureCode;

namespace {

// One back end of accounts for a test: the service, what it keeps, and stores of its cloud.
struct AccountBackEnd {
  // The fixture deletes the back end through this base type, so the destructor must be virtual for
  // the derived ones to run their ordered teardown.
  virtual ~AccountBackEnd() = default;
  virtual AuthService& auth() = 0;
  virtual void reopen() = 0;  // a new service on the same profile, as an app restart
  // Direct access to the account records. Tests use it to ban a user or set claims behind the
  // signed-in service's back.
  virtual AccountDirectory& accounts() = 0;
  virtual QString outboxFile() = 0;
  virtual QString sessionFile() = 0;
  virtual cloud::DocumentStore& store() = 0;    // the app's store, whose caller follows auth()
  virtual cloud::DocumentStore& backEnd() = 0;  // the back end's own
};

struct EmbeddedAccounts : AccountBackEnd {
  // The app's store and the back end both open the same store file, while one AccountStore is
  // shared by the back end and each service made in reopen().
  EmbeddedAccounts(const AppPaths& paths, Clock& clock) : paths_(paths) {
    store_ = std::make_unique<cloud::EmbeddedDocumentStore>(paths.storeFile, clock);
    accounts_ = std::make_shared<AccountStore>(AccountStore::pathBesideStore(paths.storeFile));
    backend_ = std::make_unique<backend::EmbeddedBackend>(accounts_, paths.storeFile, settings_, clock);
    reopen();
  }
  ~EmbeddedAccounts() override {
    // The service was given plain pointers to store_ and to the back end's store, so it has to go
    // before either of them.
    auth_.reset();
    backend_.reset();
  }
  AuthService& auth() override { return *auth_; }
  void reopen() override {
    // The old service is destroyed before the new one is built. Assigning directly would construct
    // the new one first, and for a moment two services would work on the same session file.
    auth_.reset();
    auth_ = std::make_unique<EmbeddedAuthService>(accounts_, EmbeddedAuthService::optionsFor(paths_, settings_), store_.get());
    // This setting belongs to the service object, so it has to be made again for each new one.
    auth_->setBackEndStore(&backend_->store());
  }
  AccountDirectory& accounts() override { return *accounts_; }
  QString outboxFile() override { return EmbeddedAuthService::optionsFor(paths_, settings_).outboxFile; }
  QString sessionFile() override { return EmbeddedAuthService::optionsFor(paths_, settings_).sessionFile; }
  cloud::DocumentStore& store() override { return *store_; }
  cloud::DocumentStore& backEnd() override { return backend_->store(); }

  AppPaths paths_;
  // Declared ahead of backend_, which receives it during construction, so it is initialised before
  // and destroyed after it.
  DeploymentSettings settings_;
  std::unique_ptr<cloud::EmbeddedDocumentStore> store_;
  std::shared_ptr<AccountStore> accounts_;
  std::unique_ptr<backend::EmbeddedBackend> backend_;
  std::unique_ptr<EmbeddedAuthService> auth_;
};

struct ServerAccounts : AccountBackEnd {
  // The server runs on the test's clock as well, so advancing that clock moves lockouts and token
  // expiry on both sides of the connection.
  ServerAccounts(const AppPaths& paths, Clock& clock) : paths_(paths), clock_(&clock), server_(paths.storeFile, clock) {
    // The result is kept in a flag because a fatal assertion cannot be used in a constructor;
    // SetUp checks it afterwards.
    started_ = server_.start();
    store_ = server_.client();
    backEnd_ = server_.backEndClient();
    reopen();
  }
  ~ServerAccounts() override {
    // The service holds a reference to *store_, so it is released first, and both clients are gone
    // before the server_ member is destroyed.
    auth_.reset();
    store_.reset();
    backEnd_.reset();
  }
  AuthService& auth() override { return *auth_; }
  // Only the service is replaced; the store client stays. The new service must therefore find its
  // user through the session file.
  void reopen() override {
    auth_.reset();
    auth_ = std::make_unique<NetworkAuthService>(*store_, NetworkAuthService::sessionFileFor(paths_), *clock_);
  }
  // The server lives in this process, so its account directory can be changed directly, without a
  // request from the client.
  AccountDirectory& accounts() override { return server_.server().accounts().accounts(); }
  // Mail is written by the server and its path comes from the server's options, whereas the
  // session file belongs to the client and follows the profile's paths.
  QString outboxFile() override { return server_.options().mailOutboxFile; }
  QString sessionFile() override { return NetworkAuthService::sessionFileFor(paths_); }
  cloud::DocumentStore& store() override { return *store_; }
  cloud::DocumentStore& backEnd() override { return *backEnd_; }

  AppPaths paths_;
  Clock* clock_;
  // Declared before the clients, so that it is constructed first and destroyed last.
  test::TestServer server_;
  bool started_ = false;
  std::unique_ptr<cloud::NetworkDocumentStore> store_, backEnd_;
  std::unique_ptr<NetworkAuthService> auth_;
};

// Each test body runs once per parameter and reaches the chosen back end only through b_, so it
// must not assume which of the two it has.
class AccountConformance : public test::ProfileTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    // Has to come first, since paths_ and clock_ are handed to the back end below.
    ProfileTest::SetUp();
    // Password hashing is slow by design, and these tests hash many times. The switch reaches
    // beyond this fixture, so TearDown turns it off again.
    setMinimumHashCostForTests(true);
    if (QLatin1String(GetParam()) == QLatin1String("Network")) {
      ORV_REQUIRE_POSTGRES();
      // Held under its concrete type until the start has been checked, because started_ is not
      // part of the AccountBackEnd interface.
      auto server = std::make_unique<ServerAccounts>(paths_, *clock_);
      ASSERT_TRUE(server->started_);
      b_ = std::move(server);
    } else {
      b_ = std::make_unique<EmbeddedAccounts>(paths_, *clock_);
    }
  }
  void TearDown() override {
    // The back end uses the profile's paths and clock, so it goes before ProfileTest takes them
    // down. If SetUp stopped early, b_ is empty and this does nothing.
    b_.reset();
    setMinimumHashCostForTests(false);
    ProfileTest::TearDown();
  }
  AuthService& auth() { return b_->auth(); }
  AccountDirectory& accounts() { return b_->accounts(); }
  // The password is the same for each account made here, and later sign-ins in the tests repeat it
  // literally.
  AuthUser signUp(const QString& email = QStringLiteral("ada@example.com")) {
    return await(auth().createUserWithEmailAndPassword(email, QStringLiteral("correct horse")));
  }
  // An outbox that cannot be opened, for instance because no mail was sent yet, reads as empty
  // text.
  QString outbox() const {
    QFile f(b_->outboxFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // Several mails can pile up in the outbox, so the last match is returned, or an empty string if
  // there is none. The pattern wants the mode before the code and ends the link at white space or
  // a single quote.
  QString lastLink(const QString& mode = QStringLiteral("resetPassword")) const {
    const QRegularExpression re(QStringLiteral(R"(https://\S*mode=%1\S*oobCode=[^\s']+)").arg(mode));
    QString last;
    for (auto it = re.globalMatch(outbox()); it.hasNext();) last = it.next().captured(0);
    return last;
  }
  // Asks the back end's own store, so the answer does not depend on who is signed in at the app's
  // store, even after a sign-out or deletion.
  bool stored(const QString& path) { return await(b_->backEnd().getDocument(path)).exists; }

  std::unique_ptr<AccountBackEnd> b_;
};

TEST_P(AccountConformance, SignUpSignOutSignInAndTheStateStream) {
  std::vector<std::optional<AuthUser>> seen;
  QObject context;
  auth().subscribeAuthState(&context, [&](const std::optional<AuthUser>& u) { seen.push_back(u); });
  const AuthUser created = signUp(QStringLiteral("Ada@Example.com"));
  EXPECT_EQ(created.email, QStringLiteral("Ada@Example.com"));
  EXPECT_FALSE(created.isAnonymous);
  EXPECT_EQ(created.uid.size(), 28);
  // Subscribing reports the current state at once, here without a user, and the sign-up adds the
  // second entry.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1]->uid, created.uid);
  // The store's caller may follow the sign-in with a delay, so the test polls for it and does not
  // compare right away.
  EXPECT_TRUE(test::waitUntil([&] { return b_->store().caller().uid == created.uid; }));

  await(auth().updateDisplayName(QStringLiteral("Ada")));
  EXPECT_EQ(auth().currentUser()->displayName, QStringLiteral("Ada"));
  await(auth().signOut());
  EXPECT_FALSE(auth().currentUser());
  EXPECT_FALSE(seen.back().has_value());
  EXPECT_TRUE(test::waitUntil([&] { return !b_->store().caller().signedIn(); }));

  // The address keeps the spelling used at sign-up, but it is matched without regard to case. The
  // display name comes back too, so it was saved with the account and not just in the session.
  const AuthUser again = await(auth().signInWithEmailAndPassword(QStringLiteral("ada@EXAMPLE.com"), QStringLiteral("correct horse")));
  EXPECT_EQ(again.uid, created.uid);
  EXPECT_EQ(again.displayName, QStringLiteral("Ada"));
  // The store acts as the user.
  await(b_->store().set(QStringLiteral("users/") + again.uid, Map{{QStringLiteral("username"), QStringLiteral("ada")}}));
  EXPECT_TRUE(stored(QStringLiteral("users/") + again.uid));
}

TEST_P(AccountConformance, EachErrorCodeOfTheAccountOperations) {
  signUp();
  await(auth().signOut());
  const QString pw = QStringLiteral("correct horse");
  // The calls are wrapped in functions because a QCoro task starts running as soon as it is
  // created. Listed directly, all of them would start while the array is being built.
  const std::pair<std::function<QCoro::Task<AuthUser>()>, const char*> cases[] = {
      {[&] { return auth().createUserWithEmailAndPassword(QStringLiteral("no-at-sign"), pw); }, "invalid-email"},
      {[&] { return auth().createUserWithEmailAndPassword(QStringLiteral("b@example.com"), QStringLiteral("12345")); }, "weak-password"},
      {[&] { return auth().createUserWithEmailAndPassword(QStringLiteral("ADA@example.com"), pw); }, "email-already-in-use"},
      {[&] { return auth().signInWithEmailAndPassword(QStringLiteral("nobody@example.com"), pw); }, "user-not-found"},
      {[&] { return auth().signInWithEmailAndPassword(QStringLiteral("ada@example.com"), QStringLiteral("nope!!")); }, "wrong-password"},
      {[&] { return auth().signInWithEmailAndPassword(QStringLiteral("ada@example.com"), QString()); }, "invalid-credential"},
      {[&] { return auth().signInWithCredential({QStringLiteral("google.com"), QStringLiteral("t"), QStringLiteral("a")}); },
       "operation-not-allowed"},
  };
  for (const auto& [call, code] : cases) EXPECT_EQ(failureCode(call()), QLatin1String(code)) << code;
  // None of the failed calls above may have signed anyone in; these two operations need a current
  // user and must still find none.
  EXPECT_EQ(failureCode(auth().updateDisplayName(QStringLiteral("x"))), QStringLiteral("no-current-user"));
  EXPECT_EQ(failureCode(auth().getIdTokenResult()), QStringLiteral("no-current-user"));
  const QString uid = accounts().byEmail(QStringLiteral("ada@example.com"))->uid;
  accounts().setDisabled(uid, true, 0, QStringLiteral("spam"));
  // The password is correct here, so the ban is the only reason left for the refusal.
  EXPECT_EQ(failureCode(auth().signInWithEmailAndPassword(QStringLiteral("ada@example.com"), pw)), QStringLiteral("user-disabled"));
}

TEST_P(AccountConformance, RepeatedWrongPasswordsLockTheAccountForAWhile) {
  signUp();
  await(auth().signOut());
  const QString email = QStringLiteral("ada@example.com");
  // Each failure up to the limit still reports a wrong password. The lock shows on the next
  // attempt and then holds for the correct password too.
  for (int i = 0; i < EmbeddedAuthService::kMaxFailedSignIns; ++i)
    EXPECT_EQ(failureCode(auth().signInWithEmailAndPassword(email, QStringLiteral("guess-%1").arg(i))), QStringLiteral("wrong-password"));
  EXPECT_EQ(failureCode(auth().signInWithEmailAndPassword(email, QStringLiteral("correct horse"))), QStringLiteral("too-many-requests"));
  // One second more than the lockout, on the test clock, so the test does not really wait.
  clock_->advance(EmbeddedAuthService::kLockoutMs + 1000);
  EXPECT_FALSE(await(auth().signInWithEmailAndPassword(email, QStringLiteral("correct horse"))).uid.isEmpty());
}

TEST_P(AccountConformance, ARestartKeepsTheSessionInAPrivateFile) {
  const AuthUser user = signUp();
  // Qt reports the current user's rights next to the owner's. Masking out the user bits leaves
  // owner, group and others, and the comparison then demands read and write for the owner and
  // nothing for anyone else.
  EXPECT_EQ(QFileInfo(b_->sessionFile()).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
            QFile::ReadOwner | QFile::WriteOwner);
  QFile f(b_->sessionFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll().contains("correct horse"));
  // The service in memory is gone after this, so the user and a usable token must both be
  // recovered from the session file.
  b_->reopen();
  ASSERT_TRUE(auth().currentUser());
  EXPECT_EQ(auth().currentUser()->uid, user.uid);
  EXPECT_FALSE(await(auth().getIdTokenResult()).token.isEmpty());
  await(auth().signOut());
  // Signing out has to clear the saved session as well; otherwise the new service would bring the
  // user back.
  b_->reopen();
  EXPECT_FALSE(auth().currentUser());
}

TEST_P(AccountConformance, TokensExpireAndAForcedRefreshRereadsTheClaims) {
  const AuthUser user = signUp();
  const IdTokenResult first = await(auth().getIdTokenResult());
  EXPECT_EQ(first.claims.value(QStringLiteral("sub")).toString(), user.uid);
  EXPECT_EQ(first.expirationMs - first.issuedAtMs, kIdTokenLifetimeMs);
  // Changes the account only. The token already issued keeps its old claims, so the plain read
  // below still sees no admin claim until a refresh is forced.
  accounts().setClaims(user.uid, {{QStringLiteral("admin"), true}});
  clock_->advance(1000);
  EXPECT_FALSE(await(auth().getIdTokenResult()).hasAdminClaim());
  const IdTokenResult refreshed = await(auth().getIdTokenResult(true));
  EXPECT_TRUE(refreshed.hasAdminClaim());
  EXPECT_NE(refreshed.token, first.token);
  EXPECT_TRUE(await(auth().hasAdminClaim()));
  // The token is still valid for one second, but a plain read already replaces it, so callers do
  // not receive one that is about to run out.
  clock_->setNow(refreshed.expirationMs - 1000);  // near expiry a plain read refreshes
  EXPECT_GT(await(auth().getIdTokenResult()).expirationMs, refreshed.expirationMs);
}

TEST_P(AccountConformance, ABannedUsersSessionEndsAtTheNextRefresh) {
  const AuthUser user = signUp();
  accounts().setDisabled(user.uid, true, 0, QString());
  // A refresh checks the account again. The refusal also ends the local session, so no user
  // remains after the call.
  EXPECT_EQ(failureCode(auth().getIdTokenResult(true)), QStringLiteral("user-disabled"));
  EXPECT_FALSE(auth().currentUser());
  b_->reopen();
  // Gives work that a new service may have queued at its start time to run, so a session restored
  // late would be noticed by the next check.
  test::processEvents(20);
  EXPECT_FALSE(auth().currentUser());
}

TEST_P(AccountConformance, PasswordResetGoesThroughAPrivateOutboxWithAOneTimeLink) {
  const AuthUser user = signUp();
  await(auth().signOut());
  // An unknown address fails with an error instead of quietly reporting success.
  EXPECT_EQ(failureCode(auth().sendPasswordResetEmail(QStringLiteral("nobody@example.com"))), QStringLiteral("user-not-found"));
  await(auth().sendPasswordResetEmail(QStringLiteral("ADA@example.com")));
  EXPECT_EQ(QFileInfo(b_->outboxFile()).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
            QFile::ReadOwner | QFile::WriteOwner);
  // The request used capitals, but the mail goes to the address as the account stores it.
  EXPECT_TRUE(outbox().contains(QStringLiteral("To: ada@example.com")));
  const QString link = lastLink();
  ASSERT_FALSE(link.isEmpty());
  // Looking up a code does not use it up, and neither does the attempt with a weak password that
  // follows. Only the successful reset spends it, so the same link then fails as invalid.
  EXPECT_EQ(await(auth().verifyPasswordResetCode(link)), QStringLiteral("ada@example.com"));
  EXPECT_EQ(failureCode(auth().confirmPasswordReset(link, QStringLiteral("short"))), QStringLiteral("weak-password"));
  await(auth().confirmPasswordReset(link, QStringLiteral("a brand new one")));
  EXPECT_EQ(failureCode(auth().confirmPasswordReset(link, QStringLiteral("again and again"))), QStringLiteral("invalid-action-code"));
  EXPECT_EQ(failureCode(auth().signInWithEmailAndPassword(user.email, QStringLiteral("correct horse"))), QStringLiteral("wrong-password"));
  // Following the mailed link shows that the user can read that mailbox, so a completed reset also
  // marks the address as verified.
  EXPECT_TRUE(await(auth().signInWithEmailAndPassword(user.email, QStringLiteral("a brand new one"))).emailVerified);
  EXPECT_FALSE(accounts().passwordHash(user.uid)->contains(QStringLiteral("a brand new one")));
  EXPECT_TRUE(accounts().passwordHash(user.uid)->startsWith(QStringLiteral("$argon2id$")));
}

TEST_P(AccountConformance, EmailVerificationLinkAndAnonymousAccounts) {
  signUp();
  await(auth().sendEmailVerification());
  await(auth().applyActionCode(lastLink(QStringLiteral("verifyEmail"))));
  // The signed-in user shows the change at once, without a new sign-in.
  EXPECT_TRUE(auth().currentUser()->emailVerified);
  await(auth().signOut());
  const AuthUser anon = await(auth().signInAnonymously());
  EXPECT_TRUE(anon.isAnonymous);
  // A repeated anonymous sign-in returns the account already in use, so what the user has stored
  // under its uid stays reachable.
  EXPECT_EQ(await(auth().signInAnonymously()).uid, anon.uid);
  EXPECT_EQ(await(auth().getIdTokenResult()).claims.value(QStringLiteral("sign_in_provider")).toString(), QStringLiteral("anonymous"));
  // An anonymous account has no address to send a verification to.
  EXPECT_EQ(failureCode(auth().sendEmailVerification()), QStringLiteral("invalid-email"));
}

TEST_P(AccountConformance, DeletionRemovesTheUsersDocumentsEntriesAndUsernameButNobodyElses) {
  const AuthUser u = signUp();
  const QString mine = QStringLiteral("users/") + u.uid;
  cloud::DocumentStore& store = b_->store();
  await(store.set(mine, Map{{QStringLiteral("username"), QStringLiteral("Ada.L")}}));
  // The document is named after the username in lower case, so deletion has to convert "Ada.L" to
  // find it.
  await(store.set(QStringLiteral("usernames/ada.l"), Map{{QStringLiteral("uid"), u.uid}}));
  await(store.set(mine + QStringLiteral("/dailyStats/2026-03-10"), Map{{QStringLiteral("totalSeconds"), qint64(60)}}));
  // Leaderboard entries lie outside the user's own path and carry the uid at the end of their
  // name, so removing everything below users/ would miss them.
  const QString entry = QStringLiteral("leaderboard_daily/2026-03-10_") + u.uid;
  await(store.set(entry, Map{{QStringLiteral("uid"), u.uid}, {QStringLiteral("dateStr"), QStringLiteral("2026-03-10")},
                             {QStringLiteral("totalSeconds"), qint64(60)}}));
  // This path begins with the deleted user's whole uid plus one letter. A prefix match without the
  // following slash would remove it too. It is written through the back end because it belongs to
  // somebody else.
  const QString other = QStringLiteral("users/") + u.uid + QStringLiteral("x/dailyStats/2026-03-10");
  await(b_->backEnd().set(other, Map{{QStringLiteral("totalSeconds"), qint64(60)}}));

  clock_->advance(EmbeddedAuthService::kRecentLoginMs + 1000);
  // An old sign-in is refused before anything is removed, as the document checked next shows.
  // Signing in again renews the sign-in time and lets the deletion through.
  EXPECT_EQ(failureCode(auth().deleteCurrentUser()), QStringLiteral("requires-recent-login"));
  EXPECT_TRUE(stored(mine));
  await(auth().signOut());
  await(auth().signInWithEmailAndPassword(u.email, QStringLiteral("correct horse")));
  await(auth().deleteCurrentUser());
  EXPECT_FALSE(auth().currentUser());
  for (const QString& path : {mine, QStringLiteral("usernames/ada.l"), mine + QStringLiteral("/dailyStats/2026-03-10"), entry})
    EXPECT_FALSE(stored(path)) << path.toStdString();
  EXPECT_TRUE(stored(other));
  EXPECT_FALSE(accounts().byUid(u.uid));
  // The record can no longer be looked up, but the directory still remembers that this uid once
  // existed and was removed.
  EXPECT_TRUE(accounts().wasRemoved(u.uid));
  EXPECT_EQ(failureCode(auth().signInWithEmailAndPassword(u.email, QStringLiteral("correct horse"))), QStringLiteral("user-not-found"));
  EXPECT_NE(signUp().uid, u.uid);  // the address is free again
}

// Two separate suites let a test filter pick one back end by name. The lambda puts the parameter
// itself at the end of each test name, where an index would otherwise stand.
INSTANTIATE_TEST_SUITE_P(Embedded, AccountConformance, ::testing::Values("Embedded"),
                         [](const auto& info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(Network, AccountConformance, ::testing::Values("Network"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
