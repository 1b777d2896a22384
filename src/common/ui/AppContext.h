#pragma once
// The registration of the state holders above the root view, in numbered
// slots. This header sits in the toolkit so that every
// screen may include it; the holders are created in app/AppContext.cpp, the
// composition root, which is the only file that includes them all.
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
//   1. here: forward-declare the class and add its getter in its numbered slot,
//        e.g. `TimerProvider& timer();` and `TimerProvider* timerIfCreated() const;`
//   2. app/AppContext.cpp, struct AppContext::Holders: add
//        `std::unique_ptr<TimerProvider> timer;` in its numbered slot (the order
//        of the members is the order of destruction, reversed);
//   3. app/AppContext.cpp: define the getters with lazy():
//        TimerProvider& AppContext::timer() {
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
#include <memory>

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
  // Becomes the current registration when there is none. Without services it
  // takes the process's preference store, cloud store and account service.
  explicit AppContext(QObject* parent = nullptr);
  explicit AppContext(AppServices services, QObject* parent = nullptr);
  ~AppContext() override;

  static AppContext& current();
  static AppContext* currentOrNull();
  static void setCurrent(AppContext* context);

  const AppServices& services() const { return services_; }
  // The local notifications: the service given, else this context's own.
  NotificationService& notifications() const { return *services_.notifications; }

  //  1
  AuthProvider& auth();
  AuthProvider* authIfCreated() const;
  //  2
  TimerProvider& timer();
  TimerProvider* timerIfCreated() const;
  //  3
  StudyDataProvider& studyData();
  StudyDataProvider* studyDataIfCreated() const;
  //  4
  BreaksProvider& breaks();
  BreaksProvider* breaksIfCreated() const;
  //  5 (bound to AuthProvider's user at creation and at each of its notifications)
  MascotProvider& mascot();
  MascotProvider* mascotIfCreated() const;
  //  6
  ThemeProvider& theme();
  ThemeProvider* themeIfCreated() const;
  //  7 (its store opens at the first operation; also serves the reports' review
  //    counts and the timer page's flash-card activity, wired at construction)
  flashcards::RecallProvider& recall();
  flashcards::RecallProvider* recallIfCreated() const;
  //  8 (the grand-test reviews, on the app's store and account service)
  GtReviewProvider& gtReviews();
  GtReviewProvider* gtReviewsIfCreated() const;
  //  9 (installs the lock-in channel's handler when it loads)
  LockInProvider& lockIn();
  LockInProvider* lockInIfCreated() const;
  // 10 (created with the timer, the mascot and the study data)
  RoomProvider& rooms();
  RoomProvider* roomsIfCreated() const;
  // 11 (created with the timer)
  AchievementsProvider& achievements();
  AchievementsProvider* achievementsIfCreated() const;
  // 12 (created with the timer, the mascots and the study data)
  PartnerProvider& partner();
  PartnerProvider* partnerIfCreated() const;
  // 13 (score, coins, tiers and seasons; comes into being with the timer, which
  //    feeds it, and is destroyed after it)
  ScoreLedger& score();
  ScoreLedger* scoreIfCreated() const;
  // 14 (the timer's clock face, colours, size and switches, and the theme mode;
  //    the timer reads break tracking from it and carries it to the cloud)
  DisplaySettings& display();
  DisplaySettings* displayIfCreated() const;
  // 15 (the boards the signed-in user reads)
  LeaderboardReader& leaderboards();
  LeaderboardReader* leaderboardsIfCreated() const;
  // 16 (the timer as the study log's reports and screens read it; created with the timer)
  StudyTimer& studyTimer();
  StudyTimer* studyTimerIfCreated() const;

  // Names of the holders created so far, in the order they came into being.
  QStringList createdHolders() const { return created_; }

 Q_SIGNALS:
  void holderCreated(const QString& name);

 private:
  void wireRecall();
  void wireBuddy();
  struct Holders;
  template <class T, class Make>
  T& lazy(std::unique_ptr<T>& slot, const char* name, Make&& make);
  AppServices services_;
  std::unique_ptr<Holders> h_;
  QStringList created_;
};

}  // namespace orv
