#pragma once
// users/{uid}.synapseScoreClock: the time up to which the gains of the
// user's score are accounted for. Each point gained moves it forward by
// kScoreMsPerPoint (a day's most points, 24 h of minutes at the largest
// streak multiplier, move it one day), and the back end never lets it run
// more than a day ahead of its own time, so the score grows at most by what a
// day of studying can earn, per day.
#include <QString>
#include <algorithm>
#include <optional>

#include "platform/cloud/Value.h"

namespace orv::cloud {

constexpr qint64 kMostDayPoints = 2160;
constexpr qint64 kScoreDayMs = 86400LL * 1000;
constexpr qint64 kScoreMsPerPoint = kScoreDayMs / kMostDayPoints;

inline const QString& scoreClockField() {
  static const QString field = QStringLiteral("synapseScoreClock");
  return field;
}

// The score a user document shows: the larger of the top-level synapseScore
// and the one inside preferences (whole numbers only; 0 without either).
inline qint64 documentScore(const Map& user) {
  const QString score = QStringLiteral("synapseScore");
  qint64 most = 0;
  for (const Value* v : {&user.value(score), &user.value(QStringLiteral("preferences")).map().value(score)})
    if (v->isInt()) most = std::max(most, *v->asInt());
  return most;
}

}  // namespace orv::cloud
