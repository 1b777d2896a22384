#pragma once
// TimerProvider: the state holder of the study timer. It runs stopwatch and
// pomodoro segments on a 1-second tick, keeps today's totals, the hourly
// histogram, the per-day map, the study streak and day-offs. It feeds the
// score ledger (progression/) its day figures, reads break tracking from the
// display settings (DisplaySettings) and carries both into the user document.
//
// Other holders and screens read the state through the const getters and
// follow the signals of what they show; only the provider writes it. ticked()
// comes every second while a run is active; runChanged() and
// dayFiguresChanged() come when the run or the day's figures change, so a
// view of the streak or the coins does no work on the seconds in between.
//
// Time: all wall time and timers come from Clock::instance(). The elapsed time
// of a run is derived from the wall clock (runStartMs), not from counting
// ticks, so a late tick loses nothing; a wall clock that went back re-anchors
// the run without crediting or losing seconds.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "platform/AppLifecycle.h"
#include "common/SyncOutcome.h"
#include "progression/ScoreLedger.h"
#include "timer/TimerCloud.h"

namespace orv {

class ClockTimer;
class DisplaySettings;
class Preferences;
class TimerNotifications;
namespace auth {
class AuthService;
struct AuthUser;
}  // namespace auth
namespace cloud {
class ListenerRegistration;
}  // namespace cloud

enum class TimerMode { Pomodoro, Stopwatch };

// "pomodoro" / "stopwatch"; any other text reads as stopwatch.
QString timerModeName(TimerMode mode);
TimerMode timerModeFromName(const QString& name);

// What the provider talks to besides the preference store and the clock.
struct TimerServices {
  std::shared_ptr<TimerCloud> cloud;            // null: no cloud (the timer lives on the preference store)
  TimerNotifications* notifications = nullptr;  // not owned; null: TimerNotifications::instance()
  auth::AuthService* auth = nullptr;            // not owned; null: never signed in
  bool followAppState = true;  // follow AppLifecycle::instance() (paused / resumed)
  // The score, coins, tiers and seasons; not owned. Null: a ledger of the
  // provider's own on its preference store.
  ScoreLedger* ledger = nullptr;
  // The display settings (break tracking is read from them); not owned. Null:
  // a holder of the provider's own on its preference store.
  DisplaySettings* display = nullptr;
};

// What the timer hands on; an unset callback is skipped.
struct TimerHooks {
  // One counted study second (or a batch of them) of the selected subject.
  std::function<void(const QString& subjectId, const QString& dayKey)> onSubjectSecond;
  std::function<void(const QString& subjectId, const QString& dayKey, qint64 seconds)> onSubjectSeconds;
  // A finished focus segment with its counted seconds.
  std::function<void(qint64 countedSeconds, const QDateTime& start, const QDateTime& end)> onSessionComplete;
  // A pause between two runs (seconds), when break tracking is on.
  std::function<void(qint64 gapSeconds)> onBreakDetected;
};

class TimerProvider : public QObject {
  Q_OBJECT
 public:
  using DayMap = QMap<QDate, qint64>;

  // prefs: the preference store the timer keeps its keys in (not owned; it
  // must outlive the provider).
  explicit TimerProvider(Preferences& prefs, TimerServices services = {}, QObject* parent = nullptr);
  ~TimerProvider() override;
  TimerProvider(const TimerProvider&) = delete;
  TimerProvider& operator=(const TimerProvider&) = delete;

  // ---- Reading the state; the signal that follows each figure is named ----
  // The running segment (ticked()):
  qint64 elapsedSeconds() const { return s_.elapsedSeconds; }  // the current segment, any phase
  qint64 sessionSeconds() const { return s_.sessionSeconds; }  // study seconds counted in the segment
  qint64 remainingSeconds() const { return s_.remainingSeconds; }
  // The hours of currentDayKey (24): ticked() for the running hour, dayFiguresChanged() for the rest.
  const QList<qint64>& hourly() const { return s_.hourly; }
  // The run (runChanged()):
  bool isRunning() const { return s_.isRunning; }
  const QString& currentTask() const { return s_.currentTask; }
  TimerMode mode() const { return s_.mode; }
  bool isBreak() const { return s_.isBreak; }
  int pomodoroMinutes() const { return s_.pomodoroMinutes; }
  int breakMinutes() const { return s_.breakMinutes; }
  std::optional<qint64> runStartMs() const { return s_.runStartMs; }  // set exactly while a local run exists
  const std::optional<QString>& selectedSubjectId() const { return s_.selectedSubjectId; }
  // The day's figures (dayFiguresChanged()):
  qint64 longestToday() const { return s_.longestToday; }
  qint64 todayTotal() const { return s_.todayTotal; }  // finished segments of currentDayKey
  const QString& currentDayKey() const { return s_.currentDayKey; }
  int streak() const { return s_.streak; }
  const DayMap& dayTotals() const { return s_.dayTotals; }  // finished seconds per local date
  const std::optional<QString>& userId() const { return s_.userId; }
  const QSet<QString>& dayOffs() const { return s_.dayOffs; }
  // Score, coins, tiers and seasons: the ledger's, which the timer feeds with
  // its day figures (its changes come as dayFiguresChanged() too).
  ScoreLedger& ledger() const { return *ledger_; }

