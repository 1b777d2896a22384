// The ledger inside the timer: daily coin, daily score, backfill, tiers, seasons,
// and how the score keys meet the user document.
#include "TimerTestSupport.h"
#include "common/Diagnostics.h"
#include "platform/prefs/Preferences.h"
#include "progression/Score.h"
#include "progression/Season.h"
#include "progression/Tiers.h"
#include "timer/TimerTestSeam.h"

using namespace orv;
using namespace orv::test;

namespace {
// Runs a task that completes without waiting (the fakes never suspend).
void finish(QCoro::Task<void> task) { ASSERT_TRUE(task.isReady()); }
}  // namespace

// The stored total of 3000 plus 599 ticks stays one second short of the hour; the next tick pays
// the coin and records the day. That recorded date, not the balance, keeps further ticks and
// restarts on the same day from paying again.
TEST_F(TimerTest, DailyCoinIsGrantedOnceWhenTheDayReachesAnHour) {
  prefs_->setInt(QStringLiteral("total_2026-03-10"), 3000);
  auto& t = makeTimer();
  t.startTimer();
  run(599);  // 3599 s today
  EXPECT_EQ(t.ledger().synapseBalance(), 0);
  run(1);  // 3600 s
  EXPECT_EQ(t.ledger().synapseBalance(), 1);
  EXPECT_EQ(t.ledger().lastSynapseAwardDate(), QStringLiteral("2026-03-10"));
  EXPECT_EQ(prefs_->intOr(QStringLiteral("synapseBalance")), 1);
  run(600);
  t.stopTimer();
  t.startTimer();
  run(60);
  t.stopTimer();
  EXPECT_EQ(t.ledger().synapseBalance(), 1);

  // Survives a restart: the stored award date refuses a second coin.
  timer_.reset();
  simulateRestart();
  // The day stands at 3600 + 600 + 60 = 4260 s by now, so the hour condition holds again and only
  // the stored date can refuse.
  auto& again = makeTimer();
  again.startTimer();
  run(5);
  EXPECT_EQ(again.ledger().synapseBalance(), 1);
}

TEST_F(TimerTest, DailyCoinPaysForAnHourStudiedElsewhereAtTheFirstTick) {
  auto& t = makeTimer();
  TimerTestSeam(t).setDayTotal(QDate(2026, 3, 10), 4000);  // raised from another device's day document
  // Starting alone pays nothing even though the day map already holds 4000 s; the check for the
  // coin runs with the tick.
  t.startTimer();
  EXPECT_EQ(t.ledger().synapseBalance(), 0);
  run(1);
  EXPECT_EQ(t.ledger().synapseBalance(), 1);
}

TEST(DailyScore, PointsTable) {
  struct Case {
    qint64 seconds;
    int streak;
    qint64 points;
  };
  // Seconds are first cut to whole minutes, then multiplied by the streak factor and rounded. So
  // 5459 s gives 90 minutes and 90 points at streak 6, 600 s at streak 7 gives 10 × 1.2 = 12, and
  // 1500 s at streak 30 gives 25 × 1.5 = 37.5, which becomes 38.
  for (const Case& c : {Case{59, 0, 0}, Case{60, 0, 1}, Case{600, 7, 12}, Case{1500, 30, 38}, Case{5459, 6, 90}})
    EXPECT_EQ(dailyScorePoints(c.seconds, c.streak), c.points) << c.seconds << " s, streak " << c.streak;
  // The arguments are points, minutes, streak and the new total; the text shows the factor that
  // follows from the streak, not the streak itself.
  EXPECT_EQ(dailyScoreLogLine(38, 25, 30, 38), QString::fromUtf8("Daily synapse score: +38 (25min × 1.5×) → total 38"));
  EXPECT_EQ(dailyScoreLogLine(12, 10, 7, 50), QString::fromUtf8("Daily synapse score: +12 (10min × 1.2×) → total 50"));
}

