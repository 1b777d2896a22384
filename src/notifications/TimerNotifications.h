#pragma once
// What the study timer asks of the local notifications. The timer calls
// TimerNotifications::instance() when it is set and does nothing otherwise;
// NotificationService installs itself here when it is created. None of the
// calls blocks or throws.
namespace orv {

class TimerNotifications {
 public:
  virtual ~TimerNotifications() = default;
  // Streak reminder for 21:00 today while today's total is below an hour.
  virtual void scheduleStreakReminder() = 0;
  // Today reached an hour: drop the pending streak reminder.
  virtual void cancelStreakReminder() = 0;
  // A pomodoro phase ran out; endedPhases counts focus and break phases so far.
  virtual void showPomodoroComplete(int endedPhases) = 0;
  virtual void showBreakOver() = 0;
  // The running segment reached `hours` whole hours.
  virtual void showHourlyMotivation(int hours) = 0;

  static TimerNotifications* instance();
  static void setInstance(TimerNotifications* sink);  // not owned; nullptr clears
};

}  // namespace orv
