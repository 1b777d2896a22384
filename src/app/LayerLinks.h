#pragma once
// The links the lower folders' seams get over the timer, which lies above
// them: the score ledger's cloud reads and change signal, the achievements'
// figures, and the study log's readings of the timer and correction of a
// day's total. Made by the composition root (AppHolders); tests that build
// holders by hand use them too.
#include <functional>
#include <memory>

#include "studylog/DayLog.h"
#include "studylog/StudyTimer.h"

namespace orv {

class ScoreLedger;
class TimerFiguresSource;
class TimerProvider;

// The ledger reads the signed-in user's document through the timer's cloud
// seam and reloads through the timer; valuesChanged() follows the timer's
// dayFiguresChanged() (the ledger's own changes and the timer's loads, not the
// seconds of a run). The ledger may outlive the timer: it then reads nothing.
void linkScoreLedger(ScoreLedger& ledger, TimerProvider& timer);

// The timer's figures, with today's date of the clock; changed() follows the
// timer's ticks and day figures.
std::unique_ptr<TimerFiguresSource> timerFiguresOf(TimerProvider& timer);

// What the study log's reports read of the timer now.
TimerReadings timerReadingsOf(const TimerProvider& timer);
// The timer as the study log reads it; changed() follows every signal of the timer.
std::unique_ptr<StudyTimer> studyTimerOf(TimerProvider& timer);

// The timer's addDailyTime / subtractDailyTime. The getter is called at each
// correction, so a timer that is created lazily comes into being only then.
DayTotalCorrection dayTotalCorrectionOf(std::function<TimerProvider&()> timer);
DayTotalCorrection dayTotalCorrectionOf(TimerProvider& timer);

}  // namespace orv
