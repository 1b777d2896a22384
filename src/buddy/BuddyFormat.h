#pragma once
// Texts and period maths of the buddy screens: challenge targets and values,
// the day time text, the buddy's study streak, the analytics periods and the
// lead text of the comparison. Pure functions, no store, no widgets.
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace orv {

class Clock;
struct PartnerLiveStatus;

// The live time chip's value: 0 for a status of an earlier day; else the
// day's total plus, while the buddy is online, the whole seconds since the
// last update; never more than the seconds since midnight.
qint64 buddyLiveSeconds(const PartnerLiveStatus& status, const Clock& clock);

// "2h", "30m", "2h 30m" for study hours; "30 mins"; "5.0 km"; "50 mcqs".
QString formatChallengeTarget(double value, const QString& kind);
// "1h 15m" for study hours; "25m" for workout minutes; "3.5km"; "37".
QString formatChallengeValue(double value, const QString& kind);
// "0m", "59m", "1h 0m", "2h 5m": whole hours and minutes of a number of seconds.
QString buddyDayTimeText(qint64 seconds);

// The buddy's current streak: today counts when it has 3600 s or more (and is
// no day off) but never ends the streak; walking back from yesterday, days
// off are skipped and a day under 3600 s ends the walk.
int computeBuddyStreak(const QMap<QString, qint64>& dayTotals, const QStringList& dayOffs, QDate today);

// The analytics tabs and their periods.
enum class BuddyPeriodKind { Daily, Weekly, Monthly };
// The lowest offset of each tab (-90 days, -26 weeks, -24 months).
int lowestBuddyPeriodOffset(BuddyPeriodKind kind);
struct BuddyPeriod {
  QList<QDate> dates;  // consecutive calendar days
  QString label;
};
// The period offset (0 or below) steps from today. Days are calendar days, so
// a daylight-saving change inside a week or month neither repeats nor skips a date.
BuddyPeriod buddyPeriod(BuddyPeriodKind kind, int offset, QDate today);

// The comparison's lead text for buddy and user totals in seconds.
struct BuddyLead {
  enum class Who { Buddy, You, Tied };
  Who who = Who::Tied;
  QString text;
};
BuddyLead buddyLeadText(const QString& buddyName, qint64 buddySeconds, qint64 userSeconds);

// The name cut to its first 10 characters and "…" when longer (tracker rows).
QString shortBuddyName(const QString& name);

}  // namespace orv
