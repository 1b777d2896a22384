#include "progression/Tiers.h"

#include "telemetry/AnalyticsService.h"

namespace orv {

namespace {
Tier row(int level, const char* title, qint64 minScore, qint64 reward) {
  return Tier{level, QString::fromLatin1(title), minScore, reward,
              QStringLiteral("assets/images/tier_images/tier %1.png").arg(level)};
}
}  // namespace

const std::vector<Tier>& tierTable() {
  static const std::vector<Tier> table = {
      row(1, "Novice", 0, 0),           row(2, "Apprentice", 500, 50),   row(3, "Scholar", 1500, 75),
      row(4, "Adept", 4000, 100),       row(5, "Expert", 12000, 150),    row(6, "Master", 25000, 200),
      row(7, "Grandmaster", 45000, 300), row(8, "Legend", 80000, 500),   row(9, "Mythic", 130000, 1000),
  };
  return table;
}

const Tier& tierForScore(qint64 score) {
  const auto& table = tierTable();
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
