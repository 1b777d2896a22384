// Day totals, the hourly histogram, the rollover at local midnight, the streak,
// day-offs and the load-time correction.
#include "TimerTestSupport.h"
#include "common/Diagnostics.h"
#include "platform/prefs/Preferences.h"
#include "timer/TimerTestSeam.h"

using namespace orv;
using namespace orv::test;

// Starting at 23:40:00, the 1200th tick lands exactly on 00:00:00 and is the one that meets the
// new day. The closing segment ends at the last second of the old day, and its start is counted
// back from there, 23:59:59 minus 1200 s, so it reads one second before the real start.
TEST_F(TimerTest, MidnightDuringAStopwatchRun) {
  setNow(localTime(2026, 3, 10, 23, 40, 0));
  auto& t = makeTimer();
  t.setSelectedSubject(QStringLiteral("chem"));
  t.startTimer();
  run(20 * 60);  // up to 00:00:00

  // 1200 counted seconds since 23:40: logged as 23:39:59–23:59:59 of the closing day.
  ASSERT_EQ(sessions_.size(), 1u);
  EXPECT_EQ(sessions_[0].seconds, 1200);
  EXPECT_EQ(sessions_[0].start, localTime(2026, 3, 10, 23, 39, 59));
  EXPECT_EQ(sessions_[0].end, localTime(2026, 3, 10, 23, 59, 59));
  EXPECT_EQ(prefs_->intOr(QStringLiteral("total_2026-03-10")), 1200);
  EXPECT_EQ(prefs_->intOr(QStringLiteral("longest_2026-03-10")), 1200);
  // The tick at 00:00:00 still belongs to the closing day: hour 23 holds all 1200 seconds and
  // nothing spills into the new day's hour 0.
  EXPECT_EQ(prefs_->stringOr(QStringLiteral("hourly_2026-03-10")).split(',').at(23), "1200");
  EXPECT_EQ(subjectSeconds_.value(QStringLiteral("chem@2026-03-10")), 1200);

  // The run goes on in the new day from 0, anchored at midnight.
  const qint64 midnight = localTime(2026, 3, 11).toMSecsSinceEpoch();
  EXPECT_TRUE(t.isRunning());
  EXPECT_EQ(t.currentDayKey(), "2026-03-11");
  EXPECT_EQ(t.elapsedSeconds(), 0);
  EXPECT_EQ(t.todayTotal(), 0);
  ASSERT_TRUE(t.runStartMs().has_value());
  EXPECT_EQ(*t.runStartMs(), midnight);
  // The stored anchor has to move to midnight together with the one in memory; otherwise the two
  // would disagree about how long the new day's segment has lasted.
  EXPECT_EQ(prefs_->intOr(QStringLiteral("run_anchor_start_ms")), midnight);
  run(5);
  EXPECT_EQ(t.elapsedSeconds(), 5);
  EXPECT_EQ(t.sessionSeconds(), 5);
  // The histogram starts empty with the new day, so the five ticks after midnight are all that
  // hour 0 holds.
  EXPECT_EQ(t.hourly()[0], 5);
  t.stopTimer();
  ASSERT_EQ(sessions_.size(), 2u);
  EXPECT_EQ(sessions_[1].seconds, 5);
  EXPECT_EQ(prefs_->intOr(QStringLiteral("total_2026-03-11")), 5);
}

TEST_F(TimerTest, MidnightWhileStoppedLoadsTheNewDayWithinAMinute) {
  prefs_->setInt(QStringLiteral("total_2026-03-11"), 500);  // studied on this device earlier? a stored figure
  setNow(localTime(2026, 3, 10, 23, 59, 30));
  auto& t = makeTimer();
  // Storage says 0 while memory holds 700, so the 700 read back at the end can only come from the
  // flush at the rollover.
  prefs_->setInt(QStringLiteral("total_2026-03-10"), 0);
  TimerTestSeam(t).setTodayTotal(700);
  // While the timer is stopped only the minute check runs. Created at 23:59:30, it first fires at
  // 00:00:30; these 29 s reach 23:59:59, and the next 31 s reach the check.
  run(29);
  EXPECT_EQ(t.currentDayKey(), "2026-03-10");
  run(31);  // the minute check at 00:00:30
  EXPECT_EQ(t.currentDayKey(), "2026-03-11");
  EXPECT_EQ(t.todayTotal(), 500);
  EXPECT_EQ(prefs_->intOr(QStringLiteral("total_2026-03-10")), 700);  // the closing day was flushed
}

