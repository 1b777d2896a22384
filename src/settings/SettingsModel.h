#pragma once
// The state and the actions of the settings drawer. One model lives as long as
// one opening of the drawer: it loads the profile flag of the grand-test log,
// follows the account and the buddy display flag, and runs the account actions
// (cloud sync, admin bootstrap, log out, delete account, display name). The
// drawer's widgets only show what it holds and call it.
//
// Account operations go through the account service: sign-out, deletion (the
// service removes the account, users/{uid} and the username together), the
// display name (the service's profile, then the user document's profile
// fields) and the admin flag (the ID token's claim "admin" = true).
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "admin/AdminDeps.h"
#include "account/UserProfile.h"  // setGtReviewEnabled
#include "platform/auth/AuthService.h"

namespace orv {

class TimerProvider;
namespace cloud {
class DocumentStore;
class ListenerRegistration;
}  // namespace cloud

// Runs an action that nobody waits for; a failure is printed as failurePrefix + error.
void runUnawaited(QCoro::Task<void> task, const QString& failurePrefix);


// What a forced cloud sync did, one entry per step, in order.
struct CloudSyncStep {
  enum class Outcome { Done, Skipped, Failed };
  QString name;     // "Daily totals"
  Outcome outcome = Outcome::Done;
  QString detail;   // why it was skipped or failed
};

struct CloudSyncReport {
  std::vector<CloudSyncStep> steps;
  // Every step done.
  bool ok() const;
  // "Sync Complete!", else the first step that did not complete:
  // "Sync failed: Daily totals (<error>)" or "Sync skipped: <reason>".
  QString message() const;
};

inline constexpr const char kSyncCompleteText[] = "Sync Complete!";

// The texts of the admin bootstrap.
inline constexpr const char kAlreadyAdminText[] = "You already have admin access.";
inline constexpr const char kAdminGrantedText[] = "Admin access granted.";
inline constexpr const char kAdminGrantedReopenText[] = "Granted — reopen the app to apply.";
inline constexpr const char kAdminGrantFailedPrefix[] = "Admin grant failed: ";

class SettingsModel : public QObject {
  Q_OBJECT
 public:
  // auth and store: the account service and the cloud store (neither owned;
  // null when there is none).
  explicit SettingsModel(TimerProvider& timer, auth::AuthService* auth = nullptr, cloud::DocumentStore* store = nullptr,
                         QObject* parent = nullptr);
  ~SettingsModel() override;

  TimerProvider& timer() const { return timer_; }
  auth::AuthService* auth() const { return auth_; }
  cloud::DocumentStore* store() const;

  std::optional<auth::AuthUser> currentUser() const;
  bool isSignedIn() const { return currentUser().has_value(); }
  // The display name, or "Guest" without a user or a name.
  QString headerName() const;
  QString email() const;
  bool isAdmin() const { return isAdmin_; }
  // The store, account service and functions client the admin and support screens use.
  AdminDeps adminDeps() const;

  bool gtReviewEnabled() const { return gtReviewEnabled_; }
  bool profileLoaded() const { return profileLoaded_; }
  // The user document's showStudyBuddyOrvy (true when missing), followed live.
  bool showStudyBuddyOrvy() const { return showBuddyOrvy_; }
  // Incoming buddy requests still pending (counted when the model starts).
  int pendingBuddyRequestCount() const { return pendingBuddyRequests_; }

  // Reads the signed-in user's profile and sets gtReviewEnabled and
  // profileLoaded. Without a user, or when the read fails, nothing changes.
  QCoro::Task<void> loadSettingsProfile();
  // The GT switch: shows v at once and writes it without waiting (nothing
  // without a user; a failed write is printed).
  void setGtSwitch(bool v);
  // The buddy display switch: updates users/{uid}.showStudyBuddyOrvy; the
  // shown value follows the document. Nothing without a user.
  void setShowBuddyOrvy(bool v);

  // Pushes today's figures and leaderboard entries (forced), then the timer's
  // full sync of every day, and reports each step.
  QCoro::Task<CloudSyncReport> forceCloudSync();

  // The long press on the e-mail line. Nothing (nullopt) unless the user's
  // e-mail equals the deployment's adminBootstrapEmail exactly; the back end
  // checks the grant itself. Otherwise the message to show.
  QCoro::Task<std::optional<QString>> runAdminBootstrap();
  // Re-reads the token (refreshed) and returns whether it carries the admin claim.
  QCoro::Task<bool> refreshAdminClaim();

  // Log Out: starts the sign-out without waiting (a failure is printed).
  void logOut();
  // Deletes the account; failures are thrown.
  QCoro::Task<void> deleteAccount();
  // Save of the display-name dialog: trims, ignores a blank name, otherwise
  // starts the update without waiting.
  void saveDisplayName(const QString& typed);
  QCoro::Task<void> updateDisplayName(QString name);

 Q_SIGNALS:
  void changed();

 private:
  QCoro::Task<void> resolveAdminClaim(bool forceRefresh);
  QCoro::Task<void> countPendingBuddyRequests(QString uid);
  void followUser();

  TimerProvider& timer_;
  auth::AuthService* auth_;
  QPointer<cloud::DocumentStore> store_;
  std::unique_ptr<cloud::ListenerRegistration> userDoc_;
  QString followedUid_;
  bool isAdmin_ = false;
  bool gtReviewEnabled_ = false;
  bool profileLoaded_ = false;
  bool showBuddyOrvy_ = true;
  int pendingBuddyRequests_ = 0;
};

}  // namespace orv
