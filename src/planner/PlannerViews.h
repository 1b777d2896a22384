#pragma once
// What the planner's screens compute from the tasks: the filter flags, the
// calendar's pages and rows, the day cell's texts, the upcoming exams and the
// day view's texts. Pure functions, so the screens only draw.
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <array>
#include <optional>

#include "planner/PlannerTask.h"

namespace orv {

// The five flags of the "Filter View" menu, all on when the planner opens.
struct PlannerFilters {
  bool studyLog = true;     // "study_log"
  bool todos = true;        // "todos"
  bool exams = true;        // "exams"
  bool mcqs = true;         // "mcqs"
  bool aiSchedule = true;   // "ai_schedule"
  // Flips the flag named by its menu value; false for an unknown value.
  bool flip(const QString& value);
  bool value(const QString& name) const;
};

bool isTaskVisible(const PlannerFilters& filters, const PlannerTask& task);
QList<PlannerTask> visibleTasks(const PlannerFilters& filters, const QList<PlannerTask>& tasks);

// ---- calendar ----
enum class CalendarFormat { Month, Week };
inline const QDate kCalendarFirstDay{2020, 1, 1};
inline const QDate kCalendarLastDay{2030, 12, 31};

// The Sunday that starts date's week.
QDate sundayOf(QDate date);
// The days of a page, in rows of seven from Sunday. A month page holds the
// weeks that touch the month, with an invalid QDate for the days of the
// neighbouring months (left empty); a week page holds the seven days of the
// focused day's week.
QList<std::array<QDate, 7>> calendarPage(QDate focused, CalendarFormat format);
// The focused day of the previous (-1) or next (+1) page, kept inside the
// calendar's range; the same day when there is no such page.
QDate stepPage(QDate focused, CalendarFormat format, int direction);
bool hasPage(QDate focused, CalendarFormat format, int direction);
// "December 2026".
QString calendarTitle(QDate focused);
// 52 with "todos" off; else 110 when any day holds a task (filters not applied), else 72.
int calendarRowHeight(const PlannerFilters& filters, bool anyTasks);

// ---- day cell ----
// 0 gives ""; below an hour "45m"; else "1h 2m".
QString formatStudyTime(qint64 seconds);
// The MCQ line: logged MCQs a and planned MCQ targets s of the day.
QString mcqLine(qint64 logged, qint64 planned);
int mcqTargetSum(const QList<PlannerTask>& tasks);

// ---- upcoming exams ----
struct UpcomingExam {
  QDate date;
  PlannerTask task;
  int days = 0;          // whole days from today to the exam
  double ringValue = 0;  // 1 on the day, filling over the last 30 days
};
// Open exams dated today or later, earliest first; filters are not applied.
QList<UpcomingExam> upcomingExams(const TasksByDay& tasks, QDate today);

// ---- day view ----
// "12:30" for 00:30 (hour mod 12, 12 for 0).
QString anchorRailTime(QTime time);
// "12:30 AM".
QString anchorTime(QTime time);
QString anchorKey(QDate date, bool wakeUp);  // "2025-03-03_wakeup" / "_sleep"
QString weekdayName(QDate date);              // "Monday"
QString monthAbbrev(QDate date);              // "MAR"
QString sheetDateText(QDate date);            // "Monday, 3 March"
QString completedText(int done, int total);   // "2 of 5 completed", or "No tasks yet"

// The twelve colours of the task sheet, in order.
const std::array<quint32, 12>& taskPalette();

}  // namespace orv

namespace orv {

// What the task sheet holds while it is open.
struct TaskSheetValues {
  QString title;
  QString description;
  quint32 color = kDefaultTaskColor;
  std::optional<QTime> startTime;
  std::optional<QTime> endTime;
  bool isExam = false;
  static TaskSheetValues of(const PlannerTask* existing);
};
// The task the sheet saves: a new one with newId, or the existing task with
// the sheet's values (its id, done flag, AI marks and MCQ target kept). None
// when the trimmed title is empty: nothing is saved.
std::optional<PlannerTask> taskFromSheet(const TaskSheetValues& values, const PlannerTask* existing, const QString& newId);

}  // namespace orv