TEST_F(TimerTest, DailyScoreAwardsEachDayOnceAndInOrder) {
  auto& t = makeTimer();
  // 59 s is less than a whole minute and earns no points, but the day must still be marked as
  // scored so that it is not looked at again.
  TimerTestSeam(t).setDayTotal(QDate(2026, 3, 1), 59);
  TimerTestSeam(t).setDayTotal(QDate(2026, 3, 2), 1500);
  TimerTestSeam(t).setStreak(30);
  DiagnosticsCapture diag;

  finish(TimerTestSeam(t).awardDailySynapseScore(QStringLiteral("2026-03-01")));
  EXPECT_EQ(t.ledger().synapseScore(), 0);
  EXPECT_EQ(t.ledger().lastSynapseScoreDateStr(), QStringLiteral("2026-03-01"));  // scored with no points

  finish(TimerTestSeam(t).awardDailySynapseScore(QStringLiteral("2026-03-02")));
  EXPECT_EQ(t.ledger().synapseScore(), 38);
  EXPECT_TRUE(diag.contains(QString::fromUtf8("[TimerProvider] Daily synapse score: +38 (25min × 1.5×) → total 38")));
  EXPECT_EQ(prefs_->intOr(QStringLiteral("synapseScore")), 38);
  EXPECT_EQ(prefs_->stringOr(QStringLiteral("lastSynapseScoreDateStr")), "2026-03-02");

  // The same day again, or an older one, changes nothing.
  finish(TimerTestSeam(t).awardDailySynapseScore(QStringLiteral("2026-03-02")));
  // The last scored date only moves forward. Accepting 1 March here would set it back and let 2
  // March be paid a second time.
  finish(TimerTestSeam(t).awardDailySynapseScore(QStringLiteral("2026-03-01")));
  EXPECT_EQ(t.ledger().synapseScore(), 38);
  EXPECT_EQ(t.ledger().lastSynapseScoreDateStr(), QStringLiteral("2026-03-02"));
}

// With 7 March already scored, the 8th and 9th remain, each 600 s for 10 points, which gives 20.
// Today is left out because its total can still grow. The order matters: a day is refused unless
// it is later than the last scored one, so taking the 9th first would lose the 8th.
TEST_F(TimerTest, BackfillScoresPastDaysOldestFirstButNeverToday) {
  for (const char* day : {"2026-03-07", "2026-03-08", "2026-03-09", "2026-03-10"})
    prefs_->setInt(QStringLiteral("total_") + QLatin1String(day), 600);
  prefs_->setString(QStringLiteral("lastSynapseScoreDateStr"), QStringLiteral("2026-03-07"));
  // Backfilling happens while the timer is being made, so the capture has to be in place first.
  DiagnosticsCapture diag;
  auto& t = makeTimer();
  EXPECT_TRUE(diag.contains(QStringLiteral("[TimerProvider] Backfilling synapse score for 2 past days")));
  EXPECT_EQ(t.ledger().synapseScore(), 20);
  EXPECT_EQ(t.ledger().lastSynapseScoreDateStr(), QStringLiteral("2026-03-09"));
}

// The rollover scores the closing day with the day's own total, also when the
// day map was never raised by a cloud day document.
TEST_F(TimerTest, RolloverScoresTheClosingDayFromItsTotal) {
  setNow(localTime(2026, 3, 10, 23, 0, 0));
  auto& t = makeTimer();
  t.startTimer();
  run(30 * 60);
  t.stopTimer();
  // 23:00 plus a 30 minute run plus this wait ends at 00:01:00, past midnight with the timer
  // stopped. The closing day has 1800 s, or 30 minutes at factor 1, hence 30 points.
  run(30 * 60 + 60);  // the minute check after midnight
  EXPECT_EQ(t.currentDayKey(), "2026-03-11");
  EXPECT_EQ(t.ledger().lastSynapseScoreDateStr(), QStringLiteral("2026-03-10"));
  EXPECT_EQ(t.ledger().synapseScore(), 30);
  EXPECT_EQ(t.dayTotals().value(QDate(2026, 3, 10)), 1800);
}

TEST(Seasons, NumbersChangeOnTheFirstOfMay) {
  // The first of May 2026 still belongs to season 1, and earlier dates do not go below 1. The
  // number first rises on 1 May 2027.
  const std::pair<QDate, int> cases[] = {{QDate(2026, 4, 30), 1}, {QDate(2026, 5, 1), 1}, {QDate(2027, 4, 30), 1},
                                         {QDate(2027, 5, 1), 2},  {QDate(2028, 5, 1), 3}, {QDate(2025, 1, 1), 1}};
  for (auto [date, season] : cases) EXPECT_EQ(seasonNumberOn(date), season) << date.toString().toStdString();
}

