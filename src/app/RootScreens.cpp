/*
 * Binds the subsystems' screens to one AppContext. RootScreens::defaults() returns the factories
 * for the gate's views and the home pages, and fillScreenLinks() sets the callbacks through which
 * screens open one another. Nothing is built until a factory or callback runs. Those that need the
 * context hold it by reference and ask it for services and holders at that moment, so it must
 * outlive them all.
 */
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
#include "app/ScreenLinks.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/ui/AppContext.h"
#include "common/ui/Navigator.h"
#include "flashcards/ui/RecallHomeScreen.h"
#include "planner/GtReviewProvider.h"
#include "planner/ui/GtReviewPage.h"
#include "planner/ui/PlannerScreen.h"
#include "platform/DeploymentSettings.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "progression/ui/AchievementViews.h"
#include "progression/ui/HallOfFameScreen.h"
#include "progression/ui/SynapseScoreSheet.h"
#include "rooms/RoomProvider.h"
#include "rooms/RoomReports.h"
#include "rooms/ui/RoomScreens.h"
#include "settings/ui/SettingsScreen.h"
#include "timer/ui/TimerPage.h"

namespace orv {

namespace {
// "Report user" on a profile: a report by the signed-in user, under the room
// id "profile".
QCoro::Task<void> sendProfileReport(QPointer<cloud::DocumentStore> store, QPointer<auth::AuthService> auth,
                                    QString target, QString name, QString reason) {
  // Without an account service or a signed-in user the reporter is an empty string and the report
  // still goes on. A missing store is an error instead, which reaches whoever awaits the task.
  const auto user = auth ? auth->currentUser() : std::nullopt;
  if (!store) throw AppError(QStringLiteral("The cloud store is not available."), QStringLiteral("unavailable"));
  const QString reporter = user ? user->uid : QString();  // named before awaiting
  co_await reportUser(*store, Clock::instance(), reporter, QStringLiteral("profile"), target, name, reason);
}

// The profile screen's entries into the username operations and the
// progression screens, which live in other parts of the app.
ProfileScreenHooks profileHooksOn(AppContext& context) {
  ProfileScreenHooks hooks;
  // The old name, the change count and the last change date come from the profile the screen
  // passes in; nothing is read again here.
  hooks.changeUsername = [&context](const UserProfile& profile, QString newName) {
    return changeUsername(profile.uid, profile.username, std::move(newName), int(profile.usernameChangesThisMonth),
                          profile.lastUsernameChange, context.services().store);
  };
  hooks.openScoreSheet = [&context](QWidget* from, const UserProfile& profile, const QMap<QDate, qint64>& dayTotals) {
    openSynapseScoreSheet(context.score(), from, profile.synapseScore, int(profile.currentStreak), dayTotals);
  };
  hooks.achievementsStrip = [&context] { return createAchievementsStrip(context.achievements()); };
  hooks.buddyState = [&context](const QString& uid) { return buddyStateToward(context.partner(), uid); };
  // The strings are moved into the task, whose by-value parameters keep them alive while it is
  // suspended. Store and account service go in as QPointer, which turns null if the object is
  // destroyed.
  hooks.reportUser = [&context](QString target, QString name, QString reason) {
    const AppServices& services = context.services();
    return sendProfileReport(services.store, services.auth, std::move(target), std::move(name), std::move(reason));
  };
  hooks.mascotChanged = [&context](const QString& image) {
    (void)context.rooms().updateOrvyInRoomProfiles(image);  // never fails
  };
  // This hook returns nothing that a caller could await, so the task is handed to runDetached()
  // together with the prefix for its error text.
  hooks.requestBuddy = [&context](QWidget* from, const QString& uid) {
    buddyui::runDetached(requestBuddyFromProfile(context.partner(), from, uid, buddyui::accent(&context.theme())),
                         QStringLiteral("requestBuddyFromProfile error: "));
  };
  return hooks;
}

// The planner with the context's store, account service, preferences, holders and plan service.
QWidget* createPlannerScreen(AppContext& context) {
  const AppServices& app = context.services();
  PlannerServices services{app.store, app.auth, app.prefs};
  const DeploymentSettings& settings = DeploymentSettings::current();
  // Both template names come from the deployment settings, so they can differ between deployments
  // without a change here.
  AiPlanServices aiPlan{app.studyPlans, {settings.studyPlanTemplateName, settings.studyPlanTemplateShortName}};
  // No parent is given, so whoever calls the hook has to place the screen in a widget tree or
  // delete it.
  return new PlannerScreen(services, &context.timer(), &context.studyData(), aiPlan);
}
}  // namespace

// The screens of folders above the timer and progression that their pages open.
void fillScreenLinks(AppContext& context, ScreenLinks& links) {
  // Only the members assigned in this function change; recall and dayTotals keep what they held
  // before the call.
  links.profile = profileHooksOn(context);
  links.timerPage.openSettingsDrawer = [&context](QWidget* from) { openSettingsDrawer(context, from); };
  links.timerPage.createPlannerScreen = [&context] { return createPlannerScreen(context); };
  links.gtReviewPage = [&context]() -> QWidget* {
    return new ui::GtReviewPage(context.gtReviews(), context.services().store);
  };
  links.openUserProfile = [&context](QWidget* from, const QString& uid) {
    // The navigator is looked up from the widget that asks, not from a fixed window. The profile
    // screen is made only once a navigator is found, so without one nothing happens and no
    // ownerless widget is left behind.
    if (Navigator* nav = Navigator::of(from))
      nav->push(createUserProfileScreen(&context, uid), QStringLiteral("UserProfileScreen"));
  };
  // The inbox opens ticket conversations on the user side.
  links.supportThread = [&context](const QString& ticketId, const QString& title, bool adminSide) {
    // The dependencies are gathered at each call, and adminSide is passed through unchanged, so
    // the caller decides which side of the conversation is shown.
    const AppServices& app = context.services();
    return createSupportTicketThreadScreen(AdminDeps{app.store, app.auth, app.functions}, ticketId, title, adminSide);
  };
}

RootScreens RootScreens::defaults(AppContext& context) {
  RootScreens s;
  s.signIn = [&context] { return new LoginScreen(context.auth(), context.theme()); };
  s.loading = [] { return new LoadingScreen; };
  s.onboarding = [&context] { return new OnboardingScreen(context.auth()); };
  // The return type is spelled out because the branches return different pointer types, which the
  // compiler could not reduce to one by itself.
  s.homePage = [&context](int index) -> QWidget* {
    // Every page is a subsystem's screen; an index out of range shows the nearest page.
    const int i = std::clamp(index, 0, 3);
    // An index of -1 is clamped to 0 and gives the timer page; 7 becomes 3, passes the three tests
    // and gives the recall page. The order has to match the labels of the navigation rail.
    if (i == 0) return new TimerPage(context);
    if (i == 1) return createRoomsHomeScreen(context.rooms(), &context);
    if (i == 2) return createHallOfFameScreen(context);
    return new flashcards::RecallHomeScreen(context.recall());
  };
  s.joinRoom = [&context](const QString& code) -> QWidget* { return createJoinGroupScreen(context.rooms(), code, &context); };
  // Copies of both functions go into the lambda, since s is a local. They are taken now, so
  // homePage and joinRoom must be assigned above this line, and replacing them later in the
  // returned struct does not change what home builds.
  s.home = [&context, pages = s.homePage, join = s.joinRoom] { return new HomeShell(context, pages, join); };
  return s;
}

}  // namespace orv
