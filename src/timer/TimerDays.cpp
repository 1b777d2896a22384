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


// ---------------------------------------------------------------------------
// Day keys

void TimerProvider::saveTodayTotals() {
  if (s_.currentDayKey.isEmpty()) s_.currentDayKey = todayKey();
  saveDayTotals(s_.currentDayKey);
}

void TimerProvider::saveDayTotals(const QString& dayKey) {
  if (dayKey != s_.currentDayKey) return;
  QList<std::pair<QString, QVariant>> changes{
      {kTotalPrefix + dayKey, s_.todayTotal},
      {kLongestPrefix + dayKey, std::max(s_.longestToday, s_.sessionSeconds)},
      {kHourlyPrefix + dayKey, formatHourlyText(s_.hourly)},
  };
  // The run anchor keeps pace with the saved day: a run restored after a
  // restart then credits only the seconds after this save, which the saved
  // histogram does not hold yet.
  if (s_.isRunning && s_.runStartMs) {
    changes.append({kRunAnchorElapsed, s_.elapsedSeconds});
    changes.append({kRunAnchorSession, s_.sessionSeconds});
  }
  preferences().setMany(changes);
}

qint64 TimerProvider::longestSessionToday() const { return std::max(s_.sessionSeconds, s_.longestToday); }

qint64 TimerProvider::longestSessionOn(QDate date) const {
  const QString key = dayKey(date);
  if (key == s_.currentDayKey) return longestSessionToday();
  return preferences().intOr(kLongestPrefix + key, 0);
}

QList<qint64> TimerProvider::hourlySecondsOn(QDate date) const {
  const QString key = dayKey(date);
  if (key == s_.currentDayKey) return s_.hourly;
  if (auto text = preferences().getString(kHourlyPrefix + key))
    if (auto values = parseHourlyText(*text)) return *values;
  return QList<qint64>(24, 0);
}

// ---------------------------------------------------------------------------
// Rollover

bool TimerProvider::rolloverDue() const {
  return !s_.rolloverInProgress && !s_.currentDayKey.isEmpty() && s_.currentDayKey != todayKey();
}

QCoro::Task<void> TimerProvider::checkDayRollover() {
  if (!rolloverDue()) co_return;
  QPointer<TimerProvider> self(this);
  Clock& clock = Clock::instance();
  const QString today = todayKey();
  const QString closing = s_.currentDayKey;
  s_.rolloverInProgress = true;

  // The whole elapsed time goes to the closing day, a pomodoro break included.
  if (!isTrackerActivity()) s_.todayTotal += s_.elapsedSeconds;
  s_.elapsedSeconds = 0;
  try {
    const QDate closingDate = parseDayKey(closing);
    if (s_.isRunning && isFocusPhase() && !isTrackerActivity() && s_.sessionSeconds > 0) {
      s_.longestToday = std::max(s_.longestToday, s_.sessionSeconds);
      if (s_.hooks.onSessionComplete) {
        // 23:59:59 of the closing day.
        const qint64 dayEndMs = clock.startOfDayMs(closingDate.isValid() ? closingDate.addDays(1) : clock.today());
        const QDateTime end = clock.toLocal(dayEndMs - 1000);
        s_.hooks.onSessionComplete(s_.sessionSeconds, end.addSecs(-s_.sessionSeconds), end);
      }
    }
    s_.todayStatsSubscription.reset();
    s_.todayStatsDayKey.reset();

    co_await flushDayStats(closing, false);
    if (!self) co_return;
    // The closing day is scored from the day map: make it hold the day's own total.
    if (closingDate.isValid()) s_.dayTotals[closingDate] = std::max(s_.dayTotals.value(closingDate, 0), s_.todayTotal);
    co_await awardDailySynapseScore(closing);
    if (!self) co_return;

    s_.currentDayKey = today;
    s_.todayTotal = s_.longestToday = s_.sessionSeconds = 0;
    readDayKeys(today, true);
    listenTodayStats();
    if (s_.isRunning && s_.runStartMs) {
      // The local segment goes on in the new day from 0 (a mirrored run has no anchor).
      s_.runStartMs = clock.startOfDayMs(clock.today());
      saveRunAnchor();
    }
    computeStudyStreak();
    updateStreakReminder();
    notify(Everything);
  } catch (...) {
    if (self) s_.rolloverInProgress = false;
    throw;
  }
  s_.rolloverInProgress = false;
}

void TimerProvider::startMinuteTimer() {
  cancelTimer(s_.minuteTimer);
  s_.minuteTimer = Clock::instance().createTimer();
  connect(s_.minuteTimer.get(), &ClockTimer::timeout, this, [this] {
    if (!s_.isRunning && rolloverDue()) startDetached(checkDayRollover(), QStringLiteral("checkDayRollover"));
  });
  s_.minuteTimer->start(60000);
}

