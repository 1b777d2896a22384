/*
 * Adapts TimerProvider to the narrow interfaces that the score ledger, achievements and study log
 * use. Values are read from the timer at each call and not cached here, while its signals are
 * forwarded as change notifications. The two adapter classes and the reference form of
 * dayTotalCorrectionOf keep a plain reference, so the timer must outlive their use; the ledger
 * link holds a QPointer instead.
 */
#include "app/LayerLinks.h"

#include <QPointer>

#include "common/Clock.h"
#include "platform/auth/AuthService.h"
#include "progression/AchievementsProvider.h"
#include "progression/ScoreLedger.h"
#include "studylog/DayLog.h"
#include "studylog/StudyTimer.h"
#include "timer/TimerProvider.h"

namespace orv {

namespace {

// Gives nullopt when the timer is gone or nobody is signed in. The pointer is taken by value so
// that the coroutine owns its copy, and it is checked once, before the read starts; the timer is
// not touched after the await.
QCoro::Task<std::optional<QVariantMap>> linkedUserDocument(QPointer<TimerProvider> timer) {
  if (!timer) co_return std::nullopt;
  const std::optional<auth::AuthUser> user = timer->cloudUser();
  if (!user) co_return std::nullopt;
  const auth::AuthUser reader = *user;  // named before awaiting
  co_return co_await timer->cloudService().readUserDocument(reader);
}

class LinkedTimerFigures final : public TimerFiguresSource {
 public:
  explicit LinkedTimerFigures(TimerProvider& timer) : timer_(timer) {
    // The figures hold the running segment and the day's figures, not the run state.
    connect(&timer, &TimerProvider::ticked, this, &TimerFiguresSource::changed);
    // A start or stop alone does not notify: runChanged is left out on purpose of the figures
    // above.
    connect(&timer, &TimerProvider::dayFiguresChanged, this, &TimerFiguresSource::changed);
  }
  TimerFigures figures() const override {
    TimerFigures f;
    f.dayTotals = timer_.dayTotals();
    f.todayTotalSeconds = timer_.todayTotal();
    f.elapsedSeconds = timer_.elapsedSeconds();
    f.sessionStudySeconds = timer_.sessionSeconds();
    f.todayLongestSeconds = timer_.longestToday();
    f.todayHourlySeconds = timer_.hourly();
    f.studyStreak = timer_.streak();
    f.today = Clock::instance().today();
    return f;
  }

 private:
  TimerProvider& timer_;
};

class LinkedStudyTimer final : public StudyTimer {
 public:
  explicit LinkedStudyTimer(TimerProvider& timer) : timer_(timer) {
    // Forwards runChanged too, unlike LinkedTimerFigures, so starting or stopping a run also
    // notifies. The braced list needs one pointer type; a signal with other parameters would need
    // its own connect.
    for (auto signal : {&TimerProvider::ticked, &TimerProvider::runChanged, &TimerProvider::dayFiguresChanged})
      connect(&timer, signal, this, &StudyTimer::changed);
  }
  TimerReadings readings() const override { return timerReadingsOf(timer_); }
  QList<qint64> hourlySecondsOn(QDate date) const override { return timer_.hourlySecondsOn(date); }
  qint64 longestSessionOn(QDate date) const override { return timer_.longestSessionOn(date); }
  void focusOn(const QString& subjectId, const QString& name) override {
    timer_.setSelectedSubject(subjectId);
    timer_.setCurrentTask(name);
  }
  QCoro::Task<SyncOutcome> syncTimerStats() override { return timer_.syncTimerStats(); }

 private:
  TimerProvider& timer_;
};

}  // namespace

TimerReadings timerReadingsOf(const TimerProvider& timer) {
  TimerReadings r;
  r.todayTotal = timer.todayTotal();
  r.elapsedSeconds = timer.elapsedSeconds();
  r.dayTotals = timer.dayTotals();
  r.selectedSubjectId = timer.selectedSubjectId();
  return r;
}

std::unique_ptr<StudyTimer> studyTimerOf(TimerProvider& timer) { return std::make_unique<LinkedStudyTimer>(timer); }

void linkScoreLedger(ScoreLedger& ledger, TimerProvider& timer) {
  // Signal to signal: Qt drops the connection when either object is destroyed, so nothing needs
  // undoing.
  QObject::connect(&timer, &TimerProvider::dayFiguresChanged, &ledger, &ScoreLedger::valuesChanged);
  ScoreLedger::CloudReads reads;
  QPointer<TimerProvider> guard(&timer);
  reads.userDocument = [guard] { return linkedUserDocument(guard); };
  reads.reload = [guard] {
    // The result is dropped, so the ledger cannot tell from this call whether or when the load
    // succeeded.
    if (guard) (void)guard->loadPreferencesFromCloud();
  };
  ledger.setCloudReads(std::move(reads));
}

std::unique_ptr<TimerFiguresSource> timerFiguresOf(TimerProvider& timer) {
  return std::make_unique<LinkedTimerFigures>(timer);
}

DayTotalCorrection dayTotalCorrectionOf(std::function<TimerProvider&()> timer) {
  DayTotalCorrection c;
  // Both closures keep their own copy of the getter and hand back the timer's result unchanged.
  c.add = [timer](QString dayKey, qint64 seconds) { return timer().addDailyTime(std::move(dayKey), seconds); };
  c.subtract = [timer](QString dayKey, qint64 seconds) { return timer().subtractDailyTime(std::move(dayKey), seconds); };
  return c;
}

DayTotalCorrection dayTotalCorrectionOf(TimerProvider& timer) {
  // The explicit reference return type is needed: without it the lambda would try to return a
  // copy, and a QObject cannot be copied.
  return dayTotalCorrectionOf([&timer]() -> TimerProvider& { return timer; });
}

}  // namespace orv
