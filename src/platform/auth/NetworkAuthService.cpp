/*
 * Keeps the client side of an account session whose authority is the server: each operation
 * becomes a message sent through call(), and the answer updates session_. A successful sign-in
 * runs through startFrom, which fills the session, saves it, gives the store its token source and
 * only then announces the change. From there a single-shot timer, a reconnect, a forced token
 * request or a start with a saved session leads to refresh(), which replaces the ID token but
 * keeps the refresh token. endSession is the one way out, whether the user signs out or the server
 * refuses the account. Since the session can change during any co_await, code that resumes checks
 * that the service and the same user are still there before touching it.
 */
#include "platform/auth/NetworkAuthService.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "platform/AppPaths.h"
#include "platform/auth/MailOutbox.h"
#include "platform/cloud/NetworkDocumentStore.h"
#include "platform/cloud/WireFormat.h"

namespace orv::auth {

using cloud::Map;

namespace {

AuthError netAuthNoUser() { return AuthError(QStringLiteral("no-current-user"), QStringLiteral("No user is signed in.")); }

// The claims of an ID token, read to show them (the server verified it).
QVariantMap netAuthClaims(const QString& token) {
  const QStringList parts = token.split(QLatin1Char('.'));
  // Anything but three dot-separated parts gives no claims. takeToken then reads both times as 0,
  // so the token counts as expired and is soon refreshed.
  if (parts.size() != 3) return {};
  const QByteArray json = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
  return QJsonDocument::fromJson(json).object().toVariantMap();
}

AuthUser netAuthUser(const Map& m) {
  AuthUser u;
  u.uid = cloud::wire::text(m, QStringLiteral("uid"));
  u.email = cloud::wire::text(m, QStringLiteral("email"));
  u.displayName = cloud::wire::text(m, QStringLiteral("displayName"));
  u.photoURL = cloud::wire::text(m, QStringLiteral("photoURL"));
  u.isAnonymous = m.value(QStringLiteral("anonymous")).toBool();
  u.emailVerified = m.value(QStringLiteral("emailVerified")).toBool();
  return u;
}

// A message with up to two text fields (named, not as a list: GCC 12 mishandles
// initializer lists inside coroutines).
Map netAuthMessage(const char* op, const char* k1 = nullptr, const QString& v1 = QString(), const char* k2 = nullptr,
                   const QString& v2 = QString()) {
  Map m{{QStringLiteral("op"), QString::fromLatin1(op)}};
  // A null key leaves its field out, so netAuthMessage("deleteAccount") sends the op alone.
  if (k1) m.set(QString::fromLatin1(k1), v1);
  if (k2) m.set(QString::fromLatin1(k2), v2);
  return m;
}

// Refusals of a refresh that end the session (others, like an unreachable server, keep it).
bool netAuthEndsSession(const QString& code) {
  return code == QLatin1String("user-disabled") || code == QLatin1String("user-not-found") ||
         code == QLatin1String("user-token-expired");
}

}  // namespace

// A null session_ means signed out. The claims and both times are derived from idToken and change
// only together with it, in takeToken.
struct NetworkAuthService::Session {
  AuthUser user;
  QString refreshToken;
  QString idToken;
  QVariantMap claims;
  qint64 issuedMs = 0;
  qint64 expiresMs = 0;
};

QString NetworkAuthService::sessionFileFor(const AppPaths& paths) {
  return paths.dataDir + QStringLiteral("/auth/server-session.json");
}

NetworkAuthService::NetworkAuthService(cloud::NetworkDocumentStore& store, QString sessionFile, Clock& clock, QObject* parent)
    : AuthService(parent), store_(&store), sessionFile_(std::move(sessionFile)), clock_(&clock) {
  // The timer must exist before restore() runs at the end of this constructor, because takeToken
  // arms it.
  refreshTimer_ = clock_->createTimer(this);
  refreshTimer_->setSingleShot(true);
  connect(refreshTimer_.get(), &ClockTimer::timeout, this, [this] { refreshInBackground(); });
  // The server signed this account out (a ban, a deletion, sessions revoked elsewhere).
  connect(&store, &cloud::NetworkDocumentStore::serverNotice, this, [this](const Map& m) {
    if (!session_ || cloud::wire::text(m, QStringLiteral("notice")) != QLatin1String("account")) return;
    debugLine(QStringLiteral("The server ended the session: ") + cloud::wire::text(m, QStringLiteral("code")));
    endSession();
  });
  // Back after a drop with a token about to expire: a new one first.
  connect(&store, &cloud::NetworkDocumentStore::connectedChanged, this, [this](bool up) {
    // With the five-minute margin, a token expiring at 12:00 is renewed on a reconnect at 11:56
    // but not on one at 11:50, where the timer still covers it.
    if (up && session_ && clock_->nowMs() >= session_->expiresMs - kTokenRefreshMarginMs) refreshInBackground();
  });
  restore();
}

NetworkAuthService::~NetworkAuthService() {
  // The store may outlive this service, so its token source is cleared; store_ is null if the
  // store went first.
  if (store_) store_->setIdTokenSource({});
}

std::optional<AuthUser> NetworkAuthService::currentUser() const {
  if (!session_) return std::nullopt;
  return session_->user;
}

// Turns store failures into AuthError: "unavailable" becomes "network-request-failed", and other
// codes pass through unchanged. The message is taken by value so that the coroutine owns it while
// it is suspended.
QCoro::Task<Map> NetworkAuthService::call(Map message) {
  if (!store_) throw AuthError(QStringLiteral("network-request-failed"), QStringLiteral("The cloud server is closed."));
  try {
    Map answer = co_await store_->request(std::move(message));
    co_return answer;
  } catch (const cloud::CloudError& e) {
    if (e.code() == QLatin1String("unavailable"))
      throw AuthError(QStringLiteral("network-request-failed"), e.message());
    throw AuthError(e.code(), e.message());
  }
}

// Needs a session. "iat" and "exp" are in seconds, so 1700000000 becomes 1700000000000 ms. Saving
// the session and informing the store are left to the caller.
void NetworkAuthService::takeToken(const QString& idToken) {
  session_->idToken = idToken;
  session_->claims = netAuthClaims(idToken);
  session_->issuedMs = session_->claims.value(QStringLiteral("iat")).toLongLong() * 1000;
  session_->expiresMs = session_->claims.value(QStringLiteral("exp")).toLongLong() * 1000;
  armRefresh();
}

QCoro::Task<AuthUser> NetworkAuthService::startFrom(Map message) {
  QPointer<NetworkAuthService> self(this);
  const Map answer = co_await call(std::move(message));
  // The service may have been destroyed while the request was under way; no member may be touched
  // before this check.
  if (!self) throw AuthError(QStringLiteral("internal-error"), QStringLiteral("The account service was closed."));
  auto s = std::make_unique<Session>();
  s->user = netAuthUser(answer.value(QStringLiteral("user")).map());
  s->refreshToken = cloud::wire::text(answer, QStringLiteral("refreshToken"));
  // The session is replaced only once the server has accepted, and before takeToken, which writes
  // into it. The store gets its token source ahead of the signal, so requests made by listeners
  // already run as the new user.
  session_ = std::move(s);
  takeToken(cloud::wire::text(answer, QStringLiteral("idToken")));
  persist();
  applyToken();
  Q_EMIT authStateChanged();
  // A copy: GCC 12 moves from a member named in co_return.
  const AuthUser user = session_->user;
  co_return user;
}

QCoro::Task<AuthUser> NetworkAuthService::createUserWithEmailAndPassword(QString email, QString password) {
  // The old session ends before the new request is sent. Listeners therefore see a signed-out
  // state first, and a refused sign-up leaves nobody signed in.
  if (session_) co_await signOut();
  Map m = netAuthMessage("signUp", "email", email, "password", password);
  co_return co_await startFrom(std::move(m));
}

QCoro::Task<AuthUser> NetworkAuthService::signInWithEmailAndPassword(QString email, QString password) {
  if (session_) co_await signOut();
  Map m = netAuthMessage("signIn", "email", email, "password", password);
  co_return co_await startFrom(std::move(m));
}

QCoro::Task<AuthUser> NetworkAuthService::signInAnonymously() {
  // An anonymous user who asks again keeps the same account; no request is sent.
  if (session_ && session_->user.isAnonymous) {
    const AuthUser current = session_->user;  // (a copy, as in startFrom)
    co_return current;
  }
  if (session_) co_await signOut();
  Map m = netAuthMessage("signInAnonymously");
  co_return co_await startFrom(std::move(m));
}

QCoro::Task<AuthUser> NetworkAuthService::signInWithCredential(OAuthCredential credential) {
  throw AuthError(QStringLiteral("operation-not-allowed"),
                  QStringLiteral("Sign-in with %1 is not enabled on this server.").arg(credential.providerId));
  // Never reached, but it makes the function a coroutine, so the error arrives through the awaited
  // task like that of the other methods.
  co_return AuthUser();
}

QCoro::Task<void> NetworkAuthService::signOut() {
  if (!session_) co_return;
  // Copied because endSession destroys the session. Ending it locally first makes sign-out take
  // effect at once, even without a connection.
  const QString token = session_->refreshToken;
  endSession();
  try {
    Map msg = netAuthMessage("signOut", "refreshToken", token);
    co_await call(std::move(msg));
  } catch (const std::exception& e) {
    // Signed out here all the same; the server's copy of the session lapses unused.
    debugError(QStringLiteral("Revoking the session failed: "), e);
  }
}

QCoro::Task<void> NetworkAuthService::refresh() {
  if (!session_) throw netAuthNoUser();
  // The uid ties the answer to the account that asked: if A's refresh is pending when B signs in,
  // neither A's answer nor A's refusal may alter B's session.
  const QString uid = session_->user.uid;
  QPointer<NetworkAuthService> self(this);
  Map answer;
  try {
    Map msg = netAuthMessage("refresh", "refreshToken", session_->refreshToken);
    answer = co_await call(std::move(msg));
  } catch (const AuthError& e) {
    if (self && self->session_ && self->session_->user.uid == uid && netAuthEndsSession(e.code())) self->endSession();
    // Passed on in either case, so getIdTokenResult fails with the same code and
    // refreshInBackground can decide on a retry.
    throw;
  }
  if (!self || !session_ || session_->user.uid != uid) co_return;  // signed out or in again meanwhile
  const AuthUser before = session_->user;
  session_->user = netAuthUser(answer.value(QStringLiteral("user")).map());
  takeToken(cloud::wire::text(answer, QStringLiteral("idToken")));
  persist();
  applyToken();
  // Listeners hear of a changed profile, for instance a newly verified address; a new token alone
  // is not announced.
  if (before != session_->user) Q_EMIT authStateChanged();
}

void NetworkAuthService::refreshInBackground() {
  if (!session_) return;
  QPointer<NetworkAuthService> self(this);
  // Success needs no handler, as takeToken has already armed the timer. After a failure the retry
  // starts only if the session survived; a refusal such as "user-disabled" has ended it inside
  // refresh().
  refresh().then([] {}, [self](const std::exception& e) {
    debugError(QStringLiteral("ID token refresh failed: "), e);
    if (self && self->session_) self->refreshTimer_->start(kRetryMs);  // e.g. the server is out of reach
  });
}

void NetworkAuthService::armRefresh() {
  // A token valid for another 60 minutes is renewed after 55. For one that is already expired the
  // difference is negative, and the one-second minimum keeps the timer from firing in a tight
  // loop.
  refreshTimer_->start(std::max<qint64>(1000, session_->expiresMs - kTokenRefreshMarginMs - clock_->nowMs()));
}

// The source looks up the session each time it is asked, so it returns the current token, or an
// empty string once signed out or after this service is gone.
void NetworkAuthService::applyToken() {
  if (!store_) return;
  QPointer<NetworkAuthService> self(this);
  store_->setIdTokenSource([self](bool forceRefresh) -> QString {
    if (!self || !self->session_) return QString();
    // The store asks synchronously; a new token reaches it when the server answers.
    if (forceRefresh) QTimer::singleShot(0, self, [self] { if (self) self->refreshInBackground(); });
    return self->session_->idToken;
  });
}

void NetworkAuthService::endSession() {
  // Makes a second call harmless: the file is left alone and no further signal is sent.
  if (!session_) return;
  // Cleared first, so the token source and every listener of authStateChanged already find no
  // user. Callers must not use session_ afterwards.
  session_.reset();
  refreshTimer_->stop();
  QFile::remove(sessionFile_);
  applyToken();
  Q_EMIT authStateChanged();
}

void NetworkAuthService::persist() {
  // The server's URL is saved along with the session for the check in restore(). Claims and times
  // are not, since takeToken derives them from the ID token again.
  if (!session_ || sessionFile_.isEmpty() || !store_) return;
  const AuthUser& u = session_->user;
  const QJsonObject o{{QStringLiteral("server"), store_->serverUrl().toString()},
                      {QStringLiteral("uid"), u.uid},
                      {QStringLiteral("email"), u.email},
                      {QStringLiteral("displayName"), u.displayName},
                      {QStringLiteral("photoURL"), u.photoURL},
                      {QStringLiteral("anonymous"), u.isAnonymous},
                      {QStringLiteral("emailVerified"), u.emailVerified},
                      {QStringLiteral("refreshToken"), session_->refreshToken},
                      {QStringLiteral("idToken"), session_->idToken}};
  QString why;
  // A failed save is only logged: the user stays signed in for this run, but the change is not
  // there at the next start.
  if (!writePrivateFile(sessionFile_, QJsonDocument(o).toJson(QJsonDocument::Compact), &why))
    debugLine(QStringLiteral("Saving the sign-in session failed: ") + why);
}

// Runs inside the constructor, before anyone can connect to authStateChanged, so it emits nothing
// itself; currentUser() has the answer right away.
void NetworkAuthService::restore() {
  QFile f(sessionFile_);
  if (sessionFile_.isEmpty() || !f.exists()) return;
  if (!f.open(QIODevice::ReadOnly)) {
    debugLine(QStringLiteral("Sign-in session not restored: ") + f.errorString());
    return;
  }
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
  const QJsonObject o = doc.object();
  auto s = std::make_unique<Session>();
  s->user.uid = o.value(QStringLiteral("uid")).toString();
  s->user.email = o.value(QStringLiteral("email")).toString();
  s->user.displayName = o.value(QStringLiteral("displayName")).toString();
  s->user.photoURL = o.value(QStringLiteral("photoURL")).toString();
  s->user.isAnonymous = o.value(QStringLiteral("anonymous")).toBool();
  s->user.emailVerified = o.value(QStringLiteral("emailVerified")).toBool();
  s->refreshToken = o.value(QStringLiteral("refreshToken")).toString();
  // Text that is not a JSON object leaves every field empty and ends here too. A missing ID token
  // is accepted, because the refresh token is enough to get a new one.
  if (!doc.isObject() || s->user.uid.isEmpty() || s->refreshToken.isEmpty()) {
    // Left in place for inspection; the next sign-in replaces it.
    debugLine(QStringLiteral("Sign-in session not restored: ") + sessionFile_ + QStringLiteral(" is damaged"));
    return;
  }
  // The comparison keeps a refresh token from being sent to a server that did not issue it.
  if (o.value(QStringLiteral("server")).toString() != store_->serverUrl().toString()) {
    debugLine(QStringLiteral("Sign-in session not restored: it belongs to another server"));
    return;
  }
  session_ = std::move(s);
  takeToken(o.value(QStringLiteral("idToken")).toString());
  applyToken();
  // At once: the account is read again (a ban, new claims) and an expired token replaced;
  // the server takes the connection's caller from the answer, before any later request.
  refreshInBackground();
}

QCoro::Task<void> NetworkAuthService::sendPasswordResetEmail(QString email) {
  Map msg = netAuthMessage("sendPasswordReset", "email", email);
  co_await call(std::move(msg));
}

QCoro::Task<void> NetworkAuthService::updateDisplayName(QString name) {
  if (!session_) throw netAuthNoUser();
  const QString uid = session_->user.uid;
  QPointer<NetworkAuthService> self(this);
  Map msg = netAuthMessage("updateProfile", "displayName", name);
  co_await call(std::move(msg));
  // The local name changes only after the server has accepted it, and only if the same user is
  // still signed in.
  if (!self || !session_ || session_->user.uid != uid) co_return;
  session_->user.displayName = name;
  persist();
  Q_EMIT authStateChanged();
}

QCoro::Task<void> NetworkAuthService::deleteCurrentUser() {
  if (!session_) throw netAuthNoUser();
  const QString uid = session_->user.uid;
  QPointer<NetworkAuthService> self(this);
  Map msg = netAuthMessage("deleteAccount");
  co_await call(std::move(msg));
  // The server's account notice may have ended the session before this answer arrived; then
  // nothing is left to do.
  if (self && session_ && session_->user.uid == uid) endSession();
}

QCoro::Task<IdTokenResult> NetworkAuthService::getIdTokenResult(bool forceRefresh) {
  if (!session_) throw netAuthNoUser();
  // Within five minutes of expiry a refresh is tried even without forceRefresh, and its failure is
  // thrown to the caller.
  if (forceRefresh || clock_->nowMs() >= session_->expiresMs - kTokenRefreshMarginMs) co_await refresh();
  // refresh() returns quietly when the user signed out while it waited, so the session has to be
  // checked again.
  if (!session_) throw netAuthNoUser();
  IdTokenResult r;
  r.token = session_->idToken;
  r.claims = session_->claims;
  r.issuedAtMs = session_->issuedMs;
  r.expirationMs = session_->expiresMs;
  co_return r;
}

QCoro::Task<QString> NetworkAuthService::verifyPasswordResetCode(QString codeOrLink) {
  // The text goes to the server as given, whether link or bare code; the answer names the address
  // the code belongs to.
  Map msg = netAuthMessage("verifyResetCode", "code", codeOrLink);
  const Map answer = co_await call(std::move(msg));
  co_return cloud::wire::text(answer, QStringLiteral("email"));
}

QCoro::Task<void> NetworkAuthService::confirmPasswordReset(QString codeOrLink, QString newPassword) {
  // Works without a session and starts none: the user signs in with the new password afterwards.
  Map msg = netAuthMessage("confirmReset", "code", codeOrLink, "password", newPassword);
  co_await call(std::move(msg));
}

QCoro::Task<void> NetworkAuthService::sendEmailVerification() {
  if (!session_) throw netAuthNoUser();
  Map msg = netAuthMessage("sendVerification");
  co_await call(std::move(msg));
}

QCoro::Task<void> NetworkAuthService::applyActionCode(QString codeOrLink) {
  QPointer<NetworkAuthService> self(this);
  Map msg = netAuthMessage("applyCode", "code", codeOrLink);
  co_await call(std::move(msg));
  // Reading the account again brings in a new emailVerified value, and refresh() announces it if
  // it changed.
  if (self && self->session_) co_await self->refresh();  // the address may be this user's
}

}  // namespace orv::auth
