#pragma once
// The server's accounts in PostgreSQL, in the same schema as the documents:
// the accounts (passwords only as Argon2id hashes), refresh tokens and
// one-time action codes (only as SHA-256 hashes) and the uids of removed
// accounts. A change that ends sessions (a ban, revoked sessions, a new
// password, a removal) is announced with NOTIFY on the schema's accounts
// channel, so that every server process on the database refuses the
// account's connections at once (accountChanged).
//
// Calls are synchronous and short; a lost database throws
// AuthError("network-request-failed"), other faults AuthError("internal-error").
#include <QObject>
#include <QSocketNotifier>
#include <memory>

#include "platform/auth/AccountDirectory.h"

namespace orv::server {

class PgConnection;

class PgAccountStore final : public QObject, public auth::AccountDirectory {
  Q_OBJECT
 public:
  PgAccountStore(QByteArray conninfo, QString schema, QObject* parent = nullptr);
  ~PgAccountStore() override;

  // Connects, creates the tables when missing and listens for other
  // processes' account changes. False with *error when it cannot.
  bool open(QString* error);

  std::optional<auth::Account> byUid(const QString& uid) const override;
  std::optional<auth::Account> byEmail(const QString& email) const override;
  std::optional<QString> passwordHash(const QString& uid) const override;
  auth::Account createAccount(const QString& email, const QString& passwordHash, const QString& displayName,
                              const QString& photoURL, bool emailVerified, qint64 nowMs) override;
  auth::Account createAnonymous(qint64 nowMs) override;
  void setDisplayName(const QString& uid, const QString& name) override;
  void setPasswordHash(const QString& uid, const QString& hash, qint64 nowMs) override;
  void setEmailVerified(const QString& uid, bool verified) override;
  void setClaims(const QString& uid, const QVariantMap& claims) override;
  void setDisabled(const QString& uid, bool disabled, qint64 untilMs, const QString& reason) override;
  void recordSignIn(const QString& uid, qint64 nowMs) override;
  Failures failures(const QString& uid) const override;
  void recordFailure(const QString& uid, qint64 nowMs) override;
  void clearFailures(const QString& uid) override;
  QString issueRefreshToken(const QString& uid, qint64 authTimeMs, qint64 nowMs) override;
  std::optional<auth::RefreshSession> refreshSession(const QString& token) const override;
  void revokeRefreshToken(const QString& token) override;
  void revokeAllSessions(const QString& uid, qint64 nowMs) override;
  QString createActionCode(auth::ActionCode::Kind kind, const QString& uid, const QString& email,
                           qint64 expiresMs) override;
  std::optional<auth::ActionCode> actionCode(const QString& code) const override;
  void consumeActionCode(const QString& code) override;
  void markDeleting(const QString& uid, qint64 nowMs) override;
  void clearDeleting(const QString& uid) override;
  void removeAccount(const QString& uid) override;
  bool wasRemoved(const QString& uid) const override;
  // The uids of accounts whose removal began at or before beforeMs.
  QStringList deletingSince(qint64 beforeMs) const;

 signals:
  // The account's state changed here or in another process: its connections
  // look at it again. An empty uid: changes may have been missed, every
  // account is looked at again.
  void accountChanged(const QString& uid);

 private:
  void announce(const QString& uid);
  bool startListening(QString* error);
  void readNotifications();
  std::optional<auth::Account> findOne(const char* where, const QString& arg) const;

  QByteArray conninfo_;
  QString schema_;
  QString channel_;
  std::unique_ptr<PgConnection> db_;
  std::unique_ptr<PgConnection> listen_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace orv::server
