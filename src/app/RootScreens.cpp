#include "app/RootScreens.h"

#include <algorithm>

#include "app/HomeShell.h"
#include "app/LoadingScreen.h"
#include "app/Placeholders.h"
#include "progression/ui/HallOfFameScreen.h"
#include "timer/ui/TimerPage.h"

namespace orv {

RootScreens RootScreens::defaults() {
  RootScreens s;
  // ACCOUNT: LoginScreen and OnboardingScreen replace these two placeholders.
  s.signIn = [] {
    return new PlaceholderScreen(QStringLiteral("signInScreen"), QStringLiteral("Welcome to Orvane"),
                                 QStringLiteral("Sign in to start studying."));
  };
  s.loading = [] { return new LoadingScreen; };
  s.onboarding = [] {
    return new PlaceholderScreen(QStringLiteral("onboardingScreen"), QStringLiteral("Let's set you up"),
                                 QStringLiteral("Pick a username, a starter mascot and your category."));
  };
  s.homePage = [](int index) -> QWidget* {
    // ROOMS and FLASH CARDS: StudyRoomsScreen and RecallHomeScreen replace these two placeholders.
    static const char* const names[] = {"timerPage", "studyRoomsScreen", "hallOfFameScreen", "recallHomeScreen"};
    static const char* const headings[] = {"Timer", "Rooms", "Rank", "Recall"};
    const int i = std::clamp(index, 0, 3);
    if (i == 0) return new TimerPage;
    if (i == 2) return createHallOfFameScreen();
    return new PlaceholderScreen(QString::fromLatin1(names[i]), QString::fromLatin1(headings[i]),
                                 QStringLiteral("This page is on its way."));
  };
  s.joinRoom = [](const QString& code) -> QWidget* {
    // ROOMS: JoinGroupScreen(code) replaces this placeholder.
    auto* page = new PlaceholderScreen(QStringLiteral("joinGroupScreen"), QStringLiteral("Join room"),
                                       QStringLiteral("Room code ") + code, /*withBack=*/true);
    page->setProperty("roomCode", code);
    return page;
  };
  s.home = [pages = s.homePage, join = s.joinRoom] { return new HomeShell(pages, join); };
  return s;
}

}  // namespace orv
