#pragma once
// The day's log of the daily report (study sessions and breaks as one
// timeline) and the writes of adding, editing and deleting its entries.
//
// The timer's per-day totals hold only what the timer recorded: manual logs
// never change them, while editing or deleting a timed session corrects that
// day's total through the timer (DayTotalCorrection), which writes the
// correction locally and to the cloud day document. Subject seconds
// follow through StudyDataProvider's own operations.
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace orv {
class BreaksProvider;
class StudyDataProvider;
struct BreakRecord;
struct StudySession;

struct DayLogEntry {
  enum class Type { Study, Break };
  QString id;
  Type type = Type::Study;
  QDateTime startTime;
  QDateTime endTime;
  qint64 duration = 0;
  std::optional<QString> subjectId;  // study entries
  QString tag;                       // break entries ("others" for an empty tag)
  bool isManual = false;
};

// The day's sessions and breaks, ordered by start time.
QList<DayLogEntry> dayLogEntries(const QList<StudySession>& sessions, const std::vector<BreakRecord>& breaks,
                                 const QString& dayKey);

// A new log's moments: the two times of day on date; an end before the start
// lies on the next day.
std::pair<QDateTime, QDateTime> newLogMoments(QDate date, QTime start, QTime end);
// An edited moment: the picked hour and minute (seconds 0) on the moment's own date.
QDateTime withTimeOfDay(const QDateTime& moment, QTime picked);
// An edit's end: moved a day later when it is not after the start.
QDateTime editedEnd(const QDateTime& start, const QDateTime& end);
// Whole seconds from start to end.
qint64 spanSeconds(const QDateTime& start, const QDateTime& end);

// The timer's side of editing a timed session: raising or lowering a day's
// recorded total (seconds > 0). The timer lies above the study log, so the
// composition root fills the registration's (AppContext::dayTotalCorrection())
// over it; an unset step is skipped.
struct DayTotalCorrection {
  std::function<QCoro::Task<void>(QString dayKey, qint64 seconds)> add;
  std::function<QCoro::Task<void>(QString dayKey, qint64 seconds)> subtract;
};

struct DayLogTargets {
  StudyDataProvider* study = nullptr;
  BreaksProvider* breaks = nullptr;
  DayTotalCorrection dayTotals;
};

// Starts the writes of a new study log (manual) and returns at once.
void addStudyLog(const DayLogTargets& targets, const QString& dayKey, QDate date, QTime start, QTime end,
                 const std::optional<QString>& subjectId);
// Starts the write of a new break log ("others" when no tag was chosen).
void addBreakLog(const DayLogTargets& targets, const QString& dayKey, QTime start, QTime end, const QString& tag);
// Saves an edit, each write after the previous one. stillShown is asked after
// the session update: when it says no, the timer's total is not corrected.
QCoro::Task<void> saveEditedLog(DayLogTargets targets, DayLogEntry entry, QString dayKey, QDateTime start,
                                QDateTime end, std::optional<QString> selection, std::function<bool()> stillShown);
// Starts the deletion (and, for a timed session, the lowering of the day's total).
void deleteLog(const DayLogTargets& targets, const DayLogEntry& entry, const QString& dayKey);

}  // namespace orv
