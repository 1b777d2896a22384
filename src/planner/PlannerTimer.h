#pragma once
// Everything the planner reads or calls of the study timer, in one place:
// study seconds per day, the rest days (day-offs) and their rules, and the
// timer's change notifications. Without a timer every figure reads as 0 and
// no day is a rest day.
#include <QDate>
#include <QSet>
#include <QString>
#include <functional>

class QObject;

namespace orv {

class TimerProvider;

class PlannerTimerLink {
 public:
  explicit PlannerTimerLink(TimerProvider* timer) : timer_(timer) {}

  // Runs fn (in context) after every change of the timer, every second while it runs.
  void onChange(QObject* context, std::function<void()> fn) const;
  // Today's finished seconds plus the running segment's elapsed study seconds.
  qint64 todaySeconds() const;
  // Finished seconds of a date (0 when absent).
  qint64 secondsOn(QDate date) const;
  bool isDayOff(const QString& dayKey) const;
  int countDayOffsInMonth(QDate date) const;
  void addDayOff(const QString& dayKey);
  void removeDayOff(const QString& dayKey);
  // Starts the rebuild of the per-date totals (not awaited).
  void syncDailyTotals();

 private:
  TimerProvider* timer_;
};

// The rest-day chip's action for day `date`, given today's local date.
enum class RestDayOutcome { Removed, Added, PastDay, MonthFull };
inline constexpr int kMaxDayOffsPerMonth = 4;
RestDayOutcome toggleRestDay(PlannerTimerLink& timer, QDate date, QDate today);

}  // namespace orv
