// TimerProvider: per-day totals and the hourly histogram, the day rollover at
// local midnight, the 60-second check, the study streak, and the local side of
// the day documents.
#include <QPointer>
#include <QStringList>
#include <algorithm>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/Diagnostics.h"
#include "common/Format.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/prefs/Preferences.h"
#include "progression/Score.h"
#include "timer/TimerCloud.h"
#include "notifications/TimerNotifications.h"
#include "timer/TimerPrefKeys.h"
#include "timer/TimerProvider.h"

namespace orv {

using namespace timerkeys;

std::optional<QList<qint64>> parseHourlyText(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 24) return std::nullopt;
  QList<qint64> out;
  out.reserve(24);
  for (const QString& part : parts) {
    bool ok = false;
    const qint64 v = part.toLongLong(&ok);
    out.append(ok ? v : 0);
  }
  return out;
}

QString formatHourlyText(const QList<qint64>& hours) {
  QStringList parts;
  parts.reserve(hours.size());
  for (qint64 v : hours) parts.append(QString::number(v));
  return parts.join(QLatin1Char(','));
}

QString TimerProvider::todayKey() const { return orv::todayKey(Clock::instance()); }

QString TimerProvider::formatClock(qint64 seconds) { return orv::formatClock(seconds); }

// ---------------------------------------------------------------------------
// Day keys

void TimerProvider::saveTodayTotals() {
  if (currentDayKey.isEmpty()) currentDayKey = todayKey();
  saveDayTotals(currentDayKey);
}

void TimerProvider::saveDayTotals(const QString& dayKey) {
  if (dayKey != currentDayKey) return;
  QList<std::pair<QString, QVariant>> changes{
      {kTotalPrefix + dayKey, todayTotal},
      {kLongestPrefix + dayKey, std::max(longestToday, sessionSeconds)},
      {kHourlyPrefix + dayKey, formatHourlyText(hourly)},
  };
  // The run anchor keeps pace with the saved day: a run restored after a
  // restart then credits only the seconds after this save, which the saved
  // histogram does not hold yet.
  if (isRunning && runStartMs) {
    changes.append({kRunAnchorElapsed, elapsedSeconds});
    changes.append({kRunAnchorSession, sessionSeconds});
  }
  Preferences::instance().setMany(changes);
}

qint64 TimerProvider::longestSessionToday() const { return std::max(sessionSeconds, longestToday); }

qint64 TimerProvider::longestSessionOn(QDate date) const {
  const QString key = dayKey(date);
  if (key == currentDayKey) return longestSessionToday();
  return Preferences::instance().intOr(kLongestPrefix + key, 0);
}

QList<qint64> TimerProvider::hourlySecondsOn(QDate date) const {
  const QString key = dayKey(date);
  if (key == currentDayKey) return hourly;
  if (auto text = Preferences::instance().getString(kHourlyPrefix + key))
    if (auto values = parseHourlyText(*text)) return *values;
  return QList<qint64>(24, 0);
}

// ---------------------------------------------------------------------------
// Rollover

bool TimerProvider::rolloverDue() const {
  return !rolloverInProgress && !currentDayKey.isEmpty() && currentDayKey != todayKey();
}

QCoro::Task<void> TimerProvider::checkDayRollover() {
  if (!rolloverDue()) co_return;
  QPointer<TimerProvider> self(this);
  Clock& clock = Clock::instance();
  const QString today = todayKey();
  const QString closing = currentDayKey;
  rolloverInProgress = true;

  // The whole elapsed time goes to the closing day, a pomodoro break included.
  if (!isTrackerActivity()) todayTotal += elapsedSeconds;
  elapsedSeconds = 0;
  try {
    const QDate closingDate = parseDayKey(closing);
    if (isRunning && isFocusPhase() && !isTrackerActivity() && sessionSeconds > 0) {
      longestToday = std::max(longestToday, sessionSeconds);
      if (onSessionComplete) {
        // 23:59:59 of the closing day.
        const qint64 dayEndMs = clock.startOfDayMs(closingDate.isValid() ? closingDate.addDays(1) : clock.today());
        const QDateTime end = clock.toLocal(dayEndMs - 1000);
        onSessionComplete(sessionSeconds, end.addSecs(-sessionSeconds), end);
      }
    }
    todayStatsSubscription.reset();
    todayStatsDayKey.reset();

    co_await flushDayStats(closing, false);
    if (!self) co_return;
    // The closing day is scored from the day map: make it hold the day's own total.
    if (closingDate.isValid()) dayTotals[closingDate] = std::max(dayTotals.value(closingDate, 0), todayTotal);
    co_await awardDailySynapseScore(closing);
    if (!self) co_return;

    currentDayKey = today;
    todayTotal = longestToday = sessionSeconds = 0;
    readDayKeys(today, true);
    listenTodayStats();
    if (isRunning) {
      // The segment goes on in the new day from 0.
      runStartMs = clock.startOfDayMs(clock.today());
      saveRunAnchor();
    }
    computeStudyStreak();
    updateStreakReminder();
    notifyListeners();
  } catch (...) {
    if (self) rolloverInProgress = false;
    throw;
  }
  rolloverInProgress = false;
}

void TimerProvider::startMinuteTimer() {
  cancelTimer(minuteTimer);
  minuteTimer = Clock::instance().createTimer();
  connect(minuteTimer.get(), &ClockTimer::timeout, this, [this] {
    if (!isRunning && rolloverDue()) startDetached(checkDayRollover(), QStringLiteral("checkDayRollover"));
  });
  minuteTimer->start(60000);
}

// ---------------------------------------------------------------------------
// Streak

