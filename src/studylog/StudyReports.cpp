/*
 * Turns timer readings, logged sessions, breaks and card counts into figures and short texts for a
 * day, a week or a month. The three report builders wrap the readings with timerDaySeconds, so a
 * date maps to timer seconds in the same way in each, and join the logged data by day key. The
 * week and the month send their keys through subjectSumsForDays and splitTrackers, while the day
 * takes the two tracker ids out itself. No figures are kept between calls, so a changed timer
 * shows only after building them again from new readings.
 */
#include "studylog/StudyReports.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include "common/DayKeys.h"
#include "platform/auth/AuthService.h"
#include "platform/prefs/Preferences.h"
#include "progression/Achievements.h"
#include "studylog/BreakRecord.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/StudyTimer.h"

namespace orv::reports {

// ---- texts -------------------------------------------------------------------

QString dayLineText(qint64 seconds) {
  const qint64 h = seconds / 3600;
  const qint64 m = (seconds % 3600) / 60;
  // Seconds are cut off, not rounded: 59 s still reads "Not studied", and 3,659 s reads "1h 0m
  // today".
  if (h == 0 && m == 0) return QStringLiteral("Not studied");
  if (h == 0) return QStringLiteral("%1m today").arg(m);
  return QStringLiteral("%1h %2m today").arg(h).arg(m);
}

QString formatHourMinute(qint64 seconds) {
  // Negative input counts as 0. C++ division keeps the sign, so -60 would otherwise print as
  // "0:-1".
  seconds = std::max<qint64>(0, seconds);
  return QStringLiteral("%1:%2").arg(seconds / 3600).arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
}

QString formatHoursMinutes(qint64 seconds) {
  seconds = std::max<qint64>(0, seconds);
  return QStringLiteral("%1h %2m").arg(seconds / 3600).arg((seconds % 3600) / 60);
}

QString hoursMinutesOfHours(double hours) {
  // Rounding to whole minutes comes before the split, so 1.999 h becomes 120 minutes and "2h 0m",
  // not "1h 60m".
  const qint64 minutes = std::llround(std::max(0.0, hours) * 60.0);
  return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

QString activityDurationText(qint64 seconds) {
  if (seconds < 3600) return QStringLiteral("%1m").arg(seconds / 60);
  return QStringLiteral("%1h %2m").arg(seconds / 3600).arg((seconds % 3600) / 60);
}

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

QString heatTimeLabel(qint64 seconds) {
  if (seconds < 120) return QString();
  if (seconds < 3600) return QStringLiteral("%1m").arg(seconds / 60);
  return oneDecimal(double(seconds) / 3600.0) + QLatin1Char('h');
}

QString reportDisplayName(auth::AuthService* auth, Preferences& prefs) {
  if (auth) {
    const auto user = auth->currentUser();
    // A name of blanks alone is passed over. The trim serves this test only; the name is returned
    // with its own spacing.
    if (user && !user->isAnonymous && !user->displayName.trimmed().isEmpty()) return user->displayName;
  }
  const QString stored = prefs.stringOr(QStringLiteral("user_name"));
  return stored.isEmpty() ? QStringLiteral("Student") : stored;
}

// ---- subjects ----------------------------------------------------------------------

namespace {
std::optional<Subject> findSubject(const QList<Subject>& all, const QString& id) {
  for (const auto& s : all)
    if (s.id == id) return s;
  return std::nullopt;
}
Subject placeholder(const QString& id, const QString& name) {
  // The requested id is kept, so two deleted subjects stay distinct although they share a name and
  // colour.
  return Subject{id, name, kUnknownSubjectColor, false};
}
}  // namespace

QStringList achievementsUnlockedOn(const QMap<QString, QDateTime>& unlockedAt, const QString& key) {
  QStringList ids;
  for (const Achievement& a : achievementTable()) {
    const auto it = unlockedAt.constFind(a.id);
    // The local date decides: an unlock at 23:30 UTC belongs to the next day in a zone one hour
    // ahead. An invalid moment matches no day.
    if (it != unlockedAt.constEnd() && it->isValid() && dayKey(it->toLocalTime().date()) == key) ids.append(a.id);
  }
  return ids;
}

Subject dailySubjectOf(const QList<Subject>& all, const std::optional<QString>& id) {
  // A missing id is looked up as an empty string and ends in the placeholder when no subject has
  // that id.
  const QString key = id.value_or(QString());
  if (auto s = findSubject(all, key)) return *s;
  return placeholder(key, QStringLiteral("Deleted Subject"));
}

Subject reportSubjectOf(const QList<Subject>& all, const QString& id) {
  if (auto s = findSubject(all, id)) return *s;
  return placeholder(id, QStringLiteral("--"));
}

void addToSums(SubjectSums& sums, const QString& id, double seconds) {
  // The linear search keeps the subjects in first-met order; a map keyed by id would sort them
  // instead.
  for (auto& [key, value] : sums)
    if (key == id) {
      value += seconds;
      return;
    }
  sums.append({id, seconds});
}

SubjectSplit splitTrackers(const SubjectSums& all) {
  SubjectSplit out;
  for (const auto& [id, seconds] : all) {
    // Tracker seconds stay out of studyTotal, so a share of it is a share of subject study alone.
    if (id == trackers::kRunning) {
      out.runningSeconds += seconds;
    } else if (id == trackers::kWorkout) {
      out.workoutSeconds += seconds;
    } else {
      out.study.append({id, seconds});
      out.studyTotal += seconds;
    }
  }
  return out;
}

QString sharePercentLabel(double value, double total, double minShare) {
  if (total <= 0) return QString();
  const double share = value / total;
  // The threshold is tested before rounding: with minShare 0.05, 4.9 of 100 gives no label
  // although it would round to 5%.
  if (share < minShare) return QString();
  return QString::number(std::llround(share * 100.0)) + QLatin1Char('%');
}

SubjectSums subjectSumsForDays(const QList<StudySession>& sessions, const QList<QString>& dayKeys) {
  QHash<QString, QMap<QString, qint64>> byDay;
  byDay.reserve(dayKeys.size());
  // Each wanted day gets an entry first, so the log pass can drop sessions of other days with one
  // lookup. The keys must be distinct: a day listed twice would be added twice below.
  for (const auto& key : dayKeys) byDay.insert(key, {});
  for (const auto& s : sessions) {
    if (!s.subjectId) continue;
    auto it = byDay.find(s.dateStr);
    if (it != byDay.end()) (*it)[*s.subjectId] += s.durationSeconds;
  }
  SubjectSums sums;
  for (const auto& key : dayKeys) {
    const auto& day = byDay[key];
    // Within one day the map yields subjects by id, not by log order. If day one holds "b" and "a"
    // and day two "c", the result runs a, b, c.
    for (auto it = day.begin(); it != day.end(); ++it) addToSums(sums, it.key(), double(it.value()));
  }
  return sums;
}

// ---- days ------------------------------------------------------------------------------

DaySeconds timerDaySeconds(const TimerReadings& timer, QDate today) {
  // The live seconds are fixed here; the returned function does not follow a timer that keeps
  // running.
  const qint64 live = timer.todayTotal + timer.elapsedSeconds;
  // A copy (shared, not copied until written): the readings may go first.
  const QMap<QDate, qint64> totals = timer.dayTotals;
  return [live, totals, today](QDate date) -> qint64 {
    // Today is answered before the map is asked, so an entry for today in dayTotals is not added
    // on top.
    if (date == today) return live;
    return totals.value(date, 0);
  };
}

int streakAsOfDay(QDate shown, const DaySeconds& seconds) {
  // A shown day under an hour adds nothing but does not break the run: 20 minutes on it after two
  // study days gives 2.
  int count = seconds(shown) >= kStudyDaySeconds ? 1 : 0;
  for (QDate d = shown.addDays(-1); d.isValid() && seconds(d) >= kStudyDaySeconds; d = d.addDays(-1)) ++count;
  return count;
}

// ---- the daily report ------------------------------------------------------------------

namespace {
bool isOthersTag(const QString& tag) {
  return tag.isEmpty() || tag.compare(QStringLiteral("others"), Qt::CaseInsensitive) == 0;
}
}  // namespace

int truncatedPercent(qint64 part, qint64 total) {
  // Without a total each share is 0, which also avoids dividing by zero. Otherwise the fraction is
  // cut off, so shares can add up to less than 100: three equal parts give 33 each.
  if (total < 1) return 0;
  return int(double(part) / double(total) * 100.0);
}

DayFigures dayFigures(const TimerReadings& timer, const StudyDataProvider& study,
                      const std::vector<BreakRecord>& breaks, QDate shown, QDate today) {
  DayFigures f;
  f.dayKey = dayKey(shown);
  f.isToday = shown == today;
  const DaySeconds seconds = timerDaySeconds(timer, today);
  // Only manual sessions are added to the timer's seconds; adding the timed ones as well would
  // count them twice.
  qint64 manual = 0;
  for (const auto& s : study.sessionsForDay(f.dayKey))
    if (s.isManual) manual += s.durationSeconds;
  f.total = seconds(shown) + manual;
  // The streak sees timer seconds without manual logs: 50 timed and 20 manual minutes give a total
  // of 4,200 s, yet the day does not count as a study day.
  f.streak = streakAsOfDay(shown, seconds);
  f.mcqs = study.mcqsForDay(f.dayKey);
  f.km = study.runningKmForDay(f.dayKey);

  QMap<QString, qint64> bySubject = study.secondsBySubjectForDay(f.dayKey);
  // Today's running segment goes to the selected subject, which gets a row even if the log has
  // none for it. Tracker ids are passed over, so the timer adds nothing to running or workout
  // time.
  if (f.isToday && timer.selectedSubjectId && *timer.selectedSubjectId != trackers::kRunning &&
      *timer.selectedSubjectId != trackers::kWorkout && timer.elapsedSeconds > 0)
    bySubject[*timer.selectedSubjectId] += timer.elapsedSeconds;
  // Both tracker values must be read before the removal below, which keeps them out of the subject
  // rows and subjectTotal.
  f.runningSeconds = bySubject.value(trackers::kRunning, 0);
  f.workoutSeconds = bySubject.value(trackers::kWorkout, 0);
  bySubject.remove(trackers::kRunning);
  bySubject.remove(trackers::kWorkout);
  const QList<Subject> all = study.allSubjectsWithTrackers();
  for (auto it = bySubject.begin(); it != bySubject.end(); ++it) {
    f.subjects.append({dailySubjectOf(all, it.key()), it.value()});
    f.subjectTotal += it.value();
  }
  // Subjects with equal time keep the map's id order, so they do not swap places between calls.
  std::stable_sort(f.subjects.begin(), f.subjects.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });

  for (const auto& b : breaks) {
    if (b.dateStr != f.dayKey) continue;
    // The count covers both kinds of break, while the seconds go to just one of the two sums.
    ++f.breakCount;
    (isOthersTag(b.tag) ? f.otherSeconds : f.breakSeconds) += b.durationSeconds;
  }
  return f;
}

QList<QPair<QString, qint64>> breakSecondsByTag(const std::vector<BreakRecord>& breaks, const QString& dayKey) {
  QList<QPair<QString, qint64>> rows;
  for (const auto& b : breaks) {
    if (b.dateStr != dayKey) continue;
    // Lower-casing merges "Tea" and "tea" into one row, and untagged breaks join "others".
    const QString key = b.tag.isEmpty() ? QStringLiteral("others") : b.tag.toLower();
    bool found = false;
    for (auto& [k, v] : rows)
      if (k == key) {
        v += b.durationSeconds;
        found = true;
      }
    if (!found) rows.append({key, b.durationSeconds});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return rows;
}

// ---- the weekly report ---------------------------------------------------------------------

QList<QDate> weekWindow(QDate today, int weekOffset) {
  // A negative offset counts as 0, so the window cannot end after today. With today the 20th and
  // offset 1, it runs from the 7th to the 13th.
  const QDate end = today.addDays(-7 * qint64(std::max(0, weekOffset)));
  QList<QDate> dates;
  for (int i = 6; i >= 0; --i) dates.append(end.addDays(-i));
  return dates;
}

// At exactly 6 h the scale moves to 7, so the tallest bar stays below the top; 5 h gives 6.
double weekBarScale(double largestDayHours) { return largestDayHours < 6 ? 6.0 : largestDayHours + 1.0; }

WeekFigures weekFigures(const TimerReadings& timer, const StudyDataProvider& study,
                        const std::vector<BreakRecord>& breaks, QDate today, int weekOffset,
                        const QMap<QString, int>& cardCounts) {
  WeekFigures f;
  f.dates = weekWindow(today, weekOffset);
  const DaySeconds seconds = timerDaySeconds(timer, today);
  QList<QString> keys;
  for (const QDate& d : f.dates) {
    const QString key = dayKey(d);
    keys.append(key);
    // These are timer seconds only; manual logs reach the week through the subject split below.
    const double hours = double(seconds(d)) / 3600.0;
    f.dayHours.append(hours);
    f.totalHours += hours;
    f.largestDay = std::max(f.largestDay, hours);
    f.mcqs.append(study.dailyMcqs().value(key, 0));
    f.totalMcqs += f.mcqs.last();
    f.km.append(study.dailyRunningKm().value(key, 0.0));
    f.totalKm += f.km.last();
    f.totalCards += cardCounts.value(key, 0);
  }
  // Days without study count too: 14 h on two days still averages 2.0.
  f.dailyAverage = f.totalHours / 7.0;
  f.subjects = splitTrackers(subjectSumsForDays(study.sessions(), keys));
  // weekWindow returns seven dates for any offset, so keys is not empty here.
  const QString startKey = keys.first();
  const QString endKey = keys.last();
  qint64 breakSeconds = 0;
  // Comparing strings works only while the text order of day keys is their date order. Both end
  // days are included.
  for (const auto& b : breaks)
    if (b.dateStr >= startKey && b.dateStr <= endKey) breakSeconds += b.durationSeconds;
  f.breakHours = double(breakSeconds) / 3600.0;
  return f;
}

// ---- the monthly report ----------------------------------------------------------------------

int sundayFirstLeadingCells(QDate first) { return first.dayOfWeek() % 7; }

MonthSpan monthSpan(QDate today, int monthOffset) {
  MonthSpan span;
  // Going to day 1 before stepping back matters: addMonths shortens a day the target month lacks,
  // so 31 March would land on the last day of February.
  span.first = QDate(today.year(), today.month(), 1).addMonths(-std::max(0, monthOffset));
  span.last = span.first.addMonths(1).addDays(-1);
  span.dayCount = span.first.daysInMonth();
  span.leadingCells = sundayFirstLeadingCells(span.first);
  return span;
}

// Just under 15 h the scale is 15; at 15 h it becomes 20.
double monthBarScale(double largestChunkHours) { return largestChunkHours < 15 ? 15.0 : largestChunkHours + 5.0; }

double heatIntensity(qint64 seconds, qint64 maximum) {
  if (maximum <= 0) return 0;
  // A day above the maximum gets full strength; 1,800 of 7,200 s gives 0.25.
  return std::clamp(double(seconds) / double(maximum), 0.0, 1.0);
}

MonthFigures monthTimeFigures(const MonthSpan& span, const DaySeconds& seconds) {
  MonthFigures f;
  f.span = span;
  f.days.reserve(span.dayCount);
  int run = 0;
  qint64 largest = 0;
  // Days still to come in the current month are included and read 0 unless the timer holds an
  // entry for them.
  for (int i = 0; i < span.dayCount; ++i) {
    MonthDay day;
    day.date = span.first.addDays(i);
    day.dayKey = dayKey(day.date);
    day.seconds = seconds(day.date);
    f.totalSeconds += day.seconds;
    largest = std::max(largest, day.seconds);
    if (day.seconds >= kStudyDaySeconds) {
      ++f.studyDays;
      // The run grows before it is compared. Days of 1, 2, 0 and 1 h give three study days and a
      // best streak of 2. Runs from the month before are not carried in.
      f.bestStreak = std::max(f.bestStreak, ++run);
    } else {
      run = 0;
    }
    // A chunk opens on days 1, 8, 15, 22 and 29, and must exist before last() is used. A 28-day
    // month has four chunks.
    if (i % 7 == 0) f.chunkHours.append(0);
    f.chunkHours.last() += double(day.seconds) / 3600.0;
    f.days.append(day);
  }
  // The floor of one hour keeps a weak month pale: a best day of 1,200 s reaches a third of full
  // strength, not all of it.
  f.heatMax = std::max(largest, kStudyDaySeconds);
  for (double h : f.chunkHours) f.largestChunk = std::max(f.largestChunk, h);
  return f;
}

MonthFigures monthFigures(const TimerReadings& timer, const StudyDataProvider& study, QDate today,
                          int monthOffset, const QMap<QString, int>& cardCounts) {
  // The time figures come first because the loop below takes its days and keys from them.
  MonthFigures f = monthTimeFigures(monthSpan(today, monthOffset), timerDaySeconds(timer, today));
  QList<QString> keys;
  keys.reserve(f.days.size());
  for (auto& day : f.days) {
    keys.append(day.dayKey);
    day.mcqs = study.dailyMcqs().value(day.dayKey, 0);
    day.cards = cardCounts.value(day.dayKey, 0);
    day.km = study.dailyRunningKm().value(day.dayKey, 0.0);
    f.totalMcqs += day.mcqs;
    f.totalCards += day.cards;
    f.totalKm += day.km;
  }
  f.subjects = splitTrackers(subjectSumsForDays(study.sessions(), keys));
  return f;
}

}  // namespace orv::reports
