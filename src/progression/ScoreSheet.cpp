/*
 * Computes the score sheet's figures from a streak and a map of studied seconds per day, using the
 * same scoring functions as the ledger.
 */
#include "progression/ScoreSheet.h"

#include "progression/Score.h"

namespace orv {

QString sheetDuration(qint64 seconds) {
  if (seconds < 0) seconds = 0;
  // Minutes left over after whole hours: 3725 s leave 125 s, so the text is "1h 2m".
  const qint64 minutes = (seconds % 3600) / 60;
  if (seconds < 3600) return QString::number(minutes) + QLatin1Char('m');
  return QStringLiteral("%1h %2m").arg(seconds / 3600).arg(minutes);
}

ScoreSheetFigures scoreSheetFigures(int streak, const QMap<QDate, qint64>& dayMap, QDate today) {
  ScoreSheetFigures f;
  f.multiplierTenths = scoreMultiplierTenths(streak);
  f.multiplierText = QString::number(f.multiplierTenths / 10.0, 'f', 1) + QStringLiteral("×");
  if (f.multiplierTenths == 15)
    f.multiplierLabel = f.multiplierText + QStringLiteral(" (30+ day streak 🔥🔥)");
  else if (f.multiplierTenths == 12)
    f.multiplierLabel = f.multiplierText + QStringLiteral(" (7+ day streak 🔥)");
  else
    f.multiplierLabel = f.multiplierText + QStringLiteral(" (base)");
  // The limits 7 and 30 repeat those of scoreMultiplierTenths() and must change with them. A
  // streak of 7 leaves 30 - 7 = 23 days.
  if (streak < 7)
    f.multiplierHint = QStringLiteral("%1 more days for 1.2× bonus").arg(7 - streak);
  else if (streak < 30)
    f.multiplierHint = QStringLiteral("%1 more days for 1.5× bonus").arg(30 - streak);
  else
    f.multiplierHint = QStringLiteral("Legendary streak — max bonus active!");
  for (int n = 6; n >= 0; --n) {
    DayScoreEntry e;
    e.date = today.addDays(-n);
    e.seconds = dayMap.value(e.date, 0);
    // Today's streak is applied to all seven days, so points of past days may differ from those
    // awarded then.
    e.points = dailyScorePoints(e.seconds, streak);
    f.weekPoints += e.points;
    f.lastSevenDays.push_back(e);
  }
  f.todaySeconds = dayMap.value(today, 0);
  f.todayEstimate = dailyScorePoints(f.todaySeconds, streak);
  return f;
}

}  // namespace orv
