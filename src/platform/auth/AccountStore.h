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
#include <QMutex>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

#include "platform/auth/AccountDirectory.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orv::auth {

class AccountStore final : public AccountDirectory {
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

  std::optional<Account> byUid(const QString& uid) const override;
  std::optional<Account> byEmail(const QString& email) const override;
  std::optional<QString> passwordHash(const QString& uid) const override;

  // Throws AuthError("email-already-in-use") when the e-mail is taken.
  Account createAccount(const QString& email, const QString& passwordHash, const QString& displayName,
                        const QString& photoURL, bool emailVerified, qint64 nowMs) override;
  Account createAnonymous(qint64 nowMs) override;

  void setDisplayName(const QString& uid, const QString& name) override;
  void setPasswordHash(const QString& uid, const QString& hash, qint64 nowMs) override;  // also revokes every session
  void setEmailVerified(const QString& uid, bool verified) override;
  void setClaims(const QString& uid, const QVariantMap& claims) override;
  void setDisabled(const QString& uid, bool disabled, qint64 untilMs, const QString& reason) override;
  void recordSignIn(const QString& uid, qint64 nowMs) override;  // also clears failed attempts

  // Failed password sign-ins, for the per-account rate limit.
  Failures failures(const QString& uid) const override;
  void recordFailure(const QString& uid, qint64 nowMs) override;
  void clearFailures(const QString& uid) override;

  // Refresh tokens: the plain token goes to the client's session file only.
  QString issueRefreshToken(const QString& uid, qint64 authTimeMs, qint64 nowMs) override;
  std::optional<RefreshSession> refreshSession(const QString& token) const override;
  void revokeRefreshToken(const QString& token) override;
  void revokeAllSessions(const QString& uid, qint64 nowMs) override;

  // One-time codes for e-mail links; the plain code goes into the mail only.
  QString createActionCode(ActionCode::Kind kind, const QString& uid, const QString& email, qint64 expiresMs) override;
  std::optional<ActionCode> actionCode(const QString& code) const override;
  void consumeActionCode(const QString& code) override;

  std::optional<QString> linkedAccount(const QString& providerId, const QString& providerUid) const;
  void linkProvider(const QString& providerId, const QString& providerUid, const QString& uid);

  // Account removal in two steps, so that a failure between removing the
  // account's documents and the account itself can be finished later.
  void markDeleting(const QString& uid, qint64 nowMs) override;
  void clearDeleting(const QString& uid) override;
  void removeAccount(const QString& uid) override;
  // Whether uid named an account that was removed (its tokens stay refused).
  bool wasRemoved(const QString& uid) const override;
  std::vector<Account> deletingSince(qint64 beforeMs) const;

 private:
  void exec(const char* sql) const;
  std::optional<Account> findOne(const char* where, const QString& arg) const;

  QString path_;
  sqlite3* db_ = nullptr;
  QByteArray secret_;
  // The lookup by uid, prepared once: the cloud store looks its caller's
  // account up on every request. The store is shared by the process's
  // threads, so byUid uses it under its mutex.
  mutable QMutex byUidMutex_;
  mutable sqlite3_stmt* byUid_ = nullptr;
};

}  // namespace orv::auth
