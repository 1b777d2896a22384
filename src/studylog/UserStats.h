#pragma once
// The study statistics a user profile shows, computed from that user's cloud
// documents only (the day documents of the timer and a few fields of the user
// document), so every device shows the same figures.
#include <QDate>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

namespace orv {
namespace cloud {
class DocumentStore;
class Map;
}  // namespace cloud

// Local date -> seconds studied that day.
using DailyStatsMap = QMap<QDate, qint64>;

struct UserStats {
  qint64 todaySeconds = 0;
  qint64 weekSeconds = 0;
  qint64 monthSeconds = 0;
  qint64 lifetimeSeconds = 0;
  qint64 longestSessionSeconds = 0;
  double consistencyPercent = 0.0;
  qint64 totalMcqs = 0;
  qint64 totalMcqScore = 0;
  qint64 currentStreak = 0;
  // The result map in its key order: "todaySeconds", "weekSeconds",
  // "monthSeconds", "lifetimeSeconds", "longestSessionSeconds",
  // "consistencyPercent", "totalMcqs", "totalMcqScore", "currentStreak".
  QList<QPair<QString, QVariant>> entries() const;
};

// The day totals of the last 365 days from users/{uid}/dailyStats (the older
// users/{uid}/daily_stats when that cannot be read). Never fails: when neither
// can be read the failure is reported and the map is empty.
QCoro::Task<DailyStatsMap> getDailyStatsMap(cloud::DocumentStore& store, QString uid);

// getDailyStatsMap plus the user document's fields. A field of the user
// document with the wrong type counts as missing.
QCoro::Task<UserStats> computeUserStats(cloud::DocumentStore& store, QString uid, cloud::Map userDoc);

// The computation itself, at the process clock's current time.
UserStats computeUserStatsFrom(const DailyStatsMap& days, const cloud::Map& userDoc);

}  // namespace orv
