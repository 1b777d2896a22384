/*
 * Adds logged activity amounts to the study data under today's key and remembers them in the
 * preferences, from which the pickers' start positions are later derived. Amounts are stored as
 * given; bringing them into range happens on reading.
 */
#include "timer/ActivityLog.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/DayKeys.h"
#include "platform/prefs/Preferences.h"
#include "studylog/StudyDataProvider.h"

namespace orv {

int initialMcqCount(const Preferences& prefs) {
  // Clamped as qint64 before narrowing, so a huge stored number gives 500 rather than a wrapped
  // int.
  return int(std::clamp<qint64>(prefs.getInt(kLastMcqCountKey).value_or(50), 0, kMaxMcqCount));
}

QList<double> runningDistances() {
  QList<double> km;
  km.reserve(kRunningDistanceCount);
  for (int i = 0; i < kRunningDistanceCount; ++i) km.append(i * 0.5);
  return km;
}

int initialRunningIndex(const Preferences& prefs) {
  // A stored whole number reads as an integer; take either.
  std::optional<double> km = prefs.getDouble(kLastRunningKmKey);
  if (!km)
    if (const std::optional<qint64> whole = prefs.getInt(kLastRunningKmKey)) km = double(*whole);
  // Two steps per kilometre: 5.3 km gives 10.6, rounded to index 11, which is 5.5 km.
  const double index = std::round(km.value_or(0.0) * 2);  // half away from zero
  // NaN would pass through clamp, and converting it to int is undefined.
  if (!std::isfinite(index)) return 0;
  return int(std::clamp(index, 0.0, double(kRunningDistanceCount - 1)));
}

QString runningDistanceLabel(double km) { return QString::number(km, 'f', 1) + QStringLiteral(" km"); }

bool logMcqs(StudyDataProvider& studyData, Preferences& prefs, qint64 count) {
  studyData.addMcqs(todayKey(), count);
  return prefs.setInt(kLastMcqCountKey, count);
}

bool logRunningKm(StudyDataProvider& studyData, Preferences& prefs, double km) {
  studyData.addRunningKm(todayKey(), km);  // started; it reports its own failures
  return prefs.setDouble(kLastRunningKmKey, km);
}

}  // namespace orv
