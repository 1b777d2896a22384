/*
 * Exercises the embedded account service from sign-up to account deletion, against real files in a
 * temporary profile. The tests call the service through auth_, and change accounts behind its back
 * through accounts_, as a back end or another process would. They then check returned users, error
 * codes, state signals, the caller seen by store(), and the files left on disk. Time is moved
 * through clock_ instead of waited for, so lockouts, link lifetimes and token expiry can be tested
 * at their exact limits. Calling openAuth() again plays an app restart: the service is rebuilt
 * while the account store and back end stay open.
 */
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <sqlite3.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/Diagnostics.h"
#include "platform/auth/AccountCommandLine.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/auth/AuthFixture.h"
#include "platform/auth/MailOutbox.h"
#include "platform/cloud/AccessPolicy.h"

using namespace orv;
using namespace orv::auth;
using orv::test::await;
using orv::test::failureCode;

namespace {

// Adds to the fixture what the tests need to read results from disk: links out of the mail outbox,
// and file permissions in a form that can be compared for equality.
class EmbeddedAuth : public orv::test::AuthFixture {
 protected:
  // The newest link of the given mode in the outbox.
  QString lastLink(const QString& mode = QStringLiteral("resetPassword")) const {
    // The link ends at white space or at a single quote, because the mail also prints it inside a
    // quoted shell command. Without the quote in the excluded set, the code taken from that
    // command would end in a stray character.
    const QRegularExpression re(QStringLiteral(R"(https://\S*mode=%1\S*oobCode=[^\s']+)").arg(mode));
    QString last;
    // Each match overwrites the one before, so the last link in the file wins. The result is empty
    // when nothing matches, which includes a missing outbox, since outbox() then returns an empty
    // string.
    for (auto it = re.globalMatch(outbox()); it.hasNext();) last = it.next().captured(0);
    return last;
  }
  QFile::Permissions ownerOnly() const { return QFile::ReadOwner | QFile::WriteOwner; }
  QFile::Permissions permissionsOf(const QString& file) const {
    // Qt reports the rights of the current user in the User bits, beside those of the owner. They
    // are masked out so that a private file compares equal to ownerOnly(); group and other bits
    // stay in and would fail the comparison.
    return QFileInfo(file).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
  }
};

// The token alone decides the outcome: one starting with "noaddress-" gives an identity without
// e-mail, "good" gives one fixed verified identity, and anything else throws invalid-credential.
struct FakeGoogle : IdentityProvider {
  QCoro::Task<ExternalIdentity> verify(OAuthCredential c) override {
    if (c.idToken.startsWith(QLatin1String("noaddress-")))  // a provider account without e-mail
      co_return ExternalIdentity{c.idToken, QString(), false, QString(), QString()};
    if (c.idToken != QLatin1String("good"))
      throw AuthError(QStringLiteral("invalid-credential"), QStringLiteral("bad token"));
    // The third value marks the address as verified. The test that joins a provider sign-in to an
    // existing password account uses this identity.
    co_return ExternalIdentity{QStringLiteral("g-123"), QStringLiteral("grace@example.com"), true,
                               QStringLiteral("Grace"), QStringLiteral("https://img.example/g.png")};
  }
};

TEST_F(EmbeddedAuth, SignUpSignOutSignInAndTheStateStream) {
  std::vector<std::optional<AuthUser>> seen;
  QObject context;
  auth_->subscribeAuthState(&context, [&](const std::optional<AuthUser>& u) { seen.push_back(u); });
  // Subscribing reports the current state at once, so entry 0 is the signed-out state. After that
  // come sign-up (1), the new display name (2) and sign-out (3), one entry for each change.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].has_value());

  const AuthUser created = signUp(QStringLiteral("Ada@Example.com"));
  // The address is kept as it was typed, capitals included, although the sign-in below finds the
  // account with a different spelling.
  EXPECT_EQ(created.email, QStringLiteral("Ada@Example.com"));
  EXPECT_FALSE(created.isAnonymous);
  EXPECT_EQ(created.uid.size(), 28);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1]->uid, created.uid);

  await(auth_->updateDisplayName(QStringLiteral("Ada")));
  EXPECT_EQ(auth_->currentUser()->displayName, QStringLiteral("Ada"));
  EXPECT_EQ(seen.size(), 3u);

  await(auth_->signOut());
  EXPECT_FALSE(auth_->currentUser());
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_FALSE(seen[3].has_value());

  // E-mail addresses match without regard to case.
  const AuthUser again = await(auth_->signInWithEmailAndPassword(QStringLiteral("ada@EXAMPLE.com"),
                                                                 QStringLiteral("correct horse")));
  EXPECT_EQ(again.uid, created.uid);
  EXPECT_EQ(again.displayName, QStringLiteral("Ada"));
}