TEST_F(TimerTest, MidnightDuringATrackerActivity) {
  setNow(localTime(2026, 3, 10, 23, 50, 0));
  auto& t = makeTimer();
  t.setSelectedSubject(QStringLiteral("running"));
  t.startTimer();
  run(15 * 60);
  EXPECT_TRUE(sessions_.empty());
  // The fallback of -1 tells a stored 0 from a missing key: the closing day is written even though
  // a tracker activity adds nothing to it.
  EXPECT_EQ(prefs_->intOr(QStringLiteral("total_2026-03-10"), -1), 0);
  EXPECT_TRUE(t.isRunning());
  EXPECT_EQ(t.currentDayKey(), "2026-03-11");
  // 23:50 plus 15 minutes is 00:05. The elapsed time restarts at midnight for a tracker activity
  // too, so only five minutes remain.
  EXPECT_EQ(t.elapsedSeconds(), 5 * 60);
}

TEST_F(TimerTest, StreakCases) {
  struct Case {
    const char* name;
    std::vector<std::pair<QString, qint64>> totals;
    QStringList dayOffs;
    int expected;
  };
  // A day counts from 3600 s inclusive. Walking back from 10 March, a today without enough time is
  // passed over without ending the streak, and a day-off is skipped without adding to it. In the
  // first case the 9th counts and the 8th, one second short, ends the walk, which gives 1.
  const std::vector<Case> cases = {
      {"yesterday an hour, the day before just under", {{"2026-03-09", 3600}, {"2026-03-08", 3599}}, {}, 1},
      {"day-off yesterday is skipped", {{"2026-03-08", 3600}, {"2026-03-07", 3600}}, {"2026-03-09"}, 2},
      {"today a day-off with 5000 s does not count", {{"2026-03-10", 5000}}, {"2026-03-10"}, 0},
      {"today an hour counts", {{"2026-03-10", 3600}, {"2026-03-09", 3600}}, {}, 2},
      {"a gap ends the walk", {{"2026-03-09", 4000}, {"2026-03-07", 4000}}, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one store and the provider reads it when it is made, so totals left by the
    // previous case would leak into this streak.
    for (const QString& k : prefs_->keys()) prefs_->remove(k);
    for (const auto& [day, secs] : c.totals) prefs_->setInt(QStringLiteral("total_") + day, secs);
    prefs_->setString(QStringLiteral("day_offs"),
                      QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(c.dayOffs)).toJson()));
    auto& t = makeTimer();
    EXPECT_EQ(t.streak(), c.expected);
  }

  // Today reaching an hour extends the streak of the first case.
  for (const QString& k : prefs_->keys()) prefs_->remove(k);
  prefs_->setInt(QStringLiteral("total_2026-03-09"), 3600);
  prefs_->setInt(QStringLiteral("total_2026-03-08"), 3599);
  auto& t = makeTimer();
  EXPECT_EQ(t.streak(), 1);
  // 3500 plus 100 ticks is exactly 3600, so the streak must be recomputed by the running timer at
  // the last tick, without waiting for a stop.
  TimerTestSeam(t).setTodayTotal(3500);
  t.startTimer();
  run(100);
  EXPECT_EQ(t.streak(), 2);
}

TEST_F(TimerTest, DayOffsAreLimitedToFourAMonth) {
  auto& t = makeTimer();
  for (const char* day : {"2026-03-02", "2026-03-09", "2026-03-16"}) t.addDayOff(QString::fromLatin1(day));
  t.addDayOff(QStringLiteral("2026-03-23"));
  EXPECT_EQ(t.countDayOffsInMonth(QDate(2026, 3, 1)), 4);
  // A fifth day-off in March is refused without an error, while one in April is accepted because
  // each month has its own count.
  t.addDayOff(QStringLiteral("2026-03-30"));
  EXPECT_FALSE(t.dayOffs().contains(QStringLiteral("2026-03-30")));
  t.addDayOff(QStringLiteral("2026-04-06"));
  EXPECT_TRUE(t.dayOffs().contains(QStringLiteral("2026-04-06")));
  t.removeDayOff(QStringLiteral("2026-03-02"));
  EXPECT_EQ(t.countDayOffsInMonth(QDate(2026, 3, 1)), 3);

  // Stored and loaded back.
  timer_.reset();
  simulateRestart();
  auto& again = makeTimer();
  // Three days left in March after the removal, plus one in April.
  EXPECT_EQ(again.dayOffs().size(), 4);
  EXPECT_TRUE(again.dayOffs().contains(QStringLiteral("2026-04-06")));
}

