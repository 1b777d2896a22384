#pragma once
#include <QString>

namespace orv {
// "mm:ss" below an hour, else "h:mm:ss" with the hours unpadded. Negative input reads as 0.
QString formatClock(qint64 seconds);
// "hh:mm:ss", every part two digits (hours may grow beyond two digits past 99).
QString formatClockPadded(qint64 seconds);
// Random version-4 UUID, lower case with dashes.
QString uuidV4();
}  // namespace orv
