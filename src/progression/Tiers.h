#pragma once
// The nine score tiers of a season and the rule for their one-time coin rewards.
#include <QString>
#include <vector>

namespace orv {

struct Tier {
  int level = 1;      // 1..9, the row's position plus one
  QString title;      // "Novice" … "Mythic"
  qint64 minScore = 0;
  qint64 reward = 0;  // coins paid once by a claim
  QString imagePath;  // "assets/images/tier_images/tier N.png"
};

// The constant table, ordered by level (minimum scores strictly increase).
const std::vector<Tier>& tierTable();
// The highest tier whose minimum score is at most score; Novice below zero.
const Tier& tierForScore(qint64 score);
// The row of a level, or nullptr outside 1..9.
const Tier* tierAtLevel(int level);
// Score at which the reward of a level becomes claimable: the next tier's
// minimum (a tier pays once it has been passed through), Mythic's own minimum
// for Mythic. -1 for a level outside 1..9.
qint64 tierClaimThreshold(int level);
// "tier_" + level + "_" + the title in lower case ("tier_2_apprentice").
QString tierUnlockEventId(const Tier& tier);
// Sends the analytics event of a paid tier reward; never fails.
void logTierUnlock(const QString& eventId);

}  // namespace orv

namespace orv {

// Reached: score >= the tier's minimum. Completed: score >= the next tier's
// minimum (Mythic: reached). Claimable: completed, above claimedLevel, and it
// pays something.
bool isTierReached(const Tier& tier, qint64 score);
bool isTierCompleted(const Tier& tier, qint64 score);
bool isTierClaimable(const Tier& tier, qint64 score, int claimedLevel);
// The tier after this one, or nullptr for Mythic.
const Tier* nextTier(const Tier& tier);
// 999 -> "999", 1000 -> "1k", 1500 -> "1.5k", 1001 -> "1.0k", 12000 -> "12k".
QString compactScore(qint64 score);
// Why a claim of level pays nothing with this score and claimed level: the
// message shown to the user after a refused claim.
QString tierClaimRefusal(int level, qint64 score, int claimedLevel);

}  // namespace orv