// ---------------------------------------------------------------------------
// Streak

void TimerProvider::computeStudyStreak() {
  const QDate today = Clock::instance().today();
  int count = 0;
  if (!s_.dayOffs.contains(dayKey(today))) {
    if (s_.dayTotals.value(today, 0) >= kStudyDaySeconds || s_.todayTotal + s_.elapsedSeconds >= kStudyDaySeconds) count = 1;
  }
  // Walk back from yesterday; day-offs are skipped without counting or breaking.
  // The walk ends at the first other day below an hour (every day before the
  // map's first entry is one), since there are only finitely many day-offs.
  for (QDate day = today.addDays(-1);; day = day.addDays(-1)) {
    if (s_.dayOffs.contains(dayKey(day))) continue;
    if (s_.dayTotals.value(day, 0) < kStudyDaySeconds) break;
    ++count;
  }
  s_.streak = count;
}

void TimerProvider::updateStreakReminder() {
  auto* n = notifications();
  if (!n) return;
  if (s_.todayTotal + s_.elapsedSeconds < kStudyDaySeconds)
    n->scheduleStreakReminder();
  else
    n->cancelStreakReminder();
}

// ---------------------------------------------------------------------------
// Flushes and the day documents

QCoro::Task<SyncOutcome> TimerProvider::syncTodayStats(bool force) {
  if (s_.currentDayKey.isEmpty()) s_.currentDayKey = todayKey();
  co_return co_await flushDayStats(s_.currentDayKey, force);
}

QCoro::Task<SyncOutcome> TimerProvider::flushDayStats(QString dayKey, bool force) {
  saveDayTotals(dayKey);
  co_return co_await syncDailyStatsToCloud(dayKey, force);
}

// Correction marks: a manual lowering of a day's total is the one change that
// may make a figure smaller, so it carries the time it was made. A day document
// whose mark is newer than this device's holds an exact total that replaces
// this device's; a mark of this device's that is newer than the document's is
// a lowered total that has not reached the document yet, and is written exactly.
qint64 TimerProvider::correctionMark(const QString& dayKey) const {
  return preferences().intOr(kCorrectedPrefix + dayKey, 0);
}

void TimerProvider::setCorrectionMark(const QString& dayKey, qint64 mark) {
  preferences().setInt(kCorrectedPrefix + dayKey, mark);
}

namespace {

// Each hour the larger of the two; the document's hours count only with 24 values.
QList<qint64> maxHours(QList<qint64> hours, const DayStats& doc) {
  if (!doc.hasHourlyString) return hours;
  if (const auto other = parseHourlyText(doc.hourlyString)) {
    for (int h = 0; h < 24 && h < hours.size(); ++h) hours[h] = std::max(hours[h], other->at(h));
  }
  return hours;
}

QList<qint64> zeroHours() { return QList<qint64>(24, 0); }

}  // namespace

QCoro::Task<SyncOutcome> TimerProvider::syncDailyStatsToCloud(QString dayKey, bool force) {
  const auto user = cloudUser();
  if (!user || dayKey != s_.currentDayKey) co_return SyncOutcome{};
  QPointer<TimerProvider> self(this);
  try {
    co_await mergeDailyStats(*user, dayKey);
    if (!self) co_return SyncOutcome{};
    saveDayTotals(dayKey);  // the merge may have raised todayTotal
    notify(Day);
  } catch (const std::exception& e) {
    if (self) log(QStringLiteral("Error syncing stats to cloud: ") + errorText(e));
    co_return SyncOutcome::failed(errorText(e));
  }
  // A forced flush waits for its leaderboard entries; the frequent unforced
  // ones leave them running.
  auto boards = updateLeaderboards(*user, dayKey, force);
  if (!force) co_return SyncOutcome{};
  co_return co_await boards;
}

