/*
 * Answers account messages by turning each one into calls on the account store and handing a map
 * to the Done callback. handle picks the branch: most answer before it returns, while signUp,
 * signIn and confirmReset pass the password work to acctOffThread and answer later. Errors are
 * thrown along the way and become answers in handle or, after the worker step, in acctOffThread.
 * Accounts looked up by refusal stay in known_ until accountChanged drops them. Deleting an
 * account spans the store and the document engine, so it is marked first and
 * finishInterruptedDeletions can settle one that stopped halfway.
 */
#include "server/AccountServer.h"

#include <QFuture>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include "common/Diagnostics.h"
#include "platform/auth/AccountStore.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/auth/EmbeddedAuthService.h"
#include "platform/auth/MailOutbox.h"
#include "platform/cloud/DocumentOps.h"
#include "platform/cloud/WireFormat.h"
#include "server/PgAccountStore.h"
#include "server/PgDocumentEngine.h"

namespace orv::server {

using auth::Account;
using auth::AuthError;
using cloud::Map;
using cloud::Value;

namespace {

AuthError acctErr(const char* code, const QString& message) { return AuthError(QString::fromLatin1(code), message); }
AuthError acctNotFound() {
  return acctErr("user-not-found", QStringLiteral("There is no user record corresponding to this identifier."));
}
AuthError acctDisabled() {
  return acctErr("user-disabled", QStringLiteral("The user account has been disabled by an administrator."));
}
AuthError acctBadEmail() { return acctErr("invalid-email", QStringLiteral("The email address is badly formatted.")); }
AuthError acctWeak() { return acctErr("weak-password", QStringLiteral("Password should be at least 6 characters.")); }
AuthError acctNoUser() { return acctErr("no-current-user", QStringLiteral("No user is signed in.")); }

// Turns an error into the answer {code, message}. An error without a code is sent as
// internal-error, so the client has a code to act on in every case.
Map acctFailure(const AppError& e) {
  return Map{{QStringLiteral("code"), e.code().isEmpty() ? QStringLiteral("internal-error") : e.code()},
             {QStringLiteral("message"), e.message()}};
}

Map acctUser(const Account& a) {
  return Map{{QStringLiteral("uid"), a.uid},
             {QStringLiteral("email"), a.email},
             {QStringLiteral("displayName"), a.displayName},
             {QStringLiteral("photoURL"), a.photoURL},
             {QStringLiteral("anonymous"), a.anonymous},
             {QStringLiteral("emailVerified"), a.emailVerified}};
}

Map acctOk() { return Map{{QStringLiteral("ok"), true}}; }

// Runs work on a worker thread, then then_(result) on context's thread; a
// failure of either reaches done as an answer.
template <class R>
void acctOffThread(QObject* context, std::function<R()> work, std::function<void(R)> then_, AccountServer::Done done) {
  // The context may be destroyed while the work runs; the guard then drops the result, because
  // then_ captures a plain this.
  QPointer<QObject> guard(context);
  QtConcurrent::run(std::move(work)).then(context, [guard, then_, done](R result) {
    if (!guard) return;
    // handle has already returned when this runs, so its catch blocks can't see what then_ throws.
    // Errors thrown after the worker step have to become answers here.
    try {
      then_(std::move(result));
    } catch (const AppError& e) {
      done(acctFailure(e));
    } catch (const std::exception& e) {
      done(acctFailure(AuthError(QStringLiteral("internal-error"), errorText(e))));
    }
  });
}

// Runs on the worker thread and reports failure as an empty string instead of throwing. The
// callers test for the empty hash back on the server's thread and raise internal-error there,
// which reaches done as a normal failure.
QString acctHash(const QString& password) {
  try {
    return auth::hashPassword(password);
  } catch (...) {
    return QString();
  }
}

}  // namespace

AccountServer::AccountServer(PgAccountStore& accounts, PgDocumentEngine& engine, Options options, Clock& clock,
                             QObject* parent)
    : QObject(parent), accounts_(&accounts), engine_(&engine), options_(std::move(options)), clock_(&clock) {
  // Keeps known_ in step with the store. A uid drops that one entry; an empty uid names no single
  // account, so the whole cache goes. Without this, refusal would go on judging tokens by an
  // outdated account.
  connect(accounts_, &PgAccountStore::accountChanged, this, [this](const QString& uid) {
    if (uid.isEmpty())
      known_.clear();
    else
      known_.remove(uid);
  });
}

// The names here must match the branches of handle. A name added only here ends there as an
// unknown message or, without a signed-in caller, as no-current-user.
bool AccountServer::isAccountMessage(const QString& op) {
  static const QSet<QString> ops{QStringLiteral("signUp"),          QStringLiteral("signIn"),
                                 QStringLiteral("signInAnonymously"), QStringLiteral("refresh"),
                                 QStringLiteral("signOut"),         QStringLiteral("sendPasswordReset"),
                                 QStringLiteral("verifyResetCode"), QStringLiteral("confirmReset"),
                                 QStringLiteral("sendVerification"), QStringLiteral("applyCode"),
                                 QStringLiteral("updateProfile"),   QStringLiteral("deleteAccount")};
  return ops.contains(op);
}

// Only the lookup is cached, including a miss and whether the account was removed. The disabled
// state is tested against the clock on each call, so it can change with time while the cached
// entry stays the same.
QString AccountServer::refusal(const QString& uid, qint64 issuedMs) {
  auto it = known_.find(uid);
  if (it == known_.end()) {
    Known k;
    k.account = accounts_->byUid(uid);
    if (!k.account) k.removed = accounts_->wasRemoved(uid);
    it = known_.insert(uid, std::move(k));
  }
  if (!it->account) return it->removed ? QStringLiteral("user-not-found") : QString();
  // (An account being deleted still has its documents removed with its session.)
  if (it->account->isDisabledAt(clock_->nowMs())) return QStringLiteral("user-disabled");
  // Compared in whole seconds, so a token from the same second as the cutoff still passes. With a
  // cutoff of 5900 ms, a token issued at 5200 ms passes (5 < 5 is false) and one issued at 4999 ms
  // is refused (4 < 5).
  if (issuedMs / 1000 < it->account->tokensValidAfterMs / 1000) return QStringLiteral("user-token-expired");
  return QString();
}

// Builds the answer to a sign-in or refresh. authTimeMs is when the user signed in, now is when
// this token is made; refresh passes the stored sign-in time, so renewing a token doesn't count as
// a fresh login. With withRefreshToken set and refreshToken empty, a new refresh token is issued
// in the store.
Map AccountServer::session(const Account& account, qint64 authTimeMs, bool withRefreshToken, const QString& refreshToken) {
  const qint64 now = clock_->nowMs();
  Map out = acctOk();
  out.set(QStringLiteral("user"), acctUser(account));
  const QString provider = account.anonymous ? QStringLiteral("anonymous") : QStringLiteral("password");
  out.set(QStringLiteral("idToken"),
          auth::signIdToken(auth::idTokenPayload(account, provider, authTimeMs, now, auth::kIdTokenLifetimeMs,
                                                 QStringLiteral("orvane-server"), QStringLiteral("orvane")),
                            options_.tokenKey));
  if (withRefreshToken)
    out.set(QStringLiteral("refreshToken"),
            refreshToken.isEmpty() ? accounts_->issueRefreshToken(account.uid, authTimeMs, now) : refreshToken);
  return out;
}

// Branches above the signed-in check work without a caller and rely on a password, refresh token
// or action code where they need proof. Those below it act on caller.uid. A new message must go on
// the right side of that check.
void AccountServer::handle(const QString& op, const Map& m, const cloud::Caller& caller, Done done) {
  const auto text = [&m](const char* key) { return cloud::wire::text(m, QString::fromLatin1(key)); };
  try {
    // The email is trimmed but the password is passed as typed, since spaces in it count.
    if (op == QLatin1String("signUp")) return signUp(text("email").trimmed(), text("password"), done);
    if (op == QLatin1String("signIn")) return signIn(text("email").trimmed(), text("password"), done);
    if (op == QLatin1String("confirmReset"))
      return confirmReset(auth::EmbeddedAuthService::actionCodeFrom(text("code")), text("password"), done);
    if (op == QLatin1String("signInAnonymously")) {
      const Account a = accounts_->createAnonymous(clock_->nowMs());
      accounts_->recordSignIn(a.uid, clock_->nowMs());
      return done(session(a, clock_->nowMs(), true));
    }
    // The account is read again, so a ban or deletion since the last token stops the renewal. No
    // refresh token is sent back; the client keeps the one it has.
    if (op == QLatin1String("refresh")) {
      const auto refresh = accounts_->refreshSession(text("refreshToken"));
      if (!refresh)
        throw acctErr("user-token-expired", QStringLiteral("The session has expired. Please sign in again."));
      const auto account = accounts_->byUid(refresh->uid);
      if (!account || account->deleting)
        throw acctErr("user-not-found", QStringLiteral("The account no longer exists."));
      if (account->isDisabledAt(clock_->nowMs()))
        throw acctErr("user-disabled", QStringLiteral("The user account has been disabled."));
      return done(session(*account, refresh->authTimeMs, false));
    }
    if (op == QLatin1String("signOut")) {
      accounts_->revokeRefreshToken(text("refreshToken"));
      return done(acctOk());
    }
    if (op == QLatin1String("sendPasswordReset")) {
      const QString email = text("email").trimmed();
      if (!auth::EmbeddedAuthService::isValidEmail(email)) throw acctBadEmail();
      const auto account = accounts_->byEmail(email);
      if (!account || account->deleting) throw acctNotFound();
      sendMail(*account, auth::ActionCode::Kind::ResetPassword);
      return done(acctOk());
    }
    if (op == QLatin1String("verifyResetCode")) {
      const auth::ActionCode c =
          checkCode(auth::EmbeddedAuthService::actionCodeFrom(text("code")), auth::ActionCode::Kind::ResetPassword);
      Map out = acctOk();
      out.set(QStringLiteral("email"), c.email);
      return done(out);
    }
    if (op == QLatin1String("applyCode")) {
      const QString code = auth::EmbeddedAuthService::actionCodeFrom(text("code"));
      const auth::ActionCode c = checkCode(code, auth::ActionCode::Kind::VerifyEmail);
      // The code is used up only after checkCode has accepted it, so a refused attempt doesn't
      // spend it.
      accounts_->consumeActionCode(code);
      accounts_->setEmailVerified(c.uid, true);
      return done(acctOk());
    }
    // The rest acts for the connection's verified user.
    if (!caller.signedIn() || caller.server) throw acctNoUser();
    // The caller's identity comes from the connection, which can outlive the account, so the
    // account is looked up for each message. One that is being deleted counts as gone.
    const auto account = accounts_->byUid(caller.uid);
    if (!account || account->deleting) throw acctNotFound();
    if (op == QLatin1String("sendVerification")) {
      if (account->email.isEmpty()) throw acctErr("invalid-email", QStringLiteral("This account has no email address."));
      sendMail(*account, auth::ActionCode::Kind::VerifyEmail);
      return done(acctOk());
    }
    if (op == QLatin1String("updateProfile")) {
      accounts_->setDisplayName(caller.uid, text("displayName"));
      return done(acctOk());
    }
    if (op == QLatin1String("deleteAccount")) {
      deleteAccount(caller);
      return done(acctOk());
    }
    // Reached only by a signed-in caller with an existing account; others have already failed
    // above with no-current-user or user-not-found.
    throw acctErr("internal-error", QStringLiteral("Unknown account message."));
  } catch (const AppError& e) {
    done(acctFailure(e));
  } catch (const std::exception& e) {
    done(acctFailure(AuthError(QStringLiteral("internal-error"), errorText(e))));
  }
}

// The cheap checks run first and throw straight into handle, so a bad address, short password or
// taken email costs no hashing. The account is created only once the hash is back on the server's
// thread.
void AccountServer::signUp(QString email, QString password, Done done) {
  if (!auth::EmbeddedAuthService::isValidEmail(email)) throw acctBadEmail();
  if (password.size() < kMinPasswordLength) throw acctWeak();
  if (accounts_->byEmail(email))
    throw acctErr("email-already-in-use", QStringLiteral("The email address is already in use by another account."));
  // The lambdas capture copies because they run after this method has returned. This holds for the
  // other acctOffThread calls as well.
  acctOffThread<QString>(
      this, [password] { return acctHash(password); },
      [this, email, done](QString hash) {
        if (hash.isEmpty()) throw acctErr("internal-error", QStringLiteral("The password could not be hashed."));
        const qint64 now = clock_->nowMs();
        const Account a = accounts_->createAccount(email, hash, QString(), QString(), false, now);
        accounts_->recordSignIn(a.uid, now);
        done(session(a, now, true));
      },
      done);
}

void AccountServer::signIn(QString email, QString password, Done done) {
  if (!auth::EmbeddedAuthService::isValidEmail(email)) throw acctBadEmail();
  if (password.isEmpty()) throw acctErr("invalid-credential", QStringLiteral("The password is missing."));
  const auto account = accounts_->byEmail(email);
  if (!account || account->deleting) throw acctNotFound();
  const QString uid = account->uid;
  const auth::AccountDirectory::Failures f = accounts_->failures(uid);
  // At five failures, sign-in is refused until 15 minutes (900000 ms) after the last one. With the
  // last failure at 0, a try at 899999 is refused; at 900000 the count is cleared and the password
  // is checked again. Refused tries throw before recordFailure, so they don't prolong the lock.
  if (f.count >= kMaxFailedSignIns) {
    if (clock_->nowMs() - f.lastMs < kLockoutMs)
      throw acctErr("too-many-requests",
                    QStringLiteral("Access to this account has been temporarily disabled due to many failed login "
                                   "attempts. Try again later."));
    accounts_->clearFailures(uid);
  }
  // An account without a stored hash gets an empty string here. The worker then skips
  // verifyPassword and the sign-in ends as a wrong password.
  const QString hash = accounts_->passwordHash(uid).value_or(QString());
  acctOffThread<bool>(
      this, [hash, password] { return !hash.isEmpty() && auth::verifyPassword(hash, password); },
      [this, uid, done](bool ok) {
        if (!ok) {
          accounts_->recordFailure(uid, clock_->nowMs());
          throw acctErr("wrong-password", QStringLiteral("The password is invalid."));
        }
        // The account may have been deleted or disabled while the worker checked the password, so
        // it is read again before a session is made. The disabled state is tested only here, after
        // a correct password.
        const auto current = accounts_->byUid(uid);
        if (!current || current->deleting) throw acctNotFound();
        if (current->isDisabledAt(clock_->nowMs())) throw acctDisabled();
        accounts_->recordSignIn(uid, clock_->nowMs());
        done(session(*current, clock_->nowMs(), true));
      },
      done);
}

// Returns the code's record if it can be used for kind and throws otherwise. It doesn't use the
// code up: verifyResetCode only looks at it, while the callers that act on it consume it
// themselves. Asking for the kind keeps an address-check code from resetting a password.
auth::ActionCode AccountServer::checkCode(const QString& code, auth::ActionCode::Kind kind) {
  const auto c = accounts_->actionCode(code);
  if (!c || c->kind != kind)
    throw acctErr("invalid-action-code",
                  QStringLiteral("The action code is invalid. This can happen if the code is malformed, expired, or "
                                 "has already been used."));
  // The expiry moment itself is already too late: a code that expires at 1000 ms works at 999 and
  // fails at 1000.
  if (clock_->nowMs() >= c->expiresMs) throw acctErr("expired-action-code", QStringLiteral("The action code has expired."));
  const auto account = accounts_->byUid(c->uid);
  // The address is compared too, because the code was mailed to the one the account had then. If
  // the account has another address now, the code no longer counts.
  if (!account || account->deleting ||
      auth::AccountStore::emailKey(account->email) != auth::AccountStore::emailKey(c->email))
    throw acctNotFound();
  if (account->isDisabledAt(clock_->nowMs())) throw acctDisabled();
  return *c;
}

// The code is checked before the password, and both before hashing, so a dead code is reported at
// once and no worker time is spent on it.
void AccountServer::confirmReset(QString code, QString password, Done done) {
  checkCode(code, auth::ActionCode::Kind::ResetPassword);
  if (password.size() < kMinPasswordLength) throw acctWeak();
  acctOffThread<QString>(
      this, [password] { return acctHash(password); },
      [this, code, done](QString hash) {
        if (hash.isEmpty()) throw acctErr("internal-error", QStringLiteral("The password could not be hashed."));
        // Checked again: the code may have been used meanwhile.
        const auth::ActionCode c = checkCode(code, auth::ActionCode::Kind::ResetPassword);
        // Used up before the password changes, so the same code can't be applied again even if a
        // later step throws.
        accounts_->consumeActionCode(code);
        accounts_->setPasswordHash(c.uid, hash, clock_->nowMs());  // ends every session of the account
        accounts_->setEmailVerified(c.uid, true);                   // the link reached the owner's mailbox
        done(acctOk());
      },
      done);
}

void AccountServer::sendMail(const Account& account, auth::ActionCode::Kind kind) {
  const qint64 now = clock_->nowMs();
  const bool reset = kind == auth::ActionCode::Kind::ResetPassword;
  // The code has to be stored before the mail is written, because the link contains it. It is
  // valid for an hour, 3600000 ms from now.
  const QString code = accounts_->createActionCode(kind, account.uid, account.email, now + kActionCodeLifetimeMs);
  const QString link = auth::actionLinkFor(options_.authDomain, options_.apiKey,
                                           reset ? QStringLiteral("resetPassword") : QStringLiteral("verifyEmail"), code);
  const auth::MailText mail = reset ? auth::passwordResetMail(account.email, link) : auth::verificationMail(account.email, link);
  try {
    auth::MailOutbox(options_.outboxFile)
        .send(QStringLiteral("noreply@") + options_.authDomain, account.email, mail.subject, mail.body, now);
  } catch (...) {
    accounts_->consumeActionCode(code);  // nothing was sent: the code must not stay valid
    throw;
  }
}

void AccountServer::finishInterruptedDeletions() {
  cloud::Caller backEnd;
  backEnd.server = true;
  for (const QString& uid : accounts_->deletingSince(clock_->nowMs() - 10 * 60 * 1000)) {
    // deleteAccount removes the user document in the same commit as the rest. If it still exists,
    // that commit didn't happen and the account is given back; if it is gone, only the account
    // itself was left to remove. An account that had no user document is removed as well.
    if (engine_->get(QStringLiteral("users/") + uid, backEnd).exists)
      accounts_->clearDeleting(uid);
    else
      accounts_->removeAccount(uid);
  }
}

void AccountServer::deleteAccount(const cloud::Caller& caller) {
  const QString uid = caller.uid;
  // auth_time is in seconds, the clock in milliseconds. A missing claim gives 0, which is far in
  // the past, so the deletion is refused. With auth_time 1000, deletion is allowed up to 1300000
  // ms and refused from 1300001.
  const qint64 authTimeMs = caller.claims.value(QStringLiteral("auth_time")).toLongLong() * 1000;
  if (clock_->nowMs() - authTimeMs > kRecentLoginMs)
    throw acctErr("requires-recent-login",
                  QStringLiteral("This operation is sensitive and requires recent authentication. Log in again before "
                                 "retrying this request."));
  // 1. The account can no longer sign in while its documents go.
  accounts_->markDeleting(uid, clock_->nowMs());
  // 2. Its user document, every document below it, its leaderboard entries
  // and the username it reserves (not someone else's), in one commit.
  cloud::Caller backEnd;
  backEnd.server = true;
  try {
    const QString userPath = QStringLiteral("users/") + uid;
    // All paths are collected before anything is deleted, since the leaderboard entries and the
    // username can only be found while the documents are there.
    QStringList doomed = engine_->below(userPath, backEnd);
    for (const char* board : {"leaderboard_daily", "leaderboard_weekly", "leaderboard_monthly"})
      for (const cloud::DocumentSnapshot& entry :
           engine_->query(cloud::Query(QLatin1String(board)).whereEqual(QStringLiteral("uid"), uid), backEnd))
        doomed.append(entry.path);
    const cloud::DocumentSnapshot user = engine_->get(userPath, backEnd);
    const QString name = user.get(QStringLiteral("username")).toString().trimmed().toLower();
    // The name comes from document data, so it is normalised and checked before it becomes part of
    // a path: " Ana " leads to usernames/ana. An empty or unusable name leaves just the
    // reservation out.
    if (!name.isEmpty() && cloud::isValidDocumentId(name)) {
      const QString reservation = QStringLiteral("usernames/") + name;
      const cloud::DocumentSnapshot held = engine_->get(reservation, backEnd);
      if (held.exists && held.get(QStringLiteral("uid")).toString() == uid) doomed.append(reservation);
    }
    if (user.exists) doomed.append(userPath);
    std::vector<cloud::Write> writes;
    for (const QString& path : doomed) writes.push_back(cloud::Write{cloud::Write::Kind::Delete, path, {}, {}});
    // The single commit is what lets the catch below and finishInterruptedDeletions treat the
    // documents as either all there or all gone.
    const QStringList changed = engine_->commit(writes, backEnd);
    emit documentsChanged(changed);
  } catch (...) {
    accounts_->clearDeleting(uid);  // nothing was removed: the account stays as it was
    throw;
  }
  // 3. The account itself; its tokens stay refused.
  accounts_->removeAccount(uid);
}

}  // namespace orv::server
