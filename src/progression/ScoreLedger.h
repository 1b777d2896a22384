#pragma once
// ScoreLedger: the user's score, coins, tiers and seasons. It holds the coin
// balance, the score of the current season, the highest claimed tier, the
// daily coin and score marks, the last known season and the season history;
// keeps them in the preference store; and writes them into the signed-in
// user's document through the merge its owner installs (the timer, whose cloud
// seam also carries the rest of the document's "preferences" map). It emits
// changed() after every change.
//
// The figures the rules depend on (a day's studied seconds, the streak) are
// passed in by the timer, which counts them. What the ledger reads of the
// cloud (the user document's score, a reload of its values) goes through the
// reads the composition root installs over the timer's cloud seam.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <utility>
#include <qcoro/qcorotask.h>

#include "progression/Season.h"

namespace orv {

class Preferences;

// Preference keys of the ledger, exactly as stored; all but the season keys
// are also keys of the user document's "preferences" map.
namespace scorekeys {
inline const QString kSynapseBalance = QStringLiteral("synapseBalance");
inline const QString kSynapseScore = QStringLiteral("synapseScore");
inline const QString kClaimedTierLevel = QStringLiteral("claimedTierLevel");
inline const QString kSynapseAwardedToday = QStringLiteral("synapseAwardedToday");
inline const QString kLastSynapseAwardDate = QStringLiteral("lastSynapseAwardDate");
inline const QString kLastSynapseScoreDateStr = QStringLiteral("lastSynapseScoreDateStr");
inline const QString kLastKnownSeason = QStringLiteral("lastKnownSeason");
inline const QString kSeasonHistory = QStringLiteral("seasonHistory");
}  // namespace scorekeys

class ScoreLedger : public QObject {
  Q_OBJECT
 public:
  // Merges fields into the signed-in user's document; does nothing while
  // signed out or for a guest. Unset: nothing reaches the cloud.
  using CloudMerge = std::function<QCoro::Task<void>(QVariantMap fields)>;

  // prefs is not owned and must outlive the ledger.
  explicit ScoreLedger(Preferences& prefs, QObject* parent = nullptr);
  ~ScoreLedger() override;

  qint64 synapseBalance() const { return s_.synapseBalance; }
  qint64 synapseScore() const { return s_.synapseScore; }
  qint64 synapseAwardedToday() const { return s_.synapseAwardedToday; }
  int claimedTierLevel() const { return s_.claimedTierLevel; }
  const std::optional<QString>& lastSynapseAwardDate() const { return s_.lastSynapseAwardDate; }
  const std::optional<QString>& lastSynapseScoreDateStr() const { return s_.lastSynapseScoreDateStr; }
  std::optional<qint64> lastKnownSeason() const { return s_.lastKnownSeason; }
  const QList<SeasonHistoryEntry>& seasonHistory() const { return s_.seasonHistory; }  // newest first

  void setCloudMerge(CloudMerge merge) { merge_ = std::move(merge); }

  // What the ledger reads of the cloud through its owner. Unset: nothing.
  struct CloudReads {
    // The signed-in, non-guest user's document; nullopt while nobody is
    // signed in and when there is none.
    std::function<QCoro::Task<std::optional<QVariantMap>>()> userDocument;
    // Takes the user document's values into the ledger (and the owner's settings).
    std::function<void()> reload;
  };
  void setCloudReads(CloudReads reads) { reads_ = std::move(reads); }
  // The score the user document holds (0 when it has none); nullopt when no
  // document could be read. Throws AppError for a score that is not an integer.
  QCoro::Task<std::optional<qint64>> cloudScore();
  // Asks the owner to take the user document's values (the cloud is ahead).
  void reloadFromCloud();
  // The preference store the ledger keeps its keys in.
  Preferences& preferences() const { return prefs_; }

  // ---- Storage ----
  // The "preferences" map keys and values in one list, which the preference
  // store and the user document are written from (an unset date is an invalid QVariant).
  QList<std::pair<QString, QVariant>> preferenceValues() const;
  // Every key the ledger keeps, season keys included.
  static QStringList storedKeys();
  // Reads the stored values (a store from before the score existed starts with
  // score = balance). No signal: the timer, which loads it with its own state,
  // signals once for both.
  void load();
  // Forgets everything (the local data went to another account); writes
  // nothing, no signal (as load()).
  void clear();
  // Takes the season fields of a user document when newer (the season) or
  // longer (the history). Throws AppError for a history of the wrong kind.
  void takeCloudSeason(const QVariantMap& document);
  // Takes the ledger's keys of the document's "preferences" map: the claimed
  // tier only upwards, the score and scored day so that no day is scored
  // twice. Throws AppError for a value of the wrong kind. True when the stored
  // values should be written again; nothing is written or signalled here.
  bool takeCloudPreferences(const QVariantMap& cloudPrefs);
  // Saves the "preferences" keys and merges them (with the top-level score)
  // into the user document.
  QCoro::Task<void> persist();

  // ---- Rules ----
  // The daily coin: once per day key, when the day's studied seconds reach the hour.
  void awardDailyCoin(const QString& dayKey, qint64 studiedSeconds);
  // The score of a finished study day (once per day, only later days than the
  // last scored one; a day under a minute scores nothing but is marked).
  QCoro::Task<void> awardDailySynapseScore(QString dayKey, qint64 daySeconds, int streak);
  // Writes the score and the scored day into the user document.
  QCoro::Task<void> pushSynapseScore();
  static int currentSeasonNumber();
  // At the first run of a new season: the old season goes into the history
  // with its tier, score and claimed tier start again.
  QCoro::Task<void> checkSeasonRollover();
  QCoro::Task<void> saveSeasonState();
  void addSynapseBalance(qint64 delta);
  // Pays a tier's reward once, when the score has reached it; returns the coins paid.
  qint64 claimTierReward(int level);

 Q_SIGNALS:
  void changed();
  // After every change of the values, the owner's loads included: the
  // composition root forwards the owner's change signal here (the owner loads
  // its state and the ledger's together and signals once for both). Views
  // follow this signal.
  void valuesChanged();

 private:
  QCoro::Task<void> mergeLogged(QVariantMap fields, QString failure);
  void log(const QString& text) const;

  Preferences& prefs_;
  CloudMerge merge_;
  CloudReads reads_;
  // The ledger's data, in the order it is stored. Tests and the screenshot
  // tools set it through the timer's seam (timer/TimerTestSeam.h).
  friend class TimerTestSeam;
  struct State {
    qint64 synapseBalance = 0;
    qint64 synapseScore = 0;
    qint64 synapseAwardedToday = 0;
    int claimedTierLevel = 0;
    std::optional<QString> lastSynapseAwardDate;
    std::optional<QString> lastSynapseScoreDateStr;
    std::optional<qint64> lastKnownSeason;
    QList<SeasonHistoryEntry> seasonHistory;  // newest first
  };
  State s_;
};

}  // namespace orv
