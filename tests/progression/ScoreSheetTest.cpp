// The score sheet: its figures, its header, and CLAIM buttons offered only
// when the timer's score (the one the claim checks) completes the tier.
#include "ProgressionFixture.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "progression/ScoreSheet.h"
#include "progression/ui/ProgressionWidgets.h"
#include "progression/ui/SynapseScoreSheet.h"
#include "timer/TimerTestSeam.h"

using namespace orv;
using namespace orv::test;

// The expected figures can be worked out by hand: the bonus steps up at 7 and 30 streak days, and
// points are whole minutes times the multiplier. The streaks 0, 7 and 30 sit on those steps, so an
// off-by-one in either comparison fails here.
TEST(ScoreSheetFigures, MultiplierDaysAndEstimates) {
  struct Case {
    int streak;
    QString label, hint;
  };
  for (const Case& c : {Case{0, "1.0× (base)", "7 more days for 1.2× bonus"},
                        Case{7, "1.2× (7+ day streak 🔥)", "23 more days for 1.5× bonus"},
                        Case{30, "1.5× (30+ day streak 🔥🔥)", "Legendary streak — max bonus active!"}}) {
    const ScoreSheetFigures f = scoreSheetFigures(c.streak, {}, QDate(2026, 3, 11));
    EXPECT_EQ(f.multiplierLabel, c.label) << c.streak;
    EXPECT_EQ(f.multiplierHint, c.hint) << c.streak;
  }
  const QDate today(2026, 3, 11);
  const QMap<QDate, qint64> days{{today, 3 * 3600 + 25 * 60}, {today.addDays(-1), 59}, {today.addDays(-9), 9999}};
  const ScoreSheetFigures f = scoreSheetFigures(10, days, today);
  EXPECT_EQ(f.multiplierText, QStringLiteral("1.2×"));
  // 3 h 25 min is 205 minutes, and 205 × 1.2 = 246.
  EXPECT_EQ(f.todayEstimate, 246);
  ASSERT_EQ(f.lastSevenDays.size(), 7u);
  // The seven days run oldest first and end with today, so index 5 is yesterday.
  EXPECT_EQ(f.lastSevenDays.front().date, today.addDays(-6));
  EXPECT_EQ(f.lastSevenDays[5].points, 0);  // 59 s
  // Yesterday's 59 s make no full minute, and the 9999 s lie nine days back, outside the window,
  // so the week equals today alone.
  EXPECT_EQ(f.weekPoints, 246);
  EXPECT_EQ(sheetDuration(59), QStringLiteral("0m"));
  EXPECT_EQ(sheetDuration(3599), QStringLiteral("59m"));
  EXPECT_EQ(sheetDuration(7200), QStringLiteral("2h 0m"));
  EXPECT_EQ(sheetDuration(3 * 3600 + 25 * 60), QStringLiteral("3h 25m"));
}

namespace {
class ScoreSheetTest : public ProgressionFixture {
 protected:
  QWidget* open(qint64 score, int streak = 0) {
    auto* page = new QWidget;
    show(page);
    ui::ModalLayer* layer = openSynapseScoreSheet(context_->score(), page, score, streak, {});
    processEvents();
    return layer ? layer->content() : nullptr;
  }
  // A missing label reads as an empty string, so the comparison fails without dereferencing null.
  QString text(QWidget* sheet, const char* name) {
    auto* w = sheet->findChild<ui::TextBlock*>(QString::fromLatin1(name));
    return w ? w->text() : QString();
  }
};
}  // namespace

TEST_F(ScoreSheetTest, HeaderShowsScoreTierAndTheWayToTheNext) {
  timer();
  QWidget* sheet = open(1400);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(text(sheet, "scorePoints"), QStringLiteral("1400 pts"));
  EXPECT_EQ(text(sheet, "scoreTier"), QStringLiteral("T2 · Apprentice"));
  // Apprentice is completed at 1500 points, which leaves 100 from 1400.
  EXPECT_EQ(text(sheet, "scoreToNext"), QStringLiteral("100 pts to Scholar"));
  window_.reset();
  sheet = open(130000);
  EXPECT_EQ(text(sheet, "scoreToNext"), QStringLiteral("✦ Max tier achieved"));
}

TEST_F(ScoreSheetTest, ClaimIsOfferedOnlyWhenTheClaimWouldPay) {
  TimerProvider& t = timer();
  TimerTestSeam(t).setScore(1400);  // the profile (cloud) says 2000
  QWidget* sheet = open(2000);
  EXPECT_FALSE(sheet->findChild<ui::ClaimPill*>(QStringLiteral("sheetClaim2")));
  TimerTestSeam(t).setScore(1500);
  // The sheet is already open, so the new score has to be announced before the button can appear.
  TimerTestSeam(t).announce();
  processEvents();
  auto* claim = sheet->findChild<ui::ClaimPill*>(QStringLiteral("sheetClaim2"));
  ASSERT_TRUE(claim);
  claim->click();
  EXPECT_EQ(t.ledger().synapseBalance(), 50);
  EXPECT_EQ(t.ledger().claimedTierLevel(), 2);
  // The button goes once pending events have run; the claim pointer must not be used after this.
  processEvents();
  EXPECT_FALSE(sheet->findChild<ui::ClaimPill*>(QStringLiteral("sheetClaim2")));
}
