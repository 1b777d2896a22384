/*
 * Turns sessions and breaks into one sorted list for a day and carries out the adding, editing and
 * deleting of its entries. Picked times pass through newLogMoments or editedEnd, which settle the
 * date of an end past midnight, then through spanSeconds for the length that is stored. Writes go
 * to the study or the break holder by entry type; editing or deleting a timed session also
 * corrects the day's total, which manual sessions leave alone.
 */
#include "studylog/DayLog.h"

#include <algorithm>

#include "common/Clock.h"
#include "common/Format.h"
#include "studylog/BreaksProvider.h"
#include "studylog/StudyDataProvider.h"

namespace orv {

QList<DayLogEntry> dayLogEntries(const QList<StudySession>& sessions, const std::vector<BreakRecord>& breaks,
                                 const QString& dayKey) {
  QList<DayLogEntry> out;
  for (const auto& s : sessions) {
    // Entries are chosen by their stored day key, not by their times, so a session running past
    // midnight stays on one day.
    if (s.dateStr != dayKey) continue;
    DayLogEntry e;
    e.id = s.id;
    e.type = DayLogEntry::Type::Study;
    e.startTime = s.startTime;
    e.endTime = s.endTime;
    e.duration = s.durationSeconds;
    e.subjectId = s.subjectId;
    e.isManual = s.isManual;
    out.append(e);
  }
  const Clock& clock = Clock::instance();
  for (const auto& b : breaks) {
    if (b.dateStr != dayKey) continue;
    DayLogEntry e;
    e.id = b.id;
    e.type = DayLogEntry::Type::Break;
    // A break stores only its end and length, so the start is counted back: an end at 10:30 with
    // 600 seconds gives 10:20.
    e.endTime = clock.toLocal(b.timestamp);
    e.startTime = e.endTime.addSecs(-b.durationSeconds);
    e.duration = b.durationSeconds;
    e.tag = b.tag.isEmpty() ? QStringLiteral("others") : b.tag;
    out.append(e);
  }
  // Stable, so entries with equal starts keep their order, sessions before breaks.
  std::stable_sort(out.begin(), out.end(),
                   [](const DayLogEntry& a, const DayLogEntry& b) { return a.startTime < b.startTime; });
  return out;
}

std::pair<QDateTime, QDateTime> newLogMoments(QDate date, QTime start, QTime end) {
  const QTimeZone zone = Clock::instance().timeZone();
  const QDateTime s(date, start, zone);
  QDateTime e(date, end, zone);
  // 23:30 to 00:15 ends on the next day and spans 45 minutes. Equal times stay on the same day and
  // span 0, unlike in editedEnd.
  if (e < s) e = QDateTime(date.addDays(1), end, zone);
  return {s, e};
}

QDateTime withTimeOfDay(const QDateTime& moment, QTime picked) {
  return QDateTime(moment.date(), QTime(picked.hour(), picked.minute(), 0), moment.timeZone());
}

// Equal moments also move, so an edit from 09:00 to 09:00 lasts until 09:00 the next day.
QDateTime editedEnd(const QDateTime& start, const QDateTime& end) {
  if (end > start) return end;
  return QDateTime(end.date().addDays(1), end.time(), end.timeZone());
}

// Drops the part below a second (1999 ms gives 1) and returns 0 when the end lies before the
// start.
qint64 spanSeconds(const QDateTime& start, const QDateTime& end) {
  return std::max<qint64>(0, (end.toMSecsSinceEpoch() - start.toMSecsSinceEpoch()) / 1000);
}

void addStudyLog(const DayLogTargets& targets, const QString& dayKey, QDate date, QTime start, QTime end,
                 const std::optional<QString>& subjectId) {
  const auto [s, e] = newLogMoments(date, start, end);
  StudySession session;
  session.id = uuidV4();
  session.dateStr = dayKey;
  session.subjectId = subjectId;
  session.startTime = s;
  session.endTime = e;
  session.durationSeconds = spanSeconds(s, e);
  session.isManual = true;
  targets.study->upsertStudySession(session);  // started, not awaited
  if (subjectId) targets.study->addSubjectSeconds(*subjectId, dayKey, session.durationSeconds);
}

void addBreakLog(const DayLogTargets& targets, const QString& dayKey, QTime start, QTime end, const QString& tag) {
  const QDate anyDay(2000, 1, 3);  // only the span counts; the holder stamps the moment of saving
  const auto [s, e] = newLogMoments(anyDay, start, end);
  targets.breaks->addBreak(dayKey, spanSeconds(s, e), tag.isEmpty() ? QStringLiteral("others") : tag);
}

QCoro::Task<void> saveEditedLog(DayLogTargets targets, DayLogEntry entry, QString dayKey, QDateTime start,
                                QDateTime end, std::optional<QString> selection, std::function<bool()> stillShown) {
  // Done before the length is taken, so the duration and the stored end agree.
  end = editedEnd(start, end);
  const qint64 newDuration = spanSeconds(start, end);
  if (entry.type == DayLogEntry::Type::Study) {
    StudySession session;
    session.id = entry.id;
    session.dateStr = dayKey;
    session.subjectId = selection;
    session.startTime = start;
    session.endTime = end;
    session.durationSeconds = newDuration;
    session.isManual = entry.isManual;
    co_await targets.study->updateStudySession(session);
    if (entry.isManual) co_return;
    if (stillShown && !stillShown()) co_return;
    // entry.duration is the length before the edit: going from 3600 to 3000 seconds gives -600,
    // and subtract receives 600.
    const qint64 difference = newDuration - entry.duration;
    if (difference > 0 && targets.dayTotals.add) co_await targets.dayTotals.add(dayKey, difference);
    if (difference < 0 && targets.dayTotals.subtract) co_await targets.dayTotals.subtract(dayKey, -difference);
  } else {
    const QString tag = selection && !selection->isEmpty() ? *selection : QStringLiteral("others");
    // The edited end becomes the timestamp, from which dayLogEntries derives both moments again.
    co_await targets.breaks->updateBreak(entry.id, newDuration, tag, end.toMSecsSinceEpoch());
  }
}

void deleteLog(const DayLogTargets& targets, const DayLogEntry& entry, const QString& dayKey) {
  if (entry.type == DayLogEntry::Type::Break) {
    targets.breaks->deleteBreak(entry.id);
    return;
  }
  targets.study->deleteStudySession(entry.id, dayKey, entry.duration, entry.subjectId);
  // The task is dropped on purpose; the deletion does not wait for it.
  if (!entry.isManual && targets.dayTotals.subtract) (void)targets.dayTotals.subtract(dayKey, entry.duration);
}

}  // namespace orv