  // A day's hours (24 entries) and longest segment, and today's longest
  // including the running one; the day-offs of a date's month.
  qint64 longestSessionToday() const;
  qint64 longestSessionOn(QDate date) const;
  QList<qint64> hourlySecondsOn(QDate date) const;
  int countDayOffsInMonth(QDate date) const;
  QString todayKey() const;

  // The callbacks of counted seconds, finished segments and break gaps, set
  // once by the code that links the timer to the study log.
  void setHooks(TimerHooks hooks) { s_.hooks = std::move(hooks); }
  const TimerHooks& hooks() const { return s_.hooks; }

  // ---- Services ----
  TimerCloud& cloudService() const { return *cloud_; }
  // The notification sink in use, or null when none is installed (then nothing is shown).
  TimerNotifications* notifications() const;
  // The signed-in, non-anonymous user, if any.
  std::optional<auth::AuthUser> cloudUser() const;
  // The preference store this provider keeps its keys in.
  Preferences& preferences() const { return prefs_; }

  // ---- What the screens and the other holders do ----
  void startTimer();
  void stopTimer();
  void setSelectedSubject(const std::optional<QString>& subjectId);
  void setCurrentTask(const QString& label);
  void addDayOff(const QString& dayKey);
  void removeDayOff(const QString& dayKey);
  // The full sync of every locally held day with the day documents.
  QCoro::Task<SyncOutcome> syncDailyTotals();
  // "Sync Data" and the drawer's sync: today's figures and leaderboard entries
  // pushed (forced) from the local data, then the full sync.
  QCoro::Task<SyncOutcome> syncTimerStats();
  // Manual edits of a day's total (the daily report's edits of timed sessions).
  // A lowered day carries a correction mark until its exact value has reached
  // its day document; a lowered today is written there at once.
  QCoro::Task<void> addDailyTime(QString dayKey, qint64 seconds);
  QCoro::Task<void> subtractDailyTime(QString dayKey, qint64 seconds);
  // Takes the user document's "preferences" map into the display settings',
  // the timer's and the ledger's values.
  QCoro::Task<void> loadPreferencesFromCloud();

 Q_SIGNALS:
  // Each second of a run (this device's or another device's mirrored one) and
  // after seconds that passed without ticks were credited: the running
  // segment's seconds (elapsedSeconds, sessionSeconds, remainingSeconds) and
  // the running hour of hourly().
  void ticked();
  // The run started or stopped, its pomodoro phase or lengths, its subject or
  // task changed (isRunning, isBreak, mode, the minutes, selectedSubjectId,
  // currentTask).
  void runChanged();
  // The day's figures changed: today's total and longest segment, the hours,
  // the streak, the per-day totals, the day-offs or the day key; the ledger's
  // score, coins, tiers or seasons; or the account's data was loaded or reset.
  void dayFiguresChanged();

 private:
  // Tests and the screenshot tools set figures and run single steps through
  // timer/TimerTestSeam.h.
  friend class TimerTestSeam;

  void setCloud(std::shared_ptr<TimerCloud> cloud);  // null: no cloud

  // ---- Running the timer ----
  void toggleTimer();
  void onTimerTick();
  void catchUpFromWallClock();
  QCoro::Task<void> onAppLifecycleChanged(AppLifecycleState state);
  bool isTrackerActivity() const;
  // Stopwatch mode or a pomodoro focus phase.
  bool isFocusPhase() const { return s_.mode == TimerMode::Stopwatch || !s_.isBreak; }

