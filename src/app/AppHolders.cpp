#include "app/AppHolders.h"

#include "account/AuthProvider.h"
#include <QCoreApplication>

#include "app/LayerLinks.h"
#include "app/MainWindow.h"
#include "app/ScreenLinks.h"
#include "buddy/BuddyTimer.h"
#include "buddy/PartnerProvider.h"
#include "buddy/ui/BuddyPanel.h"
#include "buddy/ui/BuddyUi.h"
#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "common/ui/MessageDialog.h"
#include "common/ui/Navigator.h"
#include "common/ui/ThemeProvider.h"
#include "flashcards/RecallCloud.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/DeckSharing.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ui/ReviewScreen.h"
#include "lockin/LockInProvider.h"
#include "notifications/NotificationService.h"
#include "planner/GtReviewProvider.h"
#include "platform/DeploymentSettings.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/functions/Functions.h"
#include "platform/functions/StudyPlanClient.h"
#include "platform/prefs/Preferences.h"
#include "platform/storage/StorageService.h"
#include "progression/AchievementsProvider.h"
#include "progression/Leaderboards.h"
#include "progression/MascotProvider.h"
#include "progression/ScoreLedger.h"
#include "rooms/RoomProvider.h"
#include "rooms/RoomSources.h"
#include "studylog/BreaksProvider.h"
#include "studylog/DayLog.h"
#include "studylog/RecallBridge.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/StudyTimer.h"
#include "telemetry/ErrorReporter.h"
#include "timer/DisplaySettings.h"
#include "timer/TimerProvider.h"
#include "timer/ui/RecallActivity.h"