TEST_F(EmbeddedAuth, EachErrorCodeOfTheAccountOperations) {
  signUp();
  await(auth_->signOut());
  const QString pw = QStringLiteral("correct horse");
  // Each call is wrapped in a lambda so that it starts when the loop reaches it, not while the
  // table is being built. The cases rely on ada's account existing and nobody being signed in. No
  // identity provider is installed, which is why the google.com credential is refused as not
  // allowed.
  const std::pair<std::function<QCoro::Task<AuthUser>()>, const char*> cases[] = {
      {[&] { return auth_->createUserWithEmailAndPassword(QStringLiteral("no-at-sign"), pw); }, "invalid-email"},
      {[&] { return auth_->createUserWithEmailAndPassword(QStringLiteral("b@example.com"), QStringLiteral("12345")); },
       "weak-password"},
      {[&] { return auth_->createUserWithEmailAndPassword(QStringLiteral("ADA@example.com"), pw); },
       "email-already-in-use"},
      {[&] { return auth_->signInWithEmailAndPassword(QStringLiteral("nobody@example.com"), pw); }, "user-not-found"},
      {[&] { return auth_->signInWithEmailAndPassword(QStringLiteral("ada@example.com"), QStringLiteral("nope!!")); },
       "wrong-password"},
      {[&] { return auth_->signInWithEmailAndPassword(QStringLiteral("ada@example.com"), QString()); },
       "invalid-credential"},
      {[&] { return auth_->signInWithEmailAndPassword(QStringLiteral("bad email@x"), pw); }, "invalid-email"},
      {[&] { return auth_->signInWithCredential({QStringLiteral("google.com"), QStringLiteral("t"), QStringLiteral("a")}); },
       "operation-not-allowed"},
  };
  for (const auto& [call, code] : cases) EXPECT_EQ(failureCode(call()), QLatin1String(code)) << code;
  EXPECT_EQ(failureCode(auth_->updateDisplayName(QStringLiteral("x"))), QStringLiteral("no-current-user"));
  EXPECT_EQ(failureCode(auth_->getIdTokenResult()), QStringLiteral("no-current-user"));
  // None of the failed attempts may leave a user signed in.
  EXPECT_FALSE(auth_->currentUser());

  const QString uid = accounts_->byEmail(QStringLiteral("ada@example.com"))->uid;
  accounts_->setDisabled(uid, true, 0, QStringLiteral("spam"));
  EXPECT_EQ(failureCode(auth_->signInWithEmailAndPassword(QStringLiteral("ada@example.com"), pw)),
            QStringLiteral("user-disabled"));
  accounts_->setDisabled(uid, false, 0, QString());

  // The account service cannot be reached: another process holds the file.
  accounts_->setBusyTimeoutMs(50);
  // SQLite locks belong to a connection, so a second one opened here blocks the service just as
  // another process would. The 50 ms timeout set above keeps the sign-in from waiting long for the
  // lock.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(accountsFile()).constData(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(failureCode(auth_->signInWithEmailAndPassword(QStringLiteral("ada@example.com"), pw)),
            QStringLiteral("network-request-failed"));
  // The lock has to be released before the last sign-in, which shows that the service recovers by
  // itself once the file is free.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(await(auth_->signInWithEmailAndPassword(QStringLiteral("ada@example.com"), pw)).uid == uid);
}

TEST_F(EmbeddedAuth, RepeatedWrongPasswordsLockTheAccountForAWhile) {
  signUp();
  await(auth_->signOut());
  const QString email = QStringLiteral("ada@example.com");
  // The attempt that fills the count still answers wrong-password; only the next one reports the
  // lock. The passwords differ from each other, so the limit counts failures and not repeats of
  // one guess.
  for (int i = 0; i < EmbeddedAuthService::kMaxFailedSignIns; ++i)
    EXPECT_EQ(failureCode(auth_->signInWithEmailAndPassword(email, QStringLiteral("guess-%1").arg(i))),
              QStringLiteral("wrong-password"));
  // Locked now, even with the right password.
  EXPECT_EQ(failureCode(auth_->signInWithEmailAndPassword(email, QStringLiteral("correct horse"))),
            QStringLiteral("too-many-requests"));
  // One second before the end of the lockout the account is still locked. The 2000 ms added next
  // bring the clock to one second past the end. The sign-in then succeeds, so the attempts refused
  // in between did not prolong the lock.
  clock_->advance(EmbeddedAuthService::kLockoutMs - 1000);
  EXPECT_EQ(failureCode(auth_->signInWithEmailAndPassword(email, QStringLiteral("correct horse"))),
            QStringLiteral("too-many-requests"));
  clock_->advance(2000);
  EXPECT_TRUE(await(auth_->signInWithEmailAndPassword(email, QStringLiteral("correct horse"))).uid.size() > 0);
  // A success starts the count again.
  await(auth_->signOut());
  EXPECT_EQ(failureCode(auth_->signInWithEmailAndPassword(email, QStringLiteral("wrong"))), QStringLiteral("wrong-password"));
  // The count is 1 and not one more than the earlier failures, which shows that the successful
  // sign-in cleared them.
  EXPECT_EQ(accounts_->failures(auth_->accounts().byEmail(email)->uid).count, 1);
}

