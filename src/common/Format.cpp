/*
 * Formats second counts as clock text by splitting them into hours, minutes and seconds, and makes
 * random identifiers.
 */
#include "common/Format.h"

#include <QUuid>

namespace orv {

static QString two(qint64 v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

QString formatClock(qint64 seconds) {
  if (seconds < 0) seconds = 0;
  // 3725 gives h=1, m=2, s=5, so "1:02:05"; 65 has no hours and gives "01:05".
  const qint64 h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
  if (h > 0) return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
  return two(m) + QLatin1Char(':') + two(s);
}

QString formatClockPadded(qint64 seconds) {
  if (seconds < 0) seconds = 0;
  const qint64 h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
  return two(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

QString uuidV4() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace orv
