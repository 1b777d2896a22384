/*
 * Holds what the settings drawer shows about the signed-in account and runs the account's actions
 * as coroutines. A sign-in change passes through followUser, which swaps the user document
 * listener and recounts buddy requests, and through resolveAdminClaim, which reads the token;
 * state changes reach the widgets through changed(). Work nobody waits for is started through
 * runUnawaited, which logs its failure. An await may outlast the drawer, so code that touches
 * members after one first checks a QPointer to the model, and the buddy count also checks that the
 * user is still the same.
 */
#include "settings/SettingsModel.h"

#include "account/UserProfile.h"
#include "admin/AdminService.h"
#include "common/Diagnostics.h"
#include "platform/DeploymentSettings.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/functions/Functions.h"
#include "timer/TimerProvider.h"

namespace orv {

namespace {

// Shared by the listener in followUser and the write in setShowBuddyOrvy; the switch shows what
// was written only while both use the same field.
const QString kBuddyOrvyField = QStringLiteral("showStudyBuddyOrvy");

// The account's profile fields of the user document.
cloud::Map profileFields(const auth::AuthUser& user) {
  // An account without a name is stored as "User", and an empty e-mail becomes a
  // default-constructed value instead of an empty string. lastSeen is filled in by the server, so
  // the device's clock has no part in it.
  cloud::Map m;
  m.set(QStringLiteral("displayName"), user.displayName.isEmpty() ? QStringLiteral("User") : user.displayName);
  m.set(QStringLiteral("email"), user.email.isEmpty() ? cloud::Value() : cloud::Value(user.email));
  m.set(QStringLiteral("lastSeen"), cloud::Value::serverTimestamp());
  return m;
}

// Whether the signed-in user's ID token carries the claim "admin" with the
// value true (a text "true" does not count). Failures are thrown.
QCoro::Task<bool> tokenCarriesAdmin(QPointer<auth::AuthService> auth, bool forceRefresh) {
  // The QPointer is a by-value parameter, so it lives in the coroutine and reads as null once the
  // service is destroyed. No service counts as no admin claim.
  if (!auth) co_return false;
  co_return co_await auth->hasAdminClaim(forceRefresh);
}

}  // namespace

// The lambda captures nothing and takes the task and prefix as parameters: parameters are moved
// into the coroutine's frame, while captures would die with the temporary lambda at the first
// suspension. Discarding the returned QCoro task does not cancel the work.
void runUnawaited(QCoro::Task<void> task, const QString& failurePrefix) {
  (void)[](QCoro::Task<void> t, QString prefix) -> QCoro::Task<void> {
    try {
      co_await t;
    } catch (const std::exception& e) {
      debugError(prefix, e);
    }
  }(std::move(task), failurePrefix);
}

// A report without steps counts as ok, and message() then returns the completion text.
bool CloudSyncReport::ok() const {
  for (const auto& step : steps)
    if (step.outcome != CloudSyncStep::Outcome::Done) return false;
  return true;
}

// Failures are searched before skips, so with a skipped step followed by a failed one the text is
// about the failure.
QString CloudSyncReport::message() const {
  for (const auto& step : steps) {
    if (step.outcome == CloudSyncStep::Outcome::Failed)
      return QStringLiteral("Sync failed: ") + step.name + QStringLiteral(" (") + step.detail + QLatin1Char(')');
  }
  for (const auto& step : steps) {
    if (step.outcome == CloudSyncStep::Outcome::Skipped) return QStringLiteral("Sync skipped: ") + step.detail;
  }
  return QString::fromUtf8(kSyncCompleteText);
}

SettingsModel::SettingsModel(TimerProvider& timer, auth::AuthService* auth, cloud::DocumentStore* store,
                             QObject* parent)
    : QObject(parent), timer_(timer), auth_(auth), store_(store) {
  if (auth_) {
    // followUser runs before changed(), so widgets reading the model in their slot already see the
    // new user's reset values. The claim arrives later and emits its own signal if it differs.
    connect(auth_, &auth::AuthService::authStateChanged, this, [this] {
      followUser();
      runUnawaited(resolveAdminClaim(false), QStringLiteral("Failed to resolve admin claim: "));
      Q_EMIT changed();
    });
  }
  // The signal reports later changes, so a user who is already signed in has to be picked up here.
  followUser();
  runUnawaited(resolveAdminClaim(false), QStringLiteral("Failed to resolve admin claim: "));
}

// Defaulted here because the unique_ptr member needs the complete ListenerRegistration, which the
// header only forward-declares.
SettingsModel::~SettingsModel() = default;

AdminDeps SettingsModel::adminDeps() const { return AdminDeps{store(), auth_, functions::Functions::instance()}; }

// Null without a store and also after the store was destroyed, so callers test the result before
// each use.
cloud::DocumentStore* SettingsModel::store() const { return store_.data(); }

std::optional<auth::AuthUser> SettingsModel::currentUser() const {
  return auth_ ? auth_->currentUser() : std::nullopt;
}

QString SettingsModel::headerName() const {
  const auto user = currentUser();
  return user && !user->displayName.isEmpty() ? user->displayName : QStringLiteral("Guest");
}

QString SettingsModel::email() const {
  const auto user = currentUser();
  return user ? user->email : QString();
}

// The buddy display flag follows the signed-in user's document while the model lives.
void SettingsModel::followUser() {
  const auto user = currentUser();
  const QString uid = user ? user->uid : QString();
  // A repeated signal for the same user keeps the running listener and the count. A signed-in user
  // without a registration passes through, so listening is tried again.
  if (uid == followedUid_ && (uid.isEmpty() || userDoc_)) return;
  followedUid_ = uid;
  // The old registration is dropped before the values go back to their defaults, so nothing of the
  // previous user stays on show after a switch or a sign-out.
  userDoc_.reset();
  showBuddyOrvy_ = true;
  pendingBuddyRequests_ = 0;
  cloud::DocumentStore* s = store();
  if (uid.isEmpty() || !s) return;
  userDoc_ = std::make_unique<cloud::ListenerRegistration>(s->listenDocument(
      cloud::userDocPath(uid), this,
      [this](const cloud::DocumentSnapshot& doc) {
        // A missing field reads as true, the same default followUser sets, so a first snapshot
        // without the field emits nothing.
        const bool v = doc.get(kBuddyOrvyField).toBool(true);
        if (v == showBuddyOrvy_) return;
        showBuddyOrvy_ = v;
        Q_EMIT changed();
      },
      [](const cloud::CloudError& e) { debugError(QStringLiteral("Settings user listener error: "), e); }));
  runUnawaited(countPendingBuddyRequests(uid), QStringLiteral("Failed to count buddy requests: "));
}

// uid is taken by value because the coroutine still compares it after the await, when the caller's
// string may be gone.
QCoro::Task<void> SettingsModel::countPendingBuddyRequests(QString uid) {
  QPointer<SettingsModel> self(this);
  cloud::DocumentStore* s = store();
  if (!s) co_return;
  const cloud::Query q = cloud::Query(QStringLiteral("studyPartnerRequests"))
                             .whereEqual(QStringLiteral("recipientId"), uid)
                             .whereEqual(QStringLiteral("status"), QStringLiteral("pending"));
  const qint64 n = co_await s->count(q);
  // If another user was followed during the count, the result belongs to the old one and is
  // dropped. self is tested first because followedUid_ is a member.
  if (!self || followedUid_ != uid) co_return;
  pendingBuddyRequests_ = int(n);
  // followUser has already set the count to 0, so a result of 0 changes nothing on show.
  if (n > 0) Q_EMIT changed();
}

QCoro::Task<void> SettingsModel::resolveAdminClaim(bool forceRefresh) {
  QPointer<SettingsModel> self(this);
  bool admin = false;
  try {
    admin = co_await tokenCarriesAdmin(auth_, forceRefresh);
  } catch (const std::exception& e) {
    // With forceRefresh the caller gets the error; otherwise it is logged and admin stays false,
    // which withdraws a flag set earlier.
    if (forceRefresh) throw;
    debugError(QStringLiteral("Failed to resolve admin claim: "), e);
  }
  if (!self || admin == isAdmin_) co_return;
  isAdmin_ = admin;
  Q_EMIT changed();
}

QCoro::Task<bool> SettingsModel::refreshAdminClaim() {
  QPointer<SettingsModel> self(this);
  const bool admin = co_await tokenCarriesAdmin(auth_, true);
  // The claim is returned even if the model died during the await; only the member and the signal
  // are skipped. Errors go to the caller, leaving isAdmin_ as it was.
  if (self && admin != self->isAdmin_) {
    self->isAdmin_ = admin;
    Q_EMIT self->changed();
  }
  co_return admin;
}

QCoro::Task<void> SettingsModel::loadSettingsProfile() {
  const auto user = currentUser();
  cloud::DocumentStore* s = store();
  if (!user || !s) co_return;
  QPointer<SettingsModel> self(this);
  try {
    const cloud::DocumentSnapshot doc = co_await s->getDocument(cloud::userDocPath(user->uid));
    if (!self) co_return;
    gtReviewEnabled_ = gtReviewEnabledIn(doc.data);  // the profile's rule, as the GT REVIEW tab reads it
    // Set only after a successful read, so false covers both a load still running and a failed
    // one. changed() follows even if the flag kept its value, because profileLoaded_ is new.
    profileLoaded_ = true;
    Q_EMIT changed();
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Settings profile load failed: "), e);
  }
}

void SettingsModel::setGtSwitch(bool v) {
  gtReviewEnabled_ = v;
  Q_EMIT changed();
  if (const auto user = currentUser())
    runUnawaited(setGtReviewEnabled(user->uid, v, store()), QStringLiteral("setGtReviewEnabled failed: "));
}

// No member changes here, unlike in setGtSwitch: the new value comes back through the listener in
// followUser, which emits changed().
void SettingsModel::setShowBuddyOrvy(bool v) {
  const auto user = currentUser();
  cloud::DocumentStore* s = store();
  if (!user || !s) return;
  runUnawaited(s->update(cloud::userDocPath(user->uid), cloud::Map{{kBuddyOrvyField, v}}),
                QStringLiteral("setShowBuddyOrvy failed: "));
}

QCoro::Task<CloudSyncReport> SettingsModel::forceCloudSync() {
  CloudSyncReport report;
  CloudSyncStep step{QStringLiteral("Daily totals")};
  if (!timer_.cloudUser()) {
    // Signed out or anonymous: the timer's sync would only re-read the local days.
    step.outcome = CloudSyncStep::Outcome::Skipped;
    step.detail = QStringLiteral("sign in with an account to upload your data.");
    report.steps.push_back(step);
    co_return report;
  }
  SyncOutcome outcome;
  try {
    outcome = co_await timer_.syncTimerStats();
  } catch (const std::exception& e) {
    // An exception is turned into a failed outcome, so both kinds of failure end as a Failed step
    // in the report and not as a throw. Without an error the step keeps its default, Done.
    outcome = SyncOutcome::failed(errorText(e));
  }
  if (outcome.error) {
    step.outcome = CloudSyncStep::Outcome::Failed;
    step.detail = *outcome.error;
  }
  report.steps.push_back(step);
  co_return report;
}

QCoro::Task<std::optional<QString>> SettingsModel::runAdminBootstrap() {
  const auto user = currentUser();
  const QString bootstrap = DeploymentSettings::current().adminBootstrapEmail;
  // The client only decides whether to offer the grant; grantInitialAdmin checks it.
  if (!user || bootstrap.isEmpty() || user->email != bootstrap) co_return std::nullopt;
  // Tested after the e-mail, so an admin with another address gets nullopt and not this message.
  if (isAdmin_) co_return QString::fromUtf8(kAlreadyAdminText);
  // The grant runs to its end also when the drawer (and this model) goes away.
  QPointer<SettingsModel> self(this);
  // Copied before the first await, because auth_ cannot be read once the model is gone.
  QPointer<auth::AuthService> auth(auth_);
  try {
    co_await adminDeps().admin().requestInitialAdminGrant();
    // Claims are fixed when a token is issued, so the new one shows up only in a refreshed token.
    // With the model alive its flag is updated too; otherwise the token is just read for the text.
    const bool admin = self ? co_await self->refreshAdminClaim() : co_await tokenCarriesAdmin(auth, true);
    co_return QString::fromUtf8(admin ? kAdminGrantedText : kAdminGrantedReopenText);
  } catch (const std::exception& e) {
    co_return QString::fromUtf8(kAdminGrantFailedPrefix) + errorText(e);
  }
}

void SettingsModel::logOut() {
  if (!auth_) return;
  runUnawaited(auth_->signOut(), QStringLiteral("Log out failed: "));
}

QCoro::Task<void> SettingsModel::deleteAccount() {
  if (!auth_ || !currentUser()) co_return;
  try {
    co_await auth_->deleteCurrentUser();
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Error deleting account: "), e);
    // Logged and thrown on, so the awaiting caller can tell a failed deletion from a finished one.
    throw;
  }
}

void SettingsModel::saveDisplayName(const QString& typed) {
  const QString name = typed.trimmed();
  // "  Ann  " is saved as "Ann", while a name of spaces alone starts no update.
  if (name.isEmpty()) return;
  runUnawaited(updateDisplayName(name), QStringLiteral("Error updating display name: "));
}

QCoro::Task<void> SettingsModel::updateDisplayName(QString name) {
  QPointer<auth::AuthService> auth(auth_);
  QPointer<cloud::DocumentStore> store(this->store());
  if (!auth || !auth->currentUser()) co_return;
  co_await auth->updateDisplayName(name);
  // The user document's profile fields follow the account's profile.
  const auto user = auth ? auth->currentUser() : std::nullopt;
  // The user is read again after the await, so the document gets the name the service now holds.
  // Without a store the account's name is still changed and just the document write is left out.
  if (!user || !store) co_return;
  co_await store->setMerge(cloud::userDocPath(user->uid), profileFields(*user));
}

}  // namespace orv
