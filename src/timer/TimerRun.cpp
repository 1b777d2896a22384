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
  return s_.selectedSubjectId &&
         (*s_.selectedSubjectId == QLatin1String("running") || *s_.selectedSubjectId == QLatin1String("workout"));
}

// ---------------------------------------------------------------------------
// Analytics

void TimerProvider::logTimerStarted() {
  AnalyticsService::logEvent(QStringLiteral("timer_started"),
                             {{QStringLiteral("mode"), timerModeName(s_.mode)},
                              {QStringLiteral("subject_id"), optionalVariant(s_.selectedSubjectId)}});
}

void TimerProvider::logTimerStopped(qint64 countedSeconds) {
  AnalyticsService::logEvent(QStringLiteral("timer_stopped"),
                             {{QStringLiteral("mode"), timerModeName(s_.mode)},
                              {QStringLiteral("duration_seconds"), countedSeconds},
                              {QStringLiteral("duration_bucket"), durationBucket(countedSeconds)},
                              {QStringLiteral("subject_id"), optionalVariant(s_.selectedSubjectId)}});
}

// ---------------------------------------------------------------------------
// Start, stop, toggle

void TimerProvider::startTimer() {
  if (s_.isRunning) return;
  Clock& clock = Clock::instance();

  if (s_.breakStart && display_->breakTrackingEnabled()) {
    const qint64 gap = wholeSeconds(clock.nowMs() - s_.breakStart->toMSecsSinceEpoch());
    if (gap > 60 && gap < 10800 && s_.hooks.onBreakDetected) s_.hooks.onBreakDetected(gap);
    s_.breakStart.reset();
  }
  logTimerStarted();
  if (rolloverDue()) startDetached(checkDayRollover(), QStringLiteral("checkDayRollover"));
  s_.isRunning = true;
  computeStudyStreak();

  const qint64 now = clock.nowMs();
  s_.runStartMs = now - s_.elapsedSeconds * 1000;
  s_.pomodoroEndMs = s_.mode == TimerMode::Pomodoro ? now + s_.remainingSeconds * 1000 : 0;
  saveRunAnchor();
  pushCurrentSessionAnchor(s_.elapsedSeconds, true, s_.selectedSubjectId);
  startHeartbeat();
  s_.lastHourNotified = 0;

  cancelTimer(s_.tickTimer);
  s_.tickTimer = clock.createTimer();
  connect(s_.tickTimer.get(), &ClockTimer::timeout, this, &TimerProvider::onTimerTick);
  s_.tickTimer->start(1000);
  notify(Everything);
}

void TimerProvider::stopTimer() {
  if (!s_.isRunning) return;
  // Seconds that passed since the last tick (a late tick) still belong to the segment.
  if (s_.runStartMs) catchUp(true);
  stopSegment();
}

void TimerProvider::toggleTimer() {
  if (s_.isRunning)
    stopTimer();
  else
    startTimer();
}

void TimerProvider::stopSegment() {
  if (!s_.isRunning) return;
  Clock& clock = Clock::instance();
  s_.isRunning = false;
  s_.mirroredSession.reset();
  clearRunAnchor();
  cancelTimer(s_.tickTimer);
  stopHeartbeat();

  const bool tracker = isTrackerActivity();
  const bool focus = isFocusPhase();
  const bool pomodoroFocus = s_.mode == TimerMode::Pomodoro && !s_.isBreak;
  const bool pomodoroBreak = s_.mode == TimerMode::Pomodoro && s_.isBreak;
  const bool ranOut = s_.mode == TimerMode::Pomodoro && s_.remainingSeconds == 0;

  logTimerStopped(s_.sessionSeconds);
  const QDateTime now = clock.now();
  if (focus && !tracker && s_.sessionSeconds > 0 && s_.hooks.onSessionComplete)
    s_.hooks.onSessionComplete(s_.sessionSeconds, now.addSecs(-s_.sessionSeconds), now);
  if (!tracker) s_.longestToday = std::max(s_.longestToday, s_.sessionSeconds);
  s_.sessionSeconds = 0;

  // A day that ended during the segment takes its elapsed seconds right here.
  if (rolloverDue()) startDetached(checkDayRollover(), QStringLiteral("checkDayRollover"));
  if (!tracker) s_.todayTotal += s_.elapsedSeconds;
  s_.elapsedSeconds = 0;
  pushCurrentSessionAnchor(0, false, s_.selectedSubjectId);

  if (s_.mode == TimerMode::Pomodoro) {
    s_.isBreak = !s_.isBreak;
    s_.remainingSeconds = qint64(s_.isBreak ? s_.breakMinutes : s_.pomodoroMinutes) * 60;
  }
  startDetached(syncTodayStats(true), QStringLiteral("syncTodayStats"));
  computeStudyStreak();
  if (ranOut) {
    if (auto* n = notifications(); n && pomodoroFocus) n->showPomodoroComplete(s_.endedPhases);
    if (auto* n = notifications(); n && pomodoroBreak) n->showBreakOver();
  }
  if (focus) s_.breakStart = now;
  notify(Everything);
}

