/*
 * Turns tasks, dates and filter flags into what the planner's screens show: visible tasks,
 * calendar pages, short texts, the exam list and the task sheet's values. The calendar functions
 * all rest on weeks that start on Sunday, and stepping to another page first checks that the page
 * overlaps the allowed range. Names of days and months come from the C locale, so they stay
 * English whatever the system language. The sheet functions form a pair, one filling the sheet
 * from a task and the other building the task to save.
 */
#include "planner/PlannerViews.h"

#include <QLocale>
#include <algorithm>

#include "common/DayKeys.h"

namespace orv {

// An unknown name leaves all flags untouched.
bool PlannerFilters::flip(const QString& v) {
  bool* flag = v == QLatin1String("study_log")     ? &studyLog
               : v == QLatin1String("todos")       ? &todos
               : v == QLatin1String("exams")       ? &exams
               : v == QLatin1String("mcqs")        ? &mcqs
               : v == QLatin1String("ai_schedule") ? &aiSchedule
                                                   : nullptr;
  if (!flag) return false;
  *flag = !*flag;
  return true;
}

// False means either that the flag is off or that the name is unknown.
bool PlannerFilters::value(const QString& v) const {
  if (v == QLatin1String("study_log")) return studyLog;
  if (v == QLatin1String("todos")) return todos;
  if (v == QLatin1String("exams")) return exams;
  if (v == QLatin1String("mcqs")) return mcqs;
  if (v == QLatin1String("ai_schedule")) return aiSchedule;
  return false;
}

// An AI-generated exam needs both the AI and the exams flag, since the first test only hides and
// does not decide alone.
bool isTaskVisible(const PlannerFilters& f, const PlannerTask& t) {
  if (t.aiGenerated && !f.aiSchedule) return false;
  return t.isExam ? f.exams : f.todos;
}

QList<PlannerTask> visibleTasks(const PlannerFilters& f, const QList<PlannerTask>& tasks) {
  QList<PlannerTask> out;
  for (const PlannerTask& t : tasks)
    if (isTaskVisible(f, t)) out.append(t);
  return out;
}

// Qt numbers Monday 1 to Sunday 7, so the remainder is the number of days since Sunday: Wednesday
// goes back 3, Sunday 0.
QDate sundayOf(QDate date) { return date.addDays(-(date.dayOfWeek() % 7)); }

QList<std::array<QDate, 7>> calendarPage(QDate focused, CalendarFormat format) {
  QList<std::array<QDate, 7>> rows;
  if (format == CalendarFormat::Week) {
    std::array<QDate, 7> row;
    const QDate sunday = sundayOf(focused);
    for (int i = 0; i < 7; ++i) row[size_t(i)] = sunday.addDays(i);
    rows.append(row);
    return rows;
  }
  const QDate first(focused.year(), focused.month(), 1);
  const QDate last = first.addMonths(1).addDays(-1);
  // December 2026 starts on a Tuesday, so the rows begin on 29 November and the first has two
  // empty cells; the fifth, from 27 December, is the last.
  for (QDate sunday = sundayOf(first); sunday <= last; sunday = sunday.addDays(7)) {
    std::array<QDate, 7> row;
    for (int i = 0; i < 7; ++i) {
      const QDate d = sunday.addDays(i);
      row[size_t(i)] = d.month() == focused.month() ? d : QDate();
    }
    rows.append(row);
  }
  return rows;
}

namespace {
// addMonths shortens the day where needed: 31 March steps to 30 April, and stepping back then
// gives 30 March.
QDate plannerPageStep(QDate focused, CalendarFormat format, int direction) {
  return format == CalendarFormat::Month ? focused.addMonths(direction) : focused.addDays(7 * direction);
}
}  // namespace

// A page counts as soon as one of its days is in range. The week from 29 December 2019 exists
// because its Saturday is 4 January 2020.
bool hasPage(QDate focused, CalendarFormat format, int direction) {
  const QDate to = plannerPageStep(focused, format, direction);
  if (format == CalendarFormat::Month) {
    const QDate first(to.year(), to.month(), 1);
    return first.addMonths(1).addDays(-1) >= kCalendarFirstDay && first <= kCalendarLastDay;
  }
  const QDate sunday = sundayOf(to);
  return sunday.addDays(6) >= kCalendarFirstDay && sunday <= kCalendarLastDay;
}

QDate stepPage(QDate focused, CalendarFormat format, int direction) {
  if (!hasPage(focused, format, direction)) return focused;
  // A page that is only partly in range can put the focus outside it: one week back from 5 January
  // 2020 is 29 December 2019, which becomes 1 January 2020.
  return std::clamp(plannerPageStep(focused, format, direction), kCalendarFirstDay, kCalendarLastDay);
}

QString calendarTitle(QDate focused) { return QLocale::c().standaloneMonthName(focused.month()) + QLatin1Char(' ') + QString::number(focused.year()); }

int calendarRowHeight(const PlannerFilters& f, bool anyTasks) {
  if (!f.todos) return 52;
  return anyTasks ? 110 : 72;
}

// Leftover seconds are dropped: 3725 gives "1h 2m", and 59 gives "0m" rather than an empty text.
QString formatStudyTime(qint64 seconds) {
  if (seconds <= 0) return QString();
  const qint64 h = seconds / 3600, m = (seconds % 3600) / 60;
  if (h < 1) return QString::number(m) + QLatin1Char('m');
  return QString::number(h) + QStringLiteral("h ") + QString::number(m) + QLatin1Char('m');
}

// The target appears only when there is one: 30 and 0 give "30 Qs", 0 and 50 give "0/50 Qs".
QString mcqLine(qint64 a, qint64 s) {
  if (a <= 0 && s <= 0) return QString();
  if (s < 1) return QString::number(a) + QStringLiteral(" Qs");
  return QString::number(a) + QLatin1Char('/') + QString::number(s) + QStringLiteral(" Qs");
}

int mcqTargetSum(const QList<PlannerTask>& tasks) {
  int s = 0;
  for (const PlannerTask& t : tasks) s += t.mcqTarget;
  return s;
}

// Day keys that do not split into three numbers forming a real date are skipped without an error.
QList<UpcomingExam> upcomingExams(const TasksByDay& tasks, QDate today) {
  QList<UpcomingExam> out;
  for (auto it = tasks.constBegin(); it != tasks.constEnd(); ++it) {
    const QStringList parts = it.key().split(QLatin1Char('-'));
    if (parts.size() != 3) continue;
    bool ok[3];
    const int y = parts[0].toInt(&ok[0]), m = parts[1].toInt(&ok[1]), d = parts[2].toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2]) continue;
    const QDate date(y, m, d);
    if (!date.isValid() || date < today) continue;
    for (const PlannerTask& t : it.value()) {
      if (!t.isExam || t.isDone) continue;
      UpcomingExam e;
      e.date = date;
      e.task = t;
      e.days = int(today.daysTo(date));
      // An exam 15 days away gives 0.5; at 30 days or more the inner limit holds the ring at 0
      // instead of letting it go negative.
      e.ringValue = e.days == 0 ? 1.0 : 1.0 - std::min(e.days / 30.0, 1.0);
      out.append(e);
    }
  }
  // The map is ordered by key text, which matches date order only for padded keys. The stable sort
  // keeps exams of one day in their list order.
  std::stable_sort(out.begin(), out.end(), [](const UpcomingExam& a, const UpcomingExam& b) { return a.date < b.date; });
  return out;
}