TEST_F(EmbeddedAuth, TheAccountsFileHoldsHashesNotPasswordsAndIsPrivate) {
  const QString password = QStringLiteral("Pa55-unique-word");
  // This has to come before the sign-up, because SetUp() chose the minimum cost and the hash
  // records the cost it was made with.
  setMinimumHashCostForTests(false);  // the real cost: Argon2id, 64 MiB, 2 passes
  signUp(QStringLiteral("ada@example.com"), password);
  // Argon2 counts memory in KiB, so m=65536 is 64 MiB, and t=2 is the number of passes.
  EXPECT_TRUE(accounts_->passwordHash(auth_->currentUser()->uid)->startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=2,")));
  accounts_.reset();
  auth_.reset();  // close the file so its journal is folded in
  QByteArray bytes;
  // The pattern also takes in files that SQLite keeps beside the database, such as a journal, so a
  // password left in one of those would be found too.
  for (const QString& f : QDir(QFileInfo(accountsFile()).absolutePath()).entryList({QStringLiteral("accounts.sqlite*")})) {
    QFile file(QFileInfo(accountsFile()).absoluteDir().filePath(f));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    bytes += file.readAll();
  }
  EXPECT_FALSE(bytes.contains(password.toUtf8()));
  // Finding the hash proves that the bytes read do contain the account. Without this check, the
  // search for the password could pass on an empty or unrelated read.
  EXPECT_TRUE(bytes.contains("$argon2id$"));
  EXPECT_EQ(permissionsOf(accountsFile()), ownerOnly());
}

TEST_F(EmbeddedAuth, ADamagedAccountsFileIsKeptAsideReportedAndReplaced) {
  signUp(QStringLiteral("ada@example.com"), QStringLiteral("Pa55-word"));
  const QString uid = auth_->currentUser()->uid;
  // The service, the back end and the fixture share the account store, so all three let go of it
  // before the file is overwritten. Otherwise an open connection could still work on the damaged
  // file.
  auth_.reset();
  backend_.reset();
  accounts_.reset();
  // Damaged in place: its first page overwritten.
  {
    QFile f(accountsFile());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The write starts at offset 0 and so destroys the SQLite header, without which the file is no
    // longer recognised as a database. The rest of the file stays as it was.
    f.write(QByteArray(4096, 'x'));
  }
  // Nothing has been moved yet: the damage is noticed when a store opens the file, not when it
  // happens.
  EXPECT_EQ(AccountStore::corruptFileMovedTo(accountsFile()), QString());
  const AccountStore fresh(accountsFile());  // opens as the next start would
  const QString kept = AccountStore::corruptFileMovedTo(accountsFile());
  ASSERT_TRUE(kept.startsWith(accountsFile() + QStringLiteral(".corrupt-"))) << kept.toStdString();
  QFile keptFile(kept);
  ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
  // The leading x bytes show that the file set aside is the damaged one itself, not a repaired or
  // empty copy.
  EXPECT_TRUE(keptFile.readAll().startsWith(QByteArray(4096, 'x')));
  EXPECT_EQ(permissionsOf(kept), ownerOnly());
  EXPECT_FALSE(fresh.byUid(uid).has_value());
  // The replacement is a working store of its own: it does not know the old uid, yet already has a
  // 32-byte secret for signing tokens.
  EXPECT_EQ(fresh.tokenSecret().size(), 32);
}

TEST_F(EmbeddedAuth, ARestartKeepsTheSessionInAPrivateFile) {
  const AuthUser user = signUp();
  EXPECT_EQ(permissionsOf(options().sessionFile), ownerOnly());
  // Only the service object is replaced, so the signed-in user can come back only from what was
  // saved on disk.
  openAuth();  // a new service on the same profile, as after an app restart
  ASSERT_TRUE(auth_->currentUser());
  EXPECT_EQ(auth_->currentUser()->uid, user.uid);
  EXPECT_TRUE(await(auth_->getIdTokenResult()).token.size() > 0);

  await(auth_->signOut());
  openAuth();
  EXPECT_FALSE(auth_->currentUser());

  // A damaged session file is reported and leaves the user signed out.
  ASSERT_TRUE(writePrivateFile(options().sessionFile, "{not json"));
  // The capture has to exist before openAuth(), because the damaged session is reported while the
  // service is being opened.
  DiagnosticsCapture diag;
  openAuth();
  EXPECT_FALSE(auth_->currentUser());
  EXPECT_TRUE(diag.containsPrefix(QStringLiteral("Sign-in session not restored: ")));
  // The unreadable file is left where it is and not deleted.
  EXPECT_TRUE(QFile::exists(options().sessionFile));
}

TEST_F(EmbeddedAuth, TokensAreSignedExpireAndForcedRefreshRereadsTheClaims) {
  const AuthUser user = signUp();
  const IdTokenResult first = await(auth_->getIdTokenResult());
  EXPECT_EQ(first.claims.value(QStringLiteral("sub")).toString(), user.uid);
  EXPECT_EQ(first.claims.value(QStringLiteral("email")).toString(), user.email);
  EXPECT_EQ(first.expirationMs - first.issuedAtMs, kIdTokenLifetimeMs);
  const QByteArray& secret = accounts_->tokenSecret();
  EXPECT_TRUE(verifyIdToken(first.token, secret, clock_->nowMs()));

  QString why;
  // A payload changed after signing, and a token signed with another key.
  QStringList parts = first.token.split(QLatin1Char('.'));
  QVariantMap forgedClaims = first.claims;
  forgedClaims.insert(QStringLiteral("admin"), true);
  // A token has three parts joined by dots: header, payload and signature. Signing the changed
  // claims with a random key is just a way to get a well-formed payload part, which is then put
  // between the original header and signature. The signature no longer matches, so the token is
  // refused as invalid.
  const QString forgedPayload = signIdToken(forgedClaims, randomBytes(32)).split(QLatin1Char('.'))[1];
  EXPECT_FALSE(verifyIdToken(parts[0] + QLatin1Char('.') + forgedPayload + QLatin1Char('.') + parts[2], secret,
                             clock_->nowMs(), &why));
  EXPECT_EQ(why, QStringLiteral("invalid-id-token"));
  EXPECT_FALSE(verifyIdToken(signIdToken(forgedClaims, randomBytes(32)), secret, clock_->nowMs(), &why));
  EXPECT_FALSE(verifyIdToken(QStringLiteral("a.b"), secret, clock_->nowMs(), &why));
  // The limit is exclusive: a token is already expired when the clock equals its expiration time.
  // The signature is good here, so the reason differs from that of a forged token.
  EXPECT_FALSE(verifyIdToken(first.token, secret, first.expirationMs, &why));
  EXPECT_EQ(why, QStringLiteral("id-token-expired"));

  // Claims change on the back end: the cached token keeps the old ones until a forced refresh.
  accounts_->setClaims(user.uid, {{QStringLiteral("admin"), true}});
  clock_->advance(1000);
  EXPECT_FALSE(await(auth_->getIdTokenResult()).claims.contains(QStringLiteral("admin")));
  const IdTokenResult refreshed = await(auth_->getIdTokenResult(true));
  EXPECT_EQ(refreshed.claims.value(QStringLiteral("admin")), QVariant(true));
  EXPECT_NE(refreshed.token, first.token);
  // Near expiry a plain read refreshes by itself.
  clock_->setNow(refreshed.expirationMs - 1000);
  // With one second left the cached token is not handed out again. The later expiration time
  // proves that a new one was issued without a forced refresh.
  EXPECT_GT(await(auth_->getIdTokenResult()).expirationMs, refreshed.expirationMs);
}

TEST_F(EmbeddedAuth, ABannedUsersSessionEndsAtTheNextRefresh) {
  const AuthUser user = signUp();
  int changes = 0;
  // Connected after the sign-up, so the one change counted below is the sign-out caused by the
  // refused refresh.
  QObject::connect(auth_.get(), &AuthService::authStateChanged, [&] { ++changes; });
  // An end time of 0 means a ban without an end. It is not taken as a moment long past, or the
  // refresh below would succeed.
  accounts_->setDisabled(user.uid, true, 0, QString());
  EXPECT_EQ(failureCode(auth_->getIdTokenResult(true)), QStringLiteral("user-disabled"));
  EXPECT_FALSE(auth_->currentUser());
  EXPECT_EQ(changes, 1);
  openAuth();
  EXPECT_FALSE(auth_->currentUser());  // nor does the saved session come back

  // A temporary ban ends by itself; the background refresh ends sessions that make no calls.
  accounts_->setDisabled(user.uid, true, clock_->nowMs() + 60 * 60 * 1000, QString());
  EXPECT_EQ(failureCode(auth_->signInWithEmailAndPassword(user.email, QStringLiteral("correct horse"))),
            QStringLiteral("user-disabled"));
  // The ban was set to end one hour after the current time, and the clock moves by exactly that
  // hour (3,600,000 ms). The sign-in succeeds, so the end time itself no longer belongs to the
  // ban.
  clock_->advance(60 * 60 * 1000);
  await(auth_->signInWithEmailAndPassword(user.email, QStringLiteral("correct horse")));
  accounts_->setDisabled(user.uid, true, 0, QString());
  DiagnosticsCapture diag;
  // Nothing is called on the service here. Moving the clock by a whole token lifetime makes the
  // background refresh fall due, and that refresh finds the ban and signs the user out.
  clock_->advance(kIdTokenLifetimeMs);
  EXPECT_FALSE(auth_->currentUser());
  EXPECT_TRUE(diag.containsPrefix(QStringLiteral("ID token refresh failed: ")));
}

TEST_F(EmbeddedAuth, PasswordResetGoesThroughAPrivateOutboxWithAOneTimeLink) {
  const AuthUser user = signUp();
  await(auth_->signOut());
  EXPECT_EQ(failureCode(auth_->sendPasswordResetEmail(QStringLiteral("nobody@example.com"))),
            QStringLiteral("user-not-found"));
  EXPECT_FALSE(QFile::exists(options().outboxFile));  // nothing claimed, nothing written

  await(auth_->sendPasswordResetEmail(QStringLiteral("ADA@example.com")));
  EXPECT_EQ(permissionsOf(options().outboxFile), ownerOnly());
  EXPECT_TRUE(outbox().contains(QStringLiteral("To: ada@example.com")));
  const QString link = lastLink();
  ASSERT_FALSE(link.isEmpty());
  EXPECT_TRUE(link.startsWith(QStringLiteral("https://auth.orvane.app/__/auth/action?mode=resetPassword&oobCode=")));
  // Sending the mail proves nothing about the mailbox, so the address stays unverified until the
  // link is redeemed.
  EXPECT_FALSE(accounts_->byUid(user.uid)->emailVerified);

  EXPECT_EQ(await(auth_->verifyPasswordResetCode(link)), QStringLiteral("ada@example.com"));
  // Neither checking the code nor a refused password uses it up: the same link still works in the
  // next call. Only a completed reset spends it, after which it is reported as invalid.
  EXPECT_EQ(failureCode(auth_->confirmPasswordReset(link, QStringLiteral("short"))), QStringLiteral("weak-password"));
  await(auth_->confirmPasswordReset(link, QStringLiteral("a brand new one")));
  EXPECT_EQ(failureCode(auth_->confirmPasswordReset(link, QStringLiteral("again and again"))),
            QStringLiteral("invalid-action-code"));
  EXPECT_EQ(failureCode(auth_->signInWithEmailAndPassword(user.email, QStringLiteral("correct horse"))),
            QStringLiteral("wrong-password"));
  await(auth_->signInWithEmailAndPassword(user.email, QStringLiteral("a brand new one")));
  EXPECT_TRUE(auth_->currentUser()->emailVerified);  // the link reached the owner's mailbox

  // Links expire after an hour; a bare code works like the link.
  await(auth_->sendPasswordResetEmail(user.email));
  const QString code = EmbeddedAuthService::actionCodeFrom(lastLink());
  // Moves the clock by exactly the lifetime, so a code is already expired at that moment and not
  // just after it. A known but late code gives a different error from one that was never issued.
  clock_->advance(EmbeddedAuthService::kActionCodeLifetimeMs);
  EXPECT_EQ(failureCode(auth_->verifyPasswordResetCode(code)), QStringLiteral("expired-action-code"));
  EXPECT_EQ(failureCode(auth_->verifyPasswordResetCode(QStringLiteral("made-up"))), QStringLiteral("invalid-action-code"));
}

TEST_F(EmbeddedAuth, AnOutboxThatCannotBeWrittenFailsTheReset) {
  signUp();
  // A directory cannot be opened as a file for writing, so the mail cannot be stored and the
  // caller must hear of it instead of being told that a link is on its way.
  QDir().mkpath(options().outboxFile);  // a folder where the file should be
  EXPECT_EQ(failureCode(auth_->sendPasswordResetEmail(QStringLiteral("ada@example.com"))), QStringLiteral("internal-error"));
}

TEST_F(EmbeddedAuth, EmailVerificationLink) {
  const AuthUser user = signUp();
  await(auth_->sendEmailVerification());
  int changes = 0;
  QObject::connect(auth_.get(), &AuthService::authStateChanged, [&] { ++changes; });
  await(auth_->applyActionCode(lastLink(QStringLiteral("verifyEmail"))));
  EXPECT_TRUE(auth_->currentUser()->emailVerified);
  EXPECT_EQ(changes, 1);
  // This is a plain read without a forced refresh, so redeeming the link must also have replaced
  // the claims of the cached token.
  EXPECT_EQ(await(auth_->getIdTokenResult()).claims.value(QStringLiteral("email_verified")), QVariant(true));
  // A reset code is not a verification code.
  await(auth_->sendPasswordResetEmail(user.email));
  // lastLink() picks the reset link by default. Its code is genuine and unused, so it is refused
  // for its purpose alone.
  EXPECT_EQ(failureCode(auth_->applyActionCode(lastLink())), QStringLiteral("invalid-action-code"));
}

TEST_F(EmbeddedAuth, CommandLineResetReadsTheNewPasswordTwice) {
  signUp();
  await(auth_->sendPasswordResetEmail(QStringLiteral("ada@example.com")));
  // The mail's only way to redeem its link is the command it prints (the app has no screen for links).
  const QRegularExpressionMatch command =
      QRegularExpression(QStringLiteral(R"(\n  orvane --reset-password '([^']+)'\n)")).match(outbox());
  ASSERT_TRUE(command.hasMatch()) << outbox().toStdString();
  EXPECT_EQ(command.captured(1), lastLink());
  EXPECT_FALSE(outbox().contains(QStringLiteral("sign-in screen")));
  // Each run gets a fresh parser and in-memory streams, and redeems the same link. The value -1
  // stands for "no account command given", which keeps that case apart from the exit codes 0 and
  // 1.
  const auto run = [&](const QString& input) {
    QCommandLineParser parser;
    addAccountCommandLineOptions(parser);
    parser.parse({QStringLiteral("orvane"), QStringLiteral("--reset-password"), command.captured(1)});
    // The streams keep pointers to these strings, so the strings are declared first and outlive
    // them.
    QString inText = input, outText, errText;
    QTextStream in(&inText), out(&outText), err(&errText);
    return runAccountCommandLine(parser, *auth_, in, out, err).value_or(-1);
  };
  // Two different passwords end the command before the code is spent, which is why the next run
  // can still succeed with it.
  EXPECT_EQ(run(QStringLiteral("first pass\nsecond pass\n")), 1);
  EXPECT_EQ(run(QStringLiteral("first pass\nfirst pass\n")), 0);
  EXPECT_EQ(run(QStringLiteral("first pass\nfirst pass\n")), 1);  // used up
  await(auth_->signOut());
  EXPECT_TRUE(await(auth_->signInWithEmailAndPassword(QStringLiteral("ada@example.com"), QStringLiteral("first pass")))
                  .emailVerified);

  // Without an account option the result is empty and not an exit code, so a caller can tell an
  // ordinary start from a finished command.
  QCommandLineParser none;
  addAccountCommandLineOptions(none);
  none.parse({QStringLiteral("orvane")});
  QString s;
  QTextStream in(&s), out(&s), err(&s);
  EXPECT_FALSE(runAccountCommandLine(none, *auth_, in, out, err).has_value());
}

TEST_F(EmbeddedAuth, AnonymousAccounts) {
  const AuthUser anon = await(auth_->signInAnonymously());
  EXPECT_TRUE(anon.isAnonymous);
  EXPECT_TRUE(anon.email.isEmpty());
  EXPECT_EQ(await(auth_->signInAnonymously()).uid, anon.uid);  // already signed in anonymously
  EXPECT_EQ(await(auth_->getIdTokenResult()).claims.value(QStringLiteral("sign_in_provider")).toString(),
            QStringLiteral("anonymous"));
  // An anonymous account has no address to send to, and the service reports that as an invalid
  // e-mail.
  EXPECT_EQ(failureCode(auth_->sendEmailVerification()), QStringLiteral("invalid-email"));
  await(auth_->signOut());
  // After a sign-out, the next anonymous sign-in makes a new account and does not return to the
  // old one.
  EXPECT_NE(await(auth_->signInAnonymously()).uid, anon.uid);
}

TEST_F(EmbeddedAuth, GoogleCredentialsThroughAnInstalledProvider) {
  // The provider is registered under the same id that the credentials carry; that id links a
  // credential to the object that checks it.
  auth_->setIdentityProvider(QStringLiteral("google.com"), std::make_shared<FakeGoogle>());
  const OAuthCredential good{QStringLiteral("google.com"), QStringLiteral("good"), QStringLiteral("at")};
  EXPECT_EQ(failureCode(auth_->signInWithCredential({QStringLiteral("google.com"), QStringLiteral("bad"), {}})),
            QStringLiteral("invalid-credential"));
  const AuthUser first = await(auth_->signInWithCredential(good));
  EXPECT_EQ(first.email, QStringLiteral("grace@example.com"));
  EXPECT_EQ(first.displayName, QStringLiteral("Grace"));
  EXPECT_TRUE(first.emailVerified);
  await(auth_->signOut());
  EXPECT_EQ(await(auth_->signInWithCredential(good)).uid, first.uid);
  // No password: the e-mail sign-in of that account refuses any password.
  await(auth_->signOut());
  EXPECT_EQ(failureCode(auth_->signInWithEmailAndPassword(first.email, QStringLiteral("whatever"))),
            QStringLiteral("wrong-password"));
  // Several provider accounts without an address can exist side by side.
  const AuthUser a = await(auth_->signInWithCredential({QStringLiteral("google.com"), QStringLiteral("noaddress-1"), {}}));
  // The fake uses the token as the provider's user id, so these two are different people. Their
  // empty addresses must not count as a duplicate or be matched with each other, or both sign-ins
  // would end in one account.
  const AuthUser b = await(auth_->signInWithCredential({QStringLiteral("google.com"), QStringLiteral("noaddress-2"), {}}));
  EXPECT_NE(a.uid, b.uid);
  EXPECT_TRUE(b.email.isEmpty());
}

TEST_F(EmbeddedAuth, AVerifiedProviderJoinsTheExistingAccountOfItsAddress) {
  const AuthUser byMail = signUp(QStringLiteral("Grace@example.com"));
  await(auth_->signOut());
  auth_->setIdentityProvider(QStringLiteral("google.com"), std::make_shared<FakeGoogle>());
  EXPECT_EQ(await(auth_->signInWithCredential({QStringLiteral("google.com"), QStringLiteral("good"), {}})).uid,
            byMail.uid);
}

}  // namespace