  // ---- Run anchor (preferences) and session anchor (cloud) ----
  QString getDeviceId();
  void saveRunAnchor();
  void clearRunAnchor();
  QCoro::Task<void> restoreRunAnchor();
  void pushCurrentSessionAnchor(qint64 seconds, bool running, const std::optional<QString>& subjectId);
  void startHeartbeat();
  void stopHeartbeat();
  // A delivered state of the session anchor (nullopt: no document); the own
  // device's writes are ignored.
  void onCurrentSessionDelivered(const std::optional<RemoteSession>& data);
  // Applies a state written by another device.
  void applyRemoteSession(const RemoteSession& data);
  // The tick while another device's run is mirrored: no study seconds.
  void onRemoteTick();

  // ---- Day totals, rollover and streak ----
  void saveTodayTotals();
  void saveDayTotals(const QString& dayKey);
  bool rolloverDue() const;
  QCoro::Task<void> checkDayRollover();
  void startMinuteTimer();
  void computeStudyStreak();
  void updateStreakReminder();

  // ---- Day documents (local side; the cloud side is TimerCloud) ----
  // Each sync step returns its outcome (it also prints a failure); a forced
  // flush includes the day's leaderboard entries.
  QCoro::Task<SyncOutcome> syncTodayStats(bool force = false);
  QCoro::Task<SyncOutcome> flushDayStats(QString dayKey, bool force = false);
  QCoro::Task<SyncOutcome> syncDailyStatsToCloud(QString dayKey, bool force);
  void listenTodayStats();
  void listenCurrentSession();
  QCoro::Task<void> correctImpossibleDailyTotal();
  // A delivered state of the day document of `dayKey` for `uid` (nullopt: no document).
  void onTodayStatsChanged(const QString& uid, const QString& dayKey, const std::optional<DayStats>& doc);
  // The correction mark this device's figures of the day reflect (epoch ms; 0: none).
  qint64 correctionMark(const QString& dayKey) const;

  // ---- Leaderboard entries ----
  // The leaderboard step of a day flush: removes today's daily entry of an
  // impossible day, else writes the entries (unforced at most once per 5 minutes a day).
  QCoro::Task<SyncOutcome> updateLeaderboards(auth::AuthUser user, QString dayKey, bool forced);
  // Writes the daily, weekly and monthly entries of dayKey with totalSeconds as that day's total.
  QCoro::Task<SyncOutcome> syncLeaderboard(auth::AuthUser user, QString dayKey, qint64 totalSeconds);
  // After a manual edit of an earlier day: that day's entries from its stored figures.
  QCoro::Task<SyncOutcome> repushDayLeaderboards(auth::AuthUser user, QString dayKey);
  QCoro::Task<QString> leaderboardDisplayName(auth::AuthUser user);
  QCoro::Task<void> removeFromLeaderboard(auth::AuthUser user, QString dayKey);

  // ---- Day-offs and settings ----
  void saveDayOffs();
  QCoro::Task<void> syncDayOffsToCloud();
  QCoro::Task<void> loadDayOffs();
  QCoro::Task<void> loadDayOffsFromCloud();
  void savePreferences();
  // Merges the "preferences" map (and the top-level score) into the user document.
  QCoro::Task<void> syncPreferencesToCloud();
  // The keys of the user document's "preferences" map: the display settings',
  // the pomodoro lengths and the ledger's.
  QVariantMap preferencesMap() const;
  // The same keys and values in one list, which both the preference store and
  // the "preferences" map are written from (an unset date is an invalid QVariant).
  QList<std::pair<QString, QVariant>> preferenceValues() const;

  // ---- Loading, user changes, reset ----
  QCoro::Task<void> loadTimerState();
  QCoro::Task<void> onAuthUserChanged(std::optional<auth::AuthUser> user);
  QCoro::Task<void> resetForSignOut();
  // Clears the local data when another account owns it, then records the
  // signed-in account as its owner (nothing while signed out).
  QCoro::Task<void> claimLocalData();

  // ---- The ledger fed with the day figures ----
  void awardDailyCoin();
  QCoro::Task<void> awardDailySynapseScore(QString dayKey);
  QCoro::Task<void> backfillSynapseScore();

