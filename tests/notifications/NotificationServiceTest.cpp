/*
 * Drives NotificationService with a FakeNotifier that records what is shown and closed, under a
 * clock that the tests set and advance by hand. A scheduled reminder is saved in the preferences,
 * stays in pending() until the clock reaches its due time, and then turns up in the notifier's
 * shown list. The preferences outlast a service, which is how the restart test finds its reminders
 * again. Due times are worked out from the current local time, so the clock has to be set before a
 * call that schedules.
 */
#include <gtest/gtest.h>

#include "common/Diagnostics.h"
#include "notifications/FakeNotifier.h"
#include "notifications/NotificationService.h"
#include "support/TestSupport.h"

namespace orv::test {
namespace {

class NotificationServiceTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    makeService();
  }
  void TearDown() override {
    // The service goes before the base fixture is torn down, because it was built on a reference
    // to the preferences.
    service_.reset();
    ProfileTest::TearDown();
  }
  void makeService() {
    // The service holds a raw pointer to the notifier, so the old service must be gone before the
    // old notifier is replaced. The new notifier starts with empty records: after a second call,
    // shown holds only what the new service has shown.
    service_.reset();
    notifier_ = std::make_unique<FakeNotifier>();
    service_ = std::make_unique<NotificationService>(*prefs_, notifier_.get());
  }
  void setLocal(int y, int mo, int d, int h, int mi, int s = 0) { clock_->setNow(localTime(y, mo, d, h, mi, s)); }

  // Declared before service_, so that destruction in reverse order takes the service down first.
  std::unique_ptr<FakeNotifier> notifier_;
  std::unique_ptr<NotificationService> service_;
};

struct TextCase {
  const char* what;
  std::function<void(NotificationService&)> call;
  int id;
  const char* title;
  const char* body;
  const char* channel;
};

