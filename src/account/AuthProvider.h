#pragma once
// AuthProvider: the state holder of the signed-in account. It wraps the
// account service (e-mail and password, Google, password reset, display name,
// account deletion, sign-out), keeps the admin flag from the ID token's custom
// claim "admin", keeps the crash reporter's and analytics' user ids in step
// with the signed-in user, and merge-writes the account fields of users/{uid}
// (displayName, email, lastSeen). It caches nothing: currentUser() is always
// the service's current user. Emits changed() after every sign-in state change
// and after the changes listed per operation.
//
// The e-mail, password and Google operations print their failure as one debug
// line and rethrow the service's error (auth::AuthError with its code); the
// screens turn it into a message.
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "account/GoogleSignIn.h"
#include "platform/auth/AuthService.h"

namespace orv {

namespace cloud {
class DocumentStore;
}

class AuthProvider : public QObject {
  Q_OBJECT
 public:
  // service and store: the account service and the cloud store (not owned;
  // null when there is none); google defaults to the desktop client, which
  // has no account picker.
  explicit AuthProvider(auth::AuthService* service, cloud::DocumentStore* store,
                        std::unique_ptr<GoogleSignInClient> google = nullptr, QObject* parent = nullptr);
  ~AuthProvider() override;

  std::optional<auth::AuthUser> currentUser() const;
  bool isAdmin() const { return isAdmin_; }

  // None when the user closed the account picker (nothing printed or changed).
  // A failure with "internal-error" and "DUPLICATE_RAW_ID" is retried once
  // after a sign-out.
  QCoro::Task<std::optional<auth::AuthUser>> signInWithGoogle();
  QCoro::Task<auth::AuthUser> signInWithEmail(QString email, QString password);
  // Creates the account (signed in), syncs its profile and notifies.
  QCoro::Task<auth::AuthUser> signUpWithEmail(QString email, QString password);
  QCoro::Task<void> sendPasswordReset(QString email);
  // Notifies also without a signed-in user.
  QCoro::Task<void> updateDisplayName(QString name);
  QCoro::Task<void> signOut();
  // The account, users/{uid} and the username reservation go together in one
  // operation of the back end, or nothing goes. Notifies when a user was signed in.
  QCoro::Task<void> deleteAccount();
  // isAdmin after a forced token refresh.
  QCoro::Task<bool> refreshAdminClaim();
  // Merge-writes users/{uid} {displayName, email, lastSeen}. The displayName is
  // the account's own name when it has one; "User" only when the document has
  // no name yet, so a name chosen in the onboarding stays. Failures are printed.
  QCoro::Task<void> syncUserProfile(std::optional<auth::AuthUser> user);

  // What this holder works on, for the flows that act on the same account.
  auth::AuthService* accountService() const;
  cloud::DocumentStore* store() const;

 Q_SIGNALS:
  void changed();

 private:
  void onAuthStateChanged(const std::optional<auth::AuthUser>& user);
  QCoro::Task<void> resolveAdminClaim(std::optional<auth::AuthUser> user, bool forceRefresh = false);
  auth::AuthService& service() const;

  QPointer<auth::AuthService> service_;
  QPointer<cloud::DocumentStore> store_;
  std::unique_ptr<GoogleSignInClient> google_;
  bool isAdmin_ = false;
};

}  // namespace orv
