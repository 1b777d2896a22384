// Creation defaults, sign-in changes and sign-out, the run anchor across
// restarts, and the subject and task setters.
#include "TimerTestSupport.h"
#include "platform/prefs/Preferences.h"
#include "timer/TimerTestSeam.h"

using namespace orv;
using namespace orv::test;

// Drives a TimerProvider through start-up, account changes and restarts, then reads the outcome
// back from the provider, the preferences and the recorded sessions. Stored state reaches the
// provider while makeTimer() processes events, so a test that needs saved keys writes them before
// that call. Account changes go through the fake auth service, and cloud documents are seeded per
// uid. To imitate a new launch, a test resets timer_ and calls makeTimer() again on the same
// preferences and clock.
TEST_F(TimerTest, FirstStartWithEmptyPreferences) {
  auto& t = makeTimer();
  EXPECT_EQ(t.mode(), TimerMode::Stopwatch);
  EXPECT_EQ(t.currentTask(), "General Study");
  EXPECT_EQ(display().selectedFont(), "Orbitron");
  EXPECT_EQ(display().digitSize(), 150.0);
  EXPECT_TRUE(display().timelapseMode());
  EXPECT_TRUE(display().useFlipClock());
  EXPECT_TRUE(display().breakTrackingEnabled());
  EXPECT_EQ(t.pomodoroMinutes(), 25);
  EXPECT_EQ(t.breakMinutes(), 5);
  EXPECT_EQ(t.todayTotal(), 0);
  EXPECT_EQ(t.hourly(), QList<qint64>(24, 0));
  EXPECT_EQ(t.currentDayKey(), "2026-03-10");
  EXPECT_FALSE(t.userId().has_value());
  EXPECT_EQ(notes_->scheduled, 1);  // under an hour today: the streak reminder is set
}

// Sign-out happens in the middle of a run, so it has to stop live ticking as well as wipe stored
// data. Values tied to the device, here the font and the device id, must come through unchanged.
TEST_F(TimerTest, SignOutClearsTheUsersKeysButKeepsDeviceSettings) {
  auto& t = makeTimer();
  auth_->setUser(FakeAuth::user(QStringLiteral("u1")));
  ASSERT_EQ(t.userId(), QStringLiteral("u1"));
  display().setSelectedFont(QStringLiteral("VT323"));
  const QString device = TimerTestSeam(t).deviceId();
  t.startTimer();
  run(120);
  t.stopTimer();
  // This second run is left going, so a run is in progress when the user signs out.
  t.startTimer();
  run(10);
  t.addDayOff(QStringLiteral("2026-03-01"));
  // A total for a day other than today shows that clearing goes by key prefix and not just by the
  // current day's key.
  prefs_->setInt(QStringLiteral("total_2026-02-01"), 100);
  // Without these two checks, the absence tested after sign-out could pass because the keys had
  // never been written.
  ASSERT_TRUE(prefs_->contains(QStringLiteral("lastKnownSeason")));
  ASSERT_TRUE(prefs_->contains(QStringLiteral("seasonHistory")));

  auth_->setUser(std::nullopt);
  EXPECT_FALSE(t.isRunning());
  EXPECT_FALSE(t.userId().has_value());
  EXPECT_EQ(t.todayTotal(), 0);
  EXPECT_TRUE(t.dayOffs().isEmpty());
  EXPECT_FALSE(t.ledger().lastKnownSeason().has_value());
  for (const QString& key : prefs_->keys()) {
    EXPECT_FALSE(key.startsWith("total_") || key.startsWith("longest_") || key.startsWith("hourly_") ||
                 key.startsWith("run_anchor"))
        << key.toStdString();
  }
  for (const char* key : {"day_offs", "synapseBalance", "synapseScore", "claimedTierLevel", "synapseAwardedToday",
                          "lastKnownSeason", "seasonHistory"})
    EXPECT_FALSE(prefs_->contains(QLatin1String(key))) << key;
  EXPECT_EQ(prefs_->stringOr(QStringLiteral("selectedFont")), "VT323");
  EXPECT_EQ(prefs_->stringOr(QStringLiteral("device_id")), device);
  // No timer may stay active on the clock, or ticks would go on after the account is gone.
  EXPECT_EQ(clock_->activeTimerCount(), 0);
}