// ---------------------------------------------------------------------------
// The tick

void TimerProvider::onTimerTick() {
  if (s_.rolloverInProgress) return;
  if (rolloverDue()) {
    // Credit the closing day up to its last second, then close it.
    if (s_.isRunning) catchUp(true);
    startDetached(checkDayRollover(), QStringLiteral("checkDayRollover"));
    if (s_.rolloverInProgress) return;
  }
  if (!s_.isRunning) return;

  // How many seconds this tick stands for, by the wall clock.
  qint64 seconds = 1;
  bool clockWentBack = false;
  if (s_.runStartMs) {
    seconds = wholeSeconds(Clock::instance().nowMs() - *s_.runStartMs) - s_.elapsedSeconds;
    if (seconds < 0) {
      clockWentBack = true;
      seconds = 1;
    }
  }
  if (seconds == 0) return;  // an early tick: its second is counted by the next one

  const int streakBefore = s_.streak;  // a day that reaches the study hour lengthens the streak
  creditRunSeconds(seconds);
  if (!s_.isRunning) return;  // a pomodoro phase ran out and stopped the timer
  if (clockWentBack) catchUpFromWallClock();  // re-anchors the run on the new clock
  notify(Tick | (s_.streak != streakBefore ? Day : 0u));
}

// Advances the running segment by `seconds` as that many ticks would: each
// second grows the elapsed time, focus seconds are counted as study, and a
// pomodoro phase ends on the second after its remaining time reached 0.
void TimerProvider::creditRunSeconds(qint64 seconds) {
  const bool tracker = isTrackerActivity();
  const bool focus = isFocusPhase();
  qint64 counted = seconds;
  bool ranOut = false;
  if (s_.mode == TimerMode::Pomodoro) {
    if (s_.remainingSeconds < seconds) {
      counted = std::max<qint64>(0, s_.remainingSeconds);
      s_.remainingSeconds = 0;
      ranOut = true;
    } else {
      s_.remainingSeconds -= seconds;
    }
  }

  if (counted > 0) {
    const qint64 elapsedBefore = s_.elapsedSeconds;
    const qint64 totalBefore = s_.todayTotal + s_.elapsedSeconds;
    s_.elapsedSeconds += counted;
    awardDailyCoin();
    if (focus) {
      if (!tracker) {
        s_.sessionSeconds += counted;
        s_.hourly[Clock::instance().now().time().hour()] += counted;
      }
      if (s_.selectedSubjectId) {
        if (counted == 1) {
          if (s_.hooks.onSubjectSecond) s_.hooks.onSubjectSecond(*s_.selectedSubjectId, s_.currentDayKey);
        } else if (s_.hooks.onSubjectSeconds) {
          s_.hooks.onSubjectSeconds(*s_.selectedSubjectId, s_.currentDayKey, counted);
        }
      }
    }
    if (!tracker) {
      if (s_.elapsedSeconds / 60 > elapsedBefore / 60) saveTodayTotals();
      checkStudyDayCrossing(totalBefore);
      if (focus) {
        const int hours = int(s_.elapsedSeconds / 3600);
        if (s_.lastHourNotified < hours) {
          s_.lastHourNotified = hours;
          if (auto* n = notifications()) n->showHourlyMotivation(hours);
        }
      }
    }
  }

  if (ranOut) {
    s_.elapsedSeconds += 1;
    awardDailyCoin();
    s_.endedPhases += 1;
    stopSegment();
  }
}

