#pragma once
// The handlers of the timer's four callback slots, filled by the home shell:
// counted seconds go to the subject's seconds of the day in the study log, a
// finished focus segment becomes a logged study session with a 3-second
// "Session Logged" message, and a break gap opens the break dialog. Messages
// and the dialog use context; once context is gone the seconds and sessions
// are still logged, but nothing is shown (and the gap is not logged).
class QWidget;

namespace orv {

class BreaksProvider;
class StudyDataProvider;
class TimerProvider;
struct SessionLoggedNotice;

void installTimerSlots(TimerProvider& timer, StudyDataProvider& studyData, BreaksProvider& breaks, QWidget* context);

// The confirmation of a logged segment: a green badge, "Session Logged" and the length.
void showSessionLogged(QWidget* context, const SessionLoggedNotice& notice);

}  // namespace orv
