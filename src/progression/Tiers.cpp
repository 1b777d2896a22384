/*
 * Maps a score to its tier and decides when a tier's coin reward may be claimed, or why a claim is
 * refused. Lookups share one constant table, which tierAtLevel indexes by position.
 * tierClaimThreshold builds on that lookup, and the completed, claimable and refusal answers all
 * use its result, so they agree on one limit.
 */
#include "progression/Tiers.h"

#include "telemetry/AnalyticsService.h"

namespace orv {

namespace {
Tier tierRow(int level, const char* title, qint64 minScore, qint64 reward) {
  return Tier{level, QString::fromLatin1(title), minScore, reward,
              QStringLiteral("assets/images/tier_images/tier %1.png").arg(level)};
}
}  // namespace

const std::vector<Tier>& tierTable() {
  static const std::vector<Tier> table = {
      tierRow(1, "Novice", 0, 0),           tierRow(2, "Apprentice", 500, 50),   tierRow(3, "Scholar", 1500, 75),
      tierRow(4, "Adept", 4000, 100),       tierRow(5, "Expert", 12000, 150),    tierRow(6, "Master", 25000, 200),
      tierRow(7, "Grandmaster", 45000, 300), tierRow(8, "Legend", 80000, 500),   tierRow(9, "Mythic", 130000, 1000),
  };
  return table;
}

const Tier& tierForScore(qint64 score) {
  const auto& table = tierTable();
  // Walks down from the highest tier, so the first match is the right one: 1500 stops at Scholar.
  // A negative score matches no row and falls through to the first.
  for (auto it = table.rbegin(); it != table.rend(); ++it)
    if (it->minScore <= score) return *it;
  return table.front();
}

const Tier* tierAtLevel(int level) {
  const auto& table = tierTable();
  if (level < 1 || level > int(table.size())) return nullptr;
  return &table[size_t(level - 1)];
}

qint64 tierClaimThreshold(int level) {
  const Tier* tier = tierAtLevel(level);
  if (!tier) return -1;
  const Tier* next = tierAtLevel(level + 1);
  // Level 2 gives 1500, Scholar's minimum; level 9 has no next row and gives its own 130000.
  return next ? next->minScore : tier->minScore;
}

QString tierUnlockEventId(const Tier& tier) {
  return QStringLiteral("tier_") + QString::number(tier.level) + QLatin1Char('_') + tier.title.toLower();
}

void logTierUnlock(const QString& eventId) {
  try {
    AnalyticsService::logEvent(QStringLiteral("unlock_achievement"), {{QStringLiteral("achievement_id"), eventId}});
  } catch (...) {
  }
}

}  // namespace orv

namespace orv {

bool isTierReached(const Tier& tier, qint64 score) { return score >= tier.minScore; }

bool isTierCompleted(const Tier& tier, qint64 score) { return score >= tierClaimThreshold(tier.level); }

bool isTierClaimable(const Tier& tier, qint64 score, int claimedLevel) {
  // Claiming a level closes every level below it too: with claimedLevel 4, tier 3 is no longer
  // claimable. Novice pays 0, so it is never claimable.
  return isTierCompleted(tier, score) && tier.level > claimedLevel && tier.reward > 0;
}

const Tier* nextTier(const Tier& tier) { return tierAtLevel(tier.level + 1); }

QString compactScore(qint64 score) {
  if (score < 1000) return QString::number(score);
  if (score % 1000 == 0) return QString::number(score / 1000) + QLatin1Char('k');
  return QString::number(double(score) / 1000.0, 'f', 1) + QLatin1Char('k');
}

QString tierClaimRefusal(int level, qint64 score, int claimedLevel) {
  const Tier* tier = tierAtLevel(level);
  if (!tier || tier->reward <= 0) return QStringLiteral("This tier has no reward to claim.");
  if (level <= claimedLevel)
    return QStringLiteral("No Synapses paid: the %1 reward has already been claimed this season.").arg(tier->title);
  // The earlier returns have ruled out an unknown level, so the threshold cannot be -1 here.
  const qint64 needed = tierClaimThreshold(level);
  return QStringLiteral("No Synapses paid: your score on this device is %1 pts; the %2 reward needs %3 pts.")
      .arg(score)
      .arg(tier->title)
      .arg(needed);
}

}  // namespace orv
