#pragma once
// The views the root view and the home shell put into the window. Each
// subsystem replaces its placeholder by its own screen here, in
// RootScreens.cpp, so the gate itself stays untouched.
#include <QString>
#include <functional>

class QWidget;

namespace orv {

class AppContext;

struct RootScreens {
  std::function<QWidget*()> signIn;      // LoginScreen
  std::function<QWidget*()> loading;     // the loading page
  std::function<QWidget*()> onboarding;  // OnboardingScreen
  std::function<QWidget*()> home;        // HomeScreen
  // The four pages of the home shell, by index: Timer, Rooms, Rank, Recall.
  std::function<QWidget*(int index)> homePage;
  // The room join screen opened by an invite link (JoinGroupScreen).
  std::function<QWidget*(const QString& code)> joinRoom;
  // The app's screens, each made on the holders and services of context.
  static RootScreens defaults(AppContext& context);
};

}  // namespace orv
