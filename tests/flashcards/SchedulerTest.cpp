/*
 * Checks the card scheduler first against fixed numbers, then against properties that must hold
 * for random review histories. A test hands the scheduler a card, a rating and an explicit review
 * time, and inspects the new card that comes back. Fuzz is switched off where exact intervals are
 * compared; where it stays on, the due date is held against the scheduler's own fuzz range. The
 * last test needs no scheduler and covers the short interval texts.
 */
#include <cmath>
#include <random>

#include "common/Errors.h"
#include "flashcards/Scheduler.h"
#include "support/TestSupport.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

// A fixed UTC instant, passed in as the review time, so expected intervals do not depend on the
// day or time zone of the run.
const QDateTime kSchedulerNow = QDateTime(QDate(2026, 3, 10), QTime(8, 0), QTimeZone::utc());
constexpr qint64 kMin = 60000, kDay = 86400000;

// Fuzz would move the due date around, so tests that compare an exact interval start from this
// configuration.
SchedulerConfig withoutFuzz() {
  SchedulerConfig c;
  c.fuzzing = false;
  return c;
}

// Stability, difficulty and last review are left as constructed, so the first rating takes the
// initial-value formulas.
SchedulerCard newCard() {
  SchedulerCard c;
  c.state = CardState::Learning;
  c.step = 0;
  c.due = kSchedulerNow;
  return c;
}

// The last review is counted back from kSchedulerNow, so a review at that instant sees exactly
// this elapsed time: 10 * kDay with a stability of 10 gives R = 0.9.
SchedulerCard card(CardState state, std::optional<int> step, double s, double d, qint64 lastReviewAgoMs) {
  SchedulerCard c;
  c.state = state;
  c.step = step;
  c.stability = s;
  c.difficulty = d;
  c.lastReview = kSchedulerNow.addMSecs(-lastReviewAgoMs);
  c.due = kSchedulerNow;
  return c;
}

}  // namespace