namespace orv {

// One slot per holder, in registration order; members are destroyed in reverse,
// so a holder created with others always goes before them.
struct AppHolders::Holders {
  ScreenLinks links;  // filled at construction, before any holder
  std::unique_ptr<NotificationService> notifications;  // only when none was installed (outlives the holders)
  std::unique_ptr<AuthProvider> auth;            // 1
  std::unique_ptr<DisplaySettings> display;      // 14, read by the timer and destroyed after it
  std::unique_ptr<ScoreLedger> score;            // 13, made with the timer and destroyed after it
  std::unique_ptr<TimerProvider> timer;          // 2
  std::unique_ptr<StudyTimer> studyTimer;        // 16, made on the timer and destroyed before it
  std::unique_ptr<StudyDataProvider> studyData;  // 3
  std::unique_ptr<BreaksProvider> breaks;        // 4
  std::unique_ptr<MascotProvider> mascot;        // 5
  std::unique_ptr<ThemeProvider> theme;          // 6
  std::unique_ptr<flashcards::RecallCloud> recallCloud;  // the cloud side of 7 (outlives it)
  std::unique_ptr<flashcards::RecallProvider> recall;  // 7
  std::unique_ptr<GtReviewProvider> gtReviews;  // 8
  std::unique_ptr<LockInProvider> lockIn;        // 9
  std::unique_ptr<RoomProvider> rooms;          // 10
  std::unique_ptr<AchievementsProvider> achievements;  // 11
  std::unique_ptr<PartnerProvider> partner;     // 12
  std::unique_ptr<LeaderboardReader> leaderboards;  // 15
};

namespace {
AppServices processServices() {
  return AppServices{&Preferences::instance(),         cloud::DocumentStore::instance(), auth::AuthService::instance(),
                     nullptr, functions::Functions::instance(), functions::StudyPlanClient::instance()};
}
}  // namespace

AppHolders::AppHolders(QObject* parent) : AppHolders(processServices(), parent) {}

AppHolders::AppHolders(AppServices services, QObject* parent)
    : AppContext(services, parent), h_(std::make_unique<Holders>()) {
  Q_ASSERT_X(services_.prefs, "AppHolders", "a preference store is required");
  // A registration made without the app's notification service (tests) brings
  // its own, on its preference store; it is the process's service (and the
  // timer's sink) while no other one is installed.
  if (!services_.notifications) {
    h_->notifications = std::make_unique<NotificationService>(*services_.prefs);
    services_.notifications = h_->notifications.get();
    if (!NotificationService::instanceOrNull()) NotificationService::setInstance(services_.notifications);
  }
  wireRecall();
  wireBuddy();
  // The daily report's log edits correct the day totals of this registration's timer.
  h_->links.dayTotals = dayTotalCorrectionOf([this]() -> TimerProvider& { return timer(); });
  fillScreenLinks(*this, h_->links);
}

AppHolders::~AppHolders() { h_.reset(); }

// What the layers below the flash cards use of them: the reports' daily review
// counts and the timer page's start on the flash-card activity. Each reads the
// holder (creating it the first time).
void AppHolders::wireRecall() {
  RecallBridge bridge;
  bridge.dailyReviewsFor = [this](QDate date) -> QCoro::Task<int> { co_return recall().recallDailyReviewsFor(date); };
  bridge.uploadToCloud = [this]() -> QCoro::Task<void> { co_await recall().uploadToCloud(); };
  bridge.downloadFromCloud = [this]() -> QCoro::Task<void> { co_await recall().downloadFromCloud(); };
  h_->links.recall = withNoCardsFallback(std::move(bridge));
  timerpage::RecallActivity activity;
  activity.hasDueCards = [this] {
    try {
      return recall().hasDueCards();
    } catch (const std::exception& e) {
      debugError(QStringLiteral("hasDueCards error: "), e);
      reportError(e, QString(), QStringLiteral("hasDueCards failed"));
      return false;
    }
  };
  activity.openGlobalReview = [this](QWidget* page, std::function<void()> onFinished) {
    if (Navigator* nav = Navigator::of(page))
      nav->push(new flashcards::GlobalReviewScreen(recall(), std::move(onFinished)), QStringLiteral("GlobalReviewScreen"));
  };
  h_->links.timerPage.recall = std::move(activity);
}

// The timer page's buddy panel. Without a cloud store and an account service
// (some tests) there is no buddy, so no panel.
void AppHolders::wireBuddy() {
  h_->links.timerPage.buddyPanel = [this]() -> QWidget* {
    if (!services_.store || !services_.auth) return nullptr;
    return createBuddyPanel(partner(), buddyui::accent(&theme()), [this] { return &recall(); });
  };
}

// The deck screen's "Share to Study Buddy" and sharing into a room's chat, on
// the flash-card holder. Without a cloud store and an account service (some
// tests) there is no buddy, so no buddy target.
void AppHolders::wireDeckSharing(flashcards::DeckShareChannels& share) {
  // The joined rooms (not those only viewed) and the room chat's send, which
  // checks the room and its chat settings.
  share.rooms = [this] {
    std::vector<flashcards::DeckShareRoom> out;
    for (const JoinedRoom* room : rooms().rooms())
      if (!room->viewOnly) out.push_back({room->id, room->name});
    return out;
  };
  share.roomChatBlocked = [this](const QString& code) { return rooms().roomChatRefusal(code); };
  share.sendRoomMessage = [this](QString code, QString text, QString deckId, QString deckName) -> QCoro::Task<void> {
    co_await rooms().sendRoomMessage(std::move(code), std::move(text), flashcards::kSharedDeckMessageType,
                                     std::move(deckId), std::move(deckName));
  };
  share.buddyPairId = [this] {
    if (!services_.store || !services_.auth) return QString();
    PartnerProvider& p = partner();
    return p.hasBuddy() ? p.buddyPairId() : QString();
  };
  // A message the buddy chat would drop (either side's switch off) is refused
  // with the reason instead of being announced as shared.
  share.buddyChatBlocked = [this]() -> QCoro::Task<std::optional<QString>> {
    PartnerProvider& p = partner();
    if (!p.studyPartnerChatEnabled())
      co_return QStringLiteral("You have disabled partner chat in settings.");
    if (!p.partnerChatEnabled()) co_return p.partnerName() + QStringLiteral(" has disabled partner chat.");
    co_return std::nullopt;
  };
  share.sendBuddyMessage = [this](QString text, QString deckId, QString deckName) -> QCoro::Task<void> {
    co_await partner().sendBuddyChatMessage(std::move(text), std::move(deckId), std::move(deckName),
                                            flashcards::kSharedDeckMessageType);
  };
}

template <class T, class Make>
T& AppHolders::lazy(std::unique_ptr<T>& slot, const char* name, Make&& make) {
  if (!slot) {
    auto made = make();  // creates the holders this one is created with first
    slot = std::move(made);
    noteCreated(name);
  }
  return *slot;
}

AuthProvider& AppHolders::auth() {
  return lazy(h_->auth, "AuthProvider",
              [this] { return std::make_unique<AuthProvider>(services_.auth, services_.store); });
}
AuthProvider* AppHolders::authIfCreated() const { return h_->auth.get(); }

TimerProvider& AppHolders::timer() {
  return lazy(h_->timer, "TimerProvider", [this] {
    // The ledger comes into being with the timer, which feeds it its day figures.
    h_->score = std::make_unique<ScoreLedger>(*services_.prefs);
    TimerServices services;
    if (services_.store) services.cloud = std::make_shared<StoreTimerCloud>(services_.store);
    services.auth = services_.auth;
    services.ledger = h_->score.get();
    services.display = &display();
    auto made = std::make_unique<TimerProvider>(*services_.prefs, services);
    linkScoreLedger(*h_->score, *made);
    return made;
  });
}
TimerProvider* AppHolders::timerIfCreated() const { return h_->timer.get(); }

StudyDataProvider& AppHolders::studyData() {
  return lazy(h_->studyData, "StudyDataProvider", [this] {
    return std::make_unique<StudyDataProvider>(
        StudyDataProvider::Services{services_.prefs, services_.store, services_.auth, nullptr});
  });
}
StudyDataProvider* AppHolders::studyDataIfCreated() const { return h_->studyData.get(); }

BreaksProvider& AppHolders::breaks() {
  return lazy(h_->breaks, "BreaksProvider", [this] {
    return std::make_unique<BreaksProvider>(*services_.prefs, services_.store, services_.auth);
  });
}
BreaksProvider* AppHolders::breaksIfCreated() const { return h_->breaks.get(); }

MascotProvider& AppHolders::mascot() {
  return lazy(h_->mascot, "MascotProvider", [this] {
    AuthProvider& account = auth();
    auto mascot = std::make_unique<MascotProvider>(services_.store, *services_.prefs);
    // Created without a user, then bound to AuthProvider's current user now
    // and at each of its notifications (only another uid does anything).
    mascot->bindMascotUser(account.currentUser());
    MascotProvider* m = mascot.get();
    connect(&account, &AuthProvider::changed, m, [m, &account] { m->bindMascotUser(account.currentUser()); });
    return mascot;
  });
}
MascotProvider* AppHolders::mascotIfCreated() const { return h_->mascot.get(); }

flashcards::RecallProvider& AppHolders::recall() {
  return lazy(h_->recall, "RecallProvider", [this] {
    flashcards::RecallProvider::Services services;
    if (cloud::DocumentStore* store = services_.store) {
      h_->recallCloud = std::make_unique<flashcards::RecallCloud>(
          flashcards::RecallCloud::Services{store, storage::StorageService::instance()});
      services.cloud = h_->recallCloud.get();
    }
    services.prefs = services_.prefs;
    services.clock = &Clock::instance();
    services.auth = services_.auth;
    services.store = services_.store;
    auto recall = std::make_unique<flashcards::RecallProvider>(services);
    // A damaged database is kept aside and replaced by an empty one: say so once.
    recall->database().setCorruptFileHandler([](const QString& movedTo) {
      QMetaObject::invokeMethod(qApp, [movedTo] {
        if (QWidget* w = MainWindow::instance())
          ui::showMessageDialog(w, QStringLiteral("Flash cards could not be read"),
                                QStringLiteral("Your flash-card database was damaged and has been kept as %1. Orvane "
                                               "started a new, empty one.")
                                    .arg(movedTo));
      }, Qt::QueuedConnection);
    });
    // A restore or an import that a kill interrupted was finished or dropped: say which.
    recall->database().setInterruptedWorkHandler([](const QString& notice) {
      QMetaObject::invokeMethod(qApp, [notice] {
        if (QWidget* w = MainWindow::instance()) ui::showMessageDialog(w, QStringLiteral("Flash cards"), notice);
      }, Qt::QueuedConnection);
    });
    if (h_->recallCloud) h_->recallCloud->attach(recall.get());
    wireDeckSharing(recall->shareChannels());
    return recall;
  });
}
flashcards::RecallProvider* AppHolders::recallIfCreated() const { return h_->recall.get(); }

ThemeProvider& AppHolders::theme() {
  return lazy(h_->theme, "ThemeProvider", [this] { return std::make_unique<ThemeProvider>(*services_.prefs); });
}
ThemeProvider* AppHolders::themeIfCreated() const { return h_->theme.get(); }

GtReviewProvider& AppHolders::gtReviews() {
  return lazy(h_->gtReviews, "GtReviewProvider", [this] {
    return std::make_unique<GtReviewProvider>(services_.store, services_.auth);
  });
}
GtReviewProvider* AppHolders::gtReviewsIfCreated() const { return h_->gtReviews.get(); }

LockInProvider& AppHolders::lockIn() {
  return lazy(h_->lockIn, "LockInProvider",
              [this] { return std::make_unique<LockInProvider>(LockInProvider::Services{services_.prefs, nullptr}); });
}
LockInProvider* AppHolders::lockInIfCreated() const { return h_->lockIn.get(); }

RoomProvider& AppHolders::rooms() {
  return lazy(h_->rooms, "RoomProvider", [this] {
    auto sources = std::make_unique<AppRoomSources>(timer(), mascot(), studyData());
    RoomServices services;
    services.store = services_.store;
    services.auth = services_.auth;
    services.prefs = services_.prefs;
    services.clock = &Clock::instance();
    services.passwordPrefix = DeploymentSettings::current().roomPasswordPrefix;
    return std::make_unique<RoomProvider>(services, std::move(sources));
  });
}
RoomProvider* AppHolders::roomsIfCreated() const { return h_->rooms.get(); }

AchievementsProvider& AppHolders::achievements() {
  return lazy(h_->achievements, "AchievementsProvider", [this] {
    auto figures = timerFiguresOf(timer());
    return std::make_unique<AchievementsProvider>(std::move(figures), score(),
                                                  AchievementsServices{services_.store, services_.auth, services_.prefs});
  });
}
AchievementsProvider* AppHolders::achievementsIfCreated() const { return h_->achievements.get(); }

PartnerProvider& AppHolders::partner() {
  return lazy(h_->partner, "PartnerProvider", [this] {
    auto source = std::make_unique<TimerBuddySource>(timer());
    MascotProvider& mascots = mascot();
    StudyDataProvider& study = studyData();
    PartnerServices services{services_.store, services_.auth, &Clock::instance(), services_.notifications};
    return std::make_unique<PartnerProvider>(std::move(source), mascots, study, services);
  });
}
PartnerProvider* AppHolders::partnerIfCreated() const { return h_->partner.get(); }

ScoreLedger& AppHolders::score() {
  timer();
  return *h_->score;
}
ScoreLedger* AppHolders::scoreIfCreated() const { return h_->score.get(); }

DisplaySettings& AppHolders::display() {
  return lazy(h_->display, "DisplaySettings", [this] { return std::make_unique<DisplaySettings>(*services_.prefs); });
}
DisplaySettings* AppHolders::displayIfCreated() const { return h_->display.get(); }

LeaderboardReader& AppHolders::leaderboards() {
  return lazy(h_->leaderboards, "LeaderboardReader",
              [this] { return std::make_unique<LeaderboardReader>(services_.store, services_.auth); });
}
LeaderboardReader* AppHolders::leaderboardsIfCreated() const { return h_->leaderboards.get(); }

StudyTimer& AppHolders::studyTimer() {
  return lazy(h_->studyTimer, "StudyTimer", [this] { return studyTimerOf(timer()); });
}
StudyTimer* AppHolders::studyTimerIfCreated() const { return h_->studyTimer.get(); }

ProfileScreenHooks& AppHolders::profileHooks() { return h_->links.profile; }
TimerPageHooks& AppHolders::timerPageHooks() { return h_->links.timerPage; }
RecallBridge& AppHolders::recallBridge() { return h_->links.recall; }
DayTotalCorrection& AppHolders::dayTotalCorrection() { return h_->links.dayTotals; }
std::function<QWidget*()>& AppHolders::gtReviewPage() { return h_->links.gtReviewPage; }
std::function<void(QWidget*, const QString&)>& AppHolders::openUserProfile() { return h_->links.openUserProfile; }
std::function<QWidget*(const QString&, const QString&, bool)>& AppHolders::supportThreadScreen() {
  return h_->links.supportThread;
}

}  // namespace orv
