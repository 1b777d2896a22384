#pragma once
// The local notifications the timer raises. The default does nothing; the app
// installs one that forwards to the notification service.
namespace orv {

class TimerNotifications {
 public:
  virtual ~TimerNotifications();
  // The "streak at risk" reminder for tonight, and its cancellation once the day holds an hour.
  virtual void scheduleStreakReminder() {}
  virtual void cancelStreakReminder() {}
  // hours: whole hours of the running focus segment (1, 2, …).
  virtual void showHourlyMotivation(int hours) { (void)hours; }
  // endedPhases: pomodoro phases that ran out since the timer was created.
  virtual void showPomodoroComplete(int endedPhases) { (void)endedPhases; }
  virtual void showBreakOver() {}
};

}  // namespace orv
