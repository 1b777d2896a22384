#pragma once
// The registration of the state holders above the root view, in numbered
// slots, as the screens see it. This header and its storage
// (common/ui/AppContext.cpp) sit in the toolkit, so that every screen may
// include it and the toolkit links without the app; the holders are created in
// app/AppHolders.cpp, the composition root, which implements the getters below
// and is the only file that includes every holder.
//
// Every holder is created lazily: the registration creates nothing; a holder
// comes into being the first time a view or another holder reads it through
// its getter below, together with the holders it is created with, and the same
// instance is returned for the rest of the run. Holders are destroyed in the
// reverse order of registration when the context goes away at exit.
//
// Registration order:
//    1 AuthProvider          7 RecallProvider
//    2 TimerProvider         8 GtReviewProvider
//    3 StudyDataProvider     9 LockInProvider
//    4 BreaksProvider       10 RoomProvider          (with Timer, Mascot, StudyData)
//    5 MascotProvider       11 AchievementsProvider  (with Timer)
//      (bound to AuthProvider's user at creation and at each notification)
//    6 ThemeProvider        12 PartnerProvider       (with Timer, Mascot, StudyData)
//                           13 ScoreLedger           (with Timer, which feeds it)
//                           14 DisplaySettings       (the timer is created with it)
//                           15 LeaderboardReader
//                           16 StudyTimer            (the timer as the study log reads it)
//
// Adding a holder (one place, three lines):
//   1. here: forward-declare the class and add its pure getters in its numbered
//        slot, e.g. `virtual TimerProvider& timer() = 0;` and
//        `virtual TimerProvider* timerIfCreated() const = 0;`
//   2. app/AppHolders.cpp, struct AppHolders::Holders: add
//        `std::unique_ptr<TimerProvider> timer;` in its numbered slot (the order
//        of the members is the order of destruction, reversed);
//   3. app/AppHolders.h and .cpp: override the getters, defined with lazy():
//        TimerProvider& AppHolders::timer() {
//          return lazy(h_->timer, "TimerProvider", [] { return std::make_unique<TimerProvider>(); });
//        }
//      A holder created with others reads them inside its factory:
//          [this] { return std::make_unique<RoomProvider>(timer(), mascot(), studyData()); }
//
// The platform services the holders are created on (AppServices) are given to
// the registration once; holders and screens read them through services()
// instead of the process-wide instances, so a test builds one context on its
// own fixture.
//
// No screen looks the registration up: whoever makes a screen passes it the
// registration, or just the holders and services it needs.
#include <QObject>
#include <QStringList>
#include <functional>

class QWidget;

namespace orv {

class AchievementsProvider;
class NotificationService;
class Preferences;
namespace auth {
class AuthService;
}
namespace cloud {
class DocumentStore;
}
namespace functions {
class Functions;
class StudyPlanClient;
}
class AuthProvider;
namespace flashcards {
class RecallProvider;
}
class BreaksProvider;
class DisplaySettings;
class GtReviewProvider;
class LeaderboardReader;
class LockInProvider;
class MascotProvider;
class PartnerProvider;
class RoomProvider;
class ScoreLedger;
class StudyDataProvider;
class StudyTimer;
class ThemeProvider;
class TimerProvider;
struct DayTotalCorrection;
struct ProfileScreenHooks;
struct RecallBridge;
struct TimerPageHooks;

// What the holders are created on. prefs is always set; store and auth are
// null when there is no cloud (a store that could not be opened, some tests);
// without notifications the context makes a service of its own on prefs.
// functions (the back end's callable functions, which the support tickets
// use) and studyPlans (the planner's "AI Plan") are null without a back end.
struct AppServices {
  Preferences* prefs = nullptr;
  cloud::DocumentStore* store = nullptr;
  auth::AuthService* auth = nullptr;
  NotificationService* notifications = nullptr;
  functions::Functions* functions = nullptr;
  functions::StudyPlanClient* studyPlans = nullptr;
};

class AppContext : public QObject {
  Q_OBJECT
 public:
  ~AppContext() override;

  const AppServices& services() const { return services_; }
  // The local notifications: the service given, else the registration's own.
  NotificationService& notifications() const { return *services_.notifications; }

