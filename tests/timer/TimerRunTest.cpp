// Running the timer: start/stop, the tick, tracker activities, pomodoro phases,
// late ticks, clock changes and suspensions.
#include <QSignalSpy>
#include <array>
#include <numeric>

#include "TimerTestSupport.h"
#include "platform/channels/NativeChannels.h"
#include "platform/prefs/Preferences.h"
#include "timer/TimerTestSeam.h"

using namespace orv;
using namespace orv::test;

namespace {
qint64 sum(const QList<qint64>& v) { return std::accumulate(v.begin(), v.end(), qint64(0)); }
}  // namespace

TEST_F(TimerTest, StopwatchSegmentIsLoggedAndCounted) {
  auto& t = makeTimer();
  t.setSelectedSubject(QStringLiteral("math"));
  t.startTimer();
  t.startTimer();  // ignored while running
  ASSERT_TRUE(t.isRunning());
  run(90);
  EXPECT_EQ(t.elapsedSeconds(), 90);
  EXPECT_EQ(t.sessionSeconds(), 90);
  EXPECT_EQ(t.hourly()[9], 90);
  EXPECT_EQ(subjectSecondCalls_, 90);
  EXPECT_EQ(subjectSeconds_.value(QStringLiteral("math@2026-03-10")), 90);

  t.stopTimer();
  t.stopTimer();  // ignored while stopped
  EXPECT_FALSE(t.isRunning());
  ASSERT_EQ(sessions_.size(), 1u);
  EXPECT_EQ(sessions_[0].seconds, 90);
  EXPECT_EQ(sessions_[0].end, localTime(2026, 3, 10, 9, 1, 30));
  EXPECT_EQ(sessions_[0].start, localTime(2026, 3, 10, 9, 0, 0));
  EXPECT_EQ(t.todayTotal(), 90);
  EXPECT_EQ(t.longestToday(), 90);
  EXPECT_EQ(t.elapsedSeconds(), 0);
  EXPECT_EQ(t.sessionSeconds(), 0);
  EXPECT_EQ(prefs_->intOr(QStringLiteral("total_2026-03-10")), 90);
  EXPECT_FALSE(prefs_->contains(QStringLiteral("run_anchor_active")));
  EXPECT_EQ(clock_->activeTimerCount(), 1);  // only the minute check is left

  const auto started = analyticsEvents(QStringLiteral("timer_started"));
  const auto stopped = analyticsEvents(QStringLiteral("timer_stopped"));
  ASSERT_EQ(started.size(), 1u);
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(paramNames(started[0]), (QStringList{"mode", "subject_id"}));
  EXPECT_EQ(paramNames(stopped[0]), (QStringList{"mode", "duration_seconds", "duration_bucket", "subject_id"}));
  EXPECT_EQ(param(stopped[0], "mode").toString(), "stopwatch");
  EXPECT_EQ(param(stopped[0], "duration_seconds").toLongLong(), 90);
  EXPECT_EQ(param(stopped[0], "duration_bucket").toString(), "1_5m");
}

TEST_F(TimerTest, SegmentWithoutSubjectCountsButCallsNoSubjectSlot) {
  auto& t = makeTimer();
  t.startTimer();
  run(30);
  t.stopTimer();
  EXPECT_EQ(subjectSecondCalls_, 0);
  ASSERT_EQ(sessions_.size(), 1u);
  EXPECT_EQ(sessions_[0].seconds, 30);
  EXPECT_EQ(t.hourly()[9], 30);
  const auto started = analyticsEvents(QStringLiteral("timer_started"));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(paramNames(started[0]), QStringList{"mode"});  // no subject, no "subject_id"
}

TEST_F(TimerTest, BreakGapOpensTheDialogOnlyStrictlyBetweenBounds) {
  const std::pair<qint64, bool> cases[] = {{60, false}, {61, true}, {10799, true}, {10800, false}};
  auto& t = makeTimer();
  for (auto [gap, offered] : cases) {
    breaks_.clear();
    t.startTimer();
    run(10);
    t.stopTimer();
    run(gap);
    t.startTimer();
    EXPECT_EQ(breaks_.size(), offered ? 1u : 0u) << gap;
    if (offered) {
      EXPECT_EQ(breaks_[0], gap);
    }
    EXPECT_FALSE(TimerTestSeam(t).breakStarted());
    t.stopTimer();
  }

  // With tracking off the stop time stays for a later start.
  display().setBreakTrackingEnabled(false);
  breaks_.clear();
  run(120);
  t.startTimer();
  EXPECT_TRUE(breaks_.empty());
  EXPECT_TRUE(TimerTestSeam(t).breakStarted());
  t.stopTimer();
}

