#pragma once
// The figures of the Synapse Score sheet: the streak multiplier with its label
// and hint, the last seven days with their estimated points, today's estimate,
// and the sheet's duration form.
#include <QDate>
#include <QMap>
#include <QString>
#include <vector>

namespace orv {

struct DayScoreEntry {
  QDate date;
  qint64 seconds = 0;
  qint64 points = 0;
};

struct ScoreSheetFigures {
  int multiplierTenths = 10;  // 10, 12 or 15
  QString multiplierText;     // "1.2×"
  QString multiplierLabel;    // "1.2× (7+ day streak 🔥)"
  QString multiplierHint;     // "23 more days for 1.5× bonus"
  std::vector<DayScoreEntry> lastSevenDays;  // oldest first, today last
  qint64 weekPoints = 0;
  qint64 todaySeconds = 0;
  qint64 todayEstimate = 0;
};

// From the streak D and the per-day map (local dates to seconds) as of today.
ScoreSheetFigures scoreSheetFigures(int streak, const QMap<QDate, qint64>& dayMap, QDate today);
// "0m" below a second's worth of minutes, "<m>m" below an hour, else "<h>h <m>m".
QString sheetDuration(qint64 seconds);

}  // namespace orv
