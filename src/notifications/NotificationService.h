#pragma once
// Local notifications: shows them at once or at a local time of day through the
// desktop's notification facility, on seven fixed channels with fixed ids.
//
// Scheduled deliveries are kept in the preference store ("notification_schedule")
// so they outlive the process: at init a delivery that fell due while the app was
// closed is shown when it fell due earlier today, and dropped when it is from an
// earlier day. While the app runs, deliveries fire from a Clock timer.
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

#include "notifications/TimerNotifications.h"
#include "platform/notifications/Notifier.h"

namespace orv {

class ClockTimer;
class Preferences;

namespace notify_ids {
inline constexpr int kStreakReminder = 1001;
inline constexpr int kFocusComplete = 1002;
inline constexpr int kBreakOver = 1003;
inline constexpr int kHourlyBase = 1100;  // 1101..1124
inline constexpr int kHourlyMax = 1124;
inline constexpr int kComebackFirst = 1200;  // 1200..1204
inline constexpr int kComebackLast = 1204;
// Buddy notifications take 100000 + (epoch ms modulo 100000), a range that never
// meets the fixed ids above, so a buddy message cannot replace a reminder.
inline constexpr int kBuddyBase = 100000;
}  // namespace notify_ids

class NotificationService final : public QObject, public TimerNotifications {
  Q_OBJECT
 public:
  // Keeps its schedule in prefs (not owned). Uses notifier (not owned) when
  // given, else a desktop notifier on the session bus.
  explicit NotificationService(Preferences& prefs, notify::Notifier* notifier = nullptr, QObject* parent = nullptr);
  ~NotificationService() override;

  // The app's service, installed by whoever creates it (the start-up code, or
  // the holder registration of a test); installing it also makes it the
  // timer's notification sink. instance() requires one to be installed.
  static NotificationService& instance();
  static NotificationService* instanceOrNull();
  static void setInstance(NotificationService* service);

  // The seven channels: "streak_reminders", "pomodoro_alerts", "study_motivation",
  // "re_engagement", "buddy_nudge", "buddy_chat", "buddy_alerts".
  static const notify::Channel& channel(const QString& id);
  static int buddyNotificationId(qint64 epochMs);

  // Does nothing once initialised; a failure prints "NotificationService init error: "
  // and leaves the service uninitialised, so the next operation tries again.
  void init();
  bool isInitialised() const { return initialised_; }
  notify::Notifier& notifier() { return *notifier_; }

  void show(int id, const QString& title, const QString& body, const QString& channelId);
  // One delivery at a time of the local time zone; replaces a pending one with the same id.
  void scheduleAt(int id, const QString& title, const QString& body, const QDateTime& at, const QString& channelId);
  void cancel(int id);

  void scheduleStreakReminder() override;
  void cancelStreakReminder() override;
  void showPomodoroComplete(int endedPhases) override;
  void showBreakOver() override;
  void showHourlyMotivation(int hours) override;
  // Cancels the five comeback reminders and schedules them again from now.
  void scheduleReEngagementReminders();

  void showNudge(const QString& name);
  void showChatMessage(const QString& name, const QString& text);
  void showBuddyStarted(const QString& name);

  struct Pending {
    int id = 0;
    QString title;
    QString body;
    QString channelId;
    qint64 atMs = 0;
  };
  // Pending scheduled deliveries, soonest first.
  std::vector<Pending> pending() const;

 private:
  bool ensureInitialised();
  void deliver(int id, const QString& title, const QString& body, const QString& channelId);
  void loadSchedule();
  void saveSchedule();
  void rearm();
  void onTimer();

  Preferences& prefs_;
  std::unique_ptr<notify::Notifier> ownedNotifier_;
  notify::Notifier* notifier_ = nullptr;
  bool initialised_ = false;
  QSet<QString> createdChannels_;
  std::vector<Pending> pending_;
  std::unique_ptr<ClockTimer> timer_;
};

}  // namespace orv