QString anchorRailTime(QTime t) {
  const int h = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
  return QString::number(h) + QLatin1Char(':') + QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'));
}

// Noon is "12:00 PM" and midnight "12:00 AM", because the suffix looks at the 24-hour value.
QString anchorTime(QTime t) { return anchorRailTime(t) + (t.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM")); }

QString anchorKey(QDate date, bool wakeUp) { return dayKey(date) + (wakeUp ? QStringLiteral("_wakeup") : QStringLiteral("_sleep")); }

QString weekdayName(QDate date) { return QLocale::c().standaloneDayName(date.dayOfWeek()); }

QString monthAbbrev(QDate date) { return QLocale::c().standaloneMonthName(date.month()).left(3).toUpper(); }

QString sheetDateText(QDate date) {
  return weekdayName(date) + QStringLiteral(", ") + QString::number(date.day()) + QLatin1Char(' ') +
         QLocale::c().standaloneMonthName(date.month());
}

QString completedText(int done, int total) {
  if (total <= 0) return QStringLiteral("No tasks yet");
  return QString::number(done) + QStringLiteral(" of ") + QString::number(total) + QStringLiteral(" completed");
}

const std::array<quint32, 12>& taskPalette() {
  // Being static, the array outlives the call, so the returned reference stays valid.
  static const std::array<quint32, 12> colors = {0xFF6C63FF, 0xFFFF6584, 0xFF43C6AC, 0xFFF7971E, 0xFF4FACFE, 0xFFA18CD1,
                                                 0xFFFF9A9E, 0xFF11998E, 0xFFFFD166, 0xFF06D6A0, 0xFF118AB2, 0xFF073B4C};
  return colors;
}

}  // namespace orv

namespace orv {

// A missing description becomes empty text here, and taskFromSheet turns empty text back into a
// missing one.
TaskSheetValues TaskSheetValues::of(const PlannerTask* existing) {
  TaskSheetValues v;
  if (!existing) return v;
  v.title = existing->title;
  v.description = existing->description.value_or(QString());
  v.color = existing->color;
  v.startTime = existing->startTime;
  v.endTime = existing->endTime;
  v.isExam = existing->isExam;
  return v;
}

std::optional<PlannerTask> taskFromSheet(const TaskSheetValues& v, const PlannerTask* existing, const QString& newId) {
  const QString title = v.title.trimmed();
  const QString description = v.description.trimmed();
  if (title.isEmpty()) return std::nullopt;
  PlannerTask t;
  // Starting from a full copy keeps the fields the sheet does not edit; newId is used only for a
  // new task.
  if (existing) t = *existing;
  else t.id = newId;
  t.title = title;
  t.description = description.isEmpty() ? std::nullopt : std::optional<QString>(description);
  t.color = v.color;
  t.startTime = v.startTime;
  t.endTime = v.endTime;
  t.isExam = v.isExam;
  return t;
}

}  // namespace orv
