/*
 * Passes three of the timer's signals on as one and copies its figures into a reading on demand.
 */
#include "buddy/BuddyTimer.h"

#include "timer/TimerProvider.h"

namespace orv {

TimerBuddySource::TimerBuddySource(TimerProvider& timer, QObject* parent) : BuddyTimerSource(parent), timer_(timer) {
  for (auto signal : {&TimerProvider::ticked, &TimerProvider::runChanged, &TimerProvider::dayFiguresChanged})
    connect(&timer_, signal, this, &BuddyTimerSource::changed);
}

BuddyTimerReading TimerBuddySource::read() const {
  BuddyTimerReading r;
  r.todayTotal = timer_.todayTotal();
  r.running = timer_.isRunning();
  // The elapsed time is asked for only during a run, so a stopped timer reads as 0.
  r.segmentSeconds = r.running ? timer_.elapsedSeconds() : 0;
  r.subjectId = timer_.selectedSubjectId().value_or(QString());
  return r;
}

}  // namespace orv