TEST_F(TimerTest, SwitchingUsersResetsTheFirstBeforeLoadingTheSecond) {
  // User a has the higher level on purpose: if its 5 were still held while b's 2 was merged, the
  // larger value would win and b would end up with 5.
  cloud_->userDocs[QStringLiteral("a")] = {{"preferences", QVariantMap{{"claimedTierLevel", qint64(5)}}}};
  cloud_->userDocs[QStringLiteral("b")] = {
      {"preferences", QVariantMap{{"claimedTierLevel", qint64(2)}, {"synapseBalance", qint64(7)}}},
      {"dayOffs", QVariantList{"2026-03-02"}}};
  auto& t = makeTimer();
  auth_->setUser(FakeAuth::user(QStringLiteral("a")));
  ASSERT_EQ(t.ledger().claimedTierLevel(), 5);
  // This day off belongs to a; b's set must later hold 2026-03-02 alone, not both dates.
  t.addDayOff(QStringLiteral("2026-03-01"));

  auth_->setUser(FakeAuth::user(QStringLiteral("b")));
  EXPECT_EQ(t.userId(), QStringLiteral("b"));
  EXPECT_EQ(t.ledger().claimedTierLevel(), 2);  // a kept level would win the larger-of merge
  EXPECT_EQ(t.ledger().synapseBalance(), 7);
  EXPECT_EQ(t.dayOffs(), QSet<QString>{QStringLiteral("2026-03-02")});
  EXPECT_EQ(prefs_->stringOr(QStringLiteral("day_offs")), R"(["2026-03-02"])");

  // An anonymous user has no cloud: nothing is read for it.
  auth_->setUser(FakeAuth::user(QStringLiteral("anon"), true));
  EXPECT_EQ(t.userId(), QStringLiteral("anon"));
  EXPECT_EQ(t.ledger().synapseBalance(), 0);
}

TEST_F(TimerTest, LocalDataOfAnotherAccountIsClearedBeforeTheNextOneLoadsIt) {
  // Keys left by a session that ended outside the app: only their owner, or
  // the first account when they have none, may take them.
  struct Case {
    const char* owner;  // nullptr: no owner recorded
    bool kept;
  };
  for (const Case& c : {Case{"a", false}, Case{"b", true}, Case{nullptr, true}}) {
    SCOPED_TRACE(c.owner ? c.owner : "no owner");
    // The old provider goes before the sign-out, so it cannot react to that change, and the keys
    // are seeded only after both steps.
    timer_.reset();
    auth_->setUser(std::nullopt);
    // A document uploaded in an earlier case would otherwise be loaded for b and blur where the
    // values came from.
    cloud_->userDocs.clear();
    prefs_->setMany({{QStringLiteral("total_2026-03-10"), qint64(1800)},
                     {QStringLiteral("total_2026-03-09"), qint64(4000)},
                     {QStringLiteral("synapseBalance"), qint64(500)},
                     {QStringLiteral("synapseScore"), qint64(500)}});
    // The previous case ends with b recorded as owner, so the ownerless case has to remove the key
    // explicitly.
    if (c.owner) prefs_->setString(QStringLiteral("timer_data_owner_uid"), QString::fromLatin1(c.owner));
    else prefs_->remove(QStringLiteral("timer_data_owner_uid"));
    auto& t = makeTimer();
    auth_->setUser(FakeAuth::user(QStringLiteral("b")));
    processEvents();
    EXPECT_EQ(t.todayTotal(), c.kept ? 1800 : 0);
    EXPECT_EQ(t.ledger().synapseBalance(), c.kept ? 500 : 0);
    EXPECT_EQ(prefs_->contains(QStringLiteral("total_2026-03-09")), c.kept);
    EXPECT_EQ(prefs_->stringOr(QStringLiteral("timer_data_owner_uid")), QStringLiteral("b"));
    // A missing field reads as 0 and passes too; what must not appear in b's document is the other
    // account's 500.
    const QVariant uploaded = cloud_->userDocs.value(QStringLiteral("b")).value(QStringLiteral("synapseScore"));
    if (!c.kept) {
      EXPECT_NE(uploaded.toLongLong(), 500);
    }
  }
}

