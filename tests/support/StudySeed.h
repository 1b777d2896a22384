#pragma once
// Sample study data for screenshots, demonstrations and benchmarks, written
// through the holders' own operations (nothing is written to storage directly):
// four subjects, the MCQ, running and workout trackers, and for each day timed
// focus sessions, breaks between them, MCQs, kilometres, an occasional manual
// log and a rest day each week. The same seed gives the same data.
#include <QDate>
#include <qcoro/qcorotask.h>

namespace orv {
class BreaksProvider;
class FakeClock;
class StudyDataProvider;
class TimerProvider;

struct StudySeedOptions {
  QDate lastDay;          // the last seeded day (usually today)
  int days = 30;
  unsigned seed = 7;
  // Run the timer through each session on the fake clock (fills the hourly
  // histogram and the longest session). Without it the day totals are added
  // with addDailyTime and the sessions logged directly, which is much faster.
  bool runTimer = true;
};

// Moves clock through the seeded days and leaves it at the end of the last one
// (or wherever it was, when that is later).
QCoro::Task<void> seedStudyData(TimerProvider& timer, StudyDataProvider& study, BreaksProvider& breaks,
                                FakeClock& clock, StudySeedOptions options);

}  // namespace orv