// A stored list with 23 or 25 values is dropped as a whole and reads as 24 zeros; it is neither
// padded nor cut. With exactly 24 values, one bad entry costs only its own hour.
TEST_F(TimerTest, HourlyKeysCountOnlyWithTwentyFourValues) {
  QStringList values23, values24, values25;
  for (int i = 0; i < 25; ++i) {
    if (i < 23) values23 << QString::number(i + 1);
    if (i < 24) values24 << (i == 9 ? QStringLiteral("x") : QString::number(i + 1));
    values25 << QStringLiteral("7");
  }
  prefs_->setString(QStringLiteral("hourly_2026-03-10"), values23.join(','));
  prefs_->setString(QStringLiteral("hourly_2026-03-09"), values25.join(','));
  prefs_->setString(QStringLiteral("hourly_2026-03-08"), values24.join(','));
  auto& t = makeTimer();
  EXPECT_EQ(t.hourly(), QList<qint64>(24, 0));
  EXPECT_EQ(t.hourlySecondsOn(QDate(2026, 3, 9)), QList<qint64>(24, 0));
  const QList<qint64> h = t.hourlySecondsOn(QDate(2026, 3, 8));
  EXPECT_EQ(h[9], 0);  // a value that is not an integer reads as 0
  EXPECT_EQ(h[10], 11);

  // Saved with no spaces, hour 0 first.
  TimerTestSeam(t).setHour(9, 1800);
  TimerTestSeam(t).setHour(10, 3600);
  TimerTestSeam(t).saveTodayTotals();
  EXPECT_EQ(prefs_->stringOr(QStringLiteral("hourly_2026-03-10")),
            "0,0,0,0,0,0,0,0,0,1800,3600,0,0,0,0,0,0,0,0,0,0,0,0,0");
}

TEST_F(TimerTest, ImpossibleDayTotalIsResetAtLoad) {
  // At 08:00 there have been 28800 s since midnight. A total 120 s above that is still accepted,
  // and one more second makes it impossible.
  for (const auto& [total, reset] : {std::pair<qint64, bool>{28921, true}, {28920, false}}) {
    SCOPED_TRACE(total);
    setNow(localTime(2026, 3, 10, 8, 0, 0));
    prefs_->setInt(QStringLiteral("total_2026-03-10"), total);
    prefs_->setInt(QStringLiteral("longest_2026-03-10"), 100);
    // 23 repeats plus a last value make 24 entries, a well-formed list, so its removal below is
    // due to the correction and not to its length.
    prefs_->setString(QStringLiteral("hourly_2026-03-10"), QString("5,").repeated(23) + "5");
    // The capture must exist before the timer is made, because the correction and its log line
    // happen during loading.
    DiagnosticsCapture diag;
    auto& t = makeTimer();
    EXPECT_EQ(t.todayTotal(), reset ? 0 : total);
    EXPECT_EQ(prefs_->intOr(QStringLiteral("total_2026-03-10")), reset ? 0 : total);
    EXPECT_EQ(prefs_->contains(QStringLiteral("hourly_2026-03-10")), !reset);
    EXPECT_EQ(t.dayTotals().value(QDate(2026, 3, 10)), reset ? 0 : total);
    EXPECT_EQ(diag.contains(QStringLiteral("[TimerProvider] Corrected impossible daily total for 2026-03-10")), reset);
  }
}

TEST_F(TimerTest, ManualDayEditsMoveTotalsWithAFloor) {
  prefs_->setInt(QStringLiteral("total_2026-03-05"), 3000);
  auto& t = makeTimer();
  // Taking 5000 s from a day of 3000 s stops at 0 instead of going negative, both in storage and
  // in the day map.
  t.subtractDailyTime(QStringLiteral("2026-03-05"), 5000);
  EXPECT_EQ(prefs_->intOr(QStringLiteral("total_2026-03-05")), 0);
  EXPECT_EQ(t.dayTotals().value(QDate(2026, 3, 5)), 0);
  // Editing today's key must also move the live total; a change in storage alone would be
  // overwritten by the next save of today's figures.
  t.addDailyTime(QStringLiteral("2026-03-10"), 600);
  EXPECT_EQ(t.todayTotal(), 600);
  EXPECT_EQ(prefs_->intOr(QStringLiteral("total_2026-03-10")), 600);
}
