#pragma once
// The accounts of the embedded back end: one SQLite file beside the cloud store
// file ("accounts.sqlite" in the same folder), shared by every process on the
// machine and readable only by the machine user. It holds the accounts
// (passwords only as Argon2id hashes), the secret that signs ID tokens (made
// when the file is created), refresh tokens and one-time action codes (both
// stored only as SHA-256 hashes), failed sign-in counters and provider links.
//
// Calls are synchronous and short. When the file is busy past the wait limit
// or cannot be read or written they throw AuthError("network-request-failed")
// (the account service cannot be reached); other database faults throw
// AuthError("internal-error"). A file that is not a database, or a damaged
// one, is found when the store opens: it is kept as
// "accounts.sqlite.corrupt-<local time>" (with its "-wal"/"-shm"), reported,
// and a new, empty file takes its place; corruptFileMovedTo() says where.
#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

#include "platform/auth/AuthService.h"

struct sqlite3;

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

class AccountStore {
 public:
  // Opens or creates the file (and its token secret).
  explicit AccountStore(QString filePath);
  ~AccountStore();
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // "accounts.sqlite" in the folder of the store file.
  static QString pathBesideStore(const QString& storeFile);
  // One shared instance per file within the process.
  static std::shared_ptr<AccountStore> openShared(const QString& filePath);

  const QString& filePath() const { return path_; }
  // Where this process kept a damaged file of that path (empty: none).
  static QString corruptFileMovedTo(const QString& filePath);
  // How long a call waits for another process's write (5 s by default).
  void setBusyTimeoutMs(int ms);
  // The HMAC key of ID tokens, 32 random bytes made with the file.
  const QByteArray& tokenSecret() const { return secret_; }

  // Normalised form for the unique e-mail index (case-insensitive).
  static QString emailKey(const QString& email);

  std::optional<Account> byUid(const QString& uid) const;
  std::optional<Account> byEmail(const QString& email) const;
  std::optional<QString> passwordHash(const QString& uid) const;

  // Throws AuthError("email-already-in-use") when the e-mail is taken.
  Account createAccount(const QString& email, const QString& passwordHash, const QString& displayName,
                        const QString& photoURL, bool emailVerified, qint64 nowMs);
  Account createAnonymous(qint64 nowMs);

  void setDisplayName(const QString& uid, const QString& name);
  void setPasswordHash(const QString& uid, const QString& hash, qint64 nowMs);  // also revokes every session
  void setEmailVerified(const QString& uid, bool verified);
  void setClaims(const QString& uid, const QVariantMap& claims);
  void setDisabled(const QString& uid, bool disabled, qint64 untilMs, const QString& reason);
  void recordSignIn(const QString& uid, qint64 nowMs);  // also clears failed attempts

  // Failed password sign-ins, for the per-account rate limit.
  struct Failures {
    int count = 0;
    qint64 lastMs = 0;
  };
  Failures failures(const QString& uid) const;
  void recordFailure(const QString& uid, qint64 nowMs);
  void clearFailures(const QString& uid);

  // Refresh tokens: the plain token goes to the client's session file only.
  QString issueRefreshToken(const QString& uid, qint64 authTimeMs, qint64 nowMs);
  std::optional<RefreshSession> refreshSession(const QString& token) const;
  void revokeRefreshToken(const QString& token);
  void revokeAllSessions(const QString& uid, qint64 nowMs);

  // One-time codes for e-mail links; the plain code goes into the mail only.
  QString createActionCode(ActionCode::Kind kind, const QString& uid, const QString& email, qint64 expiresMs);
  std::optional<ActionCode> actionCode(const QString& code) const;
  void consumeActionCode(const QString& code);

  std::optional<QString> linkedAccount(const QString& providerId, const QString& providerUid) const;
  void linkProvider(const QString& providerId, const QString& providerUid, const QString& uid);

  // Account removal in two steps, so that a failure between removing the
  // account's documents and the account itself can be finished later.
  void markDeleting(const QString& uid, qint64 nowMs);
  void clearDeleting(const QString& uid);
  void removeAccount(const QString& uid);
  std::vector<Account> deletingSince(qint64 beforeMs) const;

 private:
  void exec(const char* sql) const;
  std::optional<Account> findOne(const char* where, const QString& arg) const;

  QString path_;
  sqlite3* db_ = nullptr;
  QByteArray secret_;
};

}  // namespace orv::auth
