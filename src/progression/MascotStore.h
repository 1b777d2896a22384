#pragma once
// The rules of the mascot store: the grid's columns, the price button's state
// and label, the preview's pose list, and buying or equipping a pack.
//
// A purchase is one atomic write of users/{uid}: the ownership, the equipped
// pack and the new coin balance together; only when it is stored does the
// ledger's balance drop. A failed write keeps the coins and the ownership as
// they were, and a second tap while a purchase is stored never charges twice.
#include <QString>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

#include "progression/MascotPack.h"

namespace orv {

class MascotProvider;
class ScoreLedger;

// floor(width / 200) clamped to 2..6.
int storeGridColumns(int width);

enum class PackButtonState { Equipped, Locked, Available };
// Tested in this order: equipped, then locked (not owned and not affordable).
PackButtonState packButtonState(bool equipped, bool owned, bool affordable);
QString packButtonLabel(PackButtonState state, bool owned, qint64 price, bool compact);

// (pose, label) of the preview strip: Studying, Sleeping, Distracted,
// Exhausted, Achievement, Fire mode.
const std::vector<std::pair<OrvyPose, QString>>& previewPoses();

struct PackActionResult {
  enum class Kind { NotSignedIn, Equipped, NotEnoughCoins, Bought, InProgress, Failed };
  Kind kind = Kind::NotSignedIn;
  QString error;  // Failed: the write's error text
};

// What a tap on a card's or the sheet's button does for the user the mascots
// are bound to (the signed-in user).
QCoro::Task<PackActionResult> buyOrEquipPack(MascotProvider& mascot, ScoreLedger& ledger, MascotPack pack);
// "You need " + price + " Synapse."
QString notEnoughCoinsMessage(qint64 price);

}  // namespace orv
