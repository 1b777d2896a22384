#pragma once
// Rules of the daily score: whole minutes of a finished study day times a
// multiplier chosen by the current study streak.
#include <QString>

namespace orv {

// Tenths of the multiplier: 15 from a 30-day streak, 12 from 7 days, else 10.
int scoreMultiplierTenths(int streak);
// Points for a day of the given seconds: 0 below a minute, otherwise the whole
// minutes times the multiplier, rounded to the nearest integer (halves up).
qint64 dailyScorePoints(qint64 seconds, int streak);
// "Daily synapse score: +38 (25min × 1.5×) → total 38".
QString dailyScoreLogLine(qint64 points, qint64 minutes, int streak, qint64 total);
// The study-day line shared by the streak and the daily coin.
inline constexpr qint64 kStudyDaySeconds = 3600;

}  // namespace orv
