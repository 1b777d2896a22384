#pragma once
// Accounts: e-mail/password and anonymous users, ID tokens with custom claims,
// and the auth-state stream. The embedded implementation keeps accounts beside
// the embedded cloud store. Awaitable calls throw AuthError with the service's
// codes ("invalid-credential", "wrong-password", "user-not-found",
// "user-disabled", "too-many-requests", "operation-not-allowed",
// "email-already-in-use", "weak-password", "invalid-email",
// "network-request-failed", "requires-recent-login", "no-current-user",
// "invalid-action-code", "expired-action-code", "user-token-expired").
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "common/Errors.h"

namespace orv::auth {

class AuthError : public AppError {
 public:
  AuthError(QString code, QString message = QString()) : AppError(std::move(message), std::move(code)) {}
};

struct AuthUser {
  QString uid;
  QString email;
  QString displayName;
  QString photoURL;
  bool isAnonymous = false;
  bool emailVerified = false;
  friend bool operator==(const AuthUser&, const AuthUser&) = default;
};

struct IdTokenResult {
  QString token;
  QVariantMap claims;  // includes the custom claims, e.g. {"admin": true}
  qint64 issuedAtMs = 0;
  qint64 expirationMs = 0;
  // The token carries the claim "admin" with the value true (a text "true" does not count).
  bool hasAdminClaim() const;
};

// What an external identity provider hands over (Google sign-in).
struct OAuthCredential {
  QString providerId;  // "google.com"
  QString idToken;
  QString accessToken;
};

class AuthService : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~AuthService() override = default;

  static AuthService* instance();
  static void setInstance(AuthService* service);  // not owned

  virtual std::optional<AuthUser> currentUser() const = 0;

  virtual QCoro::Task<AuthUser> createUserWithEmailAndPassword(QString email, QString password) = 0;
  virtual QCoro::Task<AuthUser> signInWithEmailAndPassword(QString email, QString password) = 0;
  virtual QCoro::Task<AuthUser> signInAnonymously() = 0;
  virtual QCoro::Task<AuthUser> signInWithCredential(OAuthCredential credential) = 0;
  virtual QCoro::Task<void> signOut() = 0;
  virtual QCoro::Task<void> sendPasswordResetEmail(QString email) = 0;
  virtual QCoro::Task<void> updateDisplayName(QString name) = 0;
  // Deletes the signed-in account together with its user document users/{uid},
  // every document below it, its leaderboard entries and its username
  // reservation, all or nothing, then signs out.
  virtual QCoro::Task<void> deleteCurrentUser() = 0;
  virtual QCoro::Task<IdTokenResult> getIdTokenResult(bool forceRefresh = false) = 0;
  // Whether the signed-in user's ID token carries the admin claim (false when
  // nobody is signed in). Failures of the token refresh are thrown.
  QCoro::Task<bool> hasAdminClaim(bool forceRefresh = false);

  // E-mail action links (a password reset, an address check). Each takes the
  // one-time code or the whole link from the message. Services without e-mail
  // links fail with "operation-not-allowed".
  // The e-mail address a password-reset code belongs to.
  virtual QCoro::Task<QString> verifyPasswordResetCode(QString codeOrLink);
  // Sets the new password (at least 6 characters) and uses the code up.
  virtual QCoro::Task<void> confirmPasswordReset(QString codeOrLink, QString newPassword);
  // Sends the signed-in user a link that marks the e-mail address verified.
  virtual QCoro::Task<void> sendEmailVerification();
  virtual QCoro::Task<void> applyActionCode(QString codeOrLink);

  // The auth-state stream: calls onChange with the current user at once, then
  // after every sign-in, sign-out or user change. Disconnect the returned
  // connection (or destroy context) to stop.
  QMetaObject::Connection subscribeAuthState(QObject* context, std::function<void(const std::optional<AuthUser>&)> onChange);

 Q_SIGNALS:
  // Emitted after currentUser() changed (sign-in, sign-out, another uid, profile update).
  void authStateChanged();
};

}  // namespace orv::auth
