#pragma once
// The timer as the study log reads it. The timer lies above the study log, so
// the reports, the daily report's screens and "Sync Data" go through this
// seam; the composition root implements it over the timer and registers it in
// AppContext (studyTimer()).
#include <QDate>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "common/SyncOutcome.h"

namespace orv {

// What the reports read of the timer at the moment they are built.
struct TimerReadings {
  qint64 todayTotal = 0;          // today's finished seconds
  qint64 elapsedSeconds = 0;      // the running segment
  QMap<QDate, qint64> dayTotals;  // finished seconds per local date
  std::optional<QString> selectedSubjectId;
};

class StudyTimer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual TimerReadings readings() const = 0;
  // A day's seconds per hour (24 entries) and its longest session.
  virtual QList<qint64> hourlySecondsOn(QDate date) const = 0;
  virtual qint64 longestSessionOn(QDate date) const = 0;
  // "Focus on": the subject the timer counts next, with its name as the task.
  virtual void focusOn(const QString& subjectId, const QString& name) = 0;
  // The timer's part of "Sync Data".
  virtual QCoro::Task<SyncOutcome> syncTimerStats() = 0;

 Q_SIGNALS:
  // After every change of the timer (every second while a run is active).
  void changed();
};

}  // namespace orv