// Each expected value was worked out from the formulas in Scheduler.h with the
// default weights (w20 = 0.2, so F = 0.9^-5 − 1 = 0.693508…).
TEST(SchedulerTest, HandDerivedVectors) {
  // After "Good" on a new card: learning step 1, S0(3), D0(3) = w4 − e^(2·w5) + 1.
  const SchedulerCard afterGood = card(CardState::Learning, 1, 3.2602, 4.884631634813845, 10 * kMin);
  // A zero difficulty means that stability and difficulty are not compared in that row, and a zero
  // intervalMs does the same for the interval. Zero cannot be mistaken for a real result, as
  // difficulty is at least 1 and a due date lies after the review.
  struct Case {
    const char* name;
    SchedulerCard start;
    Rating rating;
    CardState state;
    std::optional<int> step;
    double stability, difficulty;
    qint64 intervalMs;
  } cases[] = {
      // A new card rated each way: S0 = w[G-1], D0 = w4 − e^(w5·(G−1)) + 1.
      {"new Again", newCard(), Rating::Again, CardState::Learning, 0, 0.2172, 7.0114, 1 * kMin},
      {"new Hard (first step: mean of the two steps)", newCard(), Rating::Hard, CardState::Learning, 0, 1.1771,
       6.243132948566265, 330000},
      {"new Good", newCard(), Rating::Good, CardState::Learning, 1, 3.2602, 4.884631634813845, 10 * kMin},
      {"new Easy graduates, interval = round(S)", newCard(), Rating::Easy, CardState::Review, std::nullopt, 16.1507,
       2.482438522375996, 16 * kDay},
      // Good twice: the second, 10 minutes later, is a same-day review and graduates.
      {"Good twice", afterGood, Rating::Good, CardState::Review, std::nullopt, 3.536243655619573, 4.868056502338024, 4 * kDay},
      {"Hard at step 1 repeats the step", afterGood, Rating::Hard, CardState::Learning, 1, 0, 0, 10 * kMin},  // S below
      // A lapse after exactly S days (R = 0.9): forget stability, one relearning step.
      {"lapse", card(CardState::Review, std::nullopt, 10, 5, 10 * kDay), Rating::Again, CardState::Relearning, 0,
       2.1639700238079413, 7.296110448026617, 10 * kMin},
      // Same-day reviews of a review card: Good never lowers S, Easy raises it.
      {"same day Good", card(CardState::Review, std::nullopt, 10, 5, 3 * 3600000), Rating::Good, CardState::Review,
       std::nullopt, 10, 4.982628825804394, 10 * kDay},
      {"same day Easy", card(CardState::Review, std::nullopt, 10, 5, 3 * 3600000), Rating::Easy, CardState::Review,
       std::nullopt, 19.61712943110864, 3.8258880146932825, 20 * kDay},
      // A 100-day gap: R(100, 10) = 0.66083, recall stability.
      {"100 days, Hard", card(CardState::Review, std::nullopt, 10, 5, 100 * kDay), Rating::Hard, CardState::Review,
       std::nullopt, 29.264849349421247, 6.1393696369155055, 29 * kDay},
      {"100 days, Good", card(CardState::Review, std::nullopt, 10, 5, 100 * kDay), Rating::Good, CardState::Review,
       std::nullopt, 97.9271992214571, 4.982628825804394, 98 * kDay},
      {"100 days, Easy", card(CardState::Review, std::nullopt, 10, 5, 100 * kDay), Rating::Easy, CardState::Review,
       std::nullopt, 273.8167685440599, 3.8258880146932825, 274 * kDay},
      // Relearning: Hard at its only step waits 1.5 steps, Good graduates.
      {"relearning Hard", card(CardState::Relearning, 0, 2.1639700238079413, 7.296110448026617, 10 * kMin), Rating::Hard,
       CardState::Relearning, 0, 0, 0, 15 * kMin},
      {"relearning Good", card(CardState::Relearning, 0, 2.1639700238079413, 7.296110448026617, 10 * kMin), Rating::Good,
       CardState::Review, std::nullopt, 0, 0, 0},
  };
  // Without fuzz a graduated card waits its stability rounded to whole days, so 3.536 gives 4 days
  // and 97.927 gives 98. The first-step Hard row waits (1 + 10) / 2 = 5.5 minutes, which is 330000
  // ms.
  FsrsScheduler scheduler(withoutFuzz());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SchedulerCard out = scheduler.review(c.start, c.rating, kSchedulerNow);
    EXPECT_EQ(out.state, c.state);
    EXPECT_EQ(out.step, c.step);
    if (c.difficulty != 0) {
      EXPECT_NEAR(*out.stability, c.stability, 1e-9);
      EXPECT_NEAR(*out.difficulty, c.difficulty, 1e-9);
    }
    // Skipped just for the relearning Good row, whose two-day interval is checked through
    // nextIntervalDays after the loop.
    if (c.intervalMs != 0) {
      EXPECT_EQ(out.due.toMSecsSinceEpoch() - kSchedulerNow.toMSecsSinceEpoch(), c.intervalMs);
    }
    EXPECT_EQ(*out.lastReview, kSchedulerNow);
    // The millisecond comparison would also pass for a due date held in another time zone, so the
    // UTC form is checked on its own.
    EXPECT_TRUE(isUtcDateTime(out.due));
  }
  // The same-day Hard factor above: e^(w17·(2 − 3 + w18))·S^(−w19).
  EXPECT_NEAR(scheduler.shortTermStability(3.2602, Rating::Hard), 3.2602 * std::exp(0.7536 * (-1 + 0.3332)) * std::pow(3.2602, -0.1437),
              1e-12);
  // Graduating from relearning at the lapse's stability.
  EXPECT_EQ(scheduler.nextIntervalDays(2.1639700238079413), 2);
  // At t = S the factor F cancels out: (1 + F)^-0.2 = 0.9. At ten times the stability it is (1 +
  // 6.935)^-0.2, about 0.661.
  EXPECT_NEAR(scheduler.retrievability(10, 10), 0.9, 1e-12);
  EXPECT_NEAR(scheduler.retrievability(100, 10), 0.6608298508597908, 1e-12);
}

TEST(SchedulerTest, IntervalsAndDifficultyStayInsideTheirClamps) {
  FsrsScheduler scheduler(withoutFuzz());
  // 0.01 days would round to 0, so the lower limit of one day applies; the next line hits the
  // upper limit of 36500 days.
  EXPECT_EQ(scheduler.nextIntervalDays(0.01), 1);
  EXPECT_EQ(scheduler.nextIntervalDays(1e9), 36500);
  // Linear damping: no step past 10; mean reversion then pulls slightly towards D0(Easy).
  EXPECT_NEAR(scheduler.nextDifficulty(10, Rating::Again), 0.0069 * scheduler.initialDifficulty(Rating::Easy) + 0.9931 * 10, 1e-12);
  // Easy lowers difficulty, so a card already at 1 shows that the floor holds.
  EXPECT_GE(scheduler.nextDifficulty(1, Rating::Easy), 1);
  // D0(Easy) is about 2.48, already between 1 and 10, so both calls must agree.
  EXPECT_EQ(scheduler.initialDifficulty(Rating::Easy, false), scheduler.initialDifficulty(Rating::Easy));

  SchedulerConfig bad;
  bad.weights[0] = 0;
  EXPECT_THROW(FsrsScheduler{bad}, AppError);
  // Back to the defaults first; otherwise the zero in weight 0 would cause the second throw and
  // weight 20 would go untested.
  bad = SchedulerConfig{};
  bad.weights[20] = 0.9;
  EXPECT_THROW(FsrsScheduler{bad}, AppError);
  // The default weights must pass the same check that rejects the two configurations above.
  EXPECT_NO_THROW(FsrsScheduler{});
}