namespace {

using cloud::Map;

TEST_F(EmbeddedAuth, TheStoresCallerFollowsSignInRefreshAndSignOut) {
  const AuthUser user = signUp();
  // This is a copy of the caller, so it does not follow later changes and has to be read again
  // after the refresh.
  cloud::Caller c = store().caller();
  EXPECT_EQ(c.uid, user.uid);
  EXPECT_EQ(c.email, user.email);
  EXPECT_FALSE(c.anonymous);
  EXPECT_FALSE(c.emailVerified);
  EXPECT_FALSE(c.isAdmin());

  accounts_->setClaims(user.uid, {{QStringLiteral("admin"), true}});
  accounts_->setEmailVerified(user.uid, true);
  await(auth_->getIdTokenResult(true));
  c = store().caller();
  EXPECT_TRUE(c.isAdmin());
  EXPECT_TRUE(c.emailVerified);

  // The caller is already set when the state stream reports the change.
  QString seenUid = QStringLiteral("unset");
  // The slot reads the caller while the signal is being delivered, so it records what any listener
  // would see at that moment. The starting value "unset" differs from the empty uid of a
  // signed-out caller, which shows that the slot ran.
  QObject::connect(auth_.get(), &AuthService::authStateChanged, [&] { seenUid = store().caller().uid; });
  await(auth_->signOut());
  EXPECT_EQ(seenUid, QString());
  EXPECT_FALSE(store().caller().signedIn());
  const AuthUser anon = await(auth_->signInAnonymously());
  EXPECT_EQ(seenUid, anon.uid);
  EXPECT_TRUE(store().caller().anonymous);

  openAuth();  // a restored session sets the caller too
  EXPECT_EQ(store().caller().uid, anon.uid);
}

class AccountDeletion : public EmbeddedAuth {
 protected:
  // Signs up first, since that sets the caller under which store() writes the two documents. The
  // username keeps its capitals in the user document, while the reservation uses the lower-case
  // form as its id: "Ada.L" is reserved at usernames/ada.l.
  AuthUser userWithProfile() {
    const AuthUser u = signUp();
    await(store().set(QStringLiteral("users/") + u.uid, Map{{QStringLiteral("username"), QStringLiteral("Ada.L")}}));
    await(store().set(QStringLiteral("usernames/ada.l"), Map{{QStringLiteral("uid"), u.uid}}));
    return u;
  }
  // Looked at by another signed-in user: the deleted user is signed out.
  bool exists(const QString& path) { return await(clientFor(QStringLiteral("observer")).getDocument(path)).exists; }
  // Whether the document is stored, as the back end sees it (others may not read every document).
  bool storedAtAll(const QString& path) { return await(backEndStore().getDocument(path)).exists; }
  // The day, week and month leaderboard entries of uid for 10 March 2026, written by client (uid's).
  QStringList seedBoardEntries(cloud::DocumentStore& client, const QString& uid) {
    // Pairs each collection with the field that holds its period; the keys below follow the same
    // order. 10 March 2026 is a Tuesday, so its week is named after Monday, 2026-03-09.
    const std::pair<const char*, const char*> entries[] = {{"leaderboard_daily", "dateStr"}, {"leaderboard_weekly", "weekStr"},
                                                           {"leaderboard_monthly", "monthStr"}};
    const QString keys[] = {QStringLiteral("2026-03-10"), QStringLiteral("2026-03-09"), QStringLiteral("2026-03")};
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
      // The uid comes last in the id, as in leaderboard_daily/2026-03-10_ followed by the uid.
      paths.append(QLatin1String(entries[i].first) + QLatin1Char('/') + keys[i] + QLatin1Char('_') + uid);
      await(client.set(paths.back(), Map{{QStringLiteral("uid"), uid}, {QLatin1String(entries[i].second), keys[i]},
                                         {QStringLiteral("totalSeconds"), qint64(60)}}));
    }
    return paths;
  }
};

