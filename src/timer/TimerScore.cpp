// TimerProvider's side of the score ledger: the day figures the daily coin and
// the daily score are reckoned from; the rules and the state are ScoreLedger's.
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
  // A day that reached the hour on another device pays at the first local tick.
  const qint64 studied = std::max(s_.todayTotal, s_.dayTotals.value(Clock::instance().today(), 0));
  ledger_->awardDailyCoin(s_.currentDayKey, studied + s_.elapsedSeconds);
}

QCoro::Task<void> TimerProvider::awardDailySynapseScore(QString dayKey) {
  co_await ledger_->awardDailySynapseScore(dayKey, s_.dayTotals.value(parseDayKey(dayKey), 0), s_.streak);
}

QCoro::Task<void> TimerProvider::backfillSynapseScore() {
  QPointer<TimerProvider> self(this);
  const QString today = todayKey();
  const std::optional<QString> lastScored = ledger_->lastSynapseScoreDateStr();
  QStringList days;
  for (auto it = s_.dayTotals.constBegin(); it != s_.dayTotals.constEnd(); ++it) {
    const QString key = dayKey(it.key());
    if (key == today) continue;
    if (lastScored && !(key > *lastScored)) continue;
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

}  // namespace orv
