/*
 * Follows the account service's sign-in state and runs the account operations on it. Each state
 * change sets the telemetry user ids, emits changed() and starts a lookup of the admin claim,
 * which emits again if the flag differs. The sign-in and sign-up operations call the service first
 * and then merge the account's fields into the user document; a failure of that second step is
 * printed and does not undo the sign-in. Code that resumes after an await checks a QPointer to
 * itself before it emits, as the provider may be gone by then.
 */
#include "account/AuthProvider.h"

#include "account/GoogleSignIn.h"
#include "common/Diagnostics.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/cloud/DocumentStore.h"
#include "telemetry/AnalyticsService.h"
#include "telemetry/ErrorReporter.h"

namespace orv {

namespace {
const QString kGooglePrefix = QStringLiteral("Error signing in with Google: ");
}

// A null google is replaced by the desktop client, so google_ is used without a null check.
// Subscribing in the body, once the members are initialised, matters because the first delivery
// can already use them.
AuthProvider::AuthProvider(auth::AuthService* service, cloud::DocumentStore* store,
                           std::unique_ptr<GoogleSignInClient> google, QObject* parent)
    : QObject(parent),
      service_(service),
      store_(store),
      google_(google ? std::move(google) : makeDesktopGoogleSignIn()) {
  // The stream delivers the current user at once, then every change.
  if (service_)
    service_->subscribeAuthState(this, [this](const std::optional<auth::AuthUser>& user) { onAuthStateChanged(user); });
}

AuthProvider::~AuthProvider() = default;

auth::AuthService* AuthProvider::accountService() const { return service_.data(); }
cloud::DocumentStore* AuthProvider::store() const { return store_.data(); }

std::optional<auth::AuthUser> AuthProvider::currentUser() const {
  return service_ ? service_->currentUser() : std::nullopt;
}

// Lets the operations treat a missing service like any other failure: they call this inside their
// try blocks, so the error is logged and rethrown. authErrorText shows its code as a connection
// error.
auth::AuthService& AuthProvider::service() const {
  if (!service_)
    throw auth::AuthError(QStringLiteral("network-request-failed"),
                          QStringLiteral("The account service is not available."));
  return *service_;
}

void AuthProvider::onAuthStateChanged(const std::optional<auth::AuthUser>& user) {
  const QString uid = user ? user->uid : QString();
  setCrashUserId(uid);
  setAnalyticsUserId(uid);
  Q_EMIT changed();
  resolveAdminClaim(user);  // not awaited: a second notification may follow
}

// user is taken by value because the coroutine outlives the caller's reference. Without a user
// nothing is looked up and the flag falls to false, which is how signing out clears it. A failed
// lookup also counts as not admin.
QCoro::Task<void> AuthProvider::resolveAdminClaim(std::optional<auth::AuthUser> user, bool forceRefresh) {
  QPointer<AuthProvider> self(this);
  bool admin = false;
  if (user && service_) {
    try {
      admin = co_await service_->hasAdminClaim(forceRefresh);
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Failed to resolve admin claim: "), e);
      admin = false;
    }
  }
  if (!self) co_return;
  // An answer for a user who is no longer signed in is dropped.
  const auto now = currentUser();
  // If A's answer arrives after B has signed in, the uids differ and the answer is dropped, so B
  // never gets A's flag.
  if (user && (!now || now->uid != user->uid)) co_return;
  if (admin != isAdmin_) {
    isAdmin_ = admin;
    Q_EMIT changed();
  }
}

QCoro::Task<bool> AuthProvider::refreshAdminClaim() {
  const std::optional<auth::AuthUser> user = currentUser();
  co_await resolveAdminClaim(user, true);
  co_return isAdmin_;
}

QCoro::Task<std::optional<auth::AuthUser>> AuthProvider::signInWithGoogle() {
  std::optional<auth::OAuthCredential> credential;
  try {
    credential = co_await google_->signIn();
  } catch (const std::exception& e) {
    debugError(kGooglePrefix, e);
    throw;
  }
  if (!credential) co_return std::nullopt;  // the picker was closed

  // Coroutines cannot await inside a handler: the retry runs after it.
  std::optional<auth::AuthUser> user;
  // Holds the error of either attempt, so that both are logged and rethrown in one place below.
  std::exception_ptr failure;
  bool retry = false;
  try {
    user = co_await service().signInWithCredential(*credential);
  } catch (const auth::AuthError& e) {
    // Both the code and the text must match; any other error ends the sign-in without a retry.
    if (e.code() == QLatin1String("internal-error") && e.message().contains(QLatin1String("DUPLICATE_RAW_ID")))
      retry = true;
    else
      failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (retry) {
    try {
      // The sign-out must come before the second attempt, which reuses the same credential, so the
      // picker does not open again. An error in either step becomes the final failure.
      co_await service().signOut();
      user = co_await service().signInWithCredential(*credential);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    debugLine(kGooglePrefix + errorText(failure));
    std::rethrow_exception(failure);
  }
  co_await syncUserProfile(user);
  AnalyticsService::logLogin(QStringLiteral("google"));
  co_return user;
}

QCoro::Task<auth::AuthUser> AuthProvider::signInWithEmail(QString email, QString password) {
  std::optional<auth::AuthUser> user;
  try {
    user = co_await service().signInWithEmailAndPassword(email, password);
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Error signing in with email/password: "), e);
    throw;
  }
  // user is set here, since a failed sign-in has already left by throwing; the dereference below
  // relies on that.
  co_await syncUserProfile(user);
  AnalyticsService::logLogin(QStringLiteral("email"));
  co_return *user;
}

QCoro::Task<auth::AuthUser> AuthProvider::signUpWithEmail(QString email, QString password) {
  std::optional<auth::AuthUser> user;
  try {
    user = co_await service().createUserWithEmailAndPassword(email, password);
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Error signing up with email/password: "), e);
    throw;
  }
  QPointer<AuthProvider> self(this);
  co_await syncUserProfile(user);
  AnalyticsService::logSignUp();
  // Comes after the profile sync, so listeners that read the user document on this signal find the
  // sync finished.
  if (self) Q_EMIT changed();
  co_return *user;
}

QCoro::Task<void> AuthProvider::sendPasswordReset(QString email) {
  try {
    co_await service().sendPasswordResetEmail(email);
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Error sending password reset email: "), e);
    throw;
  }
}

QCoro::Task<void> AuthProvider::updateDisplayName(QString name) {
  QPointer<AuthProvider> self(this);
  if (currentUser()) {
    try {
      co_await service().updateDisplayName(name);
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Error updating display name: "), e);
      throw;
    }
    if (!self) co_return;
    // Read again after the update, so the sync writes the account's current name and not one
    // captured before the change.
    const std::optional<auth::AuthUser> user = currentUser();
    co_await syncUserProfile(user);
  }
  if (self) Q_EMIT changed();
}

// Emits nothing itself; listeners hear of the sign-out through the auth state subscription.
QCoro::Task<void> AuthProvider::signOut() {
  co_await google_->signOut();
  co_await service().signOut();
}

QCoro::Task<void> AuthProvider::deleteAccount() {
  if (!currentUser()) co_return;
  QPointer<AuthProvider> self(this);
  try {
    // One operation of the back end: it removes users/{uid} and the username
    // reservation in one transaction and then the account, and leaves all of
    // them in place when the account cannot be deleted.
    co_await service().deleteCurrentUser();
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Error deleting account: "), e);
    throw;
  }
  if (self) Q_EMIT changed();
}

QCoro::Task<void> AuthProvider::syncUserProfile(std::optional<auth::AuthUser> user) {
  if (!user) co_return;
  try {
    cloud::DocumentStore* docs = store();
    // Thrown to the handler at the end of this method, so a missing store is only logged and
    // callers carry on.
    if (!docs)
      throw cloud::CloudError(QStringLiteral("unavailable"), QStringLiteral("The cloud store is not available."));
    const QString path = cloud::userDocPath(user->uid);
    cloud::Map fields;
    // An account name such as "Ann" replaces the stored one. Without it the document decides: a
    // stored "Sam" leaves displayName out of the map, so the merge keeps it, while a missing or
    // blank name becomes "User".
    if (!user->displayName.isEmpty()) {
      fields.set(QStringLiteral("displayName"), user->displayName);
    } else {
      const cloud::DocumentSnapshot doc = co_await docs->getDocument(path);
      if (doc.get(QStringLiteral("displayName")).toString().trimmed().isEmpty())
        fields.set(QStringLiteral("displayName"), QStringLiteral("User"));
    }
    // Set even when the account has no email, so that an older address does not stay in the
    // document.
    fields.set(QStringLiteral("email"), user->email.isEmpty() ? cloud::Value() : cloud::Value(user->email));
    fields.set(QStringLiteral("lastSeen"), cloud::Value::serverTimestamp());
    co_await docs->setMerge(path, std::move(fields));
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Failed to sync user profile: "), e);
  }
}

}  // namespace orv