// The day's figures merged into its document by maximum, in a transaction, so
// flushes of several devices in any order leave the larger of every figure.
QCoro::Task<void> TimerProvider::mergeDailyStats(auth::AuthUser user, QString dayKey) {
  QPointer<TimerProvider> self(this);
  const qint64 total = s_.todayTotal;
  const qint64 longest = std::max(s_.longestToday, s_.sessionSeconds);
  const QList<qint64> hours = s_.hourly;
  const qint64 mark = correctionMark(dayKey);
  auto decide = [total, longest, hours, mark](const std::optional<DayStats>& read) -> std::optional<DayWrite> {
    const DayStats doc = read.value_or(DayStats{});
    if (doc.correctedAt > mark) return std::nullopt;  // another device's exact total; taken below
    DayWrite w;
    // A lowered total of this device's that the document does not hold yet goes in exactly.
    w.totalSeconds = mark > doc.correctedAt ? total : std::max(doc.totalSeconds, total);
    if (mark > doc.correctedAt) w.correctedAt = mark;
    w.longestSession = std::max(doc.longestSession, longest);
    w.hourlyString = formatHourlyText(maxHours(hours, doc));
    return w;
  };
  const std::optional<DayStats> read = co_await cloud_->transactDayStats(user, dayKey, decide);
  if (!self || dayKey != s_.currentDayKey || !read) co_return;
  if (read->correctedAt > mark) {
    // Another device lowered the day by hand: its total replaces this device's
    // (segments finished while the transaction ran are kept on top).
    s_.todayTotal = read->totalSeconds + (s_.todayTotal - total);
    setCorrectionMark(dayKey, read->correctedAt);
  } else if (mark <= read->correctedAt && total < read->totalSeconds) {
    s_.todayTotal += read->totalSeconds - total;  // the local finished total rises to the document's
  }
}

void TimerProvider::listenTodayStats() {
  const auto user = cloudUser();
  if (!user) return;
  const QString day = todayKey();
  if (s_.todayStatsSubscription && s_.todayStatsDayKey == day && s_.todayStatsUserId == user->uid) return;
  s_.todayStatsSubscription.reset();
  s_.todayStatsDayKey = day;
  s_.todayStatsUserId = user->uid;
  const QString uid = user->uid;
  auto onNext = [this, uid, day](const std::optional<DayStats>& doc) { onTodayStatsChanged(uid, day, doc); };
  auto onError = [this](const QString& error) { log(QStringLiteral("today stats live listener error: ") + error); };
  s_.todayStatsSubscription = cloud_->listenDayStats(*user, day, this, std::move(onNext), std::move(onError));
}

void TimerProvider::onTodayStatsChanged(const QString& uid, const QString& dayKey, const std::optional<DayStats>& doc) {
  if (!doc || uid != s_.todayStatsUserId || dayKey != s_.todayStatsDayKey) return;
  const bool live = dayKey == todayKey() && dayKey == s_.currentDayKey;
  const QDate date = parseDayKey(dayKey);
  const qint64 mark = correctionMark(dayKey);
  bool changed = false;
  auto raise = [&changed](qint64& field, qint64 value) {
    if (field < value) field = value, changed = true;
  };
  if (doc->correctedAt > mark) {
    // Another device lowered this day by hand: its exact total replaces ours.
    s_.dayTotals[date] = doc->totalSeconds;
    if (live) s_.todayTotal = doc->totalSeconds;
    else preferences().setInt(kTotalPrefix + dayKey, doc->totalSeconds);
    setCorrectionMark(dayKey, doc->correctedAt);
    changed = true;
  } else if (mark == doc->correctedAt) {
    // (A newer mark of our own is a lowered total the document does not hold yet.)
    qint64 known = s_.dayTotals.value(date, 0);
    raise(known, doc->totalSeconds);
    if (changed) s_.dayTotals[date] = known;
    if (live) raise(s_.todayTotal, doc->totalSeconds);
  }
  if (live) {
    raise(s_.longestToday, doc->longestSession);
    if (doc->hasHourlyString) {
      if (const auto hours = parseHourlyText(doc->hourlyString))
        for (int h = 0; h < 24; ++h) raise(s_.hourly[h], hours->at(h));
    }
  }
  if (!changed) return;
  if (live) saveTodayTotals();
  computeStudyStreak();
  notify(Day);
}

QCoro::Task<SyncOutcome> TimerProvider::syncDailyTotals() {
  QPointer<TimerProvider> self(this);
  SyncOutcome outcome;
  DayMap map;
  {
    const auto& prefs = preferences();
    for (const QString& key : prefs.keys()) {
      if (!key.startsWith(kTotalPrefix)) continue;
      const QDate date = parseDayKey(key.mid(kTotalPrefix.size()));
      if (date.isValid()) map[date] = prefs.intOr(key, 0);
    }
  }
  if (const auto user = cloudUser()) {
    try {
      co_await syncDayDocuments(*user, map);
    } catch (const std::exception& e) {
      if (self) log(QStringLiteral("Error fetching cloud stats: ") + errorText(e));
      outcome = SyncOutcome::failed(errorText(e));
    }
    if (!self) co_return outcome;
  }
  s_.dayTotals = map;
  computeStudyStreak();
  notify(Day);
  co_return outcome;
}