  // What a change touched; notify() emits the signal of each, in the order
  // ticked, runChanged, dayFiguresChanged.
  static constexpr unsigned Tick = 1, Run = 2, Day = 4, Everything = Tick | Run | Day;
  void notify(unsigned changes);
  void handleAuthState(const std::optional<auth::AuthUser>& user);
  QCoro::Task<void> chainUserChange(QCoro::Task<void> previous, std::optional<auth::AuthUser> user);
  // Runs a task to completion in the background, printing a failure.
  void startDetached(QCoro::Task<void> task, const QString& what);
  void startDetached(QCoro::Task<SyncOutcome> task, const QString& what);
  void stopSegment();
  void creditRunSeconds(qint64 seconds);
  void catchUp(bool lowerRemaining);
  void creditHourly(qint64 seconds, qint64 creditEndMs, bool pastDayEnd);
  void checkStudyDayCrossing(qint64 totalBefore);
  void cancelTimer(std::unique_ptr<ClockTimer>& timer);
  void logTimerStarted();
  void logTimerStopped(qint64 countedSeconds);
  void readDayKeys(const QString& dayKey, bool keepHourlyWhenMissing);
  void log(const QString& text) const;

  void endLocalRunByRemoteStop(const RemoteSession& data);
  QCoro::Task<void> mergeDailyStats(auth::AuthUser user, QString dayKey);
  QCoro::Task<void> syncDayDocuments(auth::AuthUser user, DayMap& map);
  void setCorrectionMark(const QString& dayKey, qint64 mark);

  // The timer's data model, in declaration order. Only the provider (and the
  // test seam) writes it.
  struct State {
    std::unique_ptr<cloud::ListenerRegistration> todayStatsSubscription;
    std::optional<QString> todayStatsDayKey;
    std::optional<QString> todayStatsUserId;
    std::unique_ptr<cloud::ListenerRegistration> sessionSubscription;
    std::optional<QString> sessionUserId;
    QString deviceId;                          // prefs "device_id"
    std::unique_ptr<ClockTimer> heartbeatTimer;  // 30 s while a local run is active
    std::unique_ptr<ClockTimer> minuteTimer;     // 60 s day-rollover check
    bool applyingRemote = false;
    qint64 elapsedSeconds = 0;   // the current segment, any phase
    qint64 sessionSeconds = 0;   // study seconds counted in the segment
    qint64 longestToday = 0;     // prefs "longest_" + day
    qint64 todayTotal = 0;       // finished segments of currentDayKey; prefs "total_" + day
    QList<qint64> hourly = QList<qint64>(24, 0);  // prefs "hourly_" + day
    std::unique_ptr<ClockTimer> tickTimer;
    bool isRunning = false;
    QString currentTask = QStringLiteral("General Study");
    QString currentDayKey;
    int streak = 0;
    std::optional<QString> leaderboardName;
    std::optional<QString> leaderboardNameUserId;
    TimerMode mode = TimerMode::Stopwatch;
    bool isBreak = false;
    int pomodoroMinutes = 25;
    int breakMinutes = 5;
    qint64 remainingSeconds = 1500;
    std::optional<qint64> runStartMs;  // set exactly while a local run exists
    qint64 pomodoroEndMs = 0;
    DayMap dayTotals;  // finished seconds per local date
    std::optional<QDateTime> lastLeaderboardPushAt;
    std::optional<QString> lastLeaderboardPushDay;
    std::optional<QString> userId;
    QSet<QString> dayOffs;  // prefs "day_offs"
    std::optional<QString> selectedSubjectId;
    int lastHourNotified = 0;
    int endedPhases = 0;
    QCoro::Task<void> userChangeChain;  // handling of the last sign-in change
    QMetaObject::Connection authSubscription;
    std::optional<QDateTime> breakStart;
    bool rolloverInProgress = false;
    // The last state of another device applied while its run is mirrored: a
    // mirror whose heartbeat has gone stale stops by itself.
    std::optional<RemoteSession> mirroredSession;

    TimerHooks hooks;
  };
  State s_;

  QCoro::Task<void> mergeUserFields(QVariantMap fields);

  std::shared_ptr<TimerCloud> cloud_;
  Preferences& prefs_;
  TimerNotifications* notifications_ = nullptr;
  auth::AuthService* auth_ = nullptr;
  std::unique_ptr<ScoreLedger> ownLedger_;
  ScoreLedger* ledger_ = nullptr;
  std::unique_ptr<DisplaySettings> ownDisplay_;
  DisplaySettings* display_ = nullptr;
};

}  // namespace orv
