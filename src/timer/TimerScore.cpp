// The progression ledger kept inside TimerProvider: the daily coin, the score
// of each finished study day, tier rewards, and the yearly seasons.
#include <QPointer>
#include <QStringList>
#include <algorithm>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/Diagnostics.h"
#include "platform/auth/AuthService.h"
#include "platform/prefs/Preferences.h"
#include "progression/Score.h"
#include "progression/Season.h"
#include "progression/Tiers.h"
#include "timer/TimerCloud.h"
#include "timer/TimerPrefKeys.h"
#include "timer/TimerProvider.h"

namespace orv {

using namespace timerkeys;

void TimerProvider::awardDailyCoin() {
  if (currentDayKey.isEmpty() || lastSynapseAwardDate == currentDayKey) return;
  // A day that reached the hour on another device pays at the first local tick.
  const qint64 studied = std::max(todayTotal, dayTotals.value(Clock::instance().today(), 0));
  if (studied + elapsedSeconds < kStudyDaySeconds) return;
  synapseBalance += 1;
  lastSynapseAwardDate = currentDayKey;
  persistPreferences();
  startDetached(syncPreferencesToCloud(), QStringLiteral("syncPreferencesToCloud"));
  notifyListeners();
}

QCoro::Task<void> TimerProvider::awardDailySynapseScore(QString dayKey) {
  if (lastSynapseScoreDateStr && !(dayKey > *lastSynapseScoreDateStr)) co_return;
  QPointer<TimerProvider> self(this);
  const qint64 seconds = dayTotals.value(parseDayKey(dayKey), 0);
  const qint64 points = dailyScorePoints(seconds, streak);
  if (seconds >= 60) {
    synapseScore += points;
    log(dailyScoreLogLine(points, seconds / 60, streak, synapseScore));
  }
  lastSynapseScoreDateStr = dayKey;
  savePreferences();
  co_await pushSynapseScore();
  if (!self) co_return;
  if (seconds >= 60) notifyListeners();
}

QCoro::Task<void> TimerProvider::backfillSynapseScore() {
  QPointer<TimerProvider> self(this);
  const QString today = todayKey();
  QStringList days;
  for (auto it = dayTotals.constBegin(); it != dayTotals.constEnd(); ++it) {
    const QString key = dayKey(it.key());
    if (key == today) continue;
    if (lastSynapseScoreDateStr && !(key > *lastSynapseScoreDateStr)) continue;
    days.append(key);
  }
  days.sort();
  if (days.isEmpty()) co_return;
  log(QStringLiteral("Backfilling synapse score for %1 past days").arg(days.size()));
  for (const QString& day : days) {
    co_await awardDailySynapseScore(day);
    if (!self) co_return;
  }
}

QCoro::Task<void> TimerProvider::pushSynapseScore() {
  const auto user = cloudUser();
  if (!user) co_return;
  QPointer<TimerProvider> self(this);
  // The scored day travels with the score, so a device that loads both never
  // scores that day again.
  const QVariant scoredDay = lastSynapseScoreDateStr ? QVariant(*lastSynapseScoreDateStr) : QVariant();
  QVariantMap fields{{kSynapseScore, synapseScore},
                     {QStringLiteral("preferences"),
                      QVariantMap{{kSynapseScore, synapseScore}, {kLastSynapseScoreDateStr, scoredDay}}}};
  try {
    co_await cloud_->mergeUserDocument(*user, std::move(fields));
  } catch (const std::exception& e) {
    if (self) log(QStringLiteral("Error syncing synapseScore: ") + errorText(e));
  }
}

int TimerProvider::currentSeasonNumber() { return seasonNumberOn(Clock::instance().today()); }

QCoro::Task<void> TimerProvider::checkSeasonRollover() {
  QPointer<TimerProvider> self(this);
  const int current = currentSeasonNumber();
  if (!lastKnownSeason) {
    lastKnownSeason = current;
    co_await saveSeasonState();
    co_return;
  }
  if (*lastKnownSeason >= current) co_return;
  const Tier& tier = tierForScore(synapseScore);
  seasonHistory.prepend(SeasonHistoryEntry{*lastKnownSeason, tier.level, tier.title});
  synapseScore = 0;
  claimedTierLevel = 0;
  lastKnownSeason = current;
  co_await saveSeasonState();
  if (!self) co_return;
  savePreferences();
  co_await syncPreferencesToCloud();
  if (!self) co_return;
  notifyListeners();
}

QCoro::Task<void> TimerProvider::saveSeasonState() {
  QList<std::pair<QString, QVariant>> changes{{kSeasonHistory, encodeSeasonHistory(seasonHistory)}};
  if (lastKnownSeason) changes.prepend({kLastKnownSeason, *lastKnownSeason});
  preferences().setMany(changes);
  const auto user = cloudUser();
  if (!user) co_return;
  QPointer<TimerProvider> self(this);
  QVariantMap fields{{kLastKnownSeason, lastKnownSeason ? QVariant(*lastKnownSeason) : QVariant()},
                     {kSeasonHistory, seasonHistoryToVariant(seasonHistory)}};
  try {
    co_await cloud_->mergeUserDocument(*user, std::move(fields));
  } catch (const std::exception& e) {
    if (self) log(QStringLiteral("season state cloud sync failed: ") + errorText(e));
  }
}

void TimerProvider::addSynapseBalance(qint64 delta) {
  synapseBalance += delta;
  persistPreferences();
  notifyListeners();
}

qint64 TimerProvider::claimTierReward(int level) {
  if (level <= claimedTierLevel) return 0;
  const Tier* tier = tierAtLevel(level);
  if (!tier) return 0;
  if (synapseScore < tierClaimThreshold(level)) return 0;
  synapseBalance += tier->reward;
  claimedTierLevel = level;
  persistPreferences();
  logTierUnlock(tierUnlockEventId(*tier));
  notifyListeners();
  return tier->reward;
}

}  // namespace orv
