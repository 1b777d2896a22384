/*
 * Works out a user's study figures from cloud day documents and fields of the user document.
 * computeUserStats waits for the day map, then hands it to computeUserStatsFrom, which reads no
 * cloud data itself. Today's and the lifetime seconds exist in both sources, and the larger value
 * wins. Unreadable fields count as 0 and malformed days are left out, so bad data does not stop
 * the calculation.
 */
#include "studylog/UserStats.h"

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "platform/cloud/DocumentStore.h"
#include "studylog/StudyCloud.h"
#include "telemetry/ErrorReporter.h"

namespace orv {

using cloud::Map;
using cloud::Query;
using cloud::QuerySnapshot;
using cloud::Value;

QList<QPair<QString, QVariant>> UserStats::entries() const {
  return {{QStringLiteral("todaySeconds"), todaySeconds},
          {QStringLiteral("weekSeconds"), weekSeconds},
          {QStringLiteral("monthSeconds"), monthSeconds},
          {QStringLiteral("lifetimeSeconds"), lifetimeSeconds},
          {QStringLiteral("longestSessionSeconds"), longestSessionSeconds},
          {QStringLiteral("consistencyPercent"), consistencyPercent},
          {QStringLiteral("totalMcqs"), totalMcqs},
          {QStringLiteral("totalMcqScore"), totalMcqScore},
          {QStringLiteral("currentStreak"), currentStreak}};
}

namespace {
void reportFailure(std::exception_ptr failure, const QString& uid) {
  reportError(failure, QString(), QStringLiteral("getDailyStatsMap both collections failed"), {{QStringLiteral("uid"), uid}});
}
}  // namespace

QCoro::Task<DailyStatsMap> getDailyStatsMap(cloud::DocumentStore& store, QString uid) {
  // Paths first: a temporary array must not live across a suspension.
  const QString current = studypaths::collection(uid, "dailyStats");
  const QString older = studypaths::collection(uid, "daily_stats");
  QuerySnapshot snap;
  bool read = false;
  try {
    snap = co_await store.getQuery(Query(current));
    // Set only after the read returns, so an empty collection counts as read and does not lead to
    // the older one.
    read = true;
  } catch (const std::exception&) {
  }
  std::exception_ptr failure;
  // The second read stands outside the handler because C++ does not allow co_await inside a catch
  // block.
  if (!read) {
    try {
      snap = co_await store.getQuery(Query(older));
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    reportFailure(failure, uid);
    co_return DailyStatsMap{};
  }
  const Clock& clock = Clock::instance();
  const qint64 cutoffMs = clock.nowMs() - 365LL * 24 * 3600 * 1000;
  DailyStatsMap out;
  for (const auto& doc : snap.docs) {
    if (doc.id.size() != 10) continue;
    const QDate date = parseDayKey(doc.id);
    // The day's start is compared with this moment 365 days ago. At 15:00 the day exactly 365 days
    // back began before the cutoff and is left out.
    if (!date.isValid() || clock.startOfDayMs(date) < cutoffMs) continue;
    const Value* total = doc.data.find(QStringLiteral("totalSeconds"));
    qint64 seconds = 0;
    // A missing or null total keeps the day with 0 seconds, and it can still be the first day of
    // the consistency span.
    if (total && !total->isNull()) {
      const auto n = total->asInt();
      if (!n) continue;  // a malformed day document is skipped
      seconds = *n;
    }
    out.insert(date, seconds);
  }
  co_return out;
}

namespace {
// An integer field; anything else (missing or wrongly typed) reads as 0.
qint64 intField(const Map& map, const char* key) { return map.value(QString::fromLatin1(key)).asInt().value_or(0); }
}  // namespace

UserStats computeUserStatsFrom(const DailyStatsMap& days, const Map& userDoc) {
  const Clock& clock = Clock::instance();
  const QDateTime now = clock.now();
  const QDate today = now.date();
  UserStats r;

  r.todaySeconds = std::max(days.value(today, 0), intField(userDoc, "secondsElapsed"));
  // The week is the seven days ending today, while the month below is the calendar month.
  for (int j = 0; j < 7; ++j) r.weekSeconds += days.value(today.addDays(-j), 0);
  qint64 sum = 0;
  int studied = 0;
  for (auto it = days.begin(); it != days.end(); ++it) {
    sum += it.value();
    if (it.value() > 0) ++studied;
    if (it.key().year() == today.year() && it.key().month() == today.month()) r.monthSeconds += it.value();
  }
  // The day map reaches back about a year, so the stored lifetime figure can be the larger one.
  r.lifetimeSeconds = std::max(sum, intField(userDoc, "lifetimeSeconds"));
  r.longestSessionSeconds = intField(userDoc, "longestSessionSeconds");

  if (!days.isEmpty()) {
    // The first day and today both count: a first day three days ago gives a span of 4, and three
    // studied days then make 75%.
    const qint64 span = (now.toMSecsSinceEpoch() - clock.startOfDayMs(days.firstKey())) / (24LL * 3600 * 1000) + 1;
    const double pct = span > 0 ? double(studied) / double(span) * 100.0 : 0.0;
    // Days dated ahead of the clock count as studied without widening the span, so the share could
    // pass 100.
    r.consistencyPercent = std::clamp(pct, 0.0, 100.0);
  }

  for (const auto& [day, value] : userDoc.value(QStringLiteral("dailyMcqs")).map()) {
    Q_UNUSED(day);
    // A day is either a plain count or a map with total and score. An entry of 20 and one of total
    // 10, score 8 give 30 and 8.
    if (auto n = value.asInt()) {
      r.totalMcqs += *n;
    } else if (value.isMap()) {
      r.totalMcqs += intField(value.map(), "total");
      r.totalMcqScore += intField(value.map(), "score");
    }
  }
  // The streak is taken as stored, not worked out from the day map.
  r.currentStreak = intField(userDoc, "currentStreak");
  return r;
}

QCoro::Task<UserStats> computeUserStats(cloud::DocumentStore& store, QString uid, Map userDoc) {
  // userDoc is read after this wait, so it is taken by value to stay alive across it.
  const DailyStatsMap days = co_await getDailyStatsMap(store, uid);
  co_return computeUserStatsFrom(days, userDoc);
}

}  // namespace orv