// The full sync: every locally held day goes up as the larger of the local and
// the cloud figures (a corrected day exactly, until the document holds its
// correction), then every day document comes back into the local keys and map.
QCoro::Task<void> TimerProvider::syncDayDocuments(auth::AuthUser user, DayMap& map) {
  QPointer<TimerProvider> self(this);
  QMap<QString, DayStats> docs;
  for (const auto& [id, doc] : co_await cloud_->readAllDayStats(user))
    if (parseDayKey(id).isValid()) docs.insert(id, doc);
  if (!self) co_return;

  auto& prefs = preferences();
  QList<std::pair<QString, DayWrite>> uploads;
  for (const QString& key : prefs.keys()) {
    if (!key.startsWith(kTotalPrefix)) continue;
    const QString day = key.mid(kTotalPrefix.size());
    if (!parseDayKey(day).isValid()) continue;
    const qint64 mark = correctionMark(day);
    const auto found = docs.constFind(day);
    const DayStats doc = found != docs.constEnd() ? *found : DayStats{};
    if (doc.correctedAt > mark) continue;  // the document's correction is taken below
    const qint64 total = prefs.intOr(key, 0);
    const qint64 longest = prefs.intOr(kLongestPrefix + day, 0);
    const QList<qint64> hours =
        parseHourlyText(prefs.stringOr(kHourlyPrefix + day)).value_or(zeroHours());
    DayWrite w;
    w.totalSeconds = mark > doc.correctedAt ? total : std::max(total, doc.totalSeconds);
    if (mark > doc.correctedAt) w.correctedAt = mark;
    w.longestSession = std::max(longest, doc.longestSession);
    w.hourlyString = formatHourlyText(maxHours(hours, doc));
    uploads.append({day, w});

    DayStats after = doc;
    after.totalSeconds = *w.totalSeconds;
    after.longestSession = *w.longestSession;
    after.hasHourlyString = true;
    after.hourlyString = *w.hourlyString;
    after.correctedAt = std::max(doc.correctedAt, mark);
    after.integerFields = true;
    docs.insert(day, after);
  }
  co_await cloud_->writeDayStats(user, uploads);
  if (!self) co_return;

  for (auto it = docs.constBegin(); it != docs.constEnd(); ++it) {
    const QString& id = it.key();
    const DayStats& doc = it.value();
    if (!doc.integerFields) continue;  // a figure that is not a whole number: the document is skipped
    const QDate date = parseDayKey(id);
    const bool adopt = doc.correctedAt > correctionMark(id);
    qint64 total = doc.totalSeconds;
    qint64 longest = doc.longestSession;
    if (id == s_.currentDayKey) {
      if (adopt)
        s_.todayTotal = doc.totalSeconds;
      else
        total = std::max(s_.todayTotal, doc.totalSeconds);
      longest = std::max({doc.longestSession, s_.longestToday, s_.sessionSeconds});
    }
    map[date] = total;
    QList<std::pair<QString, QVariant>> changes{{kTotalPrefix + id, total}, {kLongestPrefix + id, longest}};
    if (doc.hasHourlyString) {
      if (id == s_.currentDayKey) {
        if (const auto hours = parseHourlyText(doc.hourlyString))
          for (int h = 0; h < 24; ++h) s_.hourly[h] = std::max(s_.hourly[h], hours->at(h));
      } else {
        changes.append({kHourlyPrefix + id, doc.hourlyString});
      }
    }
    if (adopt) changes.append({kCorrectedPrefix + id, doc.correctedAt});
    prefs.setMany(changes);
  }

  if (s_.currentDayKey == todayKey()) {
    s_.todayTotal = std::max(s_.todayTotal, prefs.intOr(kTotalPrefix + s_.currentDayKey, 0));
    const qint64 storedLongest = prefs.intOr(kLongestPrefix + s_.currentDayKey, 0);
    if (storedLongest > std::max(s_.longestToday, s_.sessionSeconds)) s_.longestToday = storedLongest;
    if (const auto hours = parseHourlyText(prefs.stringOr(kHourlyPrefix + s_.currentDayKey)))
      for (int h = 0; h < 24; ++h) s_.hourly[h] = std::max(s_.hourly[h], hours->at(h));
  }
}

QCoro::Task<SyncOutcome> TimerProvider::syncTimerStats() {
  QPointer<TimerProvider> self(this);
  const SyncOutcome today = co_await syncTodayStats(true);
  if (!self) co_return today;
  const SyncOutcome days = co_await syncDailyTotals();
  co_return today.andThen(days);
}