void TimerProvider::checkStudyDayCrossing(qint64 totalBefore) {
  const qint64 after = s_.todayTotal + s_.elapsedSeconds;
  if (totalBefore < kStudyDaySeconds && after >= kStudyDaySeconds) {
    computeStudyStreak();
    if (auto* n = notifications()) n->cancelStreakReminder();
  }
}

// ---------------------------------------------------------------------------
// Catch-up from the wall clock

void TimerProvider::catchUpFromWallClock() { catchUp(true); }

void TimerProvider::catchUp(bool lowerRemaining) {
  if (!s_.isRunning || !s_.runStartMs) return;
  Clock& clock = Clock::instance();
  const qint64 nowMs = clock.nowMs();
  qint64 wall = wholeSeconds(nowMs - *s_.runStartMs);
  if (wall < s_.elapsedSeconds) {
    // The clock went back: keep what was counted and measure on from now.
    s_.runStartMs = nowMs - s_.elapsedSeconds * 1000;
    saveRunAnchor();
    return;
  }
  bool pastDayEnd = false;
  const QDate day = parseDayKey(s_.currentDayKey);
  if (day.isValid()) {
    const qint64 dayEndMs = clock.startOfDayMs(day.addDays(1));
    wall = std::min(wall, wholeSeconds(dayEndMs - *s_.runStartMs));
    pastDayEnd = nowMs >= dayEndMs;
  }
  const qint64 diff = wall - s_.elapsedSeconds;
  if (diff <= 0) return;

  const bool tracker = isTrackerActivity();
  const bool focus = isFocusPhase();
  const qint64 totalBefore = s_.todayTotal + s_.elapsedSeconds;
  const int streakBefore = s_.streak;
  auto credit = [&](qint64 secs) {
    if (!focus || secs <= 0) return;
    if (!tracker) {
      s_.sessionSeconds += secs;
      creditHourly(secs, *s_.runStartMs + s_.elapsedSeconds * 1000, pastDayEnd);
    }
    if (s_.selectedSubjectId && s_.hooks.onSubjectSeconds) s_.hooks.onSubjectSeconds(*s_.selectedSubjectId, s_.currentDayKey, secs);
  };
  auto afterCredit = [&] {
    if (!tracker) checkStudyDayCrossing(totalBefore);
    awardDailyCoin();
  };

  if (s_.mode == TimerMode::Pomodoro && lowerRemaining) {
    if (s_.remainingSeconds - diff < 1) {
      // The phase ran out while nothing ticked: credit it to its end, drop the rest.
      const qint64 credited = std::max<qint64>(0, s_.remainingSeconds);
      s_.remainingSeconds = 0;
      s_.elapsedSeconds += credited;
      credit(credited);
      afterCredit();
      stopSegment();
      return;
    }
    s_.remainingSeconds -= diff;
  }
  s_.elapsedSeconds = wall;
  if (s_.mode == TimerMode::Pomodoro && s_.isBreak) {
    afterCredit();
    saveTodayTotals();
    notify(Tick | (s_.streak != streakBefore ? Day : 0u));
    return;
  }
  credit(diff);
  afterCredit();
  saveTodayTotals();
  notify(Tick | (s_.streak != streakBefore ? Day : 0u));
}

// A bulk credit goes to the hour in which it is made. When it is made after the
// end of the segment's day (a resume past midnight), the credited seconds are the
// last ones of that day and go to the hours in which they passed.
void TimerProvider::creditHourly(qint64 seconds, qint64 creditEndMs, bool pastDayEnd) {
  Clock& clock = Clock::instance();
  if (!pastDayEnd) {
    s_.hourly[clock.now().time().hour()] += seconds;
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
    s_.hourly[hour] += chunk;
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
    if (s_.isRunning) catchUpFromWallClock();
    co_await checkDayRollover();
    if (!self) co_return;
    // After a rollover the run restarted at midnight: credit the new day too.
    if (s_.isRunning) catchUpFromWallClock();
  }
}

// ---------------------------------------------------------------------------
// Run anchor, device id, session anchor and heartbeat

