/*
 * Turns a scope and a period offset into a leaderboard query, reads the top entries with the
 * user's own rank, and supplies the labels, times and row counts for showing them.
 * LeaderboardReader passes its store to loadLeaderboard, which takes collection and key from
 * leaderboardPeriod and runs up to three cloud reads in sequence. An empty uid or a failed read
 * ends in nullopt, while a result without an own entry means the user has none in that period.
 */
#include "progression/Leaderboards.h"

#include <QLocale>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/Diagnostics.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"

namespace orv {

namespace {
const QString kTotalSeconds = QStringLiteral("totalSeconds");

}  // namespace

// Offset 0 is the current period and -1 the one before. A scope that is neither daily nor weekly
// is treated as monthly.
LeaderboardPeriod leaderboardPeriod(const QString& scope, int offset, const QDateTime& now) {
  const QDate today = now.date();
  if (scope == kScopeDaily)
    return {QStringLiteral("leaderboard_daily"), QStringLiteral("dateStr"), dayKey(today.addDays(offset))};
  if (scope == kScopeWeekly)
    return {QStringLiteral("leaderboard_weekly"), QStringLiteral("weekStr"),
            dayKey(mondayOf(today).addDays(qint64(offset) * 7))};
  // Starts from the first of the month and crosses years: January with offset -1 gives December of
  // the year before.
  const QDate month = QDate(today.year(), today.month(), 1).addMonths(offset);
  return {QStringLiteral("leaderboard_monthly"), QStringLiteral("monthStr"), monthKey(month)};
}

// The fixed locale keeps month names English whatever the system language.
QString formatEnglishDate(QDate date, const char* format) {
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QString::fromLatin1(format));
}

int oldestPeriodOffset(const QString& scope) {
  if (scope == kScopeDaily) return -90;
  if (scope == kScopeWeekly) return -26;
  return -24;
}

// Repeats the date steps of leaderboardPeriod, so a change to one must be made in the other or the
// label names a different period than the one read. On Wednesday the 15th, weekly offset -2 goes
// to Monday the 13th, then back 14 days.
QString periodLabel(const QString& scope, int offset, const QDateTime& now) {
  const QDate today = now.date();
  if (scope == kScopeDaily) {
    if (offset == 0) return QStringLiteral("Today");
    if (offset == -1) return QStringLiteral("Yesterday");
    return formatEnglishDate(today.addDays(offset), "MMM d");
  }
  if (scope == kScopeWeekly) {
    if (offset == 0) return QStringLiteral("This Week");
    if (offset == -1) return QStringLiteral("Last Week");
    return QStringLiteral("Week of ") + formatEnglishDate(mondayOf(today).addDays(qint64(offset) * 7), "MMM d");
  }
  if (offset == 0) return QStringLiteral("This Month");
  if (offset == -1) return QStringLiteral("Last Month");
  return formatEnglishDate(QDate(today.year(), today.month(), 1).addMonths(offset), "MMM yyyy");
}

// Drops leftover seconds: 3719 gives "1h 1m". Negative input shows as "0h 0m".
QString formatHoursMinutes(qint64 seconds) {
  if (seconds < 0) seconds = 0;
  return QStringLiteral("%1h %2m").arg(seconds / 3600).arg((seconds % 3600) / 60);
}

QString displayNameOf(const cloud::Map& entry) {
  for (const char* field : {"username", "name", "displayName"}) {
    const auto text = entry.value(QString::fromLatin1(field)).asString();
    if (!text) continue;
    const QString trimmed = text->trimmed();
    // A stored "Anonymous" counts as blank, so a real name in a later field still wins.
    if (!trimmed.isEmpty() && trimmed != QLatin1String("Anonymous")) return trimmed;
  }
  return QStringLiteral("Anonymous");
}

qint64 entrySeconds(const cloud::Map& entry) { return entry.value(kTotalSeconds).toInt(0); }

// The strings are taken by value because the coroutine still needs them after it suspends, when
// the caller's own may be gone.
QCoro::Task<std::optional<LeaderboardResult>> loadLeaderboard(QString scope, int offset, QString uid,
                                                              cloud::DocumentStore* store) {
  if (uid.isEmpty()) co_return std::nullopt;
  try {
    if (!store) throw AppError(QStringLiteral("no cloud store"), QStringLiteral("unavailable"));
    const LeaderboardPeriod period = leaderboardPeriod(scope, offset, Clock::instance().now());
    // Shared by the top list and the count below, so the rank is counted over the same period as
    // the list.
    const cloud::Query board = cloud::Query(period.collection).whereEqual(period.keyField, period.key);
    const cloud::QuerySnapshot top = co_await store->getQuery(board.orderBy(kTotalSeconds, true).limit(kLeaderboardLimit));
    LeaderboardResult result;
    result.entries.reserve(top.docs.size());
    for (const cloud::DocumentSnapshot& doc : top.docs) result.entries.push_back(doc.data);
    for (size_t i = 0; i < result.entries.size(); ++i) {
      if (result.entries[i].value(QStringLiteral("uid")).asString() == uid) {
        cloud::Map own = result.entries[i];
        // Ranks start at 1, so index 0 gets rank 1. The rank goes on the copy only; the listed
        // entry stays unchanged.
        own.set(QStringLiteral("rank"), qint64(i + 1));
        result.own = std::move(own);
        break;
      }
    }
    // The extra reads are needed only when the user is outside the top entries.
    if (!result.own) {
      const QString ownPath = period.collection + QLatin1Char('/') + period.key + QLatin1Char('_') + uid;
      const cloud::DocumentSnapshot mine = co_await store->getDocument(ownPath);
      if (mine.exists) {
        const qint64 seconds = entrySeconds(mine.data);
        // Counts strictly greater totals, so equal totals share a rank: with 120 entries above,
        // each of them gets 121.
        const qint64 above = co_await store->count(board.where(kTotalSeconds, cloud::FilterOp::Greater, seconds));
        cloud::Map own = mine.data;
        own.set(QStringLiteral("rank"), above + 1);
        result.own = std::move(own);
      }
    }
    co_return result;
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Leaderboard error: "), e);
  }
  co_return std::nullopt;
}

// The podium is part of the shown entries: n = 40 with showAll gives 3 on the podium and 37 rows,
// while n = 2 gives 2 and 0.
BoardLayout boardLayout(int n, bool showAll) {
  BoardLayout l;
  l.shown = showAll ? n : std::min(n, kBoardFirstPage);
  l.podium = std::min(n, 3);
  l.rows = std::max(l.shown - l.podium, 0);
  l.seeMore = !showAll && n > kBoardFirstPage;
  return l;
}

LeaderboardReader::LeaderboardReader(cloud::DocumentStore* store, auth::AuthService* auth, QObject* parent)
    : QObject(parent), store_(store), auth_(auth) {}

// Without a service or a user the uid is empty, which loadLeaderboard answers with nullopt and no
// cloud read.
QString LeaderboardReader::signedInUid() const {
  const auto user = auth_ ? auth_->currentUser() : std::nullopt;
  return user ? user->uid : QString();
}

// Not a coroutine itself: the store pointer is taken now, and the returned task does not use the
// reader again.
QCoro::Task<std::optional<LeaderboardResult>> LeaderboardReader::read(QString scope, int offset, QString uid) const {
  return loadLeaderboard(std::move(scope), offset, std::move(uid), store_.data());
}

}  // namespace orv
