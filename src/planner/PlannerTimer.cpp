/*
 * Passes the planner's questions and day-off changes on to the study timer, with a null check in
 * each method so that screens work without one. The rest-day toggle is built on these calls and
 * holds the rules for adding a day.
 */
#include "planner/PlannerTimer.h"

#include "common/DayKeys.h"
#include "timer/TimerProvider.h"

namespace orv {

// Each signal gets its own connection and copy of fn, so fn may run several times for one change
// and should be cheap to repeat. The connections end when context is destroyed.
void PlannerTimerLink::onChange(QObject* context, std::function<void()> fn) const {
  if (!timer_) return;
  // Today's seconds move with the ticks, the rest days with the day's figures,
  // the running segment counts only outside a break.
  for (auto signal : {&TimerProvider::ticked, &TimerProvider::runChanged, &TimerProvider::dayFiguresChanged})
    QObject::connect(timer_, signal, context, fn);
}

// With 3600 finished seconds and 120 elapsed this gives 3720, or 3600 during a break.
qint64 PlannerTimerLink::todaySeconds() const {
  if (!timer_) return 0;
  const qint64 running = timer_->isRunning() && !timer_->isBreak() ? timer_->elapsedSeconds() : 0;
  return timer_->todayTotal() + running;
}

qint64 PlannerTimerLink::secondsOn(QDate date) const { return timer_ ? timer_->dayTotals().value(date, 0) : 0; }

bool PlannerTimerLink::isDayOff(const QString& dayKey) const { return timer_ && timer_->dayOffs().contains(dayKey); }

int PlannerTimerLink::countDayOffsInMonth(QDate date) const { return timer_ ? timer_->countDayOffsInMonth(date) : 0; }

void PlannerTimerLink::addDayOff(const QString& dayKey) {
  if (timer_) timer_->addDayOff(dayKey);
}

void PlannerTimerLink::removeDayOff(const QString& dayKey) {
  if (timer_) timer_->removeDayOff(dayKey);
}

void PlannerTimerLink::syncDailyTotals() {
  if (timer_) timer_->syncDailyTotals();
}

// Removal comes first, so a rest day can be taken back even when it is past or its month is full.
// The limit counts the month of date, not of today: with four already there, a fifth is refused.
RestDayOutcome toggleRestDay(PlannerTimerLink& timer, QDate date, QDate today) {
  const QString key = dayKey(date);
  if (timer.isDayOff(key)) {
    timer.removeDayOff(key);
    return RestDayOutcome::Removed;
  }
  if (date < today) return RestDayOutcome::PastDay;
  if (timer.countDayOffsInMonth(date) >= kMaxDayOffsPerMonth) return RestDayOutcome::MonthFull;
  timer.addDayOff(key);
  return RestDayOutcome::Added;
}

}  // namespace orv