QCoro::Task<void> TimerProvider::correctImpossibleDailyTotal() {
  Clock& clock = Clock::instance();
  const qint64 sinceMidnight = (clock.nowMs() - clock.startOfDayMs(clock.today())) / 1000;
  if (s_.todayTotal <= sinceMidnight + 120) co_return;
  QPointer<TimerProvider> self(this);
  const QString day = s_.currentDayKey;
  s_.todayTotal = 0;
  s_.longestToday = 0;
  s_.hourly = zeroHours();
  s_.dayTotals[clock.today()] = 0;
  // The reset is a correction too: other devices take the zero instead of raising it back.
  const qint64 mark = std::max(clock.nowMs(), correctionMark(day) + 1);
  preferences().setMany({{kTotalPrefix + day, qint64(0)},
                         {kLongestPrefix + day, qint64(0)},
                         {kHourlyPrefix + day, QVariant()},
                         {kCorrectedPrefix + day, mark}});
  if (const auto user = cloudUser()) {
    try {
      QList<std::pair<QString, DayWrite>> zero{{day, DayWrite{qint64(0), qint64(0), formatHourlyText(zeroHours()), mark}}};
      co_await cloud_->writeDayStats(*user, std::move(zero));
      if (!self) co_return;
      co_await removeFromLeaderboard(*user, day);
      if (!self) co_return;
    } catch (const std::exception& e) {
      if (!self) co_return;
      log(QStringLiteral("daily-total correction failed: ") + errorText(e));
    }
  }
  log(QStringLiteral("Corrected impossible daily total for ") + day);
}

QCoro::Task<void> TimerProvider::addDailyTime(QString day, qint64 seconds) {
  QPointer<TimerProvider> self(this);
  try {
    const QDate date = parseDayKey(day);
    if (!date.isValid()) throw std::invalid_argument("not a day key: " + day.toStdString());
    s_.dayTotals[date] = s_.dayTotals.value(date, 0) + seconds;
    if (day == s_.currentDayKey) s_.todayTotal += seconds;
    auto& prefs = preferences();
    const qint64 stored = prefs.intOr(kTotalPrefix + day, 0) + seconds;
    prefs.setInt(kTotalPrefix + day, stored);
    computeStudyStreak();
    notify(Day);
    // A raised total reaches the day document through the next flush or full sync (larger wins).
    const auto user = cloudUser();
    if (!user) co_return;
    co_await cloud_->writeManualDayTotal(*user, day, stored);
    if (!self) co_return;
    // An earlier day's leaderboard entries would keep the old total.
    if (day != s_.currentDayKey) co_await repushDayLeaderboards(*user, day);
  } catch (const std::exception& e) {
    if (self) log(QStringLiteral("Error adding daily time: ") + errorText(e));
  }
}

QCoro::Task<void> TimerProvider::subtractDailyTime(QString day, qint64 seconds) {
  QPointer<TimerProvider> self(this);
  try {
    const QDate date = parseDayKey(day);
    if (!date.isValid()) throw std::invalid_argument("not a day key: " + day.toStdString());
    if (s_.dayTotals.contains(date)) s_.dayTotals[date] = std::max<qint64>(0, s_.dayTotals.value(date) - seconds);
    const bool today = day == s_.currentDayKey;
    if (today) s_.todayTotal = std::max<qint64>(0, s_.todayTotal - seconds);
    auto& prefs = preferences();
    const qint64 stored = std::max<qint64>(0, prefs.intOr(kTotalPrefix + day, 0) - seconds);
    // The mark travels with the lowered total until the day document holds it:
    // a maximum merge would otherwise raise the day back.
    const qint64 mark = std::max(Clock::instance().nowMs(), correctionMark(day) + 1);
    prefs.setMany({{kTotalPrefix + day, stored}, {kCorrectedPrefix + day, mark}});
    computeStudyStreak();
    notify(Day);
    const auto user = cloudUser();
    if (!user) co_return;
    co_await cloud_->writeManualDayTotal(*user, day, stored);
    if (!self) co_return;
    DayWrite exact;
    exact.totalSeconds = today ? s_.todayTotal : stored;
    exact.correctedAt = mark;
    QList<std::pair<QString, DayWrite>> writes{{day, exact}};
    co_await cloud_->writeDayStats(*user, std::move(writes));
    if (!self) co_return;
    if (today && day == s_.currentDayKey)
      co_await updateLeaderboards(*user, day, true);
    else if (!today)
      co_await repushDayLeaderboards(*user, day);
  } catch (const std::exception& e) {
    if (self) log(QStringLiteral("Error subtracting daily time: ") + errorText(e));
  }
}

}  // namespace orv
