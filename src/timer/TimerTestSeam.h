#pragma once
// The timer's seam for tests and the screenshot tools. It sets what a scenario
// would take long to reach through the timer's own operations (a day's
// figures, a segment as a screen shows it, a pomodoro phase, a score), reads
// two marks no view shows, and runs single steps of the timer's syncs.
// Nothing in the app uses it.
//
// The setters emit nothing; announce() then emits every signal, as a load
// does, for the views that should follow.
#include <QDate>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "common/SyncOutcome.h"
#include "platform/AppLifecycle.h"
#include "platform/auth/AuthService.h"
#include "progression/ScoreLedger.h"
#include "timer/TimerProvider.h"

namespace orv {

class TimerTestSeam {
 public:
  explicit TimerTestSeam(TimerProvider& timer) : t_(timer) {}

  // Emits ticked(), runChanged() and dayFiguresChanged().
  void announce() { t_.notify(TimerProvider::Everything); }

  // ---- The day's figures ----
  void setTodayTotal(qint64 seconds) { t_.s_.todayTotal = seconds; }
  void setLongestToday(qint64 seconds) { t_.s_.longestToday = seconds; }
  // Any length: the views take a list of another length for an empty day.
  void setHourly(QList<qint64> hours) { t_.s_.hourly = std::move(hours); }
  void setHour(int hour, qint64 seconds) { t_.s_.hourly[hour] = seconds; }
  void setStreak(int days) { t_.s_.streak = days; }
  void setDayTotals(TimerProvider::DayMap totals) { t_.s_.dayTotals = std::move(totals); }
  void setDayTotal(QDate date, qint64 seconds) { t_.s_.dayTotals[date] = seconds; }
  // Marks a day off without the month's limit or the streak's recount.
  void markDayOff(const QString& dayKey) { t_.s_.dayOffs.insert(dayKey); }

  // ---- The run as a screen shows it (no tick timer runs) ----
  void setShownRunning(bool running) { t_.s_.isRunning = running; }
  void setElapsed(qint64 seconds) { t_.s_.elapsedSeconds = seconds; }
  // Any text, a blank one included (setCurrentTask refuses those).
  void setTask(const QString& task) { t_.s_.currentTask = task; }
  // A pomodoro phase of `remainingSeconds` (a focus phase unless isBreak).
  void setPomodoro(qint64 remainingSeconds, bool isBreak = false) {
    t_.s_.mode = TimerMode::Pomodoro;
    t_.s_.isBreak = isBreak;
    t_.s_.remainingSeconds = remainingSeconds;
  }

  // ---- Marks no view shows ----
  // A pause has begun (the time since a focus segment ended is measured).
  bool breakStarted() const { return t_.s_.breakStart.has_value(); }
  // Pomodoro phases that ran out by themselves.
  int endedPhases() const { return t_.s_.endedPhases; }

  // ---- The score ledger's values ----
  void setScore(qint64 score) { ledger().s_.synapseScore = score; }
  void setBalance(qint64 coins) { ledger().s_.synapseBalance = coins; }
  void setClaimedTier(int level) { ledger().s_.claimedTierLevel = level; }
  void setSeasonHistory(QList<SeasonHistoryEntry> history) { ledger().s_.seasonHistory = std::move(history); }

  // ---- Single steps ----
  QString deviceId() { return t_.getDeviceId(); }
  // One tick now, whatever the tick timer's pace (a wall clock set back).
  void tick() { t_.onTimerTick(); }
  void saveTodayTotals() { t_.saveTodayTotals(); }
  QCoro::Task<void> onAppLifecycleChanged(AppLifecycleState state) { return t_.onAppLifecycleChanged(state); }
  QCoro::Task<SyncOutcome> syncTodayStats(bool force) { return t_.syncTodayStats(force); }
  QCoro::Task<SyncOutcome> syncDailyStatsToCloud(QString dayKey, bool force) {
    return t_.syncDailyStatsToCloud(std::move(dayKey), force);
  }
  QCoro::Task<SyncOutcome> syncLeaderboard(auth::AuthUser user, QString dayKey, qint64 totalSeconds) {
    return t_.syncLeaderboard(std::move(user), std::move(dayKey), totalSeconds);
  }
  QCoro::Task<QString> leaderboardDisplayName(auth::AuthUser user) { return t_.leaderboardDisplayName(std::move(user)); }
  QCoro::Task<void> awardDailySynapseScore(QString dayKey) { return t_.awardDailySynapseScore(std::move(dayKey)); }
  QVariantMap preferencesMap() const { return t_.preferencesMap(); }
  void setCloud(std::shared_ptr<TimerCloud> cloud) { t_.setCloud(std::move(cloud)); }

 private:
  ScoreLedger& ledger() const { return t_.ledger(); }
  TimerProvider& t_;
};

}  // namespace orv
