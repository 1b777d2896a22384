/*
 * Turns members' day totals and live seconds into a ranked board, and moves and labels the period
 * that board covers. buildRankingsBoard gets one sum per member from memberPeriodSeconds, which
 * reads dates through memberDaySeconds, then sorts the sums and summarises them. A period is
 * carried as a single selected date-time, and its week or month is worked out again on each call,
 * so no call depends on an earlier one.
 */
#include "rooms/RoomRankings.h"

#include <QLocale>
#include <QSet>
#include <algorithm>

namespace orv {

QString rankingsPeriodName(RankingsPeriod period) {
  switch (period) {
    case RankingsPeriod::Today: return QStringLiteral("Today");
    case RankingsPeriod::Weekly: return QStringLiteral("Weekly");
    case RankingsPeriod::Monthly: return QStringLiteral("Monthly");
  }
  return QString();
}

qint64 memberDaySeconds(const DayTotals& totals, QDate date, QDate today, qint64 todaySeconds) {
  const qint64 stored = totals.value(date, 0);
  // The larger value is taken, not the sum, so time present in both counts once: stored 1200 and
  // live 1500 give 1500.
  return date == today ? std::max(stored, todaySeconds) : stored;
}

qint64 memberPeriodSeconds(RankingsPeriod period, const QDateTime& selected, const QDateTime& now,
                           const DayTotals& totals, qint64 todaySeconds) {
  const QDate day = selected.date();
  const QDate today = now.date();
  switch (period) {
    case RankingsPeriod::Today:
      // Today's own ranking ignores the stored total: with 1800 stored and 1500 live it shows
      // 1500, while the week and month count 1800 for the same date.
      if (day == today) return todaySeconds;
      return memberDaySeconds(totals, day, today, todaySeconds);
    case RankingsPeriod::Weekly: {
      // dayOfWeek runs from 1 (Monday) to 7 (Sunday), so a Wednesday goes back 2 days and a Sunday
      // 6.
      const QDate monday = day.addDays(1 - day.dayOfWeek());
      qint64 sum = 0;
      for (int i = 0; i < 7; ++i) sum += memberDaySeconds(totals, monday.addDays(i), today, todaySeconds);
      return sum;
    }
    case RankingsPeriod::Monthly: {
      // A set, because today may already have a stored total and must still be summed once.
      QSet<QDate> dates;
      for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        if (it.key().year() == day.year() && it.key().month() == day.month()) dates.insert(it.key());
      if (today.year() == day.year() && today.month() == day.month()) dates.insert(today);
      qint64 sum = 0;
      for (const QDate& d : dates) sum += memberDaySeconds(totals, d, today, todaySeconds);
      return sum;
    }
  }
  return 0;
}

QDateTime stepRankingsDate(RankingsPeriod period, const QDateTime& selected, int direction, const QDateTime& now) {
  // A direction of 0 steps forward.
  const int dir = direction < 0 ? -1 : 1;
  QDateTime next;
  switch (period) {
    case RankingsPeriod::Today: next = selected.addDays(dir); break;
    case RankingsPeriod::Weekly: next = selected.addDays(7 * dir); break;
    // addMonths keeps the day when the target month has it and takes its last
    // day otherwise, so a step from the 31st never stays in or skips a month.
    case RankingsPeriod::Monthly: next = selected.addMonths(dir); break;
  }
  // The time of day counts too: from yesterday 18:00, a step forward at 10:00 would land on today
  // 18:00, so now is returned instead.
  return next > now ? now : next;
}

QString formatRoomDate(const QDate& date, const QString& pattern) {
  static const QLocale english(QLocale::English, QLocale::UnitedStates);
  return english.toString(date, pattern);
}

QString rankingsTitle(RankingsPeriod period, const QDateTime& selected, const QDateTime& now) {
  const QDate day = selected.date();
  switch (period) {
    case RankingsPeriod::Today:
      return day == now.date() ? QStringLiteral("Today's Rankings") : formatRoomDate(day, QStringLiteral("MMM d, yyyy"));
    case RankingsPeriod::Weekly:
      return QStringLiteral("Week of ") + formatRoomDate(day.addDays(1 - day.dayOfWeek()), QStringLiteral("MMM d"));
    case RankingsPeriod::Monthly: return formatRoomDate(day, QStringLiteral("MMMM yyyy"));
  }
  return QString();
}

QString formatHms(qint64 seconds) {
  const qint64 s = std::max<qint64>(0, seconds);
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600)
      .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

RankingsBoard buildRankingsBoard(const std::vector<RoomParticipant>& participants, const QString& userId,
                                 RankingsPeriod period, const QDateTime& selected, const QDateTime& now,
                                 const QHash<QString, DayTotals>& totals, const TodaySecondsOf& todaySeconds) {
  RankingsBoard board;
  // A named empty map lets both branches below yield a reference, so no member's totals are
  // copied.
  static const DayTotals kNoDays;
  for (const RoomParticipant& p : participants) {
    const auto found = totals.constFind(p.uid);
    // Calling an empty std::function would throw, so without one the live part is 0.
    const qint64 live = todaySeconds ? todaySeconds(p) : 0;
    board.rows.push_back({p, memberPeriodSeconds(period, selected, now, found == totals.cend() ? kNoDays : *found, live)});
  }
  // Ranks are positions in this order, so two members with equal seconds still get different
  // ranks.
  std::stable_sort(board.rows.begin(), board.rows.end(),
                   [](const RankingEntry& a, const RankingEntry& b) { return a.seconds > b.seconds; });
  if (!board.rows.empty()) board.leaderSeconds = board.rows.front().seconds;
  for (int i = 0; i < int(board.rows.size()); ++i) {
    board.total += board.rows[size_t(i)].seconds;
    // Rank 0 means not found yet, so the first row with the user's id decides.
    if (board.myRank == 0 && board.rows[size_t(i)].participant.uid == userId) board.myRank = i + 1;
  }
  if (!board.rows.empty()) board.average = board.total / qint64(board.rows.size());
  return board;
}

double rankingBarFraction(qint64 seconds, qint64 leaderSeconds) {
  // The leader can have 0 seconds when nobody has studied, and this avoids dividing by it.
  // Otherwise 900 of 3600 gives 0.25.
  if (leaderSeconds < 1) return 0;
  return std::clamp(double(seconds) / double(leaderSeconds), 0.0, 1.0);
}

}  // namespace orv