TEST_F(AccountDeletion, RemovesAccountUserDocumentAndUsernameTogether) {
  const AuthUser u = userWithProfile();
  await(auth_->deleteCurrentUser());
  EXPECT_FALSE(auth_->currentUser());
  EXPECT_FALSE(exists(QStringLiteral("users/") + u.uid));
  EXPECT_FALSE(exists(QStringLiteral("usernames/ada.l")));
  EXPECT_FALSE(accounts_->byUid(u.uid));
  // The error is user-not-found and not wrong-password, so the account itself is gone and not just
  // locked or stripped of its password.
  EXPECT_EQ(failureCode(auth_->signInWithEmailAndPassword(u.email, QStringLiteral("correct horse"))),
            QStringLiteral("user-not-found"));
  // The address is free again.
  EXPECT_NE(signUp().uid, u.uid);
}

TEST_F(AccountDeletion, EveryDocumentOfTheUserAndItsLeaderboardEntriesGoButNobodyElses) {
  const AuthUser u = userWithProfile();
  const QString mine = QStringLiteral("users/") + u.uid;
  // The user's own documents, written as the app writes them (through the user's session).
  const QStringList gone{mine + QStringLiteral("/dailyStats/2026-03-10"), mine + QStringLiteral("/breaks/b1"),
                         mine + QStringLiteral("/study_sessions/s1"), mine + QStringLiteral("/subjects/bio"),
                         mine + QStringLiteral("/inbox/m1")};
  for (const QString& path : gone) {
    // The inbox is the back end's to write.
    cloud::DocumentStore& writer = path.contains(QStringLiteral("/inbox/")) ? static_cast<cloud::DocumentStore&>(backEndStore()) : store();
    await(writer.set(path, Map{{QStringLiteral("totalSeconds"), qint64(60)}}));
  }
  const QStringList boards = seedBoardEntries(store(), u.uid);
  // Another user's documents, one whose uid starts with this uid included.
  const QString lookalike = u.uid + QStringLiteral("x");
  // The other uid is this one with an x added, so both paths begin with the full path of something
  // that must go. A removal that matched by bare prefix, without the slash or the end of the id,
  // would take these too.
  const QStringList kept{QStringLiteral("users/") + lookalike + QStringLiteral("/dailyStats/2026-03-10"),
                         QStringLiteral("leaderboard_daily/2026-03-10_") + lookalike};
  await(clientFor(lookalike).set(kept[0], Map{{QStringLiteral("totalSeconds"), qint64(60)}}));
  seedBoardEntries(clientFor(lookalike), lookalike);

  await(auth_->deleteCurrentUser());
  // Read through the back end, because a refusal to read under the access rules would not tell
  // whether the document is still stored.
  for (const QString& path : gone + boards) EXPECT_FALSE(storedAtAll(path)) << path.toStdString();
  for (const QString& path : kept) EXPECT_TRUE(storedAtAll(path)) << path.toStdString();
  EXPECT_FALSE(storedAtAll(mine));
}