void TimerProvider::computeStudyStreak() {
  const QDate today = Clock::instance().today();
  int count = 0;
  if (!dayOffs.contains(dayKey(today))) {
    if (dayTotals.value(today, 0) >= kStudyDaySeconds || todayTotal + elapsedSeconds >= kStudyDaySeconds) count = 1;
  }
  // Walk back from yesterday; day-offs are skipped without counting or breaking.
  // The walk ends at the first other day below an hour (every day before the
  // map's first entry is one), since there are only finitely many day-offs.
  for (QDate day = today.addDays(-1);; day = day.addDays(-1)) {
    if (dayOffs.contains(dayKey(day))) continue;
    if (dayTotals.value(day, 0) < kStudyDaySeconds) break;
    ++count;
  }
  streak = count;
}

void TimerProvider::updateStreakReminder() {
  auto* n = notifications();
  if (!n) return;
  if (todayTotal + elapsedSeconds < kStudyDaySeconds)
    n->scheduleStreakReminder();
  else
    n->cancelStreakReminder();
}

// ---------------------------------------------------------------------------
// Flushes and the day documents

QCoro::Task<void> TimerProvider::syncTodayStats(bool force) {
  if (currentDayKey.isEmpty()) currentDayKey = todayKey();
  co_await flushDayStats(currentDayKey, force);
}

QCoro::Task<void> TimerProvider::flushDayStats(QString dayKey, bool force) {
  saveDayTotals(dayKey);
  co_await syncDailyStatsToCloud(dayKey, force);
}

QCoro::Task<void> TimerProvider::syncDailyStatsToCloud(QString dayKey, bool force) {
  const auto user = cloudUser();
  if (!user || dayKey != currentDayKey) co_return;
  co_await cloud_->syncDailyStatsToCloud(*this, *user, dayKey, force);
}

void TimerProvider::listenTodayStats() {
  if (const auto user = cloudUser()) cloud_->listenTodayStats(*this, *user);
}

void TimerProvider::listenCurrentSession() {
  if (const auto user = cloudUser()) {
    getDeviceId();
    cloud_->listenCurrentSession(*this, *user);
  }
}

QCoro::Task<void> TimerProvider::syncDailyTotals() {
  QPointer<TimerProvider> self(this);
  DayMap map;
  {
    const auto& prefs = Preferences::instance();
    for (const QString& key : prefs.keys()) {
      if (!key.startsWith(kTotalPrefix)) continue;
      const QDate date = parseDayKey(key.mid(kTotalPrefix.size()));
      if (date.isValid()) map[date] = prefs.intOr(key, 0);
    }
  }
  if (const auto user = cloudUser()) {
    co_await cloud_->syncDailyTotals(*this, *user, map);
    if (!self) co_return;
  }
  dayTotals = map;
  computeStudyStreak();
  notifyListeners();
}

QCoro::Task<void> TimerProvider::syncTimerStats() {
  QPointer<TimerProvider> self(this);
  co_await syncTodayStats();
  if (!self) co_return;
  co_await syncDailyTotals();
}

QCoro::Task<void> TimerProvider::correctImpossibleDailyTotal() {
  Clock& clock = Clock::instance();
  const qint64 sinceMidnight = (clock.nowMs() - clock.startOfDayMs(clock.today())) / 1000;
  if (todayTotal <= sinceMidnight + 120) co_return;
  QPointer<TimerProvider> self(this);
  const QString day = currentDayKey;
  todayTotal = 0;
  longestToday = 0;
  hourly = QList<qint64>(24, 0);
  dayTotals[clock.today()] = 0;
  Preferences::instance().setMany({{kTotalPrefix + day, qint64(0)}, {kLongestPrefix + day, qint64(0)}, {kHourlyPrefix + day, QVariant()}});
  if (const auto user = cloudUser()) {
    co_await cloud_->resetDayInCloud(*this, *user, day);
    if (!self) co_return;
  }
  log(QStringLiteral("Corrected impossible daily total for ") + day);
}

QCoro::Task<void> TimerProvider::addDailyTime(QString day, qint64 seconds) {
  QPointer<TimerProvider> self(this);
  try {
    const QDate date = parseDayKey(day);
    if (!date.isValid()) throw std::invalid_argument("not a day key: " + day.toStdString());
    dayTotals[date] = dayTotals.value(date, 0) + seconds;
    if (day == currentDayKey) todayTotal += seconds;
    auto& prefs = Preferences::instance();
    const qint64 stored = prefs.intOr(kTotalPrefix + day, 0) + seconds;
    prefs.setInt(kTotalPrefix + day, stored);
    computeStudyStreak();
    notifyListeners();
    if (const auto user = cloudUser()) co_await cloud_->writeManualDayTotal(*user, day, stored);
  } catch (const std::exception& e) {
    if (self) log(QStringLiteral("Error adding daily time: ") + errorText(e));
  }
}

QCoro::Task<void> TimerProvider::subtractDailyTime(QString day, qint64 seconds) {
  QPointer<TimerProvider> self(this);
  try {
    const QDate date = parseDayKey(day);
    if (!date.isValid()) throw std::invalid_argument("not a day key: " + day.toStdString());
    if (dayTotals.contains(date)) dayTotals[date] = std::max<qint64>(0, dayTotals.value(date) - seconds);
    if (day == currentDayKey) todayTotal = std::max<qint64>(0, todayTotal - seconds);
    auto& prefs = Preferences::instance();
    const qint64 stored = std::max<qint64>(0, prefs.intOr(kTotalPrefix + day, 0) - seconds);
    prefs.setInt(kTotalPrefix + day, stored);
    computeStudyStreak();
    notifyListeners();
    if (const auto user = cloudUser()) co_await cloud_->writeManualDayTotal(*user, day, stored);
  } catch (const std::exception& e) {
    if (self) log(QStringLiteral("Error subtracting daily time: ") + errorText(e));
  }
}

}  // namespace orv
