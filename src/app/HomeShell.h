#pragma once
// The home shell: the navigation rail beside the selected page, which fills
// the rest of the window. Only the selected page exists: switching disposes
// the page that is left and creates the new one afresh. The rail hides while
// the timer runs in immersive mode.
//
// It is also where the timer meets the rest of the app. When built it fills
// the timer's four callback slots (counted seconds to the study log, finished
// segments as logged sessions with a "Session Logged" message, break gaps to
// the break dialog), hands the study log's active subject to a timer without
// one, and sets the lock-in channel's open-unlock hook to its own
// openLockInScreen. The slots and the hook stay after the shell is gone (a new
// shell replaces them); without their shell the handlers still log the
// seconds and sessions but show nothing. On every return to the foreground it
// has the lock-in state refreshed and the comeback reminders rescheduled.
//
// Invite links ("orvane://join?code=…", the web address + "/join?code=…") open
// the room join screen after the next frame while the shell is still shown.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "common/ui/GradientPage.h"

class QHBoxLayout;

namespace orv {

class AppContext;
class LockInProvider;
class NavigationRail;
enum class AppLifecycleState;

class HomeShell : public ui::GradientPage {
  Q_OBJECT
 public:
  using PageFactory = std::function<QWidget*(int index)>;
  using JoinFactory = std::function<QWidget*(const QString& code)>;

  // The shell wires the timer and lock-in of context, whose pages it shows.
  HomeShell(AppContext& context, PageFactory pages, JoinFactory join, QWidget* parent = nullptr);
  ~HomeShell() override;

  int selectedIndex() const { return selectedIndex_; }
  void setSelectedIndex(int index);
  QWidget* currentPage() const { return page_; }
  NavigationRail* rail() const { return rail_; }

  void handleDeepLink(const std::optional<QString>& link);
  // The open-unlock hook: pushes the lock-in screen after the next frame,
  // one at a time.
  void openLockInScreen();
  bool lockInScreenRequested() const { return lockInRequested_; }

 private:
  void showPage(int index);
  void wireTimerCallbacks();
  void onTimerChanged();
  void onLifecycleChanged(AppLifecycleState state);
  AppContext& context_;
  QHBoxLayout* row_;
  PageFactory pages_;
  JoinFactory join_;
  NavigationRail* rail_;
  QPointer<QWidget> page_;
  int selectedIndex_ = 0;
  bool callbacksInstalled_ = false;
  bool lockInWired_ = false;
  bool lockInRequested_ = false;
  LockInProvider* lockIn_ = nullptr;
};

}  // namespace orv
