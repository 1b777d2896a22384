#pragma once
// Accounts of an orvane-server, over the connection of the app's
// NetworkDocumentStore (one WebSocket per client). The server hashes and
// checks passwords, signs ID tokens with its own key and keeps the refresh
// tokens; this client holds the signed-in session (refresh token and the
// current ID token) in a file of the profile only the machine user can read,
// and hands the store its ID token, which the server verifies.
//
// The token is refreshed ahead of its expiry and at every start; a refresh
// that the server refuses (a banned, deleted or signed-out-everywhere
// account) ends the session, as does the server's notice that the account was
// banned while connected. A refresh that cannot reach the server keeps the
// session and tries again later. Failures throw AuthError with the codes of
// AuthService; an unreachable server is "network-request-failed".
#include <QPointer>
#include <memory>
#include <optional>

#include "platform/auth/AuthService.h"
#include "platform/cloud/Value.h"

namespace orv {
struct AppPaths;
class Clock;
class ClockTimer;
}  // namespace orv
namespace orv::cloud {
class NetworkDocumentStore;
}

namespace orv::auth {

class NetworkAuthService final : public AuthService {
  Q_OBJECT
 public:
  static constexpr qint64 kTokenRefreshMarginMs = 5 * 60 * 1000;
  static constexpr qint64 kRetryMs = 30 * 1000;

  // The session file of a profile (per profile folder).
  static QString sessionFileFor(const AppPaths& paths);

  // Restores the saved session of sessionFile when it belongs to store's server.
  NetworkAuthService(cloud::NetworkDocumentStore& store, QString sessionFile, Clock& clock, QObject* parent = nullptr);
  ~NetworkAuthService() override;

  std::optional<AuthUser> currentUser() const override;
  QCoro::Task<AuthUser> createUserWithEmailAndPassword(QString email, QString password) override;
  QCoro::Task<AuthUser> signInWithEmailAndPassword(QString email, QString password) override;
  QCoro::Task<AuthUser> signInAnonymously() override;
  QCoro::Task<AuthUser> signInWithCredential(OAuthCredential credential) override;
  QCoro::Task<void> signOut() override;
  QCoro::Task<void> sendPasswordResetEmail(QString email) override;
  QCoro::Task<void> updateDisplayName(QString name) override;
  QCoro::Task<void> deleteCurrentUser() override;
  QCoro::Task<IdTokenResult> getIdTokenResult(bool forceRefresh = false) override;
  QCoro::Task<QString> verifyPasswordResetCode(QString codeOrLink) override;
  QCoro::Task<void> confirmPasswordReset(QString codeOrLink, QString newPassword) override;
  QCoro::Task<void> sendEmailVerification() override;
  QCoro::Task<void> applyActionCode(QString codeOrLink) override;

 private:
  struct Session;
  // One message to the server and its answer; failures as AuthError.
  QCoro::Task<cloud::Map> call(cloud::Map message);
  QCoro::Task<AuthUser> startFrom(cloud::Map message);
  // Asks for a new ID token; ends the session when the server refuses it.
  QCoro::Task<void> refresh();
  void refreshInBackground();
  void takeToken(const QString& idToken);
  void endSession();
  void applyToken();
  void persist();
  void restore();
  void armRefresh();

  QPointer<cloud::NetworkDocumentStore> store_;
  QString sessionFile_;
  Clock* clock_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<ClockTimer> refreshTimer_;
};

}  // namespace orv::auth