TEST_F(TimerTest, SeasonRolloverArchivesOneEntryAndKeepsTheBalance) {
  // Two season changes have passed since the stored season 1, yet only one entry is archived, for
  // the season the score was earned in. Season 2 gets none.
  setNow(localTime(2028, 6, 1, 9, 0, 0));  // season 3
  prefs_->setInt(QStringLiteral("lastKnownSeason"), 1);
  prefs_->setInt(QStringLiteral("synapseScore"), 4000);
  prefs_->setInt(QStringLiteral("claimedTierLevel"), 3);
  prefs_->setInt(QStringLiteral("synapseBalance"), 77);
  auto& t = makeTimer();
  ASSERT_EQ(t.ledger().seasonHistory().size(), 1);
  // The archived level 4 comes from the score of 4000, not from the claimed level, which was 3.
  EXPECT_EQ(t.ledger().seasonHistory()[0], (SeasonHistoryEntry{1, 4, QStringLiteral("Adept")}));
  EXPECT_EQ(t.ledger().synapseScore(), 0);
  EXPECT_EQ(t.ledger().claimedTierLevel(), 0);
  EXPECT_EQ(t.ledger().synapseBalance(), 77);
  EXPECT_EQ(t.ledger().lastKnownSeason(), 3);
  EXPECT_EQ(prefs_->intOr(QStringLiteral("lastKnownSeason")), 3);
  EXPECT_EQ(prefs_->stringOr(QStringLiteral("seasonHistory")),
            R"([{"season":1,"tierLevel":4,"tierTitle":"Adept"}])");
  // The fallback of -1 shows that the reset score was really written and is not just missing.
  EXPECT_EQ(prefs_->intOr(QStringLiteral("synapseScore"), -1), 0);
}

TEST_F(TimerTest, FirstStartStoresTheSeasonAndOldStoresStartWithScoreEqualToBalance) {
  // No score key is stored, so the score takes its first value from the balance. The unreadable
  // history next to it becomes an empty list and does not stop the rest of the load.
  prefs_->setInt(QStringLiteral("synapseBalance"), 120);
  prefs_->setString(QStringLiteral("seasonHistory"), QStringLiteral("{not json"));
  auto& t = makeTimer();
  EXPECT_EQ(t.ledger().synapseScore(), 120);
  EXPECT_EQ(t.ledger().lastKnownSeason(), 1);
  EXPECT_TRUE(t.ledger().seasonHistory().isEmpty());
  EXPECT_EQ(prefs_->intOr(QStringLiteral("lastKnownSeason")), 1);
}

TEST(Tiers, TierForScore) {
  // Each threshold belongs to the higher tier, as 499 and 500 show, and a negative score still
  // gets the lowest tier instead of no tier.
  const std::pair<qint64, const char*> cases[] = {
      {0, "Novice"}, {499, "Novice"}, {500, "Apprentice"}, {129999, "Legend"}, {130000, "Mythic"}, {-5, "Novice"}};
  for (auto [score, title] : cases) EXPECT_EQ(tierForScore(score).title, QLatin1String(title)) << score;
  EXPECT_EQ(tierForScore(4000).imagePath, "assets/images/tier_images/tier 4.png");
}