// Hourly ids are 1100 plus the hour, capped at 24: 8 gives 1108 and 30 gives 1124. The body keeps
// the real number, so it still reads "30 hours", while the title for 12 and 30 stays at the 8-hour
// one. Both focus-block cases share id 1002, whatever the session number.
TEST_F(NotificationServiceTest, ImmediateNotificationsCarryTheirIdsTextsAndChannels) {
  const std::vector<TextCase> cases = {
      {"hour 1", [](auto& s) { s.showHourlyMotivation(1); }, 1101, "🔥 1 hour locked in",
       "Streak saved. Discipline is the bridge between goals and reality.", "study_motivation"},
      {"hour 8", [](auto& s) { s.showHourlyMotivation(8); }, 1108, "👑 8 hours of mastery",
       "You just out-worked the version of you that doubts you. Eat. Hydrate. Continue.", "study_motivation"},
      {"hour 12", [](auto& s) { s.showHourlyMotivation(12); }, 1112, "👑 8 hours of mastery",
       "12 hours of focused study. You're writing your own legend.", "study_motivation"},
      {"hour 30", [](auto& s) { s.showHourlyMotivation(30); }, 1124, "👑 8 hours of mastery",
       "30 hours of focused study. You're writing your own legend.", "study_motivation"},
      {"first phase", [](auto& s) { s.showPomodoroComplete(1); }, 1002, "✅ Focus block complete!",
       "Great start — time for a short break.", "pomodoro_alerts"},
      {"third phase", [](auto& s) { s.showPomodoroComplete(3); }, 1002, "✅ Focus block complete!",
       "Session 3 done — take a breather.", "pomodoro_alerts"},
      {"break over", [](auto& s) { s.showBreakOver(); }, 1003, "⏱ Break over — back to it!",
       "Your break has ended. Start the next focus block.", "pomodoro_alerts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so the size check proves that one call shows exactly one notification
    // and that front() is that one.
    notifier_->shown.clear();
    c.call(*service_);
    ASSERT_EQ(notifier_->shown.size(), 1u);
    const auto& n = notifier_->shown.front();
    EXPECT_EQ(n.id, c.id);
    EXPECT_EQ(n.title, QString::fromUtf8(c.title));
    EXPECT_EQ(n.body, QString::fromUtf8(c.body));
    EXPECT_EQ(n.channel.id, QString::fromUtf8(c.channel));
  }
  service_->showHourlyMotivation(0);
  service_->showHourlyMotivation(-2);
  // Zero and negative hours show nothing: the one entry left is from the last case of the loop.
  EXPECT_EQ(notifier_->shown.size(), 1u);
  // Channels are registered once, on first use; the nudge channel at init.
  EXPECT_EQ(notifier_->channels, (QStringList{"buddy_nudge", "study_motivation", "pomodoro_alerts"}));
  EXPECT_EQ(NotificationService::channel("study_motivation").importance, notify::Importance::Default);
  EXPECT_TRUE(NotificationService::channel("buddy_chat").bigText);
}

// Buddy ids are 100000 plus a remainder below 100000, clear of the fixed ids such as 1001 or 1204.
// At the chosen instant the remainder is 1001, so the nudge gets 101001 and does not collide with
// the streak reminder.
TEST_F(NotificationServiceTest, BuddyNotificationsNeverReuseAFixedId) {
  // An instant whose milliseconds modulo 100000 equal the streak reminder's id.
  const qint64 base = localTime(2026, 3, 10, 20, 0).toMSecsSinceEpoch();
  // This moves the clock less than two minutes away from 20:00, so 21:00 is still ahead and the
  // streak reminder can be scheduled.
  clock_->setNow(base - base % 100000 + 1001);
  service_->scheduleStreakReminder();
  service_->showNudge("Mira");
  // An empty message makes the body fall back to a fixed sentence.
  service_->showChatMessage("Mira", "");
  service_->showBuddyStarted("Mira");
  ASSERT_EQ(notifier_->shown.size(), 3u);
  for (const auto& n : notifier_->shown) {
    EXPECT_GE(n.id, 100000);
    EXPECT_LT(n.id, 200000);
  }
  EXPECT_EQ(notifier_->shown[0].id, 101001);
  EXPECT_EQ(notifier_->shown[0].title, QStringLiteral("👋 Mira nudged you!"));
  EXPECT_EQ(notifier_->shown[0].body, QStringLiteral("Get back to studying!"));
  EXPECT_EQ(notifier_->shown[1].title, QStringLiteral("💬 Mira"));
  EXPECT_EQ(notifier_->shown[1].body, QStringLiteral("Sent you a message"));
  EXPECT_EQ(notifier_->shown[1].channel.id, QStringLiteral("buddy_chat"));
  EXPECT_EQ(notifier_->shown[2].title, QStringLiteral("📚 Mira just started studying"));
  EXPECT_EQ(notifier_->shown[2].channel.id, QStringLiteral("buddy_alerts"));
  // The streak reminder is still pending.
  ASSERT_EQ(service_->pending().size(), 1u);
  EXPECT_EQ(service_->pending().front().id, 1001);
}

TEST_F(NotificationServiceTest, StreakReminderFiresAtNineInTheEvening) {
  setLocal(2026, 3, 10, 20, 59);
  service_->scheduleStreakReminder();
  ASSERT_EQ(service_->pending().size(), 1u);
  EXPECT_EQ(service_->pending().front().atMs, localTime(2026, 3, 10, 21, 0).toMSecsSinceEpoch());

  // At 20:59:00 the reminder is 60,000 ms away. Stopping at 59,999 and then adding 1 shows that it
  // fires at 21:00:00.000 and not earlier.
  clock_->advance(59'999);
  EXPECT_TRUE(notifier_->shown.empty());
  clock_->advance(1);
  ASSERT_EQ(notifier_->shown.size(), 1u);
  EXPECT_EQ(notifier_->shown[0].id, 1001);
  EXPECT_EQ(notifier_->shown[0].title, QStringLiteral("🔥 Streak at risk"));
  EXPECT_EQ(notifier_->shown[0].body,
            QStringLiteral("You haven't hit 1 hour today — fire up the timer to keep your streak alive."));
  EXPECT_EQ(notifier_->shown[0].channel.id, QStringLiteral("streak_reminders"));
  EXPECT_TRUE(service_->pending().empty());
  // Lands on 21:00 of the next evening, when a daily repeat would show up.
  clock_->advance(24 * 3600'000);
  EXPECT_EQ(notifier_->shown.size(), 1u);  // no repetition

  // After 21:00 nothing is scheduled.
  setLocal(2026, 3, 11, 21, 30);
  service_->scheduleStreakReminder();
  EXPECT_TRUE(service_->pending().empty());
}

// The due time is 21:00 of the current day, so calls at 9:00 and at 10:00 ask for the same entry
// and the second needs no write. A day later the same call gives a new due time, which has to be
// saved.
TEST_F(NotificationServiceTest, StreakReminderIsSavedOnceAndNotAtAllWhenAlreadySet) {
  // Start-up sets it again with every day total it reads: the same reminder writes nothing.
  setLocal(2026, 3, 10, 9, 0);
  int saves = 0;
  // Only writes under the schedule's own key are counted, so changes to other preferences do not
  // upset the numbers.
  QObject::connect(prefs_.get(), &Preferences::changed, [&saves](const QString& key) {
    if (key == QStringLiteral("notification_schedule")) ++saves;
  });
  service_->scheduleStreakReminder();
  EXPECT_EQ(saves, 1);
  clock_->advance(3600'000);
  service_->scheduleStreakReminder();
  service_->scheduleStreakReminder();
  EXPECT_EQ(saves, 1);
  ASSERT_EQ(service_->pending().size(), 1u);
  EXPECT_EQ(service_->pending().front().atMs, localTime(2026, 3, 10, 21, 0).toMSecsSinceEpoch());
  clock_->advance(24 * 3600'000);  // the reminder fired (one write), the next day's is set (one)
  service_->scheduleStreakReminder();
  EXPECT_EQ(saves, 3);
  ASSERT_EQ(service_->pending().size(), 1u);
  EXPECT_EQ(service_->pending().front().atMs, localTime(2026, 3, 11, 21, 0).toMSecsSinceEpoch());
}

TEST_F(NotificationServiceTest, StreakReminderIsCancelledOnceAnHourIsStudied) {
  // What the timer does: the day is below an hour at the start, and reaches it later.
  TimerNotifications::setInstance(service_.get());
  TimerNotifications::instance()->scheduleStreakReminder();
  ASSERT_EQ(service_->pending().size(), 1u);
  clock_->advance(3600'000);
  // Cancelling removes the pending entry and also has the notifier close id 1001, even though
  // nothing has been shown here.
  TimerNotifications::instance()->cancelStreakReminder();
  EXPECT_TRUE(service_->pending().empty());
  ASSERT_FALSE(notifier_->closed.empty());
  EXPECT_EQ(notifier_->closed.back(), 1001);  // one already on screen goes too
  clock_->advance(14 * 3600'000);
  EXPECT_TRUE(notifier_->shown.empty());
  // The static instance outlives this test, so it is cleared before TearDown destroys the service
  // it points to.
  TimerNotifications::setInstance(nullptr);
}

// With no earlier call to initialise the service, cancelling must not even try to: the call count
// stays at 0 and no close reaches the notifier.
TEST_F(NotificationServiceTest, CancelStreakReminderNeverInitialises) {
  notifier_->failInit = true;
  service_->cancelStreakReminder();
  EXPECT_EQ(notifier_->initCalls, 0);
  EXPECT_TRUE(notifier_->closed.empty());
}

// The reminders lie 2, 4, 7, 14 and 30 days ahead, with ids 1200 to 1204 in that order. From 10
// March the last one falls on 9 April.
TEST_F(NotificationServiceTest, ComebackRemindersAreScheduledAtEightPmAfterTheirDays) {
  setLocal(2026, 3, 10, 9, 0);
  service_->scheduleReEngagementReminders();
  auto pending = service_->pending();
  ASSERT_EQ(pending.size(), 5u);
  const QList<QDate> dates = {QDate(2026, 3, 12), QDate(2026, 3, 14), QDate(2026, 3, 17), QDate(2026, 3, 24),
                              QDate(2026, 4, 9)};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pending[i].id, 1200 + i);
    EXPECT_EQ(pending[i].channelId, QStringLiteral("re_engagement"));
    // 20:00 local on both sides of the change to summer time.
    EXPECT_EQ(clock_->toLocal(pending[i].atMs), QDateTime(dates[i], QTime(20, 0), testZone()));
  }
  EXPECT_EQ(pending[4].title, QStringLiteral("👋 It's not too late"));

  // A resume a day later moves them all on; nothing fires in between.
  clock_->advance(24 * 3600'000);
  // Rescheduling replaces the entries instead of adding to them, so the count stays at five. The
  // base day is now 11 March, which moves the first reminder from 12 to 13 March.
  service_->scheduleReEngagementReminders();
  pending = service_->pending();
  ASSERT_EQ(pending.size(), 5u);
  EXPECT_EQ(clock_->toLocal(pending[0].atMs), localTime(2026, 3, 13, 20, 0));
  EXPECT_TRUE(notifier_->shown.empty());

  // Left alone, the two-day reminder fires on its evening.
  clock_->advance(2 * 24 * 3600'000 + 11 * 3600'000);
  // From 9:00 on 11 March, two days and eleven hours lead to exactly 20:00 on 13 March, so a
  // reminder fires at its due instant, not only after it.
  EXPECT_EQ(notifier_->shownIds(), QList<int>{1200});
}

TEST_F(NotificationServiceTest, ComebackRemindersAreSavedOnceAndNotAtAllWhenAlreadySet) {
  // Start-up reschedules them: one write of the schedule, none when they stand as they are.
  setLocal(2026, 3, 10, 9, 0);
  int saves = 0;
  QObject::connect(prefs_.get(), &Preferences::changed, [&saves](const QString& key) {
    if (key == QStringLiteral("notification_schedule")) ++saves;
  });
  service_->scheduleReEngagementReminders();
  // All five entries go out in a single write, not one write each.
  EXPECT_EQ(saves, 1);
  service_->scheduleReEngagementReminders();
  clock_->advance(3600'000);  // later the same day: the same evenings
  service_->scheduleReEngagementReminders();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(service_->pending().size(), 5u);
  clock_->advance(24 * 3600'000);
  // It is now 10:00 on the next day, so all five evenings move by a day, again in one write.
  service_->scheduleReEngagementReminders();
  EXPECT_EQ(saves, 2);
}

TEST_F(NotificationServiceTest, ThirtyDayReminderFiresOnTime) {
  service_->scheduleReEngagementReminders();
  const qint64 due = localTime(2026, 4, 9, 20, 0).toMSecsSinceEpoch();
  // Stops 1 ms short of the last due time. This single jump must also fire the four earlier
  // reminders, in order of their due times.
  clock_->advance(due - clock_->nowMs() - 1);
  EXPECT_EQ(notifier_->shownIds(), (QList<int>{1200, 1201, 1202, 1203}));
  clock_->advance(1);
  EXPECT_EQ(notifier_->shownIds().last(), 1204);
}

TEST_F(NotificationServiceTest, ScheduleSurvivesARestart) {
  setLocal(2026, 3, 10, 18, 0);
  service_->scheduleStreakReminder();
  service_->scheduleReEngagementReminders();
  ASSERT_EQ(service_->pending().size(), 6u);

  // Closed before 21:00, started again at 21:30 the same evening: the reminder is still current.
  service_.reset();
  simulateRestart();
  setLocal(2026, 3, 10, 21, 30);
  makeService();
  // The clock is set before init(), because that is when the stored schedule is compared with the
  // current time. The streak reminder is 30 minutes late but due on the same day, so it is shown.
  service_->init();
  EXPECT_EQ(notifier_->shownIds(), QList<int>{1001});
  EXPECT_EQ(service_->pending().size(), 5u);

  // Closed for a week: the reminders of earlier days are dropped, today's is shown.
  service_.reset();
  simulateRestart();
  setLocal(2026, 3, 17, 20, 30);
  makeService();
  service_->init();
  // At 20:30 on 17 March, 1200 and 1201 (12 and 14 March) are dropped, 1202 (20:00 today) is shown
  // late, and 1203 and 1204 stay pending.
  EXPECT_EQ(notifier_->shownIds(), QList<int>{1202});
  ASSERT_EQ(service_->pending().size(), 2u);
  EXPECT_EQ(service_->pending()[0].id, 1203);

  // What is still ahead fires on time in the new process.
  clock_->advance(localTime(2026, 3, 24, 20, 0).toMSecsSinceEpoch() - clock_->nowMs());
  EXPECT_EQ(notifier_->shownIds(), (QList<int>{1202, 1203}));
}

TEST_F(NotificationServiceTest, FailedInitIsPrintedAndRetriedByTheNextOperation) {
  notifier_->failInit = true;
  DiagnosticsCapture diag;
  service_->init();
  EXPECT_FALSE(service_->isInitialised());
  EXPECT_TRUE(diag.contains("NotificationService init error: notification service unavailable"));

  service_->showBreakOver();
  service_->scheduleStreakReminder();
  // One attempt each from init(), showBreakOver() and scheduleStreakReminder(). Failed operations
  // are dropped, not queued: after the recovery below only the new 1003 appears.
  EXPECT_EQ(notifier_->initCalls, 3);
  EXPECT_TRUE(notifier_->shown.empty());
  EXPECT_TRUE(service_->pending().empty());

  notifier_->failInit = false;
  service_->showBreakOver();
  EXPECT_TRUE(service_->isInitialised());
  EXPECT_EQ(notifier_->shownIds(), QList<int>{1003});
  service_->init();
  // The fourth attempt was the one that succeeded. Calling init() on an initialised service does
  // not reach the notifier again.
  EXPECT_EQ(notifier_->initCalls, 4);
}

// A default-constructed QTimeZone is invalid. Even an immediate notification, which has no due
// time to work out, is not shown then.
TEST_F(NotificationServiceTest, InvalidTimeZoneFailsInit) {
  clock_->setTimeZone(QTimeZone());
  DiagnosticsCapture diag;
  service_->showBreakOver();
  EXPECT_TRUE(diag.contains("NotificationService init error: local time zone unavailable"));
  EXPECT_TRUE(notifier_->shown.empty());
}

}  // namespace
}  // namespace orv::test
