#pragma once
// The records of an account service and what it keeps of them: the embedded
// back end keeps them in a SQLite file (AccountStore), orvane-server in its
// PostgreSQL database. Both hold passwords only as Argon2id hashes, refresh
// tokens and one-time action codes only as SHA-256 hashes.
#include <QString>
#include <QVariantMap>
#include <optional>

#include "platform/auth/AuthService.h"

namespace orv::auth {

struct Account {
  QString uid;
  QString email;  // as entered at sign-up; empty for anonymous accounts
  QString displayName;
  QString photoURL;
  bool anonymous = false;
  bool emailVerified = false;
  bool disabled = false;
  qint64 disabledUntilMs = 0;  // 0 with disabled: until lifted
  QString disabledReason;
  QVariantMap claims;          // custom claims, e.g. {"admin": true}
  qint64 createdMs = 0;
  qint64 lastSignInMs = 0;
  qint64 tokensValidAfterMs = 0;  // ID tokens issued before this are refused
  bool deleting = false;          // removal under way: cannot sign in
  qint64 deletingSinceMs = 0;

  bool isDisabledAt(qint64 nowMs) const { return disabled && (disabledUntilMs == 0 || nowMs < disabledUntilMs); }
  AuthUser toUser() const;
};

// The claims of an ID token for account: its custom claims, then the standard
// ones (issuer, audience, subject, e-mail, provider, auth_time, iat, exp in
// seconds), which win over a custom claim of the same name.
QVariantMap idTokenPayload(const Account& account, const QString& provider, qint64 authTimeMs, qint64 nowMs,
                           qint64 lifetimeMs, const QString& issuer, const QString& audience);

struct RefreshSession {
  QString uid;
  qint64 authTimeMs = 0;  // when the user last entered a credential
};

struct ActionCode {
  enum class Kind { ResetPassword, VerifyEmail };
  Kind kind = Kind::ResetPassword;
  QString uid;
  QString email;
  qint64 expiresMs = 0;
};

class AccountDirectory {
 public:
  virtual ~AccountDirectory() = default;

  virtual std::optional<Account> byUid(const QString& uid) const = 0;
  virtual std::optional<Account> byEmail(const QString& email) const = 0;
  virtual std::optional<QString> passwordHash(const QString& uid) const = 0;

  // Throws AuthError("email-already-in-use") when the e-mail is taken.
  virtual Account createAccount(const QString& email, const QString& passwordHash, const QString& displayName,
                                const QString& photoURL, bool emailVerified, qint64 nowMs) = 0;
  virtual Account createAnonymous(qint64 nowMs) = 0;

  virtual void setDisplayName(const QString& uid, const QString& name) = 0;
  virtual void setPasswordHash(const QString& uid, const QString& hash, qint64 nowMs) = 0;  // also revokes every session
  virtual void setEmailVerified(const QString& uid, bool verified) = 0;
  virtual void setClaims(const QString& uid, const QVariantMap& claims) = 0;
  virtual void setDisabled(const QString& uid, bool disabled, qint64 untilMs, const QString& reason) = 0;
  virtual void recordSignIn(const QString& uid, qint64 nowMs) = 0;  // also clears failed attempts

  // Failed password sign-ins, for the per-account rate limit.
  struct Failures {
    int count = 0;
    qint64 lastMs = 0;
  };
  virtual Failures failures(const QString& uid) const = 0;
  virtual void recordFailure(const QString& uid, qint64 nowMs) = 0;
  virtual void clearFailures(const QString& uid) = 0;

  // Refresh tokens: the plain token goes to the client's session file only.
  virtual QString issueRefreshToken(const QString& uid, qint64 authTimeMs, qint64 nowMs) = 0;
  virtual std::optional<RefreshSession> refreshSession(const QString& token) const = 0;
  virtual void revokeRefreshToken(const QString& token) = 0;
  virtual void revokeAllSessions(const QString& uid, qint64 nowMs) = 0;

  // One-time codes for e-mail links; the plain code goes into the mail only.
  virtual QString createActionCode(ActionCode::Kind kind, const QString& uid, const QString& email, qint64 expiresMs) = 0;
  virtual std::optional<ActionCode> actionCode(const QString& code) const = 0;
  virtual void consumeActionCode(const QString& code) = 0;

  // Account removal in two steps, so that a failure between removing the
  // account's documents and the account itself can be finished later.
  virtual void markDeleting(const QString& uid, qint64 nowMs) = 0;
  virtual void clearDeleting(const QString& uid) = 0;
  virtual void removeAccount(const QString& uid) = 0;
  // Whether uid named an account that was removed (its tokens stay refused).
  virtual bool wasRemoved(const QString& uid) const = 0;
};

}  // namespace orv::auth
