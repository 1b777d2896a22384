#pragma once
// The app's lifecycle on the desktop. The main window reports its visibility
// and activation; the system bus reports sleep and wake. Mapping:
//   window hidden or minimised, system going to sleep   -> Paused
//   window shown and active, system woke up             -> Resumed
//   window shown but lost the focus it had              -> Inactive
// stateChanged fires only when the state changes; paused()/resumed() are
// shorthands for those two states.
#include <QObject>
#include <QPointer>

class QWindow;

namespace orv {

// Hidden and Detached are not produced on the desktop; the timer handles them as pauses.
enum class AppLifecycleState { Resumed, Inactive, Paused, Hidden, Detached };

class AppLifecycle : public QObject {
  Q_OBJECT
 public:
  static AppLifecycle& instance();

  AppLifecycleState state() const { return state_; }
  // Follows this window (the main window); the previous one is dropped.
  void watchWindow(QWindow* window);
  // Subscribes to the login manager's sleep signal on the system bus, once;
  // nothing happens where there is no such service.
  void watchSystemSleep();

  // Feeds a state directly (sleep/wake, tests).
  void setState(AppLifecycleState state);

 Q_SIGNALS:
  void stateChanged(orv::AppLifecycleState state);
  void paused();
  void resumed();

 private Q_SLOTS:
  void onPrepareForSleep(bool goingToSleep);

 private:
  explicit AppLifecycle(QObject* parent = nullptr);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void evaluateWindow();
  QPointer<QWindow> window_;
  AppLifecycleState state_ = AppLifecycleState::Resumed;
  bool sleeping_ = false;
  bool sleepWatched_ = false;
  bool sawActive_ = false;
};

}  // namespace orv
