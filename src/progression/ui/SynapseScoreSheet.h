#pragma once
// The bottom sheet that explains the signed-in user's score (opened from the
// own profile's score chip): tier and progress, seasons, the rules, the active
// multiplier, today's estimate, the last seven days and the tier ladder with
// CLAIM buttons for the rewards that are ready.
#include <QDate>
#include <QMap>

class QWidget;

namespace orv {
class ScoreLedger;

namespace ui {
class ModalLayer;
}

// profileScore: the profile's synapseScore (the user document's); streak: the
// profile's current streak; dayMap: local dates to seconds studied. CLAIM
// buttons need ownProfile and are enabled by the score ledger's own score, the
// one the claim checks; a profile score ahead of the ledger's is reconciled first.
ui::ModalLayer* openSynapseScoreSheet(ScoreLedger& ledger, QWidget* context, qint64 profileScore, int streak,
                                      const QMap<QDate, qint64>& dayMap, bool ownProfile = true);

}  // namespace orv
