/*
 * Connects the timer's hooks to the study data by closures that own the view callbacks and hold
 * both objects weakly. Seconds pass straight through; a completed session is logged first, and the
 * notice that logging returns is what the view gets.
 */
#include "timer/StudyLogLink.h"

#include <QPointer>

#include "studylog/StudyDataProvider.h"
#include "timer/TimerProvider.h"

namespace orv {

void linkTimerToStudyLog(TimerProvider& timer, StudyDataProvider& studyData, StudyLogLinkViews views) {
  // QPointer becomes null when its object is destroyed, which the hooks test before using it.
  QPointer<TimerProvider> t(&timer);
  QPointer<StudyDataProvider> study(&studyData);
  TimerHooks hooks;
  hooks.onSubjectSecond = [study](const QString& subjectId, const QString& dayKey) {
    if (study) study->addSubjectSecond(subjectId, dayKey);
  };
  hooks.onSubjectSeconds = [study](const QString& subjectId, const QString& dayKey, qint64 seconds) {
    if (study) study->addSubjectSeconds(subjectId, dayKey, seconds);
  };
  hooks.onSessionComplete = [t, study, shown = std::move(views.sessionLogged)](qint64 seconds, const QDateTime& start,
                                                                               const QDateTime& end) {
    if (!t || !study) return;
    // The day key as it stands now: during the rollover still the closing day.
    const QString day = t->currentDayKey().isEmpty() ? t->todayKey() : t->currentDayKey();
    const SessionLoggedNotice notice = study->logTimerSession(seconds, start, end, day, t->selectedSubjectId());
    if (shown) shown(notice);
  };
  // Without a view the hook stays empty, rather than wrapping a null callback that would throw
  // when called.
  if (views.breakDetected) {
    hooks.onBreakDetected = [t, gap = std::move(views.breakDetected)](qint64 gapSeconds) {
      if (t) gap(gapSeconds);
    };
  }
  timer.setHooks(std::move(hooks));
}

}  // namespace orv
