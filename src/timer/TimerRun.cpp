// TimerProvider: starting and stopping segments, the 1-second tick, pomodoro
// phases, crediting time that passed without ticks, the app lifecycle and the
// run anchor that lets a run survive a restart.
#include <QPointer>
#include <algorithm>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/Diagnostics.h"
#include "common/Format.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/prefs/Preferences.h"
#include "progression/Score.h"
#include "telemetry/AnalyticsService.h"
#include "telemetry/ErrorReporter.h"
#include "timer/TimerCloud.h"
#include "notifications/TimerNotifications.h"
#include "timer/TimerPrefKeys.h"
#include "timer/TimerProvider.h"

namespace orv {

using namespace timerkeys;

namespace {
// Whole seconds of a millisecond span, truncated toward zero.
constexpr qint64 wholeSeconds(qint64 ms) { return ms / 1000; }

QVariant optionalVariant(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }
}  // namespace

bool TimerProvider::isTrackerActivity() const {
  return selectedSubjectId &&
         (*selectedSubjectId == QLatin1String("running") || *selectedSubjectId == QLatin1String("workout"));
}

// ---------------------------------------------------------------------------
// Analytics

void TimerProvider::logTimerStarted() {
  AnalyticsService::logEvent(QStringLiteral("timer_started"),
                             {{QStringLiteral("mode"), timerModeName(mode)},
                              {QStringLiteral("subject_id"), optionalVariant(selectedSubjectId)}});
}

void TimerProvider::logTimerStopped(qint64 countedSeconds) {
  AnalyticsService::logEvent(QStringLiteral("timer_stopped"),
                             {{QStringLiteral("mode"), timerModeName(mode)},
                              {QStringLiteral("duration_seconds"), countedSeconds},
                              {QStringLiteral("duration_bucket"), durationBucket(countedSeconds)},
                              {QStringLiteral("subject_id"), optionalVariant(selectedSubjectId)}});
}

// ---------------------------------------------------------------------------
// Start, stop, toggle

void TimerProvider::startTimer() {
  if (isRunning) return;
  Clock& clock = Clock::instance();

  if (breakStart && breakTrackingEnabled) {
    const qint64 gap = wholeSeconds(clock.nowMs() - breakStart->toMSecsSinceEpoch());
    if (gap > 60 && gap < 10800 && onBreakDetected) onBreakDetected(gap);
    breakStart.reset();
  }
  logTimerStarted();
  if (rolloverDue()) startDetached(checkDayRollover(), QStringLiteral("checkDayRollover"));
  isRunning = true;
  computeStudyStreak();

  const qint64 now = clock.nowMs();
  runStartMs = now - elapsedSeconds * 1000;
  pomodoroEndMs = mode == TimerMode::Pomodoro ? now + remainingSeconds * 1000 : 0;
  saveRunAnchor();
  pushCurrentSessionAnchor(elapsedSeconds, true, selectedSubjectId);
  startHeartbeat();
  lastHourNotified = 0;

  cancelTimer(tickTimer);
  tickTimer = clock.createTimer();
  connect(tickTimer.get(), &ClockTimer::timeout, this, &TimerProvider::onTimerTick);
  tickTimer->start(1000);
  notifyListeners();
}

void TimerProvider::stopTimer() {
  if (!isRunning) return;
  // Seconds that passed since the last tick (a late tick) still belong to the segment.
  if (runStartMs) catchUp(true);
  stopSegment();
}

void TimerProvider::toggleTimer() {
  if (isRunning)
    stopTimer();
  else
    startTimer();
}

void TimerProvider::stopSegment() {
  if (!isRunning) return;
  Clock& clock = Clock::instance();
  isRunning = false;
  mirroredSession.reset();
  clearRunAnchor();
  cancelTimer(tickTimer);
  stopHeartbeat();

  const bool tracker = isTrackerActivity();
  const bool focus = isFocusPhase();
  const bool pomodoroFocus = mode == TimerMode::Pomodoro && !isBreak;
  const bool pomodoroBreak = mode == TimerMode::Pomodoro && isBreak;
  const bool ranOut = mode == TimerMode::Pomodoro && remainingSeconds == 0;

  logTimerStopped(sessionSeconds);
  const QDateTime now = clock.now();
  if (focus && !tracker && sessionSeconds > 0 && onSessionComplete)
    onSessionComplete(sessionSeconds, now.addSecs(-sessionSeconds), now);
  if (!tracker) longestToday = std::max(longestToday, sessionSeconds);
  sessionSeconds = 0;

  // A day that ended during the segment takes its elapsed seconds right here.
  if (rolloverDue()) startDetached(checkDayRollover(), QStringLiteral("checkDayRollover"));
  if (!tracker) todayTotal += elapsedSeconds;
  elapsedSeconds = 0;
  pushCurrentSessionAnchor(0, false, selectedSubjectId);

  if (mode == TimerMode::Pomodoro) {
    isBreak = !isBreak;
    remainingSeconds = qint64(isBreak ? breakMinutes : pomodoroMinutes) * 60;
  }
  startDetached(syncTodayStats(true), QStringLiteral("syncTodayStats"));
  computeStudyStreak();
  if (ranOut) {
    if (auto* n = notifications(); n && pomodoroFocus) n->showPomodoroComplete(endedPhases);
    if (auto* n = notifications(); n && pomodoroBreak) n->showBreakOver();
  }
  if (focus) breakStart = now;
  notifyListeners();
}

// ---------------------------------------------------------------------------
// The tick

void TimerProvider::onTimerTick() {
  if (rolloverInProgress) return;
  if (rolloverDue()) {
    // Credit the closing day up to its last second, then close it.
    if (isRunning) catchUp(true);
    startDetached(checkDayRollover(), QStringLiteral("checkDayRollover"));
    if (rolloverInProgress) return;
  }
  if (!isRunning) return;

  // How many seconds this tick stands for, by the wall clock.
  qint64 seconds = 1;
  bool clockWentBack = false;
  if (runStartMs) {
    seconds = wholeSeconds(Clock::instance().nowMs() - *runStartMs) - elapsedSeconds;
    if (seconds < 0) {
      clockWentBack = true;
      seconds = 1;
    }
  }
  if (seconds == 0) return;  // an early tick: its second is counted by the next one

  creditRunSeconds(seconds);
  if (!isRunning) return;  // a pomodoro phase ran out and stopped the timer
  if (clockWentBack) catchUpFromWallClock();  // re-anchors the run on the new clock
  notifyListeners();
}

// Advances the running segment by `seconds` as that many ticks would: each
// second grows the elapsed time, focus seconds are counted as study, and a
// pomodoro phase ends on the second after its remaining time reached 0.
void TimerProvider::creditRunSeconds(qint64 seconds) {
  const bool tracker = isTrackerActivity();
  const bool focus = isFocusPhase();
  qint64 counted = seconds;
  bool ranOut = false;
  if (mode == TimerMode::Pomodoro) {
    if (remainingSeconds < seconds) {
      counted = std::max<qint64>(0, remainingSeconds);
      remainingSeconds = 0;
      ranOut = true;
    } else {
      remainingSeconds -= seconds;
    }
  }

  if (counted > 0) {
    const qint64 elapsedBefore = elapsedSeconds;
    const qint64 totalBefore = todayTotal + elapsedSeconds;
    elapsedSeconds += counted;
    awardDailyCoin();
    if (focus) {
      if (!tracker) {
        sessionSeconds += counted;
        hourly[Clock::instance().now().time().hour()] += counted;
      }
      if (selectedSubjectId) {
        if (counted == 1) {
          if (onSubjectSecond) onSubjectSecond(*selectedSubjectId, currentDayKey);
        } else if (onSubjectSeconds) {
          onSubjectSeconds(*selectedSubjectId, currentDayKey, counted);
        }
      }
    }
    if (!tracker) {
      if (elapsedSeconds / 60 > elapsedBefore / 60) saveTodayTotals();
      checkStudyDayCrossing(totalBefore);
      if (focus) {
        const int hours = int(elapsedSeconds / 3600);
        if (lastHourNotified < hours) {
          lastHourNotified = hours;
          if (auto* n = notifications()) n->showHourlyMotivation(hours);
        }
      }
    }
  }

  if (ranOut) {
    elapsedSeconds += 1;
    awardDailyCoin();
    endedPhases += 1;
    stopSegment();
  }
}

void TimerProvider::checkStudyDayCrossing(qint64 totalBefore) {
  const qint64 after = todayTotal + elapsedSeconds;
  if (totalBefore < kStudyDaySeconds && after >= kStudyDaySeconds) {
    computeStudyStreak();
    if (auto* n = notifications()) n->cancelStreakReminder();
  }
}

// ---------------------------------------------------------------------------
// Catch-up from the wall clock

void TimerProvider::catchUpFromWallClock() { catchUp(true); }

void TimerProvider::catchUp(bool lowerRemaining) {
  if (!isRunning || !runStartMs) return;
  Clock& clock = Clock::instance();
  const qint64 nowMs = clock.nowMs();
  qint64 wall = wholeSeconds(nowMs - *runStartMs);
  if (wall < elapsedSeconds) {
    // The clock went back: keep what was counted and measure on from now.
    runStartMs = nowMs - elapsedSeconds * 1000;
    saveRunAnchor();
    return;
  }
  bool pastDayEnd = false;
  const QDate day = parseDayKey(currentDayKey);
  if (day.isValid()) {
    const qint64 dayEndMs = clock.startOfDayMs(day.addDays(1));
    wall = std::min(wall, wholeSeconds(dayEndMs - *runStartMs));
    pastDayEnd = nowMs >= dayEndMs;
  }
  const qint64 diff = wall - elapsedSeconds;
  if (diff <= 0) return;

  const bool tracker = isTrackerActivity();
  const bool focus = isFocusPhase();
  const qint64 totalBefore = todayTotal + elapsedSeconds;
  auto credit = [&](qint64 secs) {
    if (!focus || secs <= 0) return;
    if (!tracker) {
      sessionSeconds += secs;
      creditHourly(secs, *runStartMs + elapsedSeconds * 1000, pastDayEnd);
    }
    if (selectedSubjectId && onSubjectSeconds) onSubjectSeconds(*selectedSubjectId, currentDayKey, secs);
  };
  auto afterCredit = [&] {
    if (!tracker) checkStudyDayCrossing(totalBefore);
    awardDailyCoin();
  };

  if (mode == TimerMode::Pomodoro && lowerRemaining) {
    if (remainingSeconds - diff < 1) {
      // The phase ran out while nothing ticked: credit it to its end, drop the rest.
      const qint64 credited = std::max<qint64>(0, remainingSeconds);
      remainingSeconds = 0;
      elapsedSeconds += credited;
      credit(credited);
      afterCredit();
      stopSegment();
      return;
    }
    remainingSeconds -= diff;
  }
  elapsedSeconds = wall;
  if (mode == TimerMode::Pomodoro && isBreak) {
    afterCredit();
    saveTodayTotals();
    notifyListeners();
    return;
  }
  credit(diff);
  afterCredit();
  saveTodayTotals();
  notifyListeners();
}

// A bulk credit goes to the hour in which it is made. When it is made after the
// end of the segment's day (a resume past midnight), the credited seconds are the
// last ones of that day and go to the hours in which they passed.
void TimerProvider::creditHourly(qint64 seconds, qint64 creditEndMs, bool pastDayEnd) {
  Clock& clock = Clock::instance();
  if (!pastDayEnd) {
    hourly[clock.now().time().hour()] += seconds;
    return;
  }
  qint64 left = seconds;
  qint64 t = creditEndMs - seconds * 1000;
  while (left > 0) {
    const QDateTime local = clock.toLocal(t);
    const int hour = local.time().hour();
    const qint64 nextHourMs =
        QDateTime(local.date(), QTime(hour, 0), clock.timeZone()).addSecs(3600).toMSecsSinceEpoch();
    const qint64 chunk = std::min(left, std::max<qint64>(1, (nextHourMs - t + 999) / 1000));
    hourly[hour] += chunk;
    left -= chunk;
    t += chunk * 1000;
  }
}

// ---------------------------------------------------------------------------
// App lifecycle

QCoro::Task<void> TimerProvider::onAppLifecycleChanged(AppLifecycleState state) {
  QPointer<TimerProvider> self(this);
  if (state == AppLifecycleState::Paused) {
    startDetached(syncTodayStats(true), QStringLiteral("syncTodayStats"));
  } else if (state == AppLifecycleState::Resumed) {
    if (isRunning) catchUpFromWallClock();
    co_await checkDayRollover();
    if (!self) co_return;
    // After a rollover the run restarted at midnight: credit the new day too.
    if (isRunning) catchUpFromWallClock();
  }
}

// ---------------------------------------------------------------------------
// Run anchor, device id, session anchor and heartbeat

QString TimerProvider::getDeviceId() {
  if (!deviceId.isEmpty()) return deviceId;
  auto& prefs = preferences();
  QString id = prefs.stringOr(kDeviceId);
  if (id.isEmpty()) {
    id = uuidV4();
    prefs.setString(kDeviceId, id);
  }
  deviceId = id;
  return deviceId;
}

void TimerProvider::saveRunAnchor() {
  if (!runStartMs) return;
  preferences().setMany({
      {kRunAnchorActive, true},
      {kRunAnchorStartMs, *runStartMs},
      {kRunAnchorSubjectId, selectedSubjectId.value_or(QString())},
      {kRunAnchorTask, currentTask},
      {kRunAnchorMode, timerModeName(mode)},
      {kRunAnchorIsBreak, isBreak},
      {kRunAnchorPomEndMs, pomodoroEndMs},
      {kRunAnchorElapsed, elapsedSeconds},
      {kRunAnchorSession, sessionSeconds},
  });
}

void TimerProvider::clearRunAnchor() {
  runStartMs.reset();
  pomodoroEndMs = 0;
  preferences().removeKeys({kRunAnchorActive, kRunAnchorStartMs, kRunAnchorSubjectId, kRunAnchorTask,
                                      kRunAnchorMode, kRunAnchorIsBreak, kRunAnchorPomEndMs, kRunAnchorElapsed,
                                      kRunAnchorSession});
}

QCoro::Task<void> TimerProvider::restoreRunAnchor() {
  if (isRunning) co_return;
  QPointer<TimerProvider> self(this);
  Clock& clock = Clock::instance();
  const auto& prefs = preferences();
  if (prefs.getBool(kRunAnchorActive) != true) co_return;

  const qint64 start = prefs.intOr(kRunAnchorStartMs, 0);
  const qint64 now = clock.nowMs();
  const qint64 age = wholeSeconds(now - start);
  if (start <= 0 || !(age > 0 && age < 86401)) {
    clearRunAnchor();
    co_return;
  }
  const QString subject = prefs.stringOr(kRunAnchorSubjectId);
  selectedSubjectId = subject.isEmpty() ? std::nullopt : std::optional<QString>(subject);
  const QString task = prefs.stringOr(kRunAnchorTask);
  if (!task.isEmpty()) currentTask = task;
  mode = timerModeFromName(prefs.stringOr(kRunAnchorMode));
  isBreak = prefs.boolOr(kRunAnchorIsBreak, false);
  if (mode == TimerMode::Pomodoro) {
    const qint64 end = prefs.intOr(kRunAnchorPomEndMs, 0);
    const qint64 remaining = end < 1 ? 0 : wholeSeconds(end - now);
    if (remaining < 1) {
      // The phase ended while the app was closed: nothing is credited or logged.
      clearRunAnchor();
      co_return;
    }
    remainingSeconds = remaining;
  }
  elapsedSeconds = prefs.intOr(kRunAnchorElapsed, 0);
  sessionSeconds = prefs.intOr(kRunAnchorSession, 0);
  runStartMs = start;
  isRunning = true;

  // In pomodoro mode the phase keeps its stored end: the catch-ups below credit
  // the seconds without lowering the remaining time again.
  if (start < clock.startOfDayMs(clock.today())) {
    currentDayKey = dayKeyOfMs(start, clock);
    readDayKeys(currentDayKey, true);
    catchUp(false);
    co_await checkDayRollover();
    if (!self) co_return;
  }
  catchUp(false);
  isRunning = false;
  startTimer();
}

void TimerProvider::pushCurrentSessionAnchor(qint64 seconds, bool running, const std::optional<QString>& subjectId) {
  if (applyingRemote) return;
  const auto user = cloudUser();
  if (!user || (userId && *userId != user->uid)) return;
  SessionAnchorWrite anchor{running, seconds, subjectId, timerModeName(mode), getDeviceId()};
  [](std::shared_ptr<TimerCloud> cloud, auth::AuthUser user, SessionAnchorWrite anchor) -> QCoro::Task<void> {
    try {
      co_await cloud->writeSessionAnchor(std::move(user), std::move(anchor));
    } catch (const std::exception& e) {
      reportError(e, QString(), QStringLiteral("_pushCurrentSessionAnchor failed"));
    }
  }(cloud_, *user, std::move(anchor));
}

void TimerProvider::listenCurrentSession() {
  const auto user = cloudUser();
  if (!user) return;
  if (sessionSubscription && sessionUserId == user->uid) return;
  sessionSubscription.reset();
  sessionUserId = user->uid;
  getDeviceId();
  auto onNext = [this](const std::optional<RemoteSession>& data) {
    try {
      onCurrentSessionDelivered(data);
    } catch (const std::exception& e) {
      log(QStringLiteral("currentSession live listener error: ") + errorText(e));
    }
  };
  auto onError = [this](const QString& error) { log(QStringLiteral("currentSession live listener error: ") + error); };
  sessionSubscription = cloud_->listenSessionAnchor(*user, this, std::move(onNext), std::move(onError));
}

void TimerProvider::onCurrentSessionDelivered(const std::optional<RemoteSession>& data) {
  if (!data || data->lastDeviceId == getDeviceId()) return;
  applyRemoteSession(*data);
}

void TimerProvider::applyRemoteSession(const RemoteSession& data) {
  applyingRemote = true;
  try {
    Clock& clock = Clock::instance();
    const qint64 now = clock.nowMs();
    bool running = data.isRunning;
    qint64 seconds = data.accumulatedSeconds;
    if (running && data.lastHeartbeatMs) {
      const qint64 minutes = (now - *data.lastHeartbeatMs) / 60000;
      if (minutes > 4) {
        log(QStringLiteral("Remote anchor stale (%1m since heartbeat) — treating as paused.").arg(minutes));
        running = false;
      }
    }
    if (data.subjectId && data.subjectId != selectedSubjectId) selectedSubjectId = data.subjectId;
    if (running) {
      if (data.runStartedAtMs) {
        const qint64 since = wholeSeconds(now - *data.runStartedAtMs);
        if (since > 0) seconds += since;
      }
      if (elapsedSeconds < seconds) elapsedSeconds = seconds;
      // A local run stays local; only a stopped device mirrors.
      if (!runStartMs) mirroredSession = data;
      if (!isRunning) {
        isRunning = true;
        cancelTimer(tickTimer);
        tickTimer = clock.createTimer();
        connect(tickTimer.get(), &ClockTimer::timeout, this, &TimerProvider::onRemoteTick);
        tickTimer->start(1000);
      }
    } else {
      if (isRunning) {
        if (runStartMs) endLocalRunByRemoteStop(data);
        cancelTimer(tickTimer);
        stopHeartbeat();
        isRunning = false;
        clearRunAnchor();
      }
      mirroredSession.reset();
      elapsedSeconds = seconds;
    }
    notifyListeners();
  } catch (...) {
    applyingRemote = false;
    throw;
  }
  applyingRemote = false;
}

// Another device stopped the run this device was counting: the seconds counted
// here are a finished segment of their own, ending at that stop. (Left in
// sessionSeconds they would join this device's next segment, which starts later.)
// The elapsed time reaches this day's total through the day document the other
// device flushes; the hours and the longest segment were counted only here, so
// this device flushes its own figures into the document at once.
void TimerProvider::endLocalRunByRemoteStop(const RemoteSession& data) {
  Clock& clock = Clock::instance();
  const bool counted = isFocusPhase() && !isTrackerActivity() && sessionSeconds > 0;
  if (counted) {
    longestToday = std::max(longestToday, sessionSeconds);
    // A stale running state stops the run now; a stop ends it when it was written.
    const qint64 stopMs =
        data.isRunning ? clock.nowMs() : std::min(clock.nowMs(), data.lastHeartbeatMs.value_or(clock.nowMs()));
    const QDateTime end = clock.toLocal(stopMs);
    if (onSessionComplete) onSessionComplete(sessionSeconds, end.addSecs(-sessionSeconds), end);
  }
  sessionSeconds = 0;
  if (counted) startDetached(syncTodayStats(true), QStringLiteral("syncTodayStats"));
}

void TimerProvider::onRemoteTick() {
  // The other device heartbeats every 30 s while it runs: one that went silent
  // (closed, crashed, offline) is treated as paused, as a stale delivery would be.
  if (mirroredSession && mirroredSession->lastHeartbeatMs &&
      (Clock::instance().nowMs() - *mirroredSession->lastHeartbeatMs) / 60000 > 4) {
    const RemoteSession last = *mirroredSession;
    applyRemoteSession(last);
    return;
  }
  if (rolloverDue()) startDetached(checkDayRollover(), QStringLiteral("checkDayRollover"));
  elapsedSeconds += 1;
  awardDailyCoin();
  if (mode == TimerMode::Pomodoro && remainingSeconds > 0) remainingSeconds -= 1;
  notifyListeners();
}

void TimerProvider::startHeartbeat() {
  cancelTimer(heartbeatTimer);
  heartbeatTimer = Clock::instance().createTimer();
  connect(heartbeatTimer.get(), &ClockTimer::timeout, this, [this] {
    if (isRunning) pushCurrentSessionAnchor(elapsedSeconds, true, selectedSubjectId);
  });
  heartbeatTimer->start(30000);
}

void TimerProvider::stopHeartbeat() { cancelTimer(heartbeatTimer); }

}  // namespace orv