// The age limit is inclusive: 86400 seconds is restored and 86401 is not. An anchor that starts
// after the current time is refused, and a refused anchor also loses its active flag.
TEST_F(TimerTest, RunAnchorAgeDecidesWhetherARunIsRestored) {
  struct Case {
    const char* name;
    qint64 ageSeconds;
    bool restored;
  };
  for (const Case& c : {Case{"a day old", 86400, true}, Case{"older than a day", 86401, false},
                        Case{"in the future", -10, false}}) {
    SCOPED_TRACE(c.name);
    timer_.reset();
    // A negative age moves the start forward: -10 gives a time 10000 ms ahead of the clock.
    const qint64 start = clock_->nowMs() - c.ageSeconds * 1000;
    prefs_->setBool(QStringLiteral("run_anchor_active"), true);
    prefs_->setInt(QStringLiteral("run_anchor_start_ms"), start);
    prefs_->setString(QStringLiteral("run_anchor_task"), QStringLiteral("Anatomy"));
    prefs_->setString(QStringLiteral("run_anchor_mode"), QStringLiteral("stopwatch"));
    auto& t = makeTimer();
    EXPECT_EQ(t.isRunning(), c.restored);
    EXPECT_EQ(prefs_->contains(QStringLiteral("run_anchor_active")), c.restored);
    if (c.restored) {
      EXPECT_EQ(t.currentTask(), "Anatomy");
    }
    if (t.isRunning()) t.stopTimer();
  }

  // Without "run_anchor_active" nothing is restored and nothing is cleared.
  timer_.reset();
  // Only the flag is removed. The start time is 5 seconds old, well within the age limit, so the
  // flag alone decides here.
  prefs_->remove(QStringLiteral("run_anchor_active"));
  prefs_->setInt(QStringLiteral("run_anchor_start_ms"), clock_->nowMs() - 5000);
  auto& t = makeTimer();
  EXPECT_FALSE(t.isRunning());
  EXPECT_TRUE(prefs_->contains(QStringLiteral("run_anchor_start_ms")));
}

TEST_F(TimerTest, RunSurvivesARestartAcrossMidnight) {
  // Started 21:00, app closed at 22:00, opened again at 09:00 the next day.
  setNow(localTime(2026, 3, 10, 21, 0, 0));
  auto& t = makeTimer();
  t.setSelectedSubject(QStringLiteral("physics"));
  t.startTimer();
  run(3600);
  // The provider is destroyed without stopTimer(), so the run anchor stays in the preferences for
  // the next start.
  timer_.reset();
  // With the list emptied, sessions_[0] below is the segment logged during the restore.
  sessions_.clear();
  simulateRestart();

  setNow(localTime(2026, 3, 11, 9, 0, 0));
  auto& again = makeTimer();
  EXPECT_EQ(again.selectedSubjectId(), QStringLiteral("physics"));
  // The closing day got the seconds up to midnight and its segment was logged.
  ASSERT_GE(sessions_.size(), 1u);
  // The three hours from 21:00 to midnight count in full, including the two when the app was
  // closed.
  EXPECT_EQ(sessions_[0].seconds, 3 * 3600);
  EXPECT_EQ(sessions_[0].end, localTime(2026, 3, 10, 23, 59, 59));
  EXPECT_EQ(prefs_->intOr(QStringLiteral("total_2026-03-10")), 3 * 3600);
  // Each second is in the histogram once: the minute saves kept the anchor in step.
  qint64 histogram = 0;
  // The stored histogram is comma-separated. Crediting the first hour again on restore would make
  // the sum 14400 instead of 10800.
  for (const QString& v : prefs_->stringOr(QStringLiteral("hourly_2026-03-10")).split(',')) histogram += v.toLongLong();
  EXPECT_EQ(histogram, 3 * 3600);
  // The new day is credited from midnight and the run goes on.
  EXPECT_TRUE(again.isRunning());
  EXPECT_EQ(again.currentDayKey(), "2026-03-11");
  EXPECT_EQ(again.elapsedSeconds(), 9 * 3600);
  EXPECT_EQ(again.sessionSeconds(), 9 * 3600);
  run(10);
  EXPECT_EQ(again.elapsedSeconds(), 9 * 3600 + 10);
}