QString TimerProvider::getDeviceId() {
  if (!s_.deviceId.isEmpty()) return s_.deviceId;
  auto& prefs = preferences();
  QString id = prefs.stringOr(kDeviceId);
  if (id.isEmpty()) {
    id = uuidV4();
    prefs.setString(kDeviceId, id);
  }
  s_.deviceId = id;
  return s_.deviceId;
}

void TimerProvider::saveRunAnchor() {
  if (!s_.runStartMs) return;
  preferences().setMany({
      {kRunAnchorActive, true},
      {kRunAnchorStartMs, *s_.runStartMs},
      {kRunAnchorSubjectId, s_.selectedSubjectId.value_or(QString())},
      {kRunAnchorTask, s_.currentTask},
      {kRunAnchorMode, timerModeName(s_.mode)},
      {kRunAnchorIsBreak, s_.isBreak},
      {kRunAnchorPomEndMs, s_.pomodoroEndMs},
      {kRunAnchorElapsed, s_.elapsedSeconds},
      {kRunAnchorSession, s_.sessionSeconds},
  });
}

void TimerProvider::clearRunAnchor() {
  s_.runStartMs.reset();
  s_.pomodoroEndMs = 0;
  preferences().removeKeys({kRunAnchorActive, kRunAnchorStartMs, kRunAnchorSubjectId, kRunAnchorTask,
                                      kRunAnchorMode, kRunAnchorIsBreak, kRunAnchorPomEndMs, kRunAnchorElapsed,
                                      kRunAnchorSession});
}

QCoro::Task<void> TimerProvider::restoreRunAnchor() {
  if (s_.isRunning) co_return;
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
  s_.selectedSubjectId = subject.isEmpty() ? std::nullopt : std::optional<QString>(subject);
  const QString task = prefs.stringOr(kRunAnchorTask);
  if (!task.isEmpty()) s_.currentTask = task;
  s_.mode = timerModeFromName(prefs.stringOr(kRunAnchorMode));
  s_.isBreak = prefs.boolOr(kRunAnchorIsBreak, false);
  if (s_.mode == TimerMode::Pomodoro) {
    const qint64 end = prefs.intOr(kRunAnchorPomEndMs, 0);
    const qint64 remaining = end < 1 ? 0 : wholeSeconds(end - now);
    if (remaining < 1) {
      // The phase ended while the app was closed: nothing is credited or logged.
      clearRunAnchor();
      co_return;
    }
    s_.remainingSeconds = remaining;
  }
  s_.elapsedSeconds = prefs.intOr(kRunAnchorElapsed, 0);
  s_.sessionSeconds = prefs.intOr(kRunAnchorSession, 0);
  s_.runStartMs = start;
  s_.isRunning = true;

  // In pomodoro mode the phase keeps its stored end: the catch-ups below credit
  // the seconds without lowering the remaining time again.
  if (start < clock.startOfDayMs(clock.today())) {
    s_.currentDayKey = dayKeyOfMs(start, clock);
    readDayKeys(s_.currentDayKey, true);
    catchUp(false);
    co_await checkDayRollover();
    if (!self) co_return;
  }
  catchUp(false);
  s_.isRunning = false;
  startTimer();
}

void TimerProvider::pushCurrentSessionAnchor(qint64 seconds, bool running, const std::optional<QString>& subjectId) {
  if (s_.applyingRemote) return;
  const auto user = cloudUser();
  if (!user || (s_.userId && *s_.userId != user->uid)) return;
  SessionAnchorWrite anchor{running, seconds, subjectId, timerModeName(s_.mode), getDeviceId()};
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
  if (s_.sessionSubscription && s_.sessionUserId == user->uid) return;
  s_.sessionSubscription.reset();
  s_.sessionUserId = user->uid;
  getDeviceId();
  auto onNext = [this](const std::optional<RemoteSession>& data) {
    try {
      onCurrentSessionDelivered(data);
    } catch (const std::exception& e) {
      log(QStringLiteral("currentSession live listener error: ") + errorText(e));
    }
  };
  auto onError = [this](const QString& error) { log(QStringLiteral("currentSession live listener error: ") + error); };
  s_.sessionSubscription = cloud_->listenSessionAnchor(*user, this, std::move(onNext), std::move(onError));
}