TEST_F(TimerTest, TrackerActivityIsTimedButNotCountedAsStudy) {
  auto& t = makeTimer();
  t.setSelectedSubject(QStringLiteral("running"));
  t.startTimer();
  run(600);
  t.stopTimer();
  EXPECT_TRUE(sessions_.empty());
  EXPECT_EQ(t.todayTotal(), 0);
  EXPECT_EQ(t.longestToday(), 0);
  EXPECT_EQ(sum(t.hourly()), 0);
  EXPECT_EQ(subjectSecondCalls_, 600);
  const auto stopped = analyticsEvents(QStringLiteral("timer_stopped"));
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(param(stopped[0], "duration_seconds").toLongLong(), 0);
  EXPECT_EQ(param(stopped[0], "duration_bucket").toString(), "lt_1m");
}

TEST_F(TimerTest, ReachingAnHourTodayRecomputesStreakAndAnnouncesSegmentHours) {
  prefs_->setInt(QStringLiteral("total_2026-03-10"), 3000);
  auto& t = makeTimer();
  ASSERT_EQ(t.todayTotal(), 3000);
  t.startTimer();
  run(599);
  EXPECT_EQ(t.streak(), 0);
  const int cancelledBefore = notes_->cancelled;
  run(1);
  EXPECT_EQ(t.streak(), 1);
  EXPECT_EQ(notes_->cancelled, cancelledBefore + 1);
  EXPECT_TRUE(notes_->hourly.empty());  // the segment itself is under an hour
  run(3000);
  EXPECT_EQ(notes_->hourly, std::vector<int>{1});
  EXPECT_EQ(notes_->cancelled, cancelledBefore + 1);
}

// A credit that jumps past the hour (a late tick or a resume) is a crossing too.
TEST_F(TimerTest, HourCrossingIsSeenWhenSecondsArriveInBulk) {
  for (const bool viaResume : {false, true}) {
    SCOPED_TRACE(viaResume ? "resume" : "late tick");
    prefs_->setInt(QStringLiteral("total_2026-03-10"), 3590);
    auto& t = makeTimer();
    t.startTimer();
    run(5);
    const int cancelledBefore = notes_->cancelled;
    setNow(clock_->now().addSecs(20));
    if (viaResume)
      TimerTestSeam(t).onAppLifecycleChanged(AppLifecycleState::Resumed);
    else
      run(0);  // the overdue tick arrives
    EXPECT_EQ(t.elapsedSeconds(), 25);
    EXPECT_EQ(t.streak(), 1);
    EXPECT_EQ(notes_->cancelled, cancelledBefore + 1);
    t.stopTimer();
  }
}

TEST_F(TimerTest, PomodoroFocusRunsOutByItself) {
  auto& t = makeTimer();
  TimerTestSeam(t).setPomodoro(1500);
  t.setSelectedSubject(QStringLiteral("bio"));
  t.startTimer();
  run(1500);
  EXPECT_TRUE(t.isRunning());  // at 0 remaining; the next tick ends the phase
  EXPECT_EQ(t.remainingSeconds(), 0);
  run(1);
  EXPECT_FALSE(t.isRunning());
  ASSERT_EQ(sessions_.size(), 1u);
  EXPECT_EQ(sessions_[0].seconds, 1500);
  EXPECT_EQ(t.todayTotal(), 1501);
  EXPECT_EQ(TimerTestSeam(t).endedPhases(), 1);
  EXPECT_EQ(notes_->pomodoroComplete, std::vector<int>{1});
  EXPECT_TRUE(t.isBreak());
  EXPECT_EQ(t.remainingSeconds(), 300);

  // The break then runs out by itself too, without a session.
  t.startTimer();
  run(301);
  EXPECT_FALSE(t.isRunning());
  EXPECT_EQ(sessions_.size(), 1u);
  EXPECT_EQ(t.todayTotal(), 1501 + 301);
  EXPECT_EQ(notes_->breakOver, 1);
  EXPECT_FALSE(t.isBreak());
  EXPECT_EQ(t.remainingSeconds(), 1500);
  EXPECT_EQ(TimerTestSeam(t).endedPhases(), 2);
}