TEST_F(AccountDeletion, AReservationOfSomeoneElseStays) {
  // The user document will claim the name Ada.L while the reservation holds the uid of someone
  // else. The deletion therefore has to look at the owner written in the reservation and not go by
  // the name alone.
  const AuthUser u = signUp();
  await(store().set(QStringLiteral("users/") + u.uid, Map{{QStringLiteral("username"), QStringLiteral("Ada.L")}}));
  // other's reservation, as other's username change left it.
  await(backEndStore().set(QStringLiteral("usernames/ada.l"), Map{{QStringLiteral("uid"), QStringLiteral("other")}}));
  await(auth_->deleteCurrentUser());
  EXPECT_TRUE(await(clientFor(QStringLiteral("other")).getDocument(QStringLiteral("usernames/ada.l"))).exists);
  EXPECT_FALSE(await(clientFor(QStringLiteral("other")).getDocument(QStringLiteral("users/") + u.uid)).exists);
}

// Refuses the removal of leaderboard entries while on: nothing else may go either.
struct RefuseBoardDeletes : cloud::AccessPolicy {
  // The flag sits behind a pointer so that the test can lift the refusal while the policy stays
  // installed in the store.
  std::shared_ptr<bool> on = std::make_shared<bool>(true);
  cloud::AccessDecision decide(const cloud::AccessRequest& r) const override {
    if (*on && r.op == cloud::AccessRequest::Op::Delete && r.path.startsWith(QLatin1String("leaderboard_")))
      return cloud::AccessDecision::deny(QStringLiteral("no"));
    return cloud::AccessDecision::allow();
  }
};

