/*
 * Runs sign-in, sessions and account removal on top of a local AccountStore, with at most one
 * session in memory. Every successful sign-in ends in startSession, which issues a refresh token,
 * mints a signed ID token, saves the session file, hands the document store a token source and
 * then signals the change. From then on a timer, getIdTokenResult and the store's token source all
 * go through refreshToken, which reads the account again and ends the session if it may no longer
 * continue. Password work runs on worker threads, so code after a co_await must check that the
 * service still exists and read the account state again. Deletion marks the account first, removes
 * its documents in one transaction and drops the account last, so a later start can finish an
 * interrupted one.
 */
#include "platform/auth/EmbeddedAuthService.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/auth/AccountStore.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/auth/MailOutbox.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/cloud/DocumentStore.h"

namespace orv::auth {

namespace {

qint64 nowMs() { return Clock::instance().nowMs(); }

AuthError err(const char* code, const QString& message = QString()) {
  return AuthError(QString::fromLatin1(code), message);
}

AuthError noUser() { return err("no-current-user", QStringLiteral("No user is signed in.")); }

// Hashing and checking passwords take tens of milliseconds: keep them off the
// UI thread. Errors come back as an empty result.
QCoro::Task<QString> hashOffThread(QString password) {
  // (Lambdas are named before use in coroutines: GCC 12 destroys a capturing
  // lambda passed as a temporary argument twice.)
  const auto work = [password]() -> QString {
    // Nothing may escape the worker: an empty string stands for failure, and the awaiting side
    // turns it into "internal-error".
    try {
      return hashPassword(password);
    } catch (...) {
      return QString();
    }
  };
  QFuture<QString> future = QtConcurrent::run(work);
  QString hash = co_await future;
  if (hash.isEmpty()) throw err("internal-error", QStringLiteral("The password could not be hashed."));
  co_return hash;
}

QCoro::Task<bool> verifyOffThread(QString hash, QString password) {
  // The worker owns copies of both strings and touches nothing of the service, which may be
  // destroyed while the check runs.
  const auto work = [hash, password] { return verifyPassword(hash, password); };
  QFuture<bool> future = QtConcurrent::run(work);
  const bool ok = co_await future;
  co_return ok;
}

// Everything of the account, removed in one transaction: users/{uid}, every
// document below it (day documents, breaks, sessions, subjects, …), the user's
// leaderboard entries and the username it reserves. A reservation that belongs
// to someone else is left alone.
QCoro::Task<void> removeUserDocuments(cloud::DocumentStore& store, cloud::Transaction& tx, QString uid) {
  const QString userPath = cloud::userDocPath(uid);
  // The paths below the user and the leaderboard entries are found outside the transaction; the
  // tx.get calls further down bring each of them under its conflict check. The list is built anew
  // on every run of the body.
  QStringList doomed = co_await store.documentsBelow(userPath);
  for (const char* board : {"leaderboard_daily", "leaderboard_weekly", "leaderboard_monthly"}) {
    const cloud::Query entries = cloud::Query(QLatin1String(board)).whereEqual(QStringLiteral("uid"), uid);
    for (const cloud::DocumentSnapshot& entry : (co_await store.getQuery(entries)).docs) doomed.append(entry.path);
  }
  // Read in the transaction (all reads before the writes): a document changed
  // meanwhile runs the removal again.
  for (const QString& path : doomed) co_await tx.get(path);
  const cloud::DocumentSnapshot user = co_await tx.get(userPath);
  // Reservations are keyed by the trimmed, lower-case name: a stored " Ana " leads to
  // usernames/ana. An empty name or one that is no valid document id has no reservation to look
  // up.
  const QString name = user.get(QStringLiteral("username")).toString().trimmed().toLower();
  if (!name.isEmpty() && cloud::isValidDocumentId(name)) {
    const QString reservation = QStringLiteral("usernames/") + name;
    const cloud::DocumentSnapshot held = co_await tx.get(reservation);
    // The uid comparison is what protects a name now held by another user; without it the deletion
    // would free that person's reservation.
    if (held.exists && held.get(QStringLiteral("uid")).toString() == uid) doomed.append(reservation);
  }
  if (user.exists) doomed.append(userPath);
  // Writes start only here, after the last read. The removals take effect together when the
  // transaction commits.
  for (const QString& path : doomed) tx.remove(path);
}

}  // namespace

// The signed-in state. The account is a copy taken at sign-in or at the last refresh, so changes
// made elsewhere in the account store show up only after refreshToken. The refresh token is what
// gets saved and revoked; the ID token and its claims are derived from the rest and can be minted
// again.
struct EmbeddedAuthService::Session {
  Account account;
  QString refreshToken;
  // Time of the actual sign-in. Token refreshes leave it alone, because deleteCurrentUser measures
  // from it how recent the login is.
  qint64 authTimeMs = 0;
  QString provider;  // "password", "anonymous", "google.com", …
  QString idToken;
  QVariantMap tokenClaims;
  // Both token times are cut to whole seconds, to match what the token itself can express.
  qint64 tokenIssuedMs = 0;
  qint64 tokenExpiresMs = 0;
};

EmbeddedAuthService::Options EmbeddedAuthService::optionsFor(const AppPaths& paths,
                                                             const DeploymentSettings& settings) {
  Options o;
  o.sessionFile = paths.dataDir + QStringLiteral("/auth/session.json");
  o.outboxFile = MailOutbox::pathBesideStore(paths.storeFile);
  o.authDomain = settings.cloud.authDomain;
  o.apiKey = settings.cloud.apiKey;
  o.projectId = settings.cloud.projectId;
  return o;
}

EmbeddedAuthService::EmbeddedAuthService(std::shared_ptr<AccountStore> accounts, Options options,
                                         cloud::DocumentStore* store, QObject* parent)
    : AuthService(parent), accounts_(std::move(accounts)), options_(std::move(options)), store_(store) {
  // Restoring emits no signal, as nobody can be connected during construction; subscribers learn
  // the restored user from the first call subscribeAuthState makes.
  restoreSession();
  // Deferred to the event loop, so a back-end store set right after construction is already in
  // place when the clean-up looks for one. With this as context, the call is dropped if the
  // service dies first.
  QTimer::singleShot(0, this, [this] {
    finishInterruptedDeletions().then([] {}, [](const std::exception& e) {
      debugError(QStringLiteral("Finishing interrupted account deletions failed: "), e);
    });
  });
}

std::unique_ptr<EmbeddedAuthService> EmbeddedAuthService::create(const AppPaths& paths,
                                                                 const DeploymentSettings& settings,
                                                                 cloud::DocumentStore* store, QObject* parent) {
  auto accounts = AccountStore::openShared(AccountStore::pathBesideStore(paths.storeFile));
  return std::make_unique<EmbeddedAuthService>(std::move(accounts), optionsFor(paths, settings), store, parent);
}

EmbeddedAuthService::~EmbeddedAuthService() = default;

void EmbeddedAuthService::setBackEndStore(cloud::DocumentStore* store) { backEndStore_ = store; }

// Registers or replaces a provider; a null pointer removes it, after which signInWithCredential
// answers "operation-not-allowed" for that id. A sign-in already under way keeps its own shared
// pointer.
void EmbeddedAuthService::setIdentityProvider(const QString& providerId, std::shared_ptr<IdentityProvider> provider) {
  if (provider)
    providers_[providerId] = std::move(provider);
  else
    providers_.erase(providerId);
}

std::optional<AuthUser> EmbeddedAuthService::currentUser() const {
  if (!session_) return std::nullopt;
  return session_->account.toUser();
}

bool EmbeddedAuthService::isValidEmail(const QString& email) {
  static const QRegularExpression re(QStringLiteral(R"(^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$)"));
  return email.size() <= 254 && re.match(email).hasMatch();
}

// Accepts the bare code or the whole link. A link with the query "mode=verifyEmail&oobCode=AB12"
// gives "AB12"; text without an oobCode value comes back trimmed, and checkCode decides whether it
// is a code.
QString EmbeddedAuthService::actionCodeFrom(const QString& codeOrLink) {
  const QString text = codeOrLink.trimmed();
  if (text.contains(QLatin1String("oobCode="))) {
    const QUrl url(text);
    const QString code = QUrlQuery(url).queryItemValue(QStringLiteral("oobCode"), QUrl::FullyDecoded);
    if (!code.isEmpty()) return code;
  }
  return text;
}

QString EmbeddedAuthService::actionLink(const QString& mode, const QString& code) const {
  return actionLinkFor(options_.authDomain, options_.apiKey, mode, code);
}

// --- session ---------------------------------------------------------------

AuthUser EmbeddedAuthService::startSession(const Account& account, qint64 authTimeMs, const QString& provider) {
  if (session_) accounts_->revokeRefreshToken(session_->refreshToken);
  auto s = std::make_unique<Session>();
  s->account = account;
  s->authTimeMs = authTimeMs;
  // Callers without an external provider pass none; the account then decides between "anonymous"
  // and "password".
  s->provider = !provider.isEmpty() ? provider : account.anonymous ? QStringLiteral("anonymous") : QStringLiteral("password");
  s->refreshToken = accounts_->issueRefreshToken(account.uid, authTimeMs, nowMs());
  session_ = std::move(s);
  mintToken();
  persistSession();
  applyCaller();
  Q_EMIT authStateChanged();
  return session_->account.toUser();
}

// Drops the session locally without revoking its refresh token, which signOut does beforehand. The
// session is cleared before the store and the listeners are told, so both see nobody signed in.
// Does nothing when no session exists, so no second signal is sent.
void EmbeddedAuthService::endSession() {
  if (!session_) return;
  session_.reset();
  refreshTimer_.reset();
  QFile::remove(options_.sessionFile);
  applyCaller();
  Q_EMIT authStateChanged();
}

// Signs a new ID token from the session's copy of the account. It needs a session and checks
// nothing about the account, so callers must have loaded a current, permitted account first. It
// also arms the timer for the next refresh.
void EmbeddedAuthService::mintToken() {
  Session& s = *session_;
  const qint64 now = nowMs();
  const QVariantMap payload = idTokenPayload(s.account, s.provider, s.authTimeMs, now, kIdTokenLifetimeMs,
                                             QStringLiteral("orvane-embedded/") + options_.projectId, options_.projectId);
  s.idToken = signIdToken(payload, accounts_->tokenSecret());
  s.tokenClaims = payload;
  // Rounds down to whole seconds: now = 5000789 gives 5000000 as the issue time, and with the
  // one-hour lifetime 8600789 becomes 8600000 as the expiry. Without this, the session would take
  // the token as good for up to a second longer than it is.
  s.tokenIssuedMs = (now / 1000) * 1000;
  s.tokenExpiresMs = ((now + kIdTokenLifetimeMs) / 1000) * 1000;
  armRefreshTimer();
}

void EmbeddedAuthService::armRefreshTimer() {
  // Refresh ahead of expiry, so a ban ends a session that makes no calls too.
  if (!refreshTimer_) {
    // The timer comes from the same Clock that nowMs reads, so waiting and expiry follow one time
    // source. It is created once per session and started again after each mint.
    refreshTimer_ = Clock::instance().createTimer(this);
    refreshTimer_->setSingleShot(true);
    connect(refreshTimer_.get(), &ClockTimer::timeout, this, [this] {
      // An exception must not leave a slot and pass through Qt's signal delivery, so it is logged
      // here. If the account was refused, refreshToken has already ended the session.
      try {
        refreshToken();
      } catch (const std::exception& e) {
        debugError(QStringLiteral("ID token refresh failed: "), e);
      }
    });
  }
  // Waits at least one second: when the margin point is 400 ms away or already past, the delay is
  // 1000 ms, which prevents a tight loop of refreshes.
  refreshTimer_->start(std::max<qint64>(1000, session_->tokenExpiresMs - kTokenRefreshMarginMs - nowMs()));
}

// Renews the ID token from the account store's present state, or ends the session and throws.
// Callers must not assume that session_ still exists after a failure.
void EmbeddedAuthService::refreshToken() {
  if (!session_) throw noUser();
  const QString uid = session_->account.uid;
  const auto refresh = accounts_->refreshSession(session_->refreshToken);
  // The account is judged before the refresh token, so a deleted or disabled account gets its own
  // error code and "user-token-expired" is left for a session that lapsed although the account is
  // fine.
  const auto account = accounts_->byUid(uid);
  if (!account || account->deleting) {
    endSession();
    throw err("user-not-found", QStringLiteral("The account no longer exists."));
  }
  if (account->isDisabledAt(nowMs())) {
    endSession();
    throw err("user-disabled", QStringLiteral("The user account has been disabled."));
  }
  if (!refresh || refresh->uid != uid) {
    endSession();
    throw err("user-token-expired", QStringLiteral("The session has expired. Please sign in again."));
  }
  // The old values are kept because the next lines overwrite the account, and the comparison below
  // decides who has to be told.
  const AuthUser before = session_->account.toUser();
  const QVariantMap claimsBefore = session_->account.claims;
  session_->account = *account;
  mintToken();
  persistSession();
  const bool userChanged = before != session_->account.toUser();
  // AuthUser holds no claims, so they are compared separately. If only an admin claim was granted,
  // the store is told to take the new token, but authStateChanged stays silent because the visible
  // user is the same.
  if (userChanged || claimsBefore != account->claims) applyCaller();
  if (userChanged) Q_EMIT authStateChanged();
}

void EmbeddedAuthService::applyCaller() {
  if (!store_) return;
  // The store reads the current token when told and again when the one it holds
  // expires; it verifies every token itself.
  QPointer<EmbeddedAuthService> self(this);
  store_->setIdTokenSource([self](bool) -> QString {
    if (!self || !self->session_) return QString();
    // The refresh timer usually renews the token first; a store that holds an
    // expired copy gets the renewed one, or one minted now.
    if (nowMs() >= self->session_->tokenExpiresMs) {
      try {
        self->refreshToken();
      } catch (const std::exception& e) {
        debugError(QStringLiteral("ID token refresh failed: "), e);
        return QString();
      }
    }
    // Checked again because refreshToken can emit authStateChanged, and a listener may have signed
    // out or destroyed the service by now.
    return self && self->session_ ? self->session_->idToken : QString();
  });
}

// Saves what is needed to resume after a restart. The ID token is left out, since restoreSession
// mints a new one. A failed write is only logged: the user stays signed in for this run.
void EmbeddedAuthService::persistSession() {
  if (!session_ || options_.sessionFile.isEmpty()) return;
  QJsonObject o;
  o.insert(QStringLiteral("uid"), session_->account.uid);
  o.insert(QStringLiteral("refreshToken"), session_->refreshToken);
  o.insert(QStringLiteral("authTimeMs"), double(session_->authTimeMs));
  o.insert(QStringLiteral("provider"), session_->provider);
  QString why;
  if (!writePrivateFile(options_.sessionFile, QJsonDocument(o).toJson(QJsonDocument::Compact), &why))
    debugLine(QStringLiteral("Saving the sign-in session failed: ") + why);
}

// Resumes the saved session at start-up. Each failure is logged and leaves the user signed out
// instead of making construction fail.
void EmbeddedAuthService::restoreSession() {
  QFile f(options_.sessionFile);
  if (options_.sessionFile.isEmpty() || !f.exists()) return;
  if (!f.open(QIODevice::ReadOnly)) {
    debugLine(QStringLiteral("Sign-in session not restored: ") + f.errorString());
    return;
  }
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
  f.close();
  const QJsonObject o = doc.object();
  const QString uid = o.value(QStringLiteral("uid")).toString();
  const QString token = o.value(QStringLiteral("refreshToken")).toString();
  if (!doc.isObject() || uid.isEmpty() || token.isEmpty()) {
    // Left in place for inspection; the next sign-in replaces it.
    debugLine(QStringLiteral("Sign-in session not restored: ") + options_.sessionFile + QStringLiteral(" is damaged"));
    return;
  }
  try {
    const auto refresh = accounts_->refreshSession(token);
    const auto account = accounts_->byUid(uid);
    // The same conditions as in refreshToken, but without an error, since no caller is waiting.
    // The file is removed because this session cannot become usable again through it.
    if (!refresh || refresh->uid != uid || !account || account->deleting || account->isDisabledAt(nowMs())) {
      debugLine(QStringLiteral("Sign-in session not restored: the session is no longer valid"));
      QFile::remove(options_.sessionFile);
      return;
    }
    auto s = std::make_unique<Session>();
    s->account = *account;
    s->refreshToken = token;
    // The sign-in time comes from the account store's record of the refresh token, not from the
    // copy in the file, so the recent-login check rests on the store.
    s->authTimeMs = refresh->authTimeMs;
    s->provider = o.value(QStringLiteral("provider")).toString(account->anonymous ? QStringLiteral("anonymous")
                                                                                  : QStringLiteral("password"));
    session_ = std::move(s);
    mintToken();
    applyCaller();
  } catch (const std::exception& e) {
    // Clears a session that was set before minting or a later step failed. The file stays, so the
    // next start can try again.
    session_.reset();
    debugError(QStringLiteral("Sign-in session not restored: "), e);
  }
}

// --- operations --------------------------------------------------------------

QCoro::Task<AuthUser> EmbeddedAuthService::createUserWithEmailAndPassword(QString email, QString password) {
  // The cheap checks come first, so that bad input or a taken address is refused without paying
  // for the slow hash.
  if (!isValidEmail(email)) throw err("invalid-email", QStringLiteral("The email address is badly formatted."));
  if (password.size() < kMinPasswordLength)
    throw err("weak-password", QStringLiteral("Password should be at least 6 characters."));
  if (accounts_->byEmail(email))
    throw err("email-already-in-use", QStringLiteral("The email address is already in use by another account."));
  QPointer<EmbeddedAuthService> self(this);
  const QString hash = co_await hashOffThread(password);
  // The service may have been destroyed during the hashing. Members may be used again only after
  // this check, which is why the guard is taken before the co_await.
  if (!self) throw err("internal-error", QStringLiteral("The account service was closed."));
  const Account account = accounts_->createAccount(email, hash, QString(), QString(), false, nowMs());
  accounts_->recordSignIn(account.uid, nowMs());
  co_return startSession(account, nowMs());
}

QCoro::Task<AuthUser> EmbeddedAuthService::signInWithEmailAndPassword(QString email, QString password) {
  if (!isValidEmail(email)) throw err("invalid-email", QStringLiteral("The email address is badly formatted."));
  if (password.isEmpty()) throw err("invalid-credential", QStringLiteral("The password is missing."));
  const auto account = accounts_->byEmail(email);
  if (!account || account->deleting)
    throw err("user-not-found", QStringLiteral("There is no user record corresponding to this identifier."));
  const QString uid = account->uid;
  const qint64 started = nowMs();
  AccountStore::Failures f = accounts_->failures(uid);
  // Once the limit is reached, attempts within kLockoutMs of the last failure are refused before
  // the password is looked at. They are not recorded as failures, so trying again does not
  // lengthen the wait. After that time the count starts afresh.
  if (f.count >= kMaxFailedSignIns) {
    if (started - f.lastMs < kLockoutMs)
      throw err("too-many-requests",
                QStringLiteral("Access to this account has been temporarily disabled due to many failed login "
                               "attempts. Try again later."));
    accounts_->clearFailures(uid);
  }
  const auto hash = accounts_->passwordHash(uid);
  QPointer<EmbeddedAuthService> self(this);
  bool ok = false;
  // An account without a password hash leaves ok false, so it is answered like a wrong password
  // and counted as a failure.
  if (hash) ok = co_await verifyOffThread(*hash, password);
  if (!self) throw err("internal-error", QStringLiteral("The account service was closed."));
  if (!ok) {
    accounts_->recordFailure(uid, nowMs());
    throw err("wrong-password", QStringLiteral("The password is invalid."));
  }
  // Read again, because the account may have been deleted or disabled during the check. The
  // disabled state is reported only after the password has matched.
  const auto current = accounts_->byUid(uid);
  if (!current || current->deleting)
    throw err("user-not-found", QStringLiteral("There is no user record corresponding to this identifier."));
  if (current->isDisabledAt(nowMs()))
    throw err("user-disabled", QStringLiteral("The user account has been disabled by an administrator."));
  accounts_->recordSignIn(uid, nowMs());
  co_return startSession(*current, nowMs());
}

QCoro::Task<AuthUser> EmbeddedAuthService::signInAnonymously() {
  // Keeps the present guest account; a repeated call would otherwise create a new account and
  // leave the old one without a session. A signed-in user who is not anonymous does get replaced.
  if (session_ && session_->account.anonymous) co_return session_->account.toUser();
  const Account account = accounts_->createAnonymous(nowMs());
  accounts_->recordSignIn(account.uid, nowMs());
  co_return startSession(account, nowMs());
}

QCoro::Task<AuthUser> EmbeddedAuthService::signInWithCredential(OAuthCredential credential) {
  const auto it = providers_.find(credential.providerId);
  if (it == providers_.end())
    throw err("operation-not-allowed",
              QStringLiteral("Sign-in with %1 is not enabled on this back end.").arg(credential.providerId));
  // Holds the provider for the whole verification, even if setIdentityProvider removes it
  // meanwhile. The id is copied as well, because the credential is moved away below.
  std::shared_ptr<IdentityProvider> provider = it->second;
  const QString providerId = credential.providerId;
  QPointer<EmbeddedAuthService> self(this);
  const ExternalIdentity id = co_await provider->verify(std::move(credential));
  if (!self) throw err("internal-error", QStringLiteral("The account service was closed."));
  if (id.providerUid.isEmpty()) throw err("invalid-credential", QStringLiteral("The credential names no account."));

  // Looks for the account in three steps: by the provider's own user id, then by e-mail address,
  // and otherwise creates one. A link to an account that no longer exists finds nothing here and
  // falls through to the next step.
  std::optional<Account> account;
  if (const auto linked = accounts_->linkedAccount(providerId, id.providerUid)) account = accounts_->byUid(*linked);
  if (!account && !id.email.isEmpty()) {
    if (auto byMail = accounts_->byEmail(id.email)) {
      // Only a provider that has checked the address may join an existing account.
      if (!id.emailVerified)
        throw err("account-exists-with-different-credential",
                  QStringLiteral("An account already exists with the same email address."));
      account = byMail;
      // Stores the link, so later sign-ins find the account by provider id even if the e-mail
      // address changes.
      accounts_->linkProvider(providerId, id.providerUid, account->uid);
      if (!account->emailVerified) {
        // The provider has confirmed the address, so the account counts as verified too. The local
        // copy is changed along with the store, because startSession builds the token from that
        // copy.
        accounts_->setEmailVerified(account->uid, true);
        account->emailVerified = true;
      }
    }
  }
  if (!account) {
    account = accounts_->createAccount(id.email, QString(), id.displayName, id.photoURL, id.emailVerified, nowMs());
    accounts_->linkProvider(providerId, id.providerUid, account->uid);
  }
  // These checks stand after all three steps, so a linked or e-mail match that is being deleted or
  // is disabled gets no session.
  if (account->deleting)
    throw err("user-not-found", QStringLiteral("There is no user record corresponding to this identifier."));
  if (account->isDisabledAt(nowMs()))
    throw err("user-disabled", QStringLiteral("The user account has been disabled by an administrator."));
  accounts_->recordSignIn(account->uid, nowMs());
  co_return startSession(*account, nowMs(), providerId);
}

QCoro::Task<void> EmbeddedAuthService::signOut() {
  if (session_) {
    // A failed revocation is only logged: the user must be able to sign out on this device in any
    // case.
    try {
      accounts_->revokeRefreshToken(session_->refreshToken);
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Revoking the session failed: "), e);
    }
  }
  endSession();
  co_return;
}

QCoro::Task<void> EmbeddedAuthService::sendPasswordResetEmail(QString email) {
  if (!isValidEmail(email)) throw err("invalid-email", QStringLiteral("The email address is badly formatted."));
  const auto account = accounts_->byEmail(email);
  if (!account || account->deleting)
    throw err("user-not-found", QStringLiteral("There is no user record corresponding to this identifier."));
  const qint64 now = nowMs();
  const QString code =
      accounts_->createActionCode(ActionCode::Kind::ResetPassword, account->uid, account->email, now + kActionCodeLifetimeMs);
  const QString link = actionLink(QStringLiteral("resetPassword"), code);
  const MailText mail = passwordResetMail(account->email, link);
  try {
    MailOutbox(options_.outboxFile)
        .send(QStringLiteral("noreply@") + options_.authDomain, account->email, mail.subject, mail.body, now);
  } catch (...) {
    accounts_->consumeActionCode(code);  // nothing was sent: the code must not stay valid
    throw;
  }
  co_return;
}

QCoro::Task<void> EmbeddedAuthService::sendEmailVerification() {
  // Needs a session, unlike the password reset, which starts from an address typed by someone
  // signed out.
  if (!session_) throw noUser();
  const Account& a = session_->account;
  if (a.email.isEmpty()) throw err("invalid-email", QStringLiteral("This account has no email address."));
  const qint64 now = nowMs();
  const QString code =
      accounts_->createActionCode(ActionCode::Kind::VerifyEmail, a.uid, a.email, now + kActionCodeLifetimeMs);
  const QString link = actionLink(QStringLiteral("verifyEmail"), code);
  const MailText mail = verificationMail(a.email, link);
  try {
    MailOutbox(options_.outboxFile)
        .send(QStringLiteral("noreply@") + options_.authDomain, a.email, mail.subject, mail.body, now);
  } catch (...) {
    // As with the reset mail, a code whose message could not be stored is withdrawn.
    accounts_->consumeActionCode(code);
    throw;
  }
  co_return;
}

namespace {
// Checks a code without using it up, so verifyPasswordResetCode can show the address first and
// confirmPasswordReset can still use the same code. A code of the other kind is answered like an
// unknown one: an address-check code cannot reset a password.
ActionCode checkCode(AccountStore& accounts, const QString& code, ActionCode::Kind kind) {
  const auto c = accounts.actionCode(code);
  if (!c || c->kind != kind)
    throw err("invalid-action-code",
              QStringLiteral("The action code is invalid. This can happen if the code is malformed, expired, or has "
                             "already been used."));
  // The end is exclusive: a code with expiresMs 5000 works at 4999 and is expired at 5000.
  if (Clock::instance().nowMs() >= c->expiresMs) throw err("expired-action-code", QStringLiteral("The action code has expired."));
  const auto account = accounts.byUid(c->uid);
  // Both addresses go through emailKey, so they are compared in the store's own key form and not
  // as typed.
  if (!account || account->deleting || AccountStore::emailKey(account->email) != AccountStore::emailKey(c->email))
    throw err("user-not-found", QStringLiteral("There is no user record corresponding to this identifier."));
  if (account->isDisabledAt(Clock::instance().nowMs()))
    throw err("user-disabled", QStringLiteral("The user account has been disabled by an administrator."));
  return *c;
}
}  // namespace

QCoro::Task<QString> EmbeddedAuthService::verifyPasswordResetCode(QString codeOrLink) {
  co_return checkCode(*accounts_, actionCodeFrom(codeOrLink), ActionCode::Kind::ResetPassword).email;
}

QCoro::Task<void> EmbeddedAuthService::confirmPasswordReset(QString codeOrLink, QString newPassword) {
  const QString code = actionCodeFrom(codeOrLink);
  // This first check reports a bad code before the password is judged and before time is spent on
  // hashing; its result is not kept.
  checkCode(*accounts_, code, ActionCode::Kind::ResetPassword);
  if (newPassword.size() < kMinPasswordLength)
    throw err("weak-password", QStringLiteral("Password should be at least 6 characters."));
  QPointer<EmbeddedAuthService> self(this);
  const QString hash = co_await hashOffThread(newPassword);
  if (!self) throw err("internal-error", QStringLiteral("The account service was closed."));
  // Checked again: the code may have been used meanwhile by another process.
  const ActionCode c = checkCode(*accounts_, code, ActionCode::Kind::ResetPassword);
  // Used up before the password is set: if the next step fails, the user has to request a new
  // code, but no code stays usable after a completed reset.
  accounts_->consumeActionCode(code);
  accounts_->setPasswordHash(c.uid, hash, nowMs());  // ends every session of the account
  accounts_->setEmailVerified(c.uid, true);          // the link reached the owner's mailbox
}

QCoro::Task<void> EmbeddedAuthService::applyActionCode(QString codeOrLink) {
  const QString code = actionCodeFrom(codeOrLink);
  const ActionCode c = checkCode(*accounts_, code, ActionCode::Kind::VerifyEmail);
  accounts_->consumeActionCode(code);
  accounts_->setEmailVerified(c.uid, true);
  // If the code belongs to the signed-in user, the refresh brings the verified address into the
  // token and signals the change. For another account, or with nobody signed in, the store update
  // is enough.
  if (session_ && session_->account.uid == c.uid) refreshToken();
  co_return;
}

QCoro::Task<void> EmbeddedAuthService::updateDisplayName(QString name) {
  if (!session_) throw noUser();
  // The store is written first; if that throws, the session keeps the old name and nobody is
  // notified.
  accounts_->setDisplayName(session_->account.uid, name);
  session_->account.displayName = name;
  Q_EMIT authStateChanged();
  co_return;
}

QCoro::Task<IdTokenResult> EmbeddedAuthService::getIdTokenResult(bool forceRefresh) {
  if (!session_) throw noUser();
  // Without forceRefresh the cached token is returned until it comes within the margin of its
  // expiry, so claims changed meanwhile may be missing. Forcing reads the account again, and
  // either way a refused account throws here.
  if (forceRefresh || nowMs() >= session_->tokenExpiresMs - kTokenRefreshMarginMs) refreshToken();
  IdTokenResult r;
  r.token = session_->idToken;
  r.claims = session_->tokenClaims;
  r.issuedAtMs = session_->tokenIssuedMs;
  r.expirationMs = session_->tokenExpiresMs;
  co_return r;
}

QCoro::Task<void> EmbeddedAuthService::deleteCurrentUser() {
  if (!session_) throw noUser();
  const QString uid = session_->account.uid;
  // Measured from the real sign-in, so a session kept alive by refreshes alone does not pass as
  // recent.
  if (nowMs() - session_->authTimeMs > kRecentLoginMs)
    throw err("requires-recent-login",
              QStringLiteral("This operation is sensitive and requires recent authentication. Log in again before "
                             "retrying this request."));
  // 1. The account can no longer sign in while its documents go.
  accounts_->markDeleting(uid, nowMs());
  // 2. Every document of the user, its leaderboard entries and the username
  // reservation, in one transaction.
  QPointer<EmbeddedAuthService> self(this);
  if (store_) {
    try {
      cloud::DocumentStore* store = store_.data();
      // The lambda is no coroutine itself: it starts removeUserDocuments, which keeps its own copy
      // of uid. The body can therefore run again after a conflict.
      std::function<QCoro::Task<void>(cloud::Transaction&)> body = [store, uid](cloud::Transaction& tx) {
        return removeUserDocuments(*store, tx, uid);
      };
      co_await store_->runTransaction(std::move(body));
    } catch (...) {
      // Takes back the mark set in step 1, as otherwise a failed transaction would leave the user
      // locked out with all documents still present.
      if (self) accounts_->clearDeleting(uid);  // nothing was removed: the account stays as it was
      throw;
    }
  }
  if (!self) co_return;  // finishInterruptedDeletions completes the removal
  // 3. The account itself. Should this fail, the account stays marked and is
  // removed by finishInterruptedDeletions; it cannot sign in meanwhile.
  try {
    accounts_->removeAccount(uid);
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Removing the account failed (finished later): "), e);
  }
  // While the transaction ran, a refresh may have ended the session because of the mark, or
  // another user may have signed in; only a session of the deleted account is closed.
  if (session_ && session_->account.uid == uid) endSession();
}

QCoro::Task<void> EmbeddedAuthService::finishInterruptedDeletions() {
  // The cutoff lies ten minutes back (10 * 60 * 1000 = 600000 ms), to keep a deletion still
  // running in another process apart from one that was interrupted.
  const auto pending = accounts_->deletingSince(nowMs() - 10 * 60 * 1000);
  QPointer<EmbeddedAuthService> self(this);
  for (const Account& a : pending) {
    bool docLeft = false;
    // Another user's document: only the back end may look (a signed-out or other client is refused).
    cloud::DocumentStore* store = backEndStore_ ? backEndStore_.data() : store_.data();
    if (store) {
      const QString path = cloud::userDocPath(a.uid);
      const cloud::DocumentSnapshot doc = co_await store->getDocument(path);
      if (!self) co_return;
      docLeft = doc.exists;
    }
    // The documents go in one transaction, so the user document shows how far the deletion came.
    // If it is still there, nothing was removed and the account becomes usable again; if it is
    // gone, only the account itself is left to remove.
    if (docLeft)
      accounts_->clearDeleting(a.uid);
    else
      accounts_->removeAccount(a.uid);
  }
}

}  // namespace orv::auth