TEST_F(TimerTest, PomodoroBreakStoppedByTheUser) {
  auto& t = makeTimer();
  TimerTestSeam(t).setPomodoro(300, /*isBreak=*/true);
  t.startTimer();
  run(120);
  t.stopTimer();
  EXPECT_TRUE(sessions_.empty());
  EXPECT_EQ(t.todayTotal(), 120);
  EXPECT_EQ(sum(t.hourly()), 0);
  EXPECT_TRUE(notes_->pomodoroComplete.empty());
  EXPECT_EQ(notes_->breakOver, 0);
  EXPECT_FALSE(t.isBreak());
  EXPECT_EQ(t.remainingSeconds(), 1500);
}

TEST_F(TimerTest, LateTicksLoseNothing) {
  auto& t = makeTimer();
  t.setSelectedSubject(QStringLiteral("math"));
  t.startTimer();
  run(10);
  // A busy machine: no tick for 7 s, then the overdue ticks arrive at once.
  setNow(clock_->now().addSecs(7));
  run(1);
  EXPECT_EQ(t.elapsedSeconds(), 18);
  EXPECT_EQ(t.sessionSeconds(), 18);
  EXPECT_EQ(sum(t.hourly()), 18);
  EXPECT_EQ(subjectSeconds_.value(QStringLiteral("math@2026-03-10")), 18);
  EXPECT_EQ(bulkCredits_, std::vector<qint64>{7});

  // A stop that comes before the overdue tick still gets those seconds.
  setNow(clock_->now().addSecs(4));
  t.stopTimer();
  ASSERT_EQ(sessions_.size(), 1u);
  EXPECT_EQ(sessions_[0].seconds, 22);
  EXPECT_EQ(t.todayTotal(), 22);
}

TEST_F(TimerTest, LateTickEndsAPomodoroPhaseAtItsEnd) {
  auto& t = makeTimer();
  TimerTestSeam(t).setPomodoro(60);
  t.startTimer();
  run(55);
  setNow(clock_->now().addSecs(30));
  run(0);
  EXPECT_FALSE(t.isRunning());
  ASSERT_EQ(sessions_.size(), 1u);
  EXPECT_EQ(sessions_[0].seconds, 60);
  EXPECT_EQ(t.todayTotal(), 61);  // as 61 on-time ticks would give; the rest is dropped
  EXPECT_TRUE(t.isBreak());
}

TEST_F(TimerTest, ClockGoingBackReanchorsWithoutLosingOrAddingTime) {
  auto& t = makeTimer();
  t.startTimer();
  run(100);
  // The wall clock is set back an hour; the tick keeps its pace (timers are
  // monotonic), so drive it by hand one real second at a time.
  setNow(clock_->now().addSecs(-3600));
  auto tickAfterOneSecond = [&] {
    setNow(clock_->now().addSecs(1));
    TimerTestSeam(t).tick();
  };
  for (int i = 0; i < 5; ++i) tickAfterOneSecond();
  EXPECT_EQ(t.elapsedSeconds(), 105);
  ASSERT_TRUE(t.runStartMs().has_value());
  EXPECT_EQ(*t.runStartMs(), clock_->nowMs() - 105 * 1000);
  EXPECT_EQ(prefs_->intOr(QStringLiteral("run_anchor_start_ms")), *t.runStartMs());
  for (int i = 0; i < 10; ++i) tickAfterOneSecond();
  EXPECT_EQ(t.elapsedSeconds(), 115);
  EXPECT_EQ(t.sessionSeconds(), 115);
  t.stopTimer();
  EXPECT_EQ(t.todayTotal(), 115);
}

TEST_F(TimerTest, ResumeAfterTwoHoursCreditsTheCurrentHourAndSubject) {
  auto& t = makeTimer();
  t.setSelectedSubject(QStringLiteral("bio"));
  t.startTimer();
  run(60);
  setNow(clock_->now().addSecs(7200));  // suspended: no timer fires
  TimerTestSeam(t).onAppLifecycleChanged(AppLifecycleState::Resumed);
  EXPECT_EQ(t.elapsedSeconds(), 7260);
  EXPECT_EQ(t.sessionSeconds(), 7260);
  EXPECT_EQ(t.hourly()[9], 60);
  EXPECT_EQ(t.hourly()[11], 7200);  // the whole credit goes to the hour of the resume
  EXPECT_EQ(bulkCredits_, std::vector<qint64>{7200});
  EXPECT_EQ(subjectSeconds_.value(QStringLiteral("bio@2026-03-10")), 7260);
  EXPECT_EQ(prefs_->getString(QStringLiteral("hourly_2026-03-10")).value_or(QString()).split(',').at(11), "7200");
  run(1);
  EXPECT_EQ(t.elapsedSeconds(), 7261);
}

