#pragma once
// Coarse buckets of a study duration for analytics parameters.
#include <QString>

namespace orv {

// "lt_1m", "1_5m", "5_15m", "15_30m", "30_60m", "1_2h" or "gte_2h" for a number
// of seconds; anything below a minute (negative included) is "lt_1m".
QString durationBucket(qint64 seconds);

}  // namespace orv