TEST_F(TimerTest, TierRewardsArePaidOncePassedThrough) {
  struct Case {
    qint64 score;
    int claimedBefore;
    int level;
    qint64 paid;
    int claimedAfter;
  };
  // Reaching a tier is not enough; the score must have passed through it. Level 2 pays nothing at
  // 1499 and 50 at 1500. Level 9 is paid at 130000, the score where Mythic begins. The claimed
  // level is a high-water mark, so after claiming 9, level 8 pays nothing. Level 1 is marked as
  // claimed with no payment, and levels 0 and 10 change nothing.
  const Case cases[] = {
      {1499, 0, 2, 0, 0},     {1500, 0, 2, 50, 2},   {130000, 0, 9, 1000, 9}, {130000, 9, 8, 0, 9},
      {5000, 0, 4, 0, 0},     {5000, 0, 3, 75, 3},   {5000, 3, 2, 0, 3},      {500, 0, 1, 0, 1},
      {999999, 0, 0, 0, 0},   {999999, 0, 10, 0, 0},
  };
  auto& t = makeTimer();
  for (const Case& c : cases) {
    // One ledger serves all the rows, so score, claimed level and balance are set anew each time
    // to keep an earlier claim out of the next result.
    TimerTestSeam(t).setScore(c.score);
    TimerTestSeam(t).setClaimedTier(c.claimedBefore);
    TimerTestSeam(t).setBalance(10);
    EXPECT_EQ(t.ledger().claimTierReward(c.level), c.paid) << c.score << " level " << c.level;
    EXPECT_EQ(t.ledger().claimedTierLevel(), c.claimedAfter) << c.score << " level " << c.level;
    EXPECT_EQ(t.ledger().synapseBalance(), 10 + c.paid);
  }
  const auto events = analyticsEvents(QStringLiteral("unlock_achievement"));
  ASSERT_FALSE(events.empty());
  // The first successful claim is the second row, level 2; the id joins the level number and the
  // tier title in lower case.
  EXPECT_EQ(param(events[0], "achievement_id").toString(), "tier_2_apprentice");

  TimerTestSeam(t).setBalance(150);
  // Unlike the day totals, the balance has no floor: 150 - 200 is kept and stored as -50.
  t.ledger().addSynapseBalance(-200);
  EXPECT_EQ(t.ledger().synapseBalance(), -50);
  EXPECT_EQ(prefs_->intOr(QStringLiteral("synapseBalance")), -50);
}

// ---- The score keys and the user document ----

class TimerCloudScoreTest : public TimerTest {
 protected:
  void signIn(const QVariantMap& doc) {
    // The document must be in place before the user is set, because the change of user is what
    // makes the timer read it.
    cloud_->userDocs[QStringLiteral("u1")] = doc;
    auth_->setUser(FakeAuth::user(QStringLiteral("u1")));
  }
};

TEST_F(TimerCloudScoreTest, AnOlderOrMissingCloudScoredDayDoesNotRescore) {
  for (const QVariant& cloudDay : {QVariant(QStringLiteral("2026-03-01")), QVariant()}) {
    SCOPED_TRACE(cloudDay.toString().toStdString());
    // The first pass leaves a user signed in. Signing out resets score state, so it comes before
    // the store is emptied and filled for the next case.
    auth_->setUser(std::nullopt);
    for (const QString& k : prefs_->keys()) prefs_->remove(k);
    prefs_->setInt(QStringLiteral("total_2026-03-08"), 600);
    prefs_->setInt(QStringLiteral("total_2026-03-09"), 600);
    // These 20 points are the two stored days at 10 each. With the 9th as last scored day nothing
    // is left to backfill, so the score is still 20 before the sign-in.
    prefs_->setInt(QStringLiteral("synapseScore"), 20);
    prefs_->setString(QStringLiteral("lastSynapseScoreDateStr"), QStringLiteral("2026-03-09"));
    auto& t = makeTimer();
    ASSERT_EQ(t.ledger().synapseScore(), 20);
    // The cloud missed the last push: its score and day are older.
    signIn({{"preferences", QVariantMap{{"synapseScore", qint64(10)}, {"lastSynapseScoreDateStr", cloudDay}}}});
    // Taking the cloud's older day along with its 10 points would open the 8th and 9th for scoring
    // again and end at 30.
    EXPECT_EQ(t.ledger().lastSynapseScoreDateStr(), QStringLiteral("2026-03-09"));
    EXPECT_EQ(t.ledger().synapseScore(), 20);  // no day scored twice, no points lost
  }
}

