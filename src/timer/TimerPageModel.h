#pragma once
// What the timer page and its clock show, and what its Start and Stop buttons
// do, kept apart from the widgets: the clock's seconds and face, the page
// layout for a body size, the today card's hour bars, and the calls into the
// timer and the study log.
#include <QString>
#include <QStringList>
#include <optional>

namespace orv {

class DisplaySettings;
class StudyDataProvider;
class TimerProvider;
enum class TimerMode;

namespace timerpage {

// The seconds the clock shows: stopwatch with timelapse, today's finished
// total plus the segment; stopwatch without, the segment; pomodoro, what is
// left of the phase.
qint64 clockSeconds(TimerMode mode, bool timelapse, qint64 todayTotal, qint64 elapsed, qint64 remaining);
qint64 clockSeconds(const TimerProvider& timer, const DisplaySettings& display);

struct ClockReading {
  qint64 hours = 0;  // not wrapped at 24
  int minutes = 0;
  int seconds = 0;
};
ClockReading splitClock(qint64 seconds);

// The ten clock faces, in the settings' order.
const QStringList& clockFaces();
// The face of selectedFont by exact comparison; any other name gives "Orbitron".
QString clockFaceFor(const QString& selectedFont);
// The rolling counters' identity: the face, "-" and the accent's 32-bit value.
QString digitCounterKey(const QString& face, quint32 accentArgb);

enum class PageLayout { Narrow, Wide, WideWithTodayCard };
PageLayout pageLayoutFor(int width, int height);

// One hour of the today card: 26 s / m + 4 high at 0.35 + 0.65 s / m opacity
// (m the day's largest hour, at least 1); an empty hour is a 3-high faint bar.
struct HourBar {
  double height = 3;
  double opacity = 0.07;
  bool empty = true;
};
HourBar hourBar(qint64 seconds, qint64 largestHour);

// The today card's three figures.
struct TodayFigures {
  qint64 today = 0;    // finished total + the segment
  qint64 longest = 0;  // today's longest or the run's counted seconds
  int streak = 0;
};
TodayFigures todayFigures(const TimerProvider& timer);

// Start, up to the run itself: gives the timer the active subject when it has
// none and sets the task label to the active subject's name. True when the
// active subject is the flash-card activity, whose due cards decide next.
bool prepareStart(TimerProvider& timer, const StudyDataProvider& studyData);

// Stop, and which logger follows it.
enum class StopFollowUp { None, McqLogger, DistanceLogger };
StopFollowUp stopAndFollowUp(TimerProvider& timer);

inline const QString kRecallActivity = QStringLiteral("orvane_recall");

}  // namespace timerpage
}  // namespace orv
