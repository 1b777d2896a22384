#pragma once
// The figures of the statistics pages: the daily, weekly and monthly reports
// and the day lines of the Focus On sheet. Everything here is computed from
// the state holders at the moment of the call; the screens only draw it.
//
// Study time per day comes from the timer alone (today: the finished segments
// plus the running one); subject splits come from the logged sessions, manual
// logs included, so the two can differ.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "studylog/StudyRecords.h"

namespace orv {
class Preferences;
struct TimerReadings;
class StudyDataProvider;
namespace auth {
class AuthService;
}
struct BreakRecord;

namespace reports {

inline constexpr qint64 kStudyDaySeconds = 3600;  // one hour makes a study day
inline constexpr qint64 kUnknownSubjectColor = 0xFF888888;

// ---- texts -------------------------------------------------------------------
// "Not studied", "45m today", "1h 2m today".
QString dayLineText(qint64 seconds);
// "1:02" (whole hours, ":", minutes padded to two digits).
QString formatHourMinute(qint64 seconds);
// "1h 2m".
QString formatHoursMinutes(qint64 seconds);
// An hours figure rounded to the nearest minute: "1h 5m".
QString hoursMinutesOfHours(double hours);
// Running and workout legends of the daily report: "45m" below an hour, else "1h 5m".
QString activityDurationText(qint64 seconds);
// The second line of a heat-map cell: "" below 120 s, "59m", "1.0h".
QString heatTimeLabel(qint64 seconds);
// One decimal: "2.5".
QString oneDecimal(double value);

// The name the reports and share cards show: the signed-in (not anonymous)
// account's display name when it has one, else the rooms name "user_name"
// ("Student" when none is set). auth may be null (no account).
QString reportDisplayName(auth::AuthService* auth, Preferences& prefs);

// ---- subjects --------------------------------------------------------------------
// The daily report's subject of an id: the entry of all with that id, else the
// placeholder "Deleted Subject" in grey (never another subject's name).
Subject dailySubjectOf(const QList<Subject>& all, const std::optional<QString>& id);
// Ids of the achievements unlocked on the day key (the local date of their
// unlock moment), in the achievement table's order; ids the table lacks are left out.
QStringList achievementsUnlockedOn(const QMap<QString, QDateTime>& unlockedAt, const QString& dayKey);
// The weekly and monthly lookup: the entry with that id, else "--" in grey.
Subject reportSubjectOf(const QList<Subject>& all, const QString& id);

// Subject seconds in the order the subjects are first met.
using SubjectSums = QList<QPair<QString, double>>;
void addToSums(SubjectSums& sums, const QString& id, double seconds);
struct SubjectSplit {
  SubjectSums study;  // without "running" and "workout"
  double studyTotal = 0;
  double runningSeconds = 0;
  double workoutSeconds = 0;
};
SubjectSplit splitTrackers(const SubjectSums& all);
// Ring labels: share of total as a whole percent (rounded), "" under minShare.
QString sharePercentLabel(double value, double total, double minShare = 0);

// ---- days --------------------------------------------------------------------------
using DaySeconds = std::function<qint64(QDate)>;
// The timer's seconds of a date: on today todayTotal + elapsedSeconds, otherwise
// the dayTotals entry (0 when absent).
DaySeconds timerDaySeconds(const TimerReadings& timer, QDate today);
// The run of study days ending on the shown day (the shown day counts when it
// reached an hour; earlier days must each reach an hour). Day-offs end it.
int streakAsOfDay(QDate shown, const DaySeconds& seconds);

// ---- the daily report -------------------------------------------------------------
struct DayFigures {
  QString dayKey;
  bool isToday = false;
  qint64 total = 0;   // timer part + manual sessions
  int streak = 0;
  qint64 mcqs = 0;
  double km = 0;
  QList<QPair<Subject, qint64>> subjects;  // largest first, trackers removed
  qint64 subjectTotal = 0;
  qint64 runningSeconds = 0;
  qint64 workoutSeconds = 0;
  qint64 breakSeconds = 0;  // tagged breaks
  qint64 otherSeconds = 0;  // untagged or "others"
  int breakCount = 0;
};
DayFigures dayFigures(const TimerReadings& timer, const StudyDataProvider& study,
                      const std::vector<BreakRecord>& breaks, QDate shown, QDate today);
// "Break Time by Tag": (tag key, seconds) largest first, and each share in whole percent.
QList<QPair<QString, qint64>> breakSecondsByTag(const std::vector<BreakRecord>& breaks, const QString& dayKey);
int truncatedPercent(qint64 part, qint64 total);

// ---- the weekly report ----------------------------------------------------------------
// The seven dates ending today minus 7 × weekOffset days, oldest first.
QList<QDate> weekWindow(QDate today, int weekOffset);
double weekBarScale(double largestDayHours);  // 6, or the largest day + 1
struct WeekFigures {
  QList<QDate> dates;
  QList<double> dayHours;
  double totalHours = 0;
  double largestDay = 0;
  double dailyAverage = 0;
  QList<qint64> mcqs;
  qint64 totalMcqs = 0;
  QList<double> km;
  double totalKm = 0;
  qint64 totalCards = 0;
  SubjectSplit subjects;
  double breakHours = 0;
};
WeekFigures weekFigures(const TimerReadings& timer, const StudyDataProvider& study,
                        const std::vector<BreakRecord>& breaks, QDate today, int weekOffset,
                        const QMap<QString, int>& cardCounts);

// ---- the monthly report ------------------------------------------------------------------
struct MonthSpan {
  QDate first;
  QDate last;
  int dayCount = 0;
  int leadingCells = 0;  // empty cells before day 1 in a Sunday-first calendar
};
MonthSpan monthSpan(QDate today, int monthOffset);
// Cells before day 1 when weeks start on Sunday: Monday 1 … Saturday 6, Sunday 0.
int sundayFirstLeadingCells(QDate first);
double monthBarScale(double largestChunkHours);  // 15, or the largest chunk + 5
double heatIntensity(qint64 seconds, qint64 maximum);
struct MonthDay {
  QDate date;
  QString dayKey;
  qint64 seconds = 0;
  qint64 mcqs = 0;
  int cards = 0;
  double km = 0;
};
struct MonthFigures {
  MonthSpan span;
  QList<MonthDay> days;
  qint64 totalSeconds = 0;
  int studyDays = 0;
  int bestStreak = 0;
  qint64 heatMax = kStudyDaySeconds;
  QList<double> chunkHours;  // days 1–7, 8–14, 15–21, 22–28, 29–end
  double largestChunk = 0;
  qint64 totalMcqs = 0;
  qint64 totalCards = 0;
  double totalKm = 0;
  SubjectSplit subjects;
};
// The month's figures from per-day seconds alone (subjects, MCQs, km left empty).
MonthFigures monthTimeFigures(const MonthSpan& span, const DaySeconds& seconds);
MonthFigures monthFigures(const TimerReadings& timer, const StudyDataProvider& study, QDate today,
                          int monthOffset, const QMap<QString, int>& cardCounts);

// Session seconds per subject for several days at once, in the order the
// subjects are first met going through the days in order (one pass over the log).
SubjectSums subjectSumsForDays(const QList<StudySession>& sessions, const QList<QString>& dayKeys);

}  // namespace reports
}  // namespace orv