  //  1
  virtual AuthProvider& auth() = 0;
  virtual AuthProvider* authIfCreated() const = 0;
  //  2
  virtual TimerProvider& timer() = 0;
  virtual TimerProvider* timerIfCreated() const = 0;
  //  3
  virtual StudyDataProvider& studyData() = 0;
  virtual StudyDataProvider* studyDataIfCreated() const = 0;
  //  4
  virtual BreaksProvider& breaks() = 0;
  virtual BreaksProvider* breaksIfCreated() const = 0;
  //  5 (bound to AuthProvider's user at creation and at each of its notifications)
  virtual MascotProvider& mascot() = 0;
  virtual MascotProvider* mascotIfCreated() const = 0;
  //  6
  virtual ThemeProvider& theme() = 0;
  virtual ThemeProvider* themeIfCreated() const = 0;
  //  7 (its store opens at the first operation; also serves the reports' review
  //    counts and the timer page's flash-card activity, wired at construction)
  virtual flashcards::RecallProvider& recall() = 0;
  virtual flashcards::RecallProvider* recallIfCreated() const = 0;
  //  8 (the grand-test reviews, on the app's store and account service)
  virtual GtReviewProvider& gtReviews() = 0;
  virtual GtReviewProvider* gtReviewsIfCreated() const = 0;
  //  9 (installs the lock-in channel's handler when it loads)
  virtual LockInProvider& lockIn() = 0;
  virtual LockInProvider* lockInIfCreated() const = 0;
  // 10 (created with the timer, the mascot and the study data)
  virtual RoomProvider& rooms() = 0;
  virtual RoomProvider* roomsIfCreated() const = 0;
  // 11 (created with the timer)
  virtual AchievementsProvider& achievements() = 0;
  virtual AchievementsProvider* achievementsIfCreated() const = 0;
  // 12 (created with the timer, the mascots and the study data)
  virtual PartnerProvider& partner() = 0;
  virtual PartnerProvider* partnerIfCreated() const = 0;
  // 13 (score, coins, tiers and seasons; comes into being with the timer, which
  //    feeds it, and is destroyed after it)
  virtual ScoreLedger& score() = 0;
  virtual ScoreLedger* scoreIfCreated() const = 0;
  // 14 (the timer's clock face, colours, size and switches, and the theme mode;
  //    the timer reads break tracking from it and carries it to the cloud)
  virtual DisplaySettings& display() = 0;
  virtual DisplaySettings* displayIfCreated() const = 0;
  // 15 (the boards the signed-in user reads)
  virtual LeaderboardReader& leaderboards() = 0;
  virtual LeaderboardReader* leaderboardsIfCreated() const = 0;
  // 16 (the timer as the study log's reports and screens read it; created with the timer)
  virtual StudyTimer& studyTimer() = 0;
  virtual StudyTimer* studyTimerIfCreated() const = 0;

  // What the screens and holders of lower folders reach of the folders above
  // them, filled by the composition root when it makes the registration; a
  // screen gets the registration (or just the link) when it is made.
  // The profile's entries into the username change, the score sheet, the
  // achievements, the buddy and the rooms (account/ui/UserProfileScreen.h).
  virtual ProfileScreenHooks& profileHooks() = 0;
  // The timer page's settings drawer, planner, flash-card activity and buddy
  // panel (timer/ui/TimerPage.h).
  virtual TimerPageHooks& timerPageHooks() = 0;
  // The reports' reviewed-card counts and Sync Data's card sync (studylog/RecallBridge.h).
  virtual RecallBridge& recallBridge() = 0;
  // The daily report's log edits on the timer's day totals (studylog/DayLog.h).
  virtual DayTotalCorrection& dayTotalCorrection() = 0;
  // The statistics' GT REVIEW page (studylog/ui/GtReviewEntry.h).
  virtual std::function<QWidget*()>& gtReviewPage() = 0;
  // Opens the profile of uid over from (a leaderboard's entries).
  virtual std::function<void(QWidget* from, const QString& uid)>& openUserProfile() = 0;
  // A support ticket's conversation (notifications/ui/SupportThreadLink.h).
  virtual std::function<QWidget*(const QString& ticketId, const QString& title, bool adminView)>& supportThreadScreen() = 0;

  // Names of the holders created so far, in the order they came into being.
  QStringList createdHolders() const { return created_; }

 Q_SIGNALS:
  void holderCreated(const QString& name);

 protected:
  explicit AppContext(AppServices services, QObject* parent = nullptr);
  // Records a holder that has just come into being (createdHolders, holderCreated).
  void noteCreated(const char* name);
  AppServices services_;

 private:
  QStringList created_;
};

}  // namespace orv
