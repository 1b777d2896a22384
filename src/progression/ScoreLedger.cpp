/*
 * Keeps the user's figures in one in-memory state and copies them outward. A rule method changes
 * the state, writes the preference store and then hands the cloud merge its fields, so local data
 * is stored before the cloud is waited on. load() and the two takeCloud methods run the other way
 * and fill the state without writing or signalling. persist(), pushSynapseScore() and
 * saveSeasonState() differ in the fields they send, and each ends in mergeLogged(), which logs a
 * failed merge. Code that uses the ledger after a wait checks a QPointer first.
 */
#include "progression/ScoreLedger.h"
#include "common/Variants.h"

#include <QPointer>
#include <algorithm>

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "platform/prefs/Preferences.h"
#include "progression/Score.h"
#include "progression/Tiers.h"

namespace orv {

using namespace scorekeys;

namespace {

[[noreturn]] void ledgerWrongKind(const QString& key, const char* kind) {
  throw AppError(QStringLiteral("%1 is not %2").arg(key, QLatin1String(kind)), QStringLiteral("invalid-argument"));
}

qint64 ledgerInt(const QVariantMap& m, const QString& key) {
  const QVariant v = m.value(key);
  if (!isIntegerVariant(v)) ledgerWrongKind(key, "an integer");
  return v.toLongLong();
}

std::optional<QString> ledgerOptionalText(const QVariantMap& m, const QString& key) {
  const QVariant v = m.value(key);
  // A missing key and a null value both mean "unset"; only a value of another type throws.
  if (!v.isValid() || v.isNull()) return std::nullopt;
  if (v.typeId() != QMetaType::QString) ledgerWrongKind(key, "a text");
  return v.toString();
}

QVariant ledgerOptional(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }

// Runs a write in the background; mergeLogged has printed its failure, and the
// stored values go out again with the next merge.
QCoro::Task<void> ledgerGuarded(QCoro::Task<void> task) {
  // Callers discard the returned task, so nobody is left to receive an exception from it.
  try {
    co_await task;
  } catch (...) {
  }
}

}  // namespace

ScoreLedger::ScoreLedger(Preferences& prefs, QObject* parent) : QObject(parent), prefs_(prefs) {}
ScoreLedger::~ScoreLedger() = default;

// The ledger speaks as part of the timer, whose log lines it has always shared.
void ScoreLedger::log(const QString& text) const { debugLine(QStringLiteral("[TimerProvider] ") + text); }

QList<std::pair<QString, QVariant>> ScoreLedger::preferenceValues() const {
  return {
      {kSynapseBalance, s_.synapseBalance},
      {kSynapseScore, s_.synapseScore},
      {kClaimedTierLevel, qint64(s_.claimedTierLevel)},
      {kSynapseAwardedToday, s_.synapseAwardedToday},
      {kLastSynapseAwardDate, ledgerOptional(s_.lastSynapseAwardDate)},
      {kLastSynapseScoreDateStr, ledgerOptional(s_.lastSynapseScoreDateStr)},
  };
}

QStringList ScoreLedger::storedKeys() {
  return {kSynapseBalance,       kSynapseScore,          kClaimedTierLevel, kSynapseAwardedToday,
          kLastSynapseAwardDate, kLastSynapseScoreDateStr, kLastKnownSeason, kSeasonHistory};
}

void ScoreLedger::load() {
  s_.synapseBalance = prefs_.intOr(kSynapseBalance, 0);
  // The balance has to be read first, because it is the fallback for a missing score.
  s_.synapseScore = prefs_.intOr(kSynapseScore, s_.synapseBalance);
  s_.claimedTierLevel = int(prefs_.intOr(kClaimedTierLevel, 0));
  s_.synapseAwardedToday = prefs_.intOr(kSynapseAwardedToday, 0);
  s_.lastSynapseAwardDate = prefs_.getString(kLastSynapseAwardDate);
  s_.lastSynapseScoreDateStr = prefs_.getString(kLastSynapseScoreDateStr);
  // Read without a default, because checkSeasonRollover() treats an unset season as a first run
  // and archives nothing.
  s_.lastKnownSeason = prefs_.getInt(kLastKnownSeason);
  if (auto text = prefs_.getString(kSeasonHistory)) {
    if (auto history = decodeSeasonHistory(*text)) s_.seasonHistory = *history;
  }
}

void ScoreLedger::clear() {
  s_.synapseBalance = s_.synapseScore = s_.synapseAwardedToday = 0;
  s_.claimedTierLevel = 0;
  s_.lastSynapseAwardDate.reset();
  s_.lastSynapseScoreDateStr.reset();
  s_.lastKnownSeason.reset();
  s_.seasonHistory.clear();
}

void ScoreLedger::takeCloudSeason(const QVariantMap& document) {
  const QVariant season = document.value(kLastKnownSeason);
  // The season only moves forward: a cloud season of 2 replaces a local 1, while a cloud 1 leaves
  // a local 2 alone. A value that is not an integer is ignored here, unlike a malformed history,
  // which throws.
  if (isIntegerVariant(season) && (!s_.lastKnownSeason || *s_.lastKnownSeason < season.toLongLong()))
    s_.lastKnownSeason = season.toLongLong();
  const QVariant history = document.value(kSeasonHistory);
  // Length decides which history wins. The longer cloud list replaces the local one as a whole,
  // entries are not merged, and at equal length the local list stays.
  if (history.typeId() == QMetaType::QVariantList && history.toList().size() > s_.seasonHistory.size()) {
    auto entries = seasonHistoryFromVariant(history.toList());
    if (!entries) ledgerWrongKind(kSeasonHistory, "a list of maps");
    s_.seasonHistory = *entries;
  }
}

bool ScoreLedger::takeCloudPreferences(const QVariantMap& cloud) {
  bool taken = false;
  auto has = [&](const QString& key) { return cloud.contains(key); };
  // The day last scored here may be newer than the cloud's when a push of the
  // score did not arrive: then this device's score already holds that day.
  std::optional<QString> cloudScoredDay;
  if (has(kLastSynapseScoreDateStr)) cloudScoredDay = ledgerOptionalText(cloud, kLastSynapseScoreDateStr);
  // Has to be worked out before the local day is updated further down. Days are compared as text,
  // so day keys must sort in date order.
  const bool scoredLaterHere = s_.lastSynapseScoreDateStr && (!cloudScoredDay || *s_.lastSynapseScoreDateStr > *cloudScoredDay);

  if (has(kSynapseBalance)) s_.synapseBalance = ledgerInt(cloud, kSynapseBalance), taken = true;
  if (has(kSynapseScore)) {
    const qint64 score = ledgerInt(cloud, kSynapseScore);
    // With a later day scored here, a local 140 beats a cloud 100 but yields to a cloud 160.
    // Otherwise the cloud's score is taken even when it is lower.
    s_.synapseScore = scoredLaterHere ? std::max(s_.synapseScore, score) : score;
    taken = true;
  }
  if (has(kClaimedTierLevel)) {
    const qint64 level = ledgerInt(cloud, kClaimedTierLevel);
    // Lowering the claimed tier would let claimTierReward() pay the same tier again.
    if (level > s_.claimedTierLevel) s_.claimedTierLevel = int(level), taken = true;
  }
  if (has(kSynapseAwardedToday)) s_.synapseAwardedToday = ledgerInt(cloud, kSynapseAwardedToday), taken = true;
  if (has(kLastSynapseAwardDate)) s_.lastSynapseAwardDate = ledgerOptionalText(cloud, kLastSynapseAwardDate), taken = true;
  if (has(kLastSynapseScoreDateStr)) {
    // The later of the two days: an older or missing cloud day must not let a day be scored twice.
    if (cloudScoredDay && (!s_.lastSynapseScoreDateStr || *cloudScoredDay > *s_.lastSynapseScoreDateStr)) s_.lastSynapseScoreDateStr = cloudScoredDay;
    // Set even when the local day wins, so that the caller stores the newer day again.
    taken = true;
  }
  return taken;
}

QCoro::Task<void> ScoreLedger::mergeLogged(QVariantMap fields, QString failure) {
  // Without an installed merge the task simply finishes, and the ledger works from the preference
  // store alone.
  if (!merge_) co_return;
  // The merge may outlast the ledger, and log() is a member, so the failure is printed only while
  // the ledger still exists.
  QPointer<ScoreLedger> self(this);
  try {
    co_await merge_(std::move(fields));
  } catch (const std::exception& e) {
    if (self) log(failure + errorText(e));
  }
}

QCoro::Task<void> ScoreLedger::persist() {
  QList<std::pair<QString, QVariant>> values = preferenceValues();
  // Filled before the unset dates are removed from the list: the cloud map keeps them as invalid
  // values, while the local write omits them.
  QVariantMap map;
  for (const auto& [key, value] : values) map.insert(key, value);
  // One write; an unset date is left out (it keeps an older stored text).
  values.removeIf([](const std::pair<QString, QVariant>& v) { return !v.second.isValid(); });
  prefs_.setMany(values);
  // The score goes out twice, inside "preferences" and at the top level, where cloudScore() reads
  // it.
  QVariantMap fields{{kSynapseScore, s_.synapseScore}, {QStringLiteral("preferences"), map}};
  const QString failure = QStringLiteral("Error syncing preferences to cloud: ");
  co_await mergeLogged(std::move(fields), failure);
}

void ScoreLedger::awardDailyCoin(const QString& dayKey, qint64 studiedSeconds) {
  if (dayKey.isEmpty() || s_.lastSynapseAwardDate == dayKey) return;
  // Returns before the day is marked, so a call with 3599 s does not use up the day and a later
  // one with 3600 s still pays.
  if (studiedSeconds < kStudyDaySeconds) return;
  s_.synapseBalance += 1;
  // Must be set before persist() so that coin and mark are stored together. QCoro tasks start
  // running at once, so the preference store is written before changed() goes out.
  s_.lastSynapseAwardDate = dayKey;
  (void)ledgerGuarded(persist());
  Q_EMIT changed();
}

QCoro::Task<void> ScoreLedger::awardDailySynapseScore(QString dayKey, qint64 daySeconds, int streak) {
  if (s_.lastSynapseScoreDateStr && !(dayKey > *s_.lastSynapseScoreDateStr)) co_return;
  QPointer<ScoreLedger> self(this);
  const qint64 points = dailyScorePoints(daySeconds, streak);
  if (daySeconds >= 60) {
    s_.synapseScore += points;
    log(dailyScoreLogLine(points, daySeconds / 60, streak, s_.synapseScore));
  }
  // The mark and the new score are stored in one local write before the push. If the push fails,
  // takeCloudPreferences() can still see that this device scored a later day.
  s_.lastSynapseScoreDateStr = dayKey;
  QList<std::pair<QString, QVariant>> values = preferenceValues();
  values.removeIf([](const std::pair<QString, QVariant>& v) { return !v.second.isValid(); });
  prefs_.setMany(values);
  co_await pushSynapseScore();
  if (!self) co_return;
  if (daySeconds >= 60) Q_EMIT changed();
}

QCoro::Task<void> ScoreLedger::pushSynapseScore() {
  // The scored day travels with the score, so a device that loads both never
  // scores that day again.
  QVariantMap fields{{kSynapseScore, s_.synapseScore},
                     {QStringLiteral("preferences"),
                      QVariantMap{{kSynapseScore, s_.synapseScore},
                                  {kLastSynapseScoreDateStr, ledgerOptional(s_.lastSynapseScoreDateStr)}}}};
  const QString failure = QStringLiteral("Error syncing synapseScore: ");
  co_await mergeLogged(std::move(fields), failure);
}

int ScoreLedger::currentSeasonNumber() { return seasonNumberOn(Clock::instance().today()); }

QCoro::Task<void> ScoreLedger::checkSeasonRollover() {
  QPointer<ScoreLedger> self(this);
  const int current = currentSeasonNumber();
  // The first run only records the season; score and claimed tier stay as they are.
  if (!s_.lastKnownSeason) {
    s_.lastKnownSeason = current;
    co_await saveSeasonState();
    co_return;
  }
  if (*s_.lastKnownSeason >= current) co_return;
  // The tier must be looked up before the score is reset, or the archive would show the tier for 0
  // points.
  const Tier& tier = tierForScore(s_.synapseScore);
  // Prepending keeps the newest entry first. A jump over several seasons adds a single entry:
  // going from 1 to 3 archives season 1.
  s_.seasonHistory.prepend(SeasonHistoryEntry{*s_.lastKnownSeason, tier.level, tier.title});
  s_.synapseScore = 0;
  s_.claimedTierLevel = 0;
  s_.lastKnownSeason = current;
  co_await saveSeasonState();
  if (!self) co_return;
  // saveSeasonState() covers just the season and the history; the reset score and claimed tier are
  // stored by this call.
  co_await persist();
  if (!self) co_return;
  Q_EMIT changed();
}

QCoro::Task<void> ScoreLedger::saveSeasonState() {
  QList<std::pair<QString, QVariant>> changes{{kSeasonHistory, encodeSeasonHistory(s_.seasonHistory)}};
  if (s_.lastKnownSeason) changes.prepend({kLastKnownSeason, *s_.lastKnownSeason});
  prefs_.setMany(changes);
  QVariantMap fields{{kLastKnownSeason, s_.lastKnownSeason ? QVariant(*s_.lastKnownSeason) : QVariant()},
                     {kSeasonHistory, seasonHistoryToVariant(s_.seasonHistory)}};
  const QString failure = QStringLiteral("season state cloud sync failed: ");
  co_await mergeLogged(std::move(fields), failure);
}

// A negative delta spends coins. No floor is applied here, so the caller checks the balance first,
// as buyOrEquipPack() does.
void ScoreLedger::addSynapseBalance(qint64 delta) {
  s_.synapseBalance += delta;
  (void)ledgerGuarded(persist());
  Q_EMIT changed();
}

qint64 ScoreLedger::claimTierReward(int level) {
  // The mark holds the highest level claimed, so a repeated or lower level pays nothing. An
  // unknown level or too low a score also returns 0 and changes nothing.
  if (level <= s_.claimedTierLevel) return 0;
  const Tier* tier = tierAtLevel(level);
  if (!tier) return 0;
  if (s_.synapseScore < tierClaimThreshold(level)) return 0;
  s_.synapseBalance += tier->reward;
  s_.claimedTierLevel = level;
  (void)ledgerGuarded(persist());
  logTierUnlock(tierUnlockEventId(*tier));
  Q_EMIT changed();
  return tier->reward;
}

QCoro::Task<std::optional<qint64>> ScoreLedger::cloudScore() {
  if (!reads_.userDocument) co_return std::nullopt;
  const auto read = reads_.userDocument;  // the reads may be replaced while this waits
  // Nothing after this wait touches the ledger's members, so no QPointer is needed.
  const std::optional<QVariantMap> doc = co_await read();
  if (!doc) co_return std::nullopt;
  const QVariant v = doc->value(kSynapseScore);
  if (v.isNull()) co_return 0;
  if (!isIntegerVariant(v)) ledgerWrongKind(kSynapseScore, "an integer");
  co_return v.toLongLong();
}

void ScoreLedger::reloadFromCloud() {
  if (reads_.reload) reads_.reload();
}

}  // namespace orv
