#pragma once
// The link from the timer to the study log: each counted second goes to the
// selected subject's seconds of the day, and a finished focus segment becomes a
// logged study session. What the app shows for a logged session or a break gap
// (a message, the break dialog) is passed in by the caller; a null callback
// shows nothing. The link holds guards, so a call after either holder is gone
// does nothing.
#include <functional>

#include <QtGlobal>

namespace orv {

class StudyDataProvider;
class TimerProvider;
struct SessionLoggedNotice;

struct StudyLogLinkViews {
  std::function<void(const SessionLoggedNotice& notice)> sessionLogged;
  // The pause between two runs, in seconds.
  std::function<void(qint64 gapSeconds)> breakDetected;
};

// Fills the timer's hooks; replaces any set before.
void linkTimerToStudyLog(TimerProvider& timer, StudyDataProvider& studyData, StudyLogLinkViews views = {});

}  // namespace orv
