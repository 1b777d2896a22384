#include "app/RootScreens.h"

#include <QPointer>
#include <algorithm>

#include "buddy/ui/BuddyRequestViews.h"
#include "buddy/ui/BuddyUi.h"
#include "account/UserProfile.h"
#include "account/Usernames.h"
#include "account/ui/LoginScreen.h"
#include "account/ui/OnboardingScreen.h"
#include "account/ui/UserProfileScreen.h"
#include "admin/ui/SupportTicketThreadScreen.h"
#include "app/HomeShell.h"
#include "app/LoadingScreen.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/ui/AppContext.h"
#include "common/ui/Navigator.h"
#include "common/ui/Placeholders.h"
#include "flashcards/DeckSharing.h"
#include "flashcards/ui/RecallHomeScreen.h"
#include "notifications/ui/SupportThreadLink.h"
#include "planner/GtReviewProvider.h"
#include "planner/ui/GtReviewPage.h"
#include "planner/ui/PlannerScreen.h"
#include "platform/DeploymentSettings.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/functions/Functions.h"
#include "platform/functions/StudyPlanClient.h"
#include "platform/prefs/Preferences.h"
#include "progression/ui/AchievementViews.h"
#include "progression/ui/HallOfFameScreen.h"
#include "progression/ui/LeaderboardTab.h"
#include "progression/ui/SynapseScoreSheet.h"
#include "rooms/RoomProvider.h"
#include "rooms/RoomReports.h"
#include "rooms/ui/RoomScreens.h"
#include "settings/ui/SettingsScreen.h"
#include "studylog/ui/GtReviewEntry.h"
#include "timer/ui/TimerPage.h"

