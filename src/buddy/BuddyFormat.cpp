/*
 * Turns stored totals, dates and names into the short texts and day lists of the buddy screens.
 * Target and value texts share the same helpers, so one challenge rounds alike in both. The live
 * time and the streak take the current moment from the passed Clock or day, and the streak and the
 * periods step by calendar date rather than by seconds.
 */
#include "buddy/BuddyFormat.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "buddy/BuddyRecords.h"
#include "common/Clock.h"

namespace orv {

namespace {

QString buddyHoursText(double hours) {
  // Rounded to whole minutes before the split, so no text reads 60m: 0.995 hours is 59.7 minutes,
  // becomes 60 and reads "1h".
  const qint64 minutes = qRound64(hours * 60);
  const qint64 h = minutes / 60, m = minutes % 60;
  if (h > 0 && m > 0) return QStringLiteral("%1h %2m").arg(h).arg(m);
  if (h > 0) return QStringLiteral("%1h").arg(h);
  return QStringLiteral("%1m").arg(m);
}

// Cuts instead of rounding, so 49.9 reads 49 and a target of 50 does not look met too early.
qint64 wholePart(double v) { return qint64(std::trunc(v)); }

// Month names stay English whatever the system language, to match the English labels around them.
QString dateText(QDate d, const char* pattern) { return QLocale(QLocale::English).toString(d, QString::fromLatin1(pattern)); }

}  // namespace

qint64 buddyLiveSeconds(const PartnerLiveStatus& status, const Clock& clock) {
  const qint64 now = clock.nowMs();
  const QDate today = clock.today();
  if (clock.toLocal(status.lastUpdatedMs).date() < today) return 0;
  qint64 value = status.totalSeconds;
  // A stamp ahead of this clock would give a negative age; the floor of 0 keeps it from lowering
  // the total. A running total of 3600 updated 90.5 s ago gives 3690.
  if (isBuddyOnline(status, now)) value += std::max<qint64>(0, (now - status.lastUpdatedMs) / 1000);
  // The limit also cuts the stored total: ten minutes after midnight no more than 600 s can show.
  return std::min(value, std::max<qint64>(0, (now - clock.startOfDayMs(today)) / 1000));
}

QString formatChallengeTarget(double value, const QString& kind) {
  if (kind == QLatin1String("study")) return buddyHoursText(value);
  if (kind == QLatin1String("workout")) return QString::number(wholePart(value)) + QStringLiteral(" mins");
  if (kind == QLatin1String("km")) return QString::number(value, 'f', 1) + QStringLiteral(" km");
  return QString::number(wholePart(value)) + QStringLiteral(" mcqs");
}

QString formatChallengeValue(double value, const QString& kind) {
  if (kind == QLatin1String("study")) return buddyHoursText(value);
  if (kind == QLatin1String("workout")) return QString::number(wholePart(value)) + QStringLiteral("m");
  if (kind == QLatin1String("km")) return QString::number(value, 'f', 1) + QStringLiteral("km");
  return QString::number(wholePart(value));
}

QString buddyDayTimeText(qint64 seconds) {
  const qint64 s = std::max<qint64>(0, seconds);
  const qint64 h = s / 3600, m = (s % 3600) / 60;
  if (h == 0) return QString::number(m) + QStringLiteral("m");
  return QStringLiteral("%1h %2m").arg(h).arg(m);
}

int computeBuddyStreak(const QMap<QString, qint64>& dayTotals, const QStringList& dayOffs, QDate today) {
  auto key = [](QDate d) { return d.toString(QStringLiteral("yyyy-MM-dd")); };
  const QString t = key(today);
  int streak = !dayOffs.contains(t) && dayTotals.value(t, 0) >= 3600 ? 1 : 0;
  // At most a few years back: the walk ends at the first short day anyway.
  for (QDate d = today.addDays(-1); d.isValid() && d > today.addYears(-20); d = d.addDays(-1)) {
    const QString k = key(d);
    if (dayOffs.contains(k)) continue;
    // A day without an entry counts as 0 s and ends the walk. With 1200 s today, 4000 s yesterday,
    // a day off before it, 3600 s before that and then nothing, the streak is 2.
    if (dayTotals.value(k, 0) < 3600) break;
    ++streak;
  }
  return streak;
}

int lowestBuddyPeriodOffset(BuddyPeriodKind kind) {
  switch (kind) {
    case BuddyPeriodKind::Daily: return -90;
    case BuddyPeriodKind::Weekly: return -26;
    case BuddyPeriodKind::Monthly: return -24;
  }
  return 0;
}

BuddyPeriod buddyPeriod(BuddyPeriodKind kind, int offset, QDate today) {
  BuddyPeriod p;
  switch (kind) {
    case BuddyPeriodKind::Daily: {
      const QDate d = today.addDays(offset);
      p.dates = {d};
      p.label = offset == 0 ? QStringLiteral("Today") : offset == -1 ? QStringLiteral("Yesterday") : dateText(d, "MMM d");
      break;
    }
    case BuddyPeriodKind::Weekly: {
      // dayOfWeek is 1 for Monday, so a Wednesday with offset -1 goes back 2 + 7 = 9 days.
      const QDate monday = today.addDays(-(today.dayOfWeek() - 1) + 7 * offset);
      for (int i = 0; i < 7; ++i) p.dates.append(monday.addDays(i));
      p.label = offset == 0    ? QStringLiteral("This Week")
                : offset == -1 ? QStringLiteral("Last Week")
                               : QStringLiteral("Week of ") + dateText(monday, "MMM d");
      break;
    }
    case BuddyPeriodKind::Monthly: {
      // Months are added to the 1st, because addMonths from the 31st would land on the last day of
      // a shorter month.
      const QDate first = QDate(today.year(), today.month(), 1).addMonths(offset);
      for (QDate d = first; d.month() == first.month(); d = d.addDays(1)) p.dates.append(d);
      p.label = offset == 0    ? QStringLiteral("This Month")
                : offset == -1 ? QStringLiteral("Last Month")
                               : dateText(first, "MMM yyyy");
      break;
    }
  }
  return p;
}

BuddyLead buddyLeadText(const QString& buddyName, qint64 buddySeconds, qint64 userSeconds) {
  const qint64 diff = buddySeconds - userSeconds;
  if (diff >= 1) return {BuddyLead::Who::Buddy, buddyName + QStringLiteral(" leads by ") + buddyDayTimeText(diff)};
  // The sign is turned because buddyDayTimeText shows a negative number as 0m.
  if (diff < 0) return {BuddyLead::Who::You, QStringLiteral("You lead by ") + buddyDayTimeText(-diff)};
  return {BuddyLead::Who::Tied, QStringLiteral("Tied!")};
}

QString shortBuddyName(const QString& name) {
  return name.size() > 10 ? name.left(10) + QStringLiteral("…") : name;
}

}  // namespace orv