TEST_F(TimerTest, ResumeAfterMidnightClosesTheDayAtItsEndAndCreditsTheNewDay) {
  setNow(localTime(2026, 3, 10, 23, 0, 0));
  auto& t = makeTimer();
  t.setSelectedSubject(QStringLiteral("bio"));
  t.startTimer();
  run(60);
  setNow(localTime(2026, 3, 11, 7, 0, 0));
  TimerTestSeam(t).onAppLifecycleChanged(AppLifecycleState::Resumed);

  ASSERT_EQ(sessions_.size(), 1u);
  EXPECT_EQ(sessions_[0].seconds, 3600);
  EXPECT_EQ(sessions_[0].end, localTime(2026, 3, 10, 23, 59, 59));
  EXPECT_EQ(prefs_->intOr(QStringLiteral("total_2026-03-10")), 3600);
  const QStringList closingHours = prefs_->stringOr(QStringLiteral("hourly_2026-03-10")).split(',');
  EXPECT_EQ(closingHours.at(23), "3600");  // credited to the hour the seconds passed in
  EXPECT_EQ(t.currentDayKey(), "2026-03-11");
  EXPECT_TRUE(t.isRunning());
  EXPECT_EQ(t.elapsedSeconds(), 7 * 3600);
  EXPECT_EQ(t.sessionSeconds(), 7 * 3600);
  EXPECT_EQ(t.hourly()[7], 7 * 3600);
  EXPECT_EQ(subjectSeconds_.value(QStringLiteral("bio@2026-03-10")), 3600);
  EXPECT_EQ(subjectSeconds_.value(QStringLiteral("bio@2026-03-11")), 7 * 3600);
}

TEST_F(TimerTest, DesktopToggleDrivesTheLiveProvider) {
  auto& t = makeTimer();
  const channels::MethodCall toggle{QString::fromLatin1(channels::kTimerToggleMethod), {}};
  ASSERT_TRUE(channels::hasTimerToggleHook());
  channels::onWidgetsChannelCall(toggle);
  EXPECT_TRUE(t.isRunning());
  channels::onWidgetsChannelCall(toggle);
  EXPECT_FALSE(t.isRunning());
  timer_.reset();
  EXPECT_FALSE(channels::hasTimerToggleHook());
}

// Each change reaches the signal of what it touched: the seconds of a run only
// ticked(), so a view of the streak or the coins does no work in between.
TEST_F(TimerTest, EachChangeEmitsTheSignalOfWhatItTouched) {
  auto& t = makeTimer();
  QSignalSpy ticks(&t, &TimerProvider::ticked), runs(&t, &TimerProvider::runChanged),
      days(&t, &TimerProvider::dayFiguresChanged);
  int streakSeen = -1;
  QObject::connect(&t, &TimerProvider::dayFiguresChanged, [&] { streakSeen = t.streak(); });
  using Counts = std::array<qsizetype, 3>;
  const auto taken = [&] {
    const Counts c{ticks.count(), runs.count(), days.count()};
    ticks.clear();
    runs.clear();
    days.clear();
    return c;
  };
  t.startTimer();
  EXPECT_EQ(taken(), (Counts{1, 1, 1}));
  run(600);
  EXPECT_EQ(taken(), (Counts{600, 0, 0}));
  t.setCurrentTask(QStringLiteral("Renal"));
  t.setSelectedSubject(QStringLiteral("path"));
  EXPECT_EQ(taken(), (Counts{0, 2, 0}));
  t.addDayOff(QStringLiteral("2026-03-20"));
  t.ledger().addSynapseBalance(5);
  EXPECT_EQ(taken(), (Counts{0, 0, 2}));
  // The second that makes today a study day lengthens the streak (and pays the
  // daily coin): those ticks tell the day's figures too.
  ASSERT_EQ(t.streak(), 0);
  run(3000);
  const Counts crossing = taken();
  EXPECT_EQ(crossing[0], 3000);
  EXPECT_EQ(crossing[1], 0);
  EXPECT_GE(crossing[2], 1);
  EXPECT_LE(crossing[2], 2);
  EXPECT_EQ(t.streak(), 1);
  EXPECT_EQ(streakSeen, 1);
  // Seconds that passed without ticks come as one tick.
  clock_->setNow(clock_->nowMs() + 120000);
  (void)TimerTestSeam(t).onAppLifecycleChanged(AppLifecycleState::Resumed);
  EXPECT_EQ(taken(), (Counts{1, 0, 0}));
  t.stopTimer();
  EXPECT_EQ(taken(), (Counts{1, 1, 1}));
  run(60);
  EXPECT_EQ(taken(), (Counts{0, 0, 0}));
}