TEST_F(AccountDeletion, AFailedDeletionLeavesEverythingInPlace) {
  const AuthUser u = userWithProfile();
  const QString day = QStringLiteral("users/") + u.uid + QStringLiteral("/dailyStats/2026-03-10");
  await(store().set(day, Map{{QStringLiteral("totalSeconds"), qint64(60)}}));
  const QStringList boards = seedBoardEntries(store(), u.uid);
  auto refuse = std::make_shared<RefuseBoardDeletes>();
  // Added after the documents were written, just before the deletion. One refused leaderboard
  // entry must fail the whole removal, so the user document, the daily entry and the username are
  // checked along with the boards.
  store().addRestriction(refuse);
  EXPECT_EQ(failureCode(auth_->deleteCurrentUser()), QStringLiteral("permission-denied"));
  *refuse->on = false;
  for (const QString& path : QStringList{QStringLiteral("users/") + u.uid, day, QStringLiteral("usernames/ada.l")} + boards)
    EXPECT_TRUE(storedAtAll(path)) << path.toStdString();
  EXPECT_EQ(auth_->currentUser()->uid, u.uid);
  await(auth_->signOut());
  // An account still marked as being deleted would answer user-not-found here, so the sign-in
  // shows that the failed attempt left no such mark behind.
  EXPECT_EQ(await(auth_->signInWithEmailAndPassword(u.email, QStringLiteral("correct horse"))).uid, u.uid);
}

