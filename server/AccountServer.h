#pragma once
// The account service of orvane-server, on the accounts in PostgreSQL
// (PgAccountStore): sign-up, sign-in, anonymous accounts, refresh of ID
// tokens, sign-out, password-reset and address-check mails (written to the
// server's mail outbox), display names and account deletion. ID tokens are
// signed with the server's key and live an hour; the client keeps a refresh
// token, stored here only as its hash.
//
// Passwords are hashed and checked on a worker thread; everything else runs
// on the server's thread. No password, token or code is logged.
//
// The messages (platform/cloud/WireFormat.h) and their answers:
//   signUp {email, password} / signIn {email, password} / signInAnonymously {}
//       → {user, idToken, refreshToken}
//   refresh {refreshToken} → {user, idToken}      (the account read again: claims, bans)
//   signOut {refreshToken}
//   sendPasswordReset {email} / verifyResetCode {code} → {email} / confirmReset {code, password}
//   sendVerification {} / applyCode {code} / updateProfile {displayName} / deleteAccount {}
//       (these act for the connection's verified caller)
// Failures answer {code, message} with the account service's codes.
#include <QHash>
#include <QObject>
#include <functional>

#include "common/Clock.h"
#include "platform/auth/AccountDirectory.h"
#include "platform/cloud/DocumentStore.h"

namespace orv::server {

class PgAccountStore;
class PgDocumentEngine;

class AccountServer : public QObject {
  Q_OBJECT
 public:
  struct Options {
    QByteArray tokenKey;  // signs the ID tokens; only the server has it
    QString outboxFile;   // where reset and check mails go
    QString authDomain = QStringLiteral("auth.orvane.app");  // host of the links in mails
    QString apiKey;
  };
  static constexpr int kMaxFailedSignIns = 5;
  static constexpr qint64 kLockoutMs = 15 * 60 * 1000;
  static constexpr qint64 kActionCodeLifetimeMs = 60 * 60 * 1000;
  static constexpr qint64 kRecentLoginMs = 5 * 60 * 1000;
  static constexpr int kMinPasswordLength = 6;

  // The answer to one message, without its "re": {ok: true, …} or {code, message}.
  using Done = std::function<void(cloud::Map answer)>;

  AccountServer(PgAccountStore& accounts, PgDocumentEngine& engine, Options options, Clock& clock,
                QObject* parent = nullptr);

  static bool isAccountMessage(const QString& op);
  // Runs the message op for the connection whose verified caller is caller;
  // done is called once, perhaps later (never after this object is gone).
  void handle(const QString& op, const cloud::Map& message, const cloud::Caller& caller, Done done);

  // Why a token of uid issued at issuedMs is refused now ("user-disabled",
  // "user-not-found", "user-token-expired"), empty when it is good. Looked up
  // once and kept until the account changes (accountChanged).
  QString refusal(const QString& uid, qint64 issuedMs);
  PgAccountStore& accounts() { return *accounts_; }

  // Finishes removals that a crash cut short (begun more than ten minutes
  // ago): an account whose user document still exists is kept, the others
  // are removed. The server runs it when it starts.
  void finishInterruptedDeletions();

 signals:
  // Documents the account service changed (a deletion), for the listeners.
  void documentsChanged(const QStringList& paths);

 private:
  cloud::Map session(const auth::Account& account, qint64 authTimeMs, bool withRefreshToken,
                     const QString& refreshToken = QString());
  void signUp(QString email, QString password, Done done);
  void signIn(QString email, QString password, Done done);
  void confirmReset(QString code, QString password, Done done);
  void sendMail(const auth::Account& account, auth::ActionCode::Kind kind);
  void deleteAccount(const cloud::Caller& caller);
  auth::ActionCode checkCode(const QString& code, auth::ActionCode::Kind kind);

  PgAccountStore* accounts_;
  PgDocumentEngine* engine_;
  Options options_;
  Clock* clock_;
  struct Known {
    std::optional<auth::Account> account;
    bool removed = false;
  };
  QHash<QString, Known> known_;  // by uid, until the account changes
};

}  // namespace orv::server
