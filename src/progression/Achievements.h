#pragma once
// The fifty fixed achievements and the metrics they are measured by. A metric
// is computed on demand from the timer's figures and the per-day records the
// timer keeps in the preference store ("hourly_" and "longest_" + day key).
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <algorithm>
#include <vector>

namespace orv {

class Preferences;

struct Achievement {
  QString id;
  QString title;
  QString description;
  QString emoji;
  double threshold = 0;  // in the metric's unit: seconds, days or a count
  QString metric;
  int coins = 0;
  bool isEmpty() const { return id.isEmpty(); }
};

// The constant table in its significant order (unlock, queue and display order).
const std::vector<Achievement>& achievementTable();
// The first row with that id, else the empty row.
const Achievement& achievementById(const QString& id);

// What the metrics read of the timer at the moment of evaluation.
struct TimerFigures {
  QMap<QDate, qint64> dayTotals;
  qint64 todayTotalSeconds = 0;
  qint64 elapsedSeconds = 0;
  qint64 sessionStudySeconds = 0;
  qint64 todayLongestSeconds = 0;
  QList<qint64> todayHourlySeconds = QList<qint64>(24, 0);
  int studyStreak = 0;
  QDate today;  // the local date of the evaluation
  qint64 longestSessionToday() const { return std::max(sessionStudySeconds, todayLongestSeconds); }
};

// Counts over the stored per-day records, computed once per check pass (each
// walks every preference key).
struct StoredDayCounts {
  int nightDays = 0;      // "hourly_" records with study in hours 0..3
  int after1amDays = 0;   // … in hours 1..3
  int deepFocusDays = 0;  // "longest_" records of at least 3600 s
};
StoredDayCounts storedDayCounts(const Preferences& prefs);
// Whether a preference key is one of the stored days' keys storedDayCounts reads.
bool isStoredDayCountKey(const QString& key);

// Whether the stored hourly record of the day shows study in hours 0..3.
bool hasNightStudyOn(const Preferences& prefs, const QString& dayKey);

// The current value of the achievement's metric (0 for an unknown metric).
// counts, when given, are the pass's precomputed stored-record counts.
double achievementMetricValue(const Achievement& achievement, const TimerFigures& figures, const Preferences& prefs,
                              const StoredDayCounts* counts = nullptr);

}  // namespace orv

#include <QDateTime>
#include <QStringList>

namespace orv {

// How a card of the Achievements tab shows an achievement.
enum class AchStatus { claimable, inProgress, claimed, locked };

// Unlocked and not claimed: claimable; unlocked and claimed: claimed;
// otherwise by progress (p > 0: in progress, else locked).
AchStatus achievementStatus(const Achievement& a, const QMap<QString, QDateTime>& unlockedAt,
                            const QStringList& claimedIds, const QMap<QString, double>& progressById);

struct AchievementSections {
  std::vector<const Achievement*> ready;       // table order
  std::vector<const Achievement*> inProgress;  // largest fraction first
  std::vector<const Achievement*> claimed;     // newest unlock first
  std::vector<const Achievement*> locked;      // smallest threshold first
  qint64 pendingCoins = 0;                     // the coins of ready
};
AchievementSections sortAchievements(const QMap<QString, QDateTime>& unlockedAt, const QStringList& claimedIds,
                                     const QMap<QString, double>& progressById);
// progress / threshold clamped to 0..1.
double progressFraction(const Achievement& a, const QMap<QString, double>& progressById);
// The fraction as a whole percentage, truncated (0.999 -> 99).
int progressPercent(double fraction);

}  // namespace orv
