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
  if (s_.currentDayKey.isEmpty() || s_.lastSynapseAwardDate == s_.currentDayKey) return;
  // A day that reached the hour on another device pays at the first local tick.
  const qint64 studied = std::max(s_.todayTotal, s_.dayTotals.value(Clock::instance().today(), 0));
  if (studied + s_.elapsedSeconds < kStudyDaySeconds) return;
  s_.synapseBalance += 1;
  s_.lastSynapseAwardDate = s_.currentDayKey;
  persistPreferences();
  startDetached(syncPreferencesToCloud(), QStringLiteral("syncPreferencesToCloud"));
  notifyListeners();
}

QCoro::Task<void> TimerProvider::awardDailySynapseScore(QString dayKey) {
  if (s_.lastSynapseScoreDateStr && !(dayKey > *s_.lastSynapseScoreDateStr)) co_return;
  QPointer<TimerProvider> self(this);
  const qint64 seconds = s_.dayTotals.value(parseDayKey(dayKey), 0);
  const qint64 points = dailyScorePoints(seconds, s_.streak);
  if (seconds >= 60) {
    s_.synapseScore += points;
    log(dailyScoreLogLine(points, seconds / 60, s_.streak, s_.synapseScore));
  }
  s_.lastSynapseScoreDateStr = dayKey;
  savePreferences();
  co_await pushSynapseScore();
  if (!self) co_return;
  if (seconds >= 60) notifyListeners();
}

QCoro::Task<void> TimerProvider::backfillSynapseScore() {
  QPointer<TimerProvider> self(this);
  const QString today = todayKey();
  QStringList days;
  for (auto it = s_.dayTotals.constBegin(); it != s_.dayTotals.constEnd(); ++it) {
    const QString key = dayKey(it.key());
    if (key == today) continue;
    if (s_.lastSynapseScoreDateStr && !(key > *s_.lastSynapseScoreDateStr)) continue;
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
  const QVariant scoredDay = s_.lastSynapseScoreDateStr ? QVariant(*s_.lastSynapseScoreDateStr) : QVariant();
  QVariantMap fields{{kSynapseScore, s_.synapseScore},
                     {QStringLiteral("preferences"),
                      QVariantMap{{kSynapseScore, s_.synapseScore}, {kLastSynapseScoreDateStr, scoredDay}}}};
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
  if (!s_.lastKnownSeason) {
    s_.lastKnownSeason = current;
    co_await saveSeasonState();
    co_return;
  }
  if (*s_.lastKnownSeason >= current) co_return;
  const Tier& tier = tierForScore(s_.synapseScore);
  s_.seasonHistory.prepend(SeasonHistoryEntry{*s_.lastKnownSeason, tier.level, tier.title});
  s_.synapseScore = 0;
  s_.claimedTierLevel = 0;
  s_.lastKnownSeason = current;
  co_await saveSeasonState();
  if (!self) co_return;
  savePreferences();
  co_await syncPreferencesToCloud();
  if (!self) co_return;
  notifyListeners();
}

QCoro::Task<void> TimerProvider::saveSeasonState() {
  QList<std::pair<QString, QVariant>> changes{{kSeasonHistory, encodeSeasonHistory(s_.seasonHistory)}};
  if (s_.lastKnownSeason) changes.prepend({kLastKnownSeason, *s_.lastKnownSeason});
  preferences().setMany(changes);
  const auto user = cloudUser();
  if (!user) co_return;
  QPointer<TimerProvider> self(this);
  QVariantMap fields{{kLastKnownSeason, s_.lastKnownSeason ? QVariant(*s_.lastKnownSeason) : QVariant()},
                     {kSeasonHistory, seasonHistoryToVariant(s_.seasonHistory)}};
  try {
    co_await cloud_->mergeUserDocument(*user, std::move(fields));
  } catch (const std::exception& e) {
    if (self) log(QStringLiteral("season state cloud sync failed: ") + errorText(e));
  }
}

void TimerProvider::addSynapseBalance(qint64 delta) {
  s_.synapseBalance += delta;
  persistPreferences();
  notifyListeners();
}

qint64 TimerProvider::claimTierReward(int level) {
  if (level <= s_.claimedTierLevel) return 0;
  const Tier* tier = tierAtLevel(level);
  if (!tier) return 0;
  if (s_.synapseScore < tierClaimThreshold(level)) return 0;
  s_.synapseBalance += tier->reward;
  s_.claimedTierLevel = level;
  persistPreferences();
  logTierUnlock(tierUnlockEventId(*tier));
  notifyListeners();
  return tier->reward;
}

}  // namespace orv
