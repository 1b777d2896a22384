#pragma once
// The tier views: the Tiers tab of the Hall of Fame, the claim flow shared by
// its CLAIM buttons and the score sheet's, and the "TIER UNLOCKED" dialog.
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace orv {

struct Tier;
class ScoreLedger;

namespace ui {
class ClaimPill;
class ModalLayer;
}  // namespace ui

// The colour of a tier on the Tiers tab (grey, green, blue, … cyan).
QColor tierColor(int level);

// Presses a tier CLAIM button: pays through the score ledger, then shows the dialog
// (context: a widget that stays shown, e.g. the tab) or, when nothing was paid,
// a snack message saying why. Presses while busy are ignored.
void pressTierClaim(ScoreLedger& ledger, ui::ClaimPill* button, QWidget* context, int level);

// The celebration after a paid tier claim; returns the dialog's layer.
ui::ModalLayer* showTierUnlockedDialog(QWidget* context, qint64 reward, const Tier& tier);

class TiersTab : public QWidget {
  Q_OBJECT
 public:
  explicit TiersTab(ScoreLedger& ledger, QWidget* parent = nullptr);

  qint64 cloudScore() const { return cloudScore_; }
  bool isLoadingScore() const { return loading_; }
  // The score the ladder shows: the larger of the cloud's and the ledger's.
  qint64 shownScore() const;
  // Applies a fetched cloud score (tests); reconciles the ledger when it is ahead.
  void applyCloudScore(qint64 score);

 private:
  void fetchHallOfFameScore();
  void scheduleRebuild();
  void rebuild();
  ScoreLedger& ledger() const { return ledger_; }
  ScoreLedger& ledger_;

  qint64 cloudScore_ = 0;
  bool loading_ = true;
  bool rebuildQueued_ = false;
  QString shownState_;
  QVBoxLayout* body_ = nullptr;
  QPointer<QWidget> content_;
};

}  // namespace orv