TEST(SchedulerTest, FuzzRangesWidenWithTheInterval) {
  FsrsScheduler scheduler;
  // The range grows in days but shrinks as a share: 20 gives 3 days either way, 100 gives 7.
  // Intervals of 1 and 2 get no spread, and at 36500 the upper end is cut off at the maximum.
  struct Case {
    int interval, lo, hi;
  } cases[] = {{1, 1, 1}, {2, 2, 2}, {3, 2, 4}, {7, 5, 9}, {20, 17, 23}, {100, 93, 107}, {36500, 34673, 36500}};
  for (const auto& c : cases) EXPECT_EQ(scheduler.fuzzRange(c.interval), std::make_pair(c.lo, c.hi)) << c.interval;
}

TEST(SchedulerTest, PropertiesOverRandomSequences) {
  // Both generators have fixed seeds, so a failing sequence comes back on the next run. The
  // scheduler is shared by all sequences, so its random stream runs on from one to the next.
  FsrsScheduler scheduler({}, 42);
  std::mt19937 rng(7);
  for (int sequence = 0; sequence < 300; ++sequence) {
    SchedulerCard c = newCard();
    QDateTime now = kSchedulerNow;
    for (int n = 0; n < 12; ++n) {
      // The remainder 0 to 3 plus 1 gives the four ratings, Again to Easy.
      const Rating rating = Rating(1 + int(rng() % 4));
      const SchedulerCard before = c;
      const SchedulerCard out = scheduler.review(c, rating, now);
      ASSERT_EQ(c, before);  // the input is never changed
      ASSERT_GT(*out.stability, 0);
      ASSERT_GE(*out.difficulty, 1);
      ASSERT_LE(*out.difficulty, 10);
      ASSERT_GT(out.due, now);
      if (out.state == CardState::Review) {
        const qint64 days = (out.due.toMSecsSinceEpoch() - now.toMSecsSinceEpoch()) / kDay;
        // The range is rebuilt from the returned stability, because the unfuzzed interval is not
        // part of the card.
        const auto [lo, hi] = scheduler.fuzzRange(scheduler.nextIntervalDays(*out.stability));
        ASSERT_GE(days, lo);
        ASSERT_LE(days, hi);
        // A step belongs to learning and relearning only; a card in review must have dropped it.
        ASSERT_FALSE(out.step);
      } else {
        ASSERT_TRUE(out.step);
      }
      // The result feeds the next review. One time in three the clock moves less than two hours
      // from the last review, possibly not at all; otherwise it lands up to 40 days past the due
      // date. It never runs backwards.
      c = out;
      // Sometimes on time, sometimes early, sometimes late.
      now = rng() % 3 == 0 ? now.addSecs(qint64(rng() % 7200)) : out.due.addSecs(qint64(rng() % (40 * 86400)));
    }
  }
}

TEST(SchedulerTest, IntervalLabels) {
  // Minutes and hours are cut off, so 59 min 59 s stays "59m", while months of 30 days are
  // rounded: 45 days is 1.5 months and reads "2mo". Years start at 365 days with one decimal, so
  // 400 / 365 = 1.096 reads "1.1y".
  struct Case {
    qint64 ms;
    const char* label;
  } cases[] = {
      {59 * kMin + 59000, "59m"}, {60 * kMin, "1h"},       {23 * 3600000 + 59 * kMin, "23h"}, {10 * kMin, "10m"},
      {29 * kDay, "29d"},         {30 * kDay, "1mo"},      {45 * kDay, "2mo"},                {364 * kDay, "12mo"},
      {365 * kDay, "1.0y"},       {400 * kDay, "1.1y"},    {kDay + 5 * 3600000, "1d"},
  };
  for (const auto& c : cases) {
    const QDateTime due = kSchedulerNow.addMSecs(c.ms);
    EXPECT_EQ(formatIntervalLabel(wholeDaysUntil(due, kSchedulerNow), due, kSchedulerNow), QString::fromLatin1(c.label)) << c.ms;
  }
}
