/*
 * Decides what the mascot store shows and carries out a tap on a pack. The layout and label
 * functions depend only on their arguments. buyOrEquipPack is a coroutine that equips an owned
 * pack or, for one not owned, checks the ledger's balance, sends the purchase through the mascot
 * provider and lowers the balance once that call has returned. A shared set of keys spans the
 * wait, so a second purchase of the same pack by the same user ends early.
 */
#include "progression/MascotStore.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

#include "common/Diagnostics.h"
#include "progression/MascotProvider.h"
#include "progression/ScoreLedger.h"

namespace orv {

namespace {
// Purchases being stored, by uid and pack.
QSet<QString>& inFlight() {
  static QSet<QString> set;
  return set;
}
}  // namespace

// Integer division comes before the clamp: 950 gives 4, 399 gives 1 and is raised to 2, 1400 gives
// 7 and is lowered to 6.
int storeGridColumns(int width) { return std::clamp(width / 200, 2, 6); }

PackButtonState packButtonState(bool equipped, bool owned, bool affordable) {
  if (equipped) return PackButtonState::Equipped;
  if (!owned && !affordable) return PackButtonState::Locked;
  return PackButtonState::Available;
}

QString packButtonLabel(PackButtonState state, bool owned, qint64 price, bool compact) {
  switch (state) {
    case PackButtonState::Equipped: return QStringLiteral("✓  Equipped");
    case PackButtonState::Locked:
      return compact ? QStringLiteral("⚡ ") + QString::number(price)
                     : QStringLiteral("Need ") + QString::number(price) + QStringLiteral(" Synapse");
    case PackButtonState::Available: break;
  }
  // Ownership is tested before the price, so an owned free pack reads "Equip" and not "Get Free".
  if (owned) return QStringLiteral("Equip");
  if (price == 0) return QStringLiteral("Get Free");
  return compact ? QStringLiteral("⚡ ") + QString::number(price)
                 : QStringLiteral("⚡ Get for ") + QString::number(price) + QStringLiteral(" Synapse");
}

const std::vector<std::pair<OrvyPose, QString>>& previewPoses() {
  static const std::vector<std::pair<OrvyPose, QString>> poses = {
      {OrvyPose::normal, QStringLiteral("Studying")},      {OrvyPose::sleeping, QStringLiteral("Sleeping")},
      {OrvyPose::phone, QStringLiteral("Distracted")},     {OrvyPose::exhausted, QStringLiteral("Exhausted")},
      {OrvyPose::achieved, QStringLiteral("Achievement")}, {OrvyPose::fire, QStringLiteral("Fire mode")},
  };
  return poses;
}

QString notEnoughCoinsMessage(qint64 price) {
  return QStringLiteral("You need ") + QString::number(price) + QStringLiteral(" Synapse.");
}

QCoro::Task<PackActionResult> buyOrEquipPack(MascotProvider& mascot, ScoreLedger& ledger, MascotPack pack) {
  using Kind = PackActionResult::Kind;
  const std::optional<QString> bound = mascot.currentUid();
  if (!bound || bound->isEmpty()) co_return PackActionResult{Kind::NotSignedIn, {}};
  const QString uid = *bound;
  const QString flightKey = uid + QLatin1Char('/') + pack.id;
  if (inFlight().contains(flightKey)) co_return PackActionResult{Kind::InProgress, {}};
  // The ledger may be destroyed while the coroutine waits; the guard then turns null and the
  // deduction at the end is skipped.
  QPointer<ScoreLedger> ledgerGuard(&ledger);
  if (mascot.isPackOwned(pack.id)) {
    try {
      co_await mascot.equipMascotPack(uid, pack.id);
    } catch (const std::exception& e) {
      debugError(QStringLiteral("equipMascotPack error: "), e);
      co_return PackActionResult{Kind::Failed, errorText(e)};
    }
    co_return PackActionResult{Kind::Equipped, {}};
  }
  if (ledger.synapseBalance() < pack.price) co_return PackActionResult{Kind::NotEnoughCoins, {}};

  // The balance after the purchase travels in the same write as the ownership.
  const qint64 newBalance = ledger.synapseBalance() - pack.price;
  cloud::Map preferences;
  preferences.set(QStringLiteral("synapseBalance"), newBalance);
  cloud::Map extra;
  extra.set(QStringLiteral("preferences"), std::move(preferences));
  // No co_await lies between the contains() test and this insert on the purchase path, so two taps
  // cannot both pass the test. The key has to be removed on failure too, or later taps would keep
  // getting InProgress.
  inFlight().insert(flightKey);
  QString failure;
  try {
    co_await mascot.purchasePack(uid, pack.id, std::move(extra));
  } catch (const std::exception& e) {
    failure = errorText(e);
    debugError(QStringLiteral("purchasePack error: "), e);
  }
  inFlight().remove(flightKey);
  if (!failure.isEmpty()) co_return PackActionResult{Kind::Failed, failure};
  // Subtracts the price instead of assigning newBalance, so coins earned during the wait survive:
  // 100 coins, a price of 30 and 1 coin earned meanwhile leave 71, not 70.
  if (ledgerGuard) ledgerGuard->addSynapseBalance(-pack.price);
  co_return PackActionResult{Kind::Bought, {}};
}

}  // namespace orv