TEST_F(TimerTest, PomodoroRestoreKeepsThePhaseEndAndDropsAnEndedPhase) {
  for (const auto& [endInSeconds, restored] : {std::pair<qint64, bool>{600, true}, {0, false}}) {
    SCOPED_TRACE(endInSeconds);
    timer_.reset();
    const qint64 now = clock_->nowMs();
    prefs_->setBool(QStringLiteral("run_anchor_active"), true);
    // Start and end span one phase: 900 seconds gone plus 600 left make 1500, or 25 minutes. An
    // end equal to the current time already counts as ended.
    prefs_->setInt(QStringLiteral("run_anchor_start_ms"), now - 900 * 1000);
    prefs_->setString(QStringLiteral("run_anchor_mode"), QStringLiteral("pomodoro"));
    prefs_->setInt(QStringLiteral("run_anchor_pom_end_ms"), now + endInSeconds * 1000);
    prefs_->setInt(QStringLiteral("run_anchor_elapsed"), 800);
    prefs_->setInt(QStringLiteral("run_anchor_session"), 800);
    auto& t = makeTimer();
    EXPECT_EQ(t.mode(), TimerMode::Pomodoro);
    EXPECT_EQ(t.isRunning(), restored);
    if (!restored) {
      EXPECT_EQ(t.sessionSeconds(), 0);
      continue;
    }
    // The result follows the anchor's start, 900 seconds ago, and not the saved count of 800.
    EXPECT_EQ(t.elapsedSeconds(), 900);
    EXPECT_EQ(t.sessionSeconds(), 900);
    EXPECT_EQ(t.remainingSeconds(), 600);
    // One second beyond the remaining 600 takes the run past its end; the logged session is still
    // 1500 seconds, not 1501.
    run(601);
    EXPECT_FALSE(t.isRunning());
    ASSERT_FALSE(sessions_.empty());
    EXPECT_EQ(sessions_.back().seconds, 1500);
  }
}

TEST_F(TimerTest, SubjectAndTaskSetters) {
  auto& t = makeTimer();
  int notified = 0;
  QObject::connect(&t, &TimerProvider::runChanged, [&] { ++notified; });
  t.setCurrentTask(QStringLiteral("   "));
  EXPECT_EQ(t.currentTask(), "General Study");
  t.setCurrentTask(QStringLiteral("  Renal  "));
  EXPECT_EQ(t.currentTask(), "Renal");
  notified = 0;
  // No subject is selected yet, so setting none changes nothing and must not notify.
  t.setSelectedSubject(std::nullopt);
  EXPECT_EQ(notified, 0);

  t.startTimer();
  run(5);
  t.setSelectedSubject(QStringLiteral("path"));
  // Choosing a subject during a run updates the anchor at once, with the 5 seconds counted so far,
  // so a restart right after it would find both.
  EXPECT_EQ(prefs_->stringOr(QStringLiteral("run_anchor_subject_id")), "path");
  EXPECT_EQ(prefs_->intOr(QStringLiteral("run_anchor_elapsed")), 5);
}
