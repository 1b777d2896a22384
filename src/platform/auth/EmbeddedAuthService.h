#pragma once
// Accounts of the embedded back end (see AccountStore): e-mail/password and
// anonymous accounts, sign-in through an external identity provider when one
// is installed, ID tokens signed with the store's secret, and the signed-in
// session of this profile kept in a file only the machine user can read.
//
// Every sign-in, sign-out and change of claims hands the cloud store the
// session's ID token source before authStateChanged fires; the store takes its
// caller from the verified token.
// Password hashing runs on a worker thread; everything else on the caller's.
#include <QPointer>
#include <map>
#include <memory>
#include <optional>

#include "platform/auth/AuthService.h"

namespace orv {
struct AppPaths;
struct DeploymentSettings;
class ClockTimer;
}  // namespace orv
namespace orv::cloud {
class DocumentStore;
}

namespace orv::auth {

class AccountStore;
struct Account;

// What an external identity provider vouches for after checking a credential.
struct ExternalIdentity {
  QString providerUid;
  QString email;
  bool emailVerified = false;
  QString displayName;
  QString photoURL;
};

class IdentityProvider {
 public:
  virtual ~IdentityProvider() = default;
  // Checks the credential; throws AuthError("invalid-credential") when it is not valid.
  virtual QCoro::Task<ExternalIdentity> verify(OAuthCredential credential) = 0;
};

class EmbeddedAuthService final : public AuthService {
  Q_OBJECT
 public:
  struct Options {
    QString sessionFile;  // per profile folder
    QString outboxFile;   // beside the store
    QString authDomain;   // host of the links in mails
    QString apiKey;
    QString projectId;
  };
  static Options optionsFor(const AppPaths& paths, const DeploymentSettings& settings);

  static constexpr int kMaxFailedSignIns = 5;
  static constexpr qint64 kLockoutMs = 15 * 60 * 1000;
  static constexpr qint64 kActionCodeLifetimeMs = 60 * 60 * 1000;
  static constexpr qint64 kRecentLoginMs = 5 * 60 * 1000;
  static constexpr qint64 kTokenRefreshMarginMs = 5 * 60 * 1000;
  static constexpr int kMinPasswordLength = 6;

  // Restores this profile's saved session when it is still valid. store (not
  // owned, may be null) receives the Caller and serves account deletion.
  EmbeddedAuthService(std::shared_ptr<AccountStore> accounts, Options options, cloud::DocumentStore* store,
                      QObject* parent = nullptr);
  // Opens the accounts file beside paths.storeFile.
  static std::unique_ptr<EmbeddedAuthService> create(const AppPaths& paths, const DeploymentSettings& settings,
                                                     cloud::DocumentStore* store, QObject* parent = nullptr);
  ~EmbeddedAuthService() override;

  // Google sign-in needs a provider for "google.com"; without one it fails
  // with "operation-not-allowed".
  void setIdentityProvider(const QString& providerId, std::shared_ptr<IdentityProvider> provider);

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

  // The back end's own store (EmbeddedBackend::store()), for upkeep that no
  // user's rights cover: finishing interrupted deletions.
  void setBackEndStore(cloud::DocumentStore* store);

  // Finishes account removals that a crash interrupted (marked more than ten
  // minutes ago): an account whose user document still exists is restored,
  // the others are removed. Runs once shortly after construction.
  QCoro::Task<void> finishInterruptedDeletions();

  AccountStore& accounts() const { return *accounts_; }
  const Options& options() const { return options_; }
  // The code inside a link from a mail (its "oobCode"), or the text itself.
  static QString actionCodeFrom(const QString& codeOrLink);
  static bool isValidEmail(const QString& email);

 private:
  struct Session;
  AuthUser startSession(const Account& account, qint64 authTimeMs, const QString& provider = QString());
  void endSession();
  void mintToken();
  void refreshToken();  // re-reads the account; ends the session and throws when it is no longer valid
  void applyCaller();
  void persistSession();
  void restoreSession();
  void armRefreshTimer();
  QString actionLink(const QString& mode, const QString& code) const;

  std::shared_ptr<AccountStore> accounts_;
  Options options_;
  QPointer<cloud::DocumentStore> store_;
  QPointer<cloud::DocumentStore> backEndStore_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<ClockTimer> refreshTimer_;
  std::map<QString, std::shared_ptr<IdentityProvider>> providers_;
};

}  // namespace orv::auth
