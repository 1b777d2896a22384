/*
 * Maps seconds to a label through ascending, exclusive upper bounds: 59 gives "lt_1m", 60 gives
 * "1_5m" and 7200 already gives "gte_2h".
 */
#include "telemetry/DurationBucket.h"

namespace orv {

QString durationBucket(qint64 seconds) {
  if (seconds < 60) return QStringLiteral("lt_1m");
  if (seconds < 300) return QStringLiteral("1_5m");
  if (seconds < 900) return QStringLiteral("5_15m");
  if (seconds < 1800) return QStringLiteral("15_30m");
  if (seconds < 3600) return QStringLiteral("30_60m");
  if (seconds < 7200) return QStringLiteral("1_2h");
  return QStringLiteral("gte_2h");
}

}  // namespace orv