void TimerProvider::onCurrentSessionDelivered(const std::optional<RemoteSession>& data) {
  if (!data || data->lastDeviceId == getDeviceId()) return;
  applyRemoteSession(*data);
}

void TimerProvider::applyRemoteSession(const RemoteSession& data) {
  s_.applyingRemote = true;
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
    if (data.subjectId && data.subjectId != s_.selectedSubjectId) s_.selectedSubjectId = data.subjectId;
    if (running) {
      if (data.runStartedAtMs) {
        const qint64 since = wholeSeconds(now - *data.runStartedAtMs);
        if (since > 0) seconds += since;
      }
      if (s_.elapsedSeconds < seconds) s_.elapsedSeconds = seconds;
      // A local run stays local; only a stopped device mirrors.
      if (!s_.runStartMs) s_.mirroredSession = data;
      if (!s_.isRunning) {
        s_.isRunning = true;
        cancelTimer(s_.tickTimer);
        s_.tickTimer = clock.createTimer();
        connect(s_.tickTimer.get(), &ClockTimer::timeout, this, &TimerProvider::onRemoteTick);
        s_.tickTimer->start(1000);
      }
    } else {
      if (s_.isRunning) {
        if (s_.runStartMs) endLocalRunByRemoteStop(data);
        cancelTimer(s_.tickTimer);
        stopHeartbeat();
        s_.isRunning = false;
        clearRunAnchor();
      }
      s_.mirroredSession.reset();
      s_.elapsedSeconds = seconds;
    }
    notify(Everything);
  } catch (...) {
    s_.applyingRemote = false;
    throw;
  }
  s_.applyingRemote = false;
}

// Another device stopped the run this device was counting: the seconds counted
// here are a finished segment of their own, ending at that stop. (Left in
// sessionSeconds they would join this device's next segment, which starts later.)
// The elapsed time reaches this day's total through the day document the other
// device flushes; the hours and the longest segment were counted only here, so
// this device flushes its own figures into the document at once.
void TimerProvider::endLocalRunByRemoteStop(const RemoteSession& data) {
  Clock& clock = Clock::instance();
  const bool counted = isFocusPhase() && !isTrackerActivity() && s_.sessionSeconds > 0;
  if (counted) {
    s_.longestToday = std::max(s_.longestToday, s_.sessionSeconds);
    // A stale running state stops the run now; a stop ends it when it was written.
    const qint64 stopMs =
        data.isRunning ? clock.nowMs() : std::min(clock.nowMs(), data.lastHeartbeatMs.value_or(clock.nowMs()));
    const QDateTime end = clock.toLocal(stopMs);
    if (s_.hooks.onSessionComplete) s_.hooks.onSessionComplete(s_.sessionSeconds, end.addSecs(-s_.sessionSeconds), end);
  }
  s_.sessionSeconds = 0;
  if (counted) startDetached(syncTodayStats(true), QStringLiteral("syncTodayStats"));
}

void TimerProvider::onRemoteTick() {
  // The other device heartbeats every 30 s while it runs: one that went silent
  // (closed, crashed, offline) is treated as paused, as a stale delivery would be.
  if (s_.mirroredSession && s_.mirroredSession->lastHeartbeatMs &&
      (Clock::instance().nowMs() - *s_.mirroredSession->lastHeartbeatMs) / 60000 > 4) {
    const RemoteSession last = *s_.mirroredSession;
    applyRemoteSession(last);
    return;
  }
  if (rolloverDue()) startDetached(checkDayRollover(), QStringLiteral("checkDayRollover"));
  s_.elapsedSeconds += 1;
  awardDailyCoin();
  if (s_.mode == TimerMode::Pomodoro && s_.remainingSeconds > 0) s_.remainingSeconds -= 1;
  notify(Tick);
}

void TimerProvider::startHeartbeat() {
  cancelTimer(s_.heartbeatTimer);
  s_.heartbeatTimer = Clock::instance().createTimer();
  connect(s_.heartbeatTimer.get(), &ClockTimer::timeout, this, [this] {
    if (s_.isRunning) pushCurrentSessionAnchor(s_.elapsedSeconds, true, s_.selectedSubjectId);
  });
  s_.heartbeatTimer->start(30000);
}

void TimerProvider::stopHeartbeat() { cancelTimer(s_.heartbeatTimer); }

}  // namespace orv