TEST_F(TimerCloudScoreTest, ALaterCloudScoredDayAndScoreAreTaken) {
  prefs_->setInt(QStringLiteral("synapseScore"), 20);
  prefs_->setString(QStringLiteral("lastSynapseScoreDateStr"), QStringLiteral("2026-03-05"));
  auto& t = makeTimer();
  signIn({{"preferences", QVariantMap{{"synapseScore", qint64(45)}, {"lastSynapseScoreDateStr", "2026-03-09"}}}});
  EXPECT_EQ(t.ledger().lastSynapseScoreDateStr(), QStringLiteral("2026-03-09"));
  // The cloud score replaces the local one together with its day; adding them would count the
  // shared part twice and give 65.
  EXPECT_EQ(t.ledger().synapseScore(), 45);
  EXPECT_EQ(prefs_->stringOr(QStringLiteral("lastSynapseScoreDateStr")), "2026-03-09");
}

TEST_F(TimerCloudScoreTest, TheScorePushCarriesTheScoredDay) {
  auto& t = makeTimer();
  signIn({});
  TimerTestSeam(t).setDayTotal(QDate(2026, 3, 9), 600);
  // Signing in may push on its own, so the list is emptied to make sure that the last merge comes
  // from the award.
  cloud_->merges.clear();
  finish(TimerTestSeam(t).awardDailySynapseScore(QStringLiteral("2026-03-09")));
  ASSERT_FALSE(cloud_->merges.empty());
  const QVariantMap pushed = cloud_->merges.back();
  // The score is sent both at the top level and inside the preferences, and the two must agree.
  // The scored day travels in the same merge, so a reader never gets new points with an old day.
  EXPECT_EQ(pushed.value("synapseScore").toLongLong(), 10);
  const QVariantMap prefs = pushed.value("preferences").toMap();
  EXPECT_EQ(prefs.value("synapseScore").toLongLong(), 10);
  EXPECT_EQ(prefs.value("lastSynapseScoreDateStr").toString(), "2026-03-09");
}

TEST_F(TimerCloudScoreTest, CloudMergeRulesOfTierLevelAndHistory) {
  prefs_->setInt(QStringLiteral("claimedTierLevel"), 5);
  prefs_->setString(QStringLiteral("seasonHistory"), R"([{"season":1,"tierLevel":2,"tierTitle":"Apprentice"}])");
  auto& t = makeTimer();
  // A cloud history of the same length does not replace the local one, even when its entry
  // differs.
  const QVariantList sameLength{QVariantMap{{"season", 1}, {"tierLevel", 9}, {"tierTitle", "Mythic"}}};
  signIn({{"seasonHistory", sameLength}, {"preferences", QVariantMap{{"claimedTierLevel", qint64(3)}}}});
  EXPECT_EQ(t.ledger().claimedTierLevel(), 5);
  EXPECT_EQ(t.ledger().seasonHistory()[0].tierTitle, "Apprentice");

  auth_->setUser(std::nullopt);
  // (Sign-out reset the level; sign in again with a higher cloud level.)
  prefs_->setInt(QStringLiteral("claimedTierLevel"), 5);
  // The higher claimed level wins in either direction: 5 stayed against 3 above, and 6 replaces 5
  // here. Taking a lower level would let rewards be claimed twice.
  signIn({{"preferences", QVariantMap{{"claimedTierLevel", qint64(6)}, {"selectedFont", "Rajdhani"}}}});
  EXPECT_EQ(t.ledger().claimedTierLevel(), 6);
  EXPECT_EQ(display().selectedFont(), "Rajdhani");
  EXPECT_EQ(prefs_->stringOr(QStringLiteral("selectedFont")), "Rajdhani");
}

TEST_F(TimerCloudScoreTest, AWrongKindStopsTheCloudReadAtThatKey) {
  auto& t = makeTimer();
  DiagnosticsCapture diag;
  signIn({{"preferences", QVariantMap{{"selectedFont", "Oxanium"}, {"synapseBalance", "lots"}}}});
  // The font was read before the bad balance and stays applied. The failure ends the read with a
  // log line but does not undo earlier keys, and the balance keeps its local value.
  EXPECT_EQ(display().selectedFont(), "Oxanium");
  EXPECT_EQ(t.ledger().synapseBalance(), 0);
  EXPECT_TRUE(diag.containsPrefix(QStringLiteral("[TimerProvider] Error loading preferences from cloud: ")));
}
