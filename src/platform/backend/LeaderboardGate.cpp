/*
 * Removes leaderboard entries written by apps below the minimum version in config/app.
 * configChanged notes the wanted gate and starts apply unless it is running; apply sweeps the
 * boards with removeEntriesBelow and then records the gate in a marker document. The embedded back
 * end feeds configChanged from a listener, while check does a single read. wanted_ and running_
 * link these steps and have no lock.
 */
#include "platform/backend/LeaderboardGate.h"

#include <QPointer>
#include <QRegularExpression>

#include "common/Diagnostics.h"
#include "platform/backend/EmbeddedBackend.h"
#include "platform/cloud/EmbeddedDocumentStore.h"

namespace orv::backend {

namespace {

constexpr int kGateBatchSize = 400;
const char* const kGatedBoards[] = {"leaderboard_daily", "leaderboard_weekly", "leaderboard_monthly"};

QString gateMarkerPath() { return QStringLiteral("config/leaderboardGate"); }

QList<qint64> gateVersionParts(const QString& version) {
  QList<qint64> parts;
  static const QRegularExpression leadingDigits(QStringLiteral("^\\d+"));
  for (const QString& part : version.trimmed().split(QLatin1Char('.'))) {
    const QRegularExpressionMatch m = leadingDigits.match(part);
    // Leading digits only: "1.0.9-beta" gives 1, 0, 9, and a part without any gives 0. Fifteen
    // digits fit a qint64, so the conversion cannot overflow.
    parts << (m.hasMatch() ? m.captured().left(15).toLongLong() : 0);
  }
  return parts;
}

// The embedded back end's store follows config/app by a listener.
class LeaderboardGateWatcher : public LeaderboardGateKeeper {
 public:
  explicit LeaderboardGateWatcher(EmbeddedBackend& backend) : LeaderboardGateKeeper(backend.store(), &backend) {
    registration_ = backend.store().listenDocument(
        QStringLiteral("config/app"), this, [this](const cloud::DocumentSnapshot& doc) { configChanged(doc); },
        [](const cloud::CloudError& e) { debugLine(QStringLiteral("Leaderboard gate: config/app unreadable: ") + e.text()); });
  }

 private:
  cloud::ListenerRegistration registration_;
};

}  // namespace

bool appVersionBelow(const QString& version, const QString& minimum) {
  if (minimum.trimmed().isEmpty()) return false;
  if (version.trimmed().isEmpty()) return true;
  const QList<qint64> have = gateVersionParts(version);
  const QList<qint64> need = gateVersionParts(minimum);
  for (qsizetype i = 0; i < std::max(have.size(), need.size()); ++i) {
    const qint64 a = i < have.size() ? have[i] : 0;
    const qint64 b = i < need.size() ? need[i] : 0;
    // The first differing part decides: 1.0.10 against 1.0.9 compares 10 with 9 and is not below,
    // where comparing text would say it is.
    if (a != b) return a < b;
  }
  return false;
}

QCoro::Task<int> removeEntriesBelow(cloud::DocumentStore& store, QString minimum) {
  int removed = 0;
  for (const char* board : kGatedBoards) {
    const cloud::QuerySnapshot entries = co_await store.getQuery(cloud::Query(QLatin1String(board)));
    cloud::WriteBatch batch;
    for (const auto& entry : entries.docs) {
      const cloud::Value& v = entry.get(QStringLiteral("appVersion"));
      if (!appVersionBelow(v.isString() ? v.toString() : QString(), minimum)) continue;
      batch.remove(entry.path);
      ++removed;
      if (batch.size() == kGateBatchSize) {
        // The exchange leaves an empty batch for the next entries. Commits are separate, so after
        // a failure the earlier ones stand and a later sweep finds the rest.
        co_await store.commit(std::exchange(batch, cloud::WriteBatch()));
      }
    }
    if (!batch.isEmpty()) co_await store.commit(std::move(batch));
  }
  co_return removed;
}

LeaderboardGateKeeper::LeaderboardGateKeeper(cloud::DocumentStore& store, QObject* parent) : QObject(parent), store_(store) {}

void LeaderboardGateKeeper::configChanged(const cloud::DocumentSnapshot& config) {
  const cloud::Value& v = config.get(QStringLiteral("minLeaderboardVersion"));
  wanted_ = v.isString() ? v.toString().trimmed() : QString();
  // A running apply picks up the new wanted_ by itself; a second one would sweep at the same time.
  if (!running_ && !wanted_.isEmpty()) (void)apply(this);
}

void LeaderboardGateKeeper::check() {
  // self is a parameter, not a capture: parameters are copied into the coroutine's frame, while
  // captures would die with the temporary lambda.
  [](QPointer<LeaderboardGateKeeper> self) -> QCoro::Task<void> {
    try {
      const cloud::DocumentSnapshot config = co_await self->store_.getDocument(QStringLiteral("config/app"));
      if (self) self->configChanged(config);
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Leaderboard gate: config/app unreadable: "), e);
    }
  }(this);
}

QCoro::Task<void> LeaderboardGateKeeper::apply(QPointer<LeaderboardGateKeeper> self) {
  self->running_ = true;
  QString done;
  while (self && !self->wanted_.isEmpty() && self->wanted_ != done) {
    const QString gate = self->wanted_;
    try {
      const cloud::DocumentSnapshot marker = co_await self->store_.getDocument(gateMarkerPath());
      if (!self) co_return;
      // Any difference sweeps, a lower gate included. The marker is written only after the sweep,
      // so one that failed is done again after a restart.
      if (marker.get(QStringLiteral("appliedVersion")).toString() != gate) {
        const int removed = co_await removeEntriesBelow(self->store_, gate);
        if (!self) co_return;
        cloud::Map applied;
        applied.set(QStringLiteral("appliedVersion"), gate);
        co_await self->store_.set(gateMarkerPath(), std::move(applied));
        if (removed) debugLine(QStringLiteral("Leaderboard gate %1 removed %2 entries").arg(gate).arg(removed));
      }
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Leaderboard gate failed: "), e);
    }
    // Set after a failure too, or the loop would retry without pause. If wanted_ went from 1.2.0
    // to 1.3.0 meanwhile, done is 1.2.0 and the loop goes round again.
    done = gate;
  }
  if (self) self->running_ = false;
}

void watchLeaderboardGate(EmbeddedBackend& backend) { new LeaderboardGateWatcher(backend); }

}  // namespace orv::backend
