/*
 * Turns studied seconds and a streak into points, keeping the multiplier in whole tenths.
 */
#include "progression/Score.h"

namespace orv {

int scoreMultiplierTenths(int streak) {
  if (streak >= 30) return 15;
  if (streak >= 7) return 12;
  return 10;
}

qint64 dailyScorePoints(qint64 seconds, int streak) {
  if (seconds < 60) return 0;
  // Started minutes are dropped: 119 s count as 1. Adding 5 before the division by 10 rounds
  // halves up: 25 minutes at 15 tenths give (375 + 5) / 10 = 38.
  const qint64 minutes = seconds / 60;
  // Integer arithmetic keeps 25 × 1.5 = 37.5 from becoming 37.4999….
  return (minutes * scoreMultiplierTenths(streak) + 5) / 10;
}

QString dailyScoreLogLine(qint64 points, qint64 minutes, int streak, qint64 total) {
  const int tenths = scoreMultiplierTenths(streak);
  const QString multiplier = QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
  return QStringLiteral("Daily synapse score: +%1 (%2min × %3×) → total %4")
      .arg(points)
      .arg(minutes)
      .arg(multiplier)
      .arg(total);
}

}  // namespace orv