TEST_F(AccountDeletion, NeedsARecentSignIn) {
  const AuthUser u = userWithProfile();
  // One second past the period in which a sign-in counts as recent. The refusal must come before
  // anything is removed, and a new sign-in starts the period again.
  clock_->advance(EmbeddedAuthService::kRecentLoginMs + 1000);
  EXPECT_EQ(failureCode(auth_->deleteCurrentUser()), QStringLiteral("requires-recent-login"));
  EXPECT_TRUE(exists(QStringLiteral("users/") + u.uid));
  await(auth_->signOut());
  await(auth_->signInWithEmailAndPassword(u.email, QStringLiteral("correct horse")));
  await(auth_->deleteCurrentUser());
  EXPECT_FALSE(accounts_->byUid(u.uid));
}

TEST_F(AccountDeletion, AnInterruptedDeletionIsFinishedOrUndone) {
  // Two removals cut short: one before its documents went, one after.
  const AuthUser kept = userWithProfile();
  await(auth_->signOut());
  // Bob never gets a user document, which is just how an account looks when its removal was cut
  // short after the documents went. The account in kept still has its document, so its removal
  // counts as not yet done.
  const AuthUser gone = signUp(QStringLiteral("bob@example.com"));
  await(auth_->signOut());
  accounts_->markDeleting(kept.uid, clock_->nowMs());
  accounts_->markDeleting(gone.uid, clock_->nowMs());
  // While the mark is set, the account is treated as if it did not exist, even with the right
  // password.
  EXPECT_EQ(failureCode(auth_->signInWithEmailAndPassword(kept.email, QStringLiteral("correct horse"))),
            QStringLiteral("user-not-found"));
  await(auth_->finishInterruptedDeletions());  // too recent: another process may still be at it
  EXPECT_TRUE(accounts_->byUid(gone.uid));
  clock_->advance(11 * 60 * 1000);
  await(auth_->finishInterruptedDeletions());
  // Eleven minutes after the marks were set, the same call acts on both. The account without a
  // user document is removed for good, and the one that still has its document loses its mark and
  // can sign in again.
  EXPECT_FALSE(accounts_->byUid(gone.uid));
  ASSERT_TRUE(accounts_->byUid(kept.uid));
  EXPECT_EQ(await(auth_->signInWithEmailAndPassword(kept.email, QStringLiteral("correct horse"))).uid, kept.uid);
}

}  // namespace

namespace {

// The lookup by uid keeps its statement: it must still read what another
// connection (another process) wrote since, and serve threads at once.
TEST_F(EmbeddedAuth, TheLookupByUidSeesOtherConnectionsWritesAndServesThreadsAtOnce) {
  AccountStore store(accountsFile());
  const Account a = store.createAccount(QStringLiteral("ana@example.com"), QString(), QStringLiteral("Ana"), QString(),
                                        false, 1000);
  const Account b = store.createAccount(QStringLiteral("bo@example.com"), QString(), QStringLiteral("Bo"), QString(),
                                        false, 1000);
  // The first lookup runs before the other connection writes, so the later ones reuse a statement
  // that has already returned the old values. This is where stale data would show.
  ASSERT_EQ(store.byUid(a.uid)->displayName, QStringLiteral("Ana"));
  {
    AccountStore other(accountsFile());
    other.setDisplayName(a.uid, QStringLiteral("Ana Lee"));
    other.setDisabled(b.uid, true, 0, QStringLiteral("spam"));
  }
  EXPECT_EQ(store.byUid(a.uid)->displayName, QStringLiteral("Ana Lee"));
  EXPECT_TRUE(store.byUid(b.uid)->disabled);
  EXPECT_FALSE(store.byUid(QStringLiteral("nobody")));

  // The threads only count mismatches, and the single check follows after they end. The counter is
  // atomic because all four may raise it at once.
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      // Odd threads look up a and even ones b, two threads each. If concurrent lookups shared a
      // bound uid or a result row, a thread would get the other account or a mixture of both,
      // which the comparison of uid and email catches.
      const Account& mine = t % 2 ? a : b;
      for (int i = 0; i < 200; ++i) {
        const auto got = store.byUid(mine.uid);
        if (!got || got->uid != mine.uid || got->email != mine.email) ++wrong;
      }
    });
  // The threads use local variables by reference, so they must all have ended before the count is
  // read and those variables go away.
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