namespace orv {

namespace {
// "Report user" on a profile: a report by the signed-in user, under the room
// id "profile".
QCoro::Task<void> sendProfileReport(QPointer<cloud::DocumentStore> store, QPointer<auth::AuthService> auth,
                                    QString target, QString name, QString reason) {
  const auto user = auth ? auth->currentUser() : std::nullopt;
  if (!store) throw AppError(QStringLiteral("The cloud store is not available."), QStringLiteral("unavailable"));
  const QString reporter = user ? user->uid : QString();  // named before awaiting
  co_await reportUser(*store, Clock::instance(), reporter, QStringLiteral("profile"), target, name, reason);
}

// The profile screen's entries into the username operations and the
// progression screens, which live in other parts of the app.
void installProfileHooks() {
  ProfileScreenHooks& hooks = profileScreenHooks();
  hooks.changeUsername = [](const UserProfile& profile, QString newName) {
    return changeUsername(profile.uid, profile.username, std::move(newName), int(profile.usernameChangesThisMonth),
                          profile.lastUsernameChange, AppContext::current().services().store);
  };
  hooks.openScoreSheet = [](QWidget* context, const UserProfile& profile, const QMap<QDate, qint64>& dayTotals) {
    openSynapseScoreSheet(context, profile.synapseScore, int(profile.currentStreak), dayTotals);
  };
  hooks.achievementsStrip = [] { return createAchievementsStrip(); };
  hooks.buddyState = [](const QString& uid) { return buddyStateToward(uid); };
  hooks.reportUser = [](QString target, QString name, QString reason) {
    const AppServices& services = AppContext::current().services();
    return sendProfileReport(services.store, services.auth, std::move(target), std::move(name), std::move(reason));
  };
  hooks.mascotChanged = [](const QString& image) {
    if (AppContext* context = AppContext::currentOrNull())
      (void)context->rooms().updateOrvyInRoomProfiles(image);  // never fails
  };
  hooks.requestBuddy = [](QWidget* context, const QString& uid) {
    buddyui::runDetached(requestBuddyFromProfile(context, uid, buddyui::accent()),
                         QStringLiteral("requestBuddyFromProfile error: "));
  };
}

// The planner with the app's store, account service, preferences, holders and plan service.
QWidget* createPlannerScreen() {
  AppContext& context = AppContext::current();
  PlannerServices services{cloud::DocumentStore::instance(), auth::AuthService::instance(), &Preferences::instance()};
  const DeploymentSettings& settings = DeploymentSettings::current();
  AiPlanServices aiPlan{functions::StudyPlanClient::instance(),
                        {settings.studyPlanTemplateName, settings.studyPlanTemplateShortName}};
  return new PlannerScreen(services, &context.timer(), &context.studyData(), aiPlan);
}

// The screens of folders above the timer and progression that their pages open.
void installPageHooks() {
  TimerPageHooks& timer = timerPageHooks();
  timer.openSettingsDrawer = [](QWidget* context) { openSettingsDrawer(context); };
  timer.createPlannerScreen = [] { return createPlannerScreen(); };
  setGtReviewPageMaker([]() -> QWidget* {
    return new ui::GtReviewPage(AppContext::current().gtReviews(), cloud::DocumentStore::instance());
  });
  leaderboardProfileOpener() = [](QWidget* from, const QString& uid) {
    if (Navigator* nav = Navigator::of(from))
      nav->push(createUserProfileScreen(uid), QStringLiteral("UserProfileScreen"));
  };
}

// Sharing a deck into a room's chat: the joined rooms (not those only viewed)
// and the room chat's send, which checks the room and its chat settings.
void installDeckShareHooks() {
  flashcards::DeckShareChannels& channels = flashcards::deckShareChannels();
  channels.rooms = [] {
    std::vector<flashcards::DeckShareRoom> out;
    for (const JoinedRoom* room : AppContext::current().rooms().rooms())
      if (!room->viewOnly) out.push_back({room->id, room->name});
    return out;
  };
  channels.roomChatBlocked = [](const QString& code) { return AppContext::current().rooms().roomChatRefusal(code); };
  channels.sendRoomMessage = [](QString code, QString text, QString deckId, QString deckName) -> QCoro::Task<void> {
    co_await AppContext::current().rooms().sendRoomMessage(std::move(code), std::move(text), QStringLiteral("shared_deck"),
                                                           std::move(deckId), std::move(deckName));
  };
}
}  // namespace

RootScreens RootScreens::defaults() {
  installProfileHooks();
  installPageHooks();
  installDeckShareHooks();
  // The inbox opens ticket conversations on the user side.
  setSupportThreadScreenFactory([](const QString& ticketId, const QString& title, bool adminSide) {
    const AdminDeps deps{cloud::DocumentStore::instance(), auth::AuthService::instance(), functions::Functions::instance()};
    return createSupportTicketThreadScreen(deps, ticketId, title, adminSide);
  });
  RootScreens s;
  s.signIn = [] {
    AppContext& context = AppContext::current();
    return new LoginScreen(context.auth(), context.theme());
  };
  s.loading = [] { return new LoadingScreen; };
  s.onboarding = [] { return new OnboardingScreen(AppContext::current().auth()); };
  s.homePage = [](int index) -> QWidget* {
    // Every page is a subsystem's screen; the placeholder stays for an index out of range.
    static const char* const names[] = {"timerPage", "studyRoomsScreen", "hallOfFameScreen", "recallHomeScreen"};
    static const char* const headings[] = {"Timer", "Rooms", "Rank", "Recall"};
    const int i = std::clamp(index, 0, 3);
    if (i == 0) return new TimerPage;
    if (i == 1) return createRoomsHomeScreen(AppContext::current().rooms());
    if (i == 2) return createHallOfFameScreen();
    if (i == 3) return new flashcards::RecallHomeScreen(AppContext::current().recall());
    return new PlaceholderScreen(QString::fromLatin1(names[i]), QString::fromLatin1(headings[i]),
                                 QStringLiteral("This page is on its way."));
  };
  s.joinRoom = [](const QString& code) -> QWidget* {
    return createJoinGroupScreen(AppContext::current().rooms(), code);
  };
  s.home = [pages = s.homePage, join = s.joinRoom] { return new HomeShell(pages, join); };
  return s;
}

}  // namespace orv
