/*
 * Turns the timer's state and the display settings into the plain values a timer page draws, and
 * runs the steps around starting and stopping. The figures are computed afresh from arguments or
 * the provider's getters; only the list of faces is kept between calls. Two functions change the
 * timer: prepareStart fills in subject and task without starting a run, and stopAndFollowUp ends
 * the run and tells the caller which logger to open.
 */
#include "timer/TimerPageModel.h"

#include <algorithm>

#include "studylog/StudyDataProvider.h"
#include "timer/DisplaySettings.h"
#include "timer/TimerProvider.h"

namespace orv::timerpage {

qint64 clockSeconds(TimerMode mode, bool timelapse, qint64 todayTotal, qint64 elapsed, qint64 remaining) {
  if (mode == TimerMode::Pomodoro) return remaining;
  return timelapse ? todayTotal + elapsed : elapsed;
}

qint64 clockSeconds(const TimerProvider& t, const DisplaySettings& d) {
  return clockSeconds(t.mode(), d.timelapseMode(), t.todayTotal(), t.elapsedSeconds(), t.remainingSeconds());
}

// Negative input reads as zero. 3725 seconds gives 1, 2 and 5; 90000 gives 25 hours.
ClockReading splitClock(qint64 s) {
  s = std::max<qint64>(s, 0);
  return {s / 3600, int((s % 3600) / 60), int(s % 60)};
}

const QStringList& clockFaces() {
  static const QStringList faces = {
      QStringLiteral("Orbitron"),   QStringLiteral("Chakra Petch"), QStringLiteral("Roboto Mono"),
      QStringLiteral("Source Code Pro"), QStringLiteral("Space Mono"), QStringLiteral("Rajdhani"),
      QStringLiteral("Audiowide"),  QStringLiteral("Oxanium"),      QStringLiteral("Share Tech Mono"),
      QStringLiteral("VT323")};
  return faces;
}

QString clockFaceFor(const QString& selectedFont) {
  return clockFaces().contains(selectedFont, Qt::CaseSensitive) ? selectedFont : clockFaces().front();
}

QString digitCounterKey(const QString& face, quint32 accentArgb) {
  return face + QLatin1Char('-') + QString::number(accentArgb);
}

PageLayout pageLayoutFor(int width, int height) {
  if (width >= 640 && width > height) return width >= 1080 ? PageLayout::WideWithTodayCard : PageLayout::Wide;
  return PageLayout::Narrow;
}

// 1800 seconds against a largest hour of 3600 gives f = 0.5, so height 17 and opacity 0.675. f is
// capped at 1 should seconds exceed largestHour.
HourBar hourBar(qint64 seconds, qint64 largestHour) {
  if (seconds <= 0) return {};
  const double m = double(std::max<qint64>(largestHour, 1));
  const double f = std::min(1.0, double(seconds) / m);
  return {26 * f + 4, 0.35 + 0.65 * f, false};
}

TodayFigures todayFigures(const TimerProvider& t) {
  return {t.todayTotal() + t.elapsedSeconds(), std::max(t.longestSessionToday(), t.sessionSeconds()), t.streak()};
}

bool prepareStart(TimerProvider& timer, const StudyDataProvider& studyData) {
  const std::optional<QString> active = studyData.activeSubjectId();
  if (!timer.selectedSubjectId() && active) timer.setSelectedSubject(active);
  if (const auto subject = studyData.activeSubject()) timer.setCurrentTask(subject->name);
  return active && *active == kRecallActivity;
}

StopFollowUp stopAndFollowUp(TimerProvider& timer) {
  // Both answers are read before stopTimer, so they rest on the subject of the run whatever
  // stopping does to the selection.
  const bool mcqs = timer.selectedSubjectId() == QStringLiteral("mcqs");
  const bool running = timer.selectedSubjectId() == QStringLiteral("running");
  timer.stopTimer();
  if (mcqs) return StopFollowUp::McqLogger;
  if (running) return StopFollowUp::DistanceLogger;
  return StopFollowUp::None;
}

}  // namespace orv::timerpage
