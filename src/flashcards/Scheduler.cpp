/*
 * Turns a card, a rating and a time into the card's next schedule. review() first updates
 * stability and difficulty from the old values, then picks the learning state and step, and last
 * derives the interval, which for graduated cards depends on the new stability. previews() runs it
 * once per rating on the same input. The constructor checks the weights and derives the curve's
 * constants; after that only the random generator changes, which is why review() is not const. The
 * label functions at the end are independent of the scheduler and only format the resulting due
 * time.
 */
#include "flashcards/Scheduler.h"

#include <algorithm>
#include <cmath>

#include "common/Errors.h"

namespace orv::flashcards {

namespace {

// Stability is a divisor and is raised to negative powers, so it must stay above zero.
constexpr double kMinStability = 0.001;
constexpr qint64 kDayMs = 86400000;

// Bounds each weight must keep (the stabilities' bound is the model's own).
constexpr std::array<std::pair<double, double>, 21> kWeightBounds = {{
    {0.001, 100}, {0.001, 100}, {0.001, 100}, {0.001, 100}, {1, 10},   {0.001, 4},  {0.001, 4},
    {0.001, 0.75}, {0, 4.5},    {0, 0.8},     {0.001, 3.5}, {0.001, 5}, {0.001, 0.25}, {0.001, 0.9},
    {0, 4},       {0, 1},       {1, 6},       {0, 2},       {0, 2},    {0, 0.8},    {0.1, 0.8},
}};

// The upper limit of 10 also keeps the factor 11 − D in recallStability() at 1 or more.
double clampDifficulty(double d) { return std::clamp(d, 1.0, 10.0); }
double clampStability(double s) { return std::max(s, kMinStability); }
int grade(Rating r) { return int(r); }

}  // namespace

FsrsScheduler::FsrsScheduler(SchedulerConfig config, std::uint64_t seed) : config_(std::move(config)), random_(seed) {
  for (size_t i = 0; i < kWeightBounds.size(); ++i) {
    const double v = config_.weights[i];
    // Written as a negated range test so that NaN, for which every comparison is false, is
    // rejected too.
    if (!(v >= kWeightBounds[i].first && v <= kWeightBounds[i].second))
      throw AppError(QStringLiteral("FSRS weight w%1 = %2 is outside [%3, %4]")
                         .arg(i)
                         .arg(v)
                         .arg(kWeightBounds[i].first)
                         .arg(kWeightBounds[i].second),
                     QStringLiteral("invalid-argument"));
  }
  // Both ends are excluded: a retention of 1 would make every raw interval 0, and 0 would make it
  // infinite.
  if (!(config_.desiredRetention > 0 && config_.desiredRetention < 1))
    throw AppError(QStringLiteral("desired retention must lie between 0 and 1"), QStringLiteral("invalid-argument"));
  decay_ = -w(20);
  // Chosen so that the curve passes through 0.9 when the elapsed days equal the stability. With
  // w20 = 0.2 the decay is −0.2 and the factor is 0.9^−5 − 1, about 0.69.
  factor_ = std::pow(0.9, 1.0 / decay_) - 1.0;
}

double FsrsScheduler::retrievability(double elapsedDays, double stability) const {
  return std::pow(1.0 + factor_ * std::max(0.0, elapsedDays) / stability, decay_);
}

double FsrsScheduler::initialStability(Rating rating) const { return clampStability(w(grade(rating) - 1)); }

// With the default weights Again gives 7.01, Good about 4.88 and Easy about 2.48. nextDifficulty()
// asks for the unclamped value, as it serves there as a target and not as a card's difficulty.
double FsrsScheduler::initialDifficulty(Rating rating, bool clamp) const {
  const double d = w(4) - std::exp(w(5) * (grade(rating) - 1)) + 1.0;
  return clamp ? clampDifficulty(d) : d;
}

double FsrsScheduler::nextDifficulty(double difficulty, Rating rating) const {
  const double delta = -w(6) * (grade(rating) - 3);
  const double damped = difficulty + (10.0 - difficulty) * delta / 9.0;  // smaller steps near the top
  // Pulls the result slightly toward the Easy starting value. With default weights, D = 5 and
  // Again: delta is 4.19, damped is 7.33 and the result about 7.30. Good has a delta of 0, so this
  // pull alone moves it, to about 4.98.
  const double reverted = w(7) * initialDifficulty(Rating::Easy, false) + (1.0 - w(7)) * damped;
  return clampDifficulty(reverted);
}

// Growth rises as r falls: at r = 1 the exponential term is 0 and stability stays as it was. The
// weight bounds keep the Hard factor at most 1 and the Easy factor at least 1.
double FsrsScheduler::recallStability(double difficulty, double stability, double r, Rating rating) const {
  const double hardPenalty = rating == Rating::Hard ? w(15) : 1.0;
  const double easyBonus = rating == Rating::Easy ? w(16) : 1.0;
  return clampStability(stability * (1.0 + std::exp(w(8)) * (11.0 - difficulty) * std::pow(stability, -w(9)) *
                                               (std::exp((1.0 - r) * w(10)) - 1.0) * hardPenalty * easyBonus));
}

double FsrsScheduler::forgetStability(double difficulty, double stability, double r) const {
  const double longTerm =
      w(11) * std::pow(difficulty, -w(12)) * (std::pow(stability + 1.0, w(13)) - 1.0) * std::exp((1.0 - r) * w(14));
  // Caps the result so that forgetting does not raise stability: both weights are at least 0, so
  // the divisor is at least 1. By default it is about 1.285, so a stability of 10 falls to 7.78 or
  // less.
  const double shortTerm = stability / std::exp(w(17) * w(18));
  return clampStability(std::min(longTerm, shortTerm));
}

double FsrsScheduler::shortTermStability(double stability, Rating rating) const {
  double increase = std::exp(w(17) * (grade(rating) - 3 + w(18))) * std::pow(stability, -w(19));
  // The power term shrinks the factor as stability grows. With default weights Good at a stability
  // of 10 gives about 0.92, which is lifted to 1.
  if (rating == Rating::Good || rating == Rating::Easy) increase = std::max(increase, 1.0);
  return clampStability(stability * increase);
}

int FsrsScheduler::nextIntervalDays(double stability) const {
  // At a retention of 0.9 the bracket equals factor_, so the interval is simply the stability:
  // 3.26 gives 3 days, and 0.22 rounds to 0 and is raised to 1.
  const double days = stability / factor_ * (std::pow(config_.desiredRetention, 1.0 / decay_) - 1.0);
  return int(std::clamp(std::round(days), 1.0, double(config_.maximumIntervalDays)));
}

std::pair<int, int> FsrsScheduler::fuzzRange(int intervalDays) const {
  if (intervalDays < 2.5) return {intervalDays, intervalDays};
  struct Band {
    double start, end, factor;
  };
  static constexpr Band bands[] = {{2.5, 7.0, 0.15}, {7.0, 20.0, 0.1}, {20.0, 1e300, 0.05}};
  double delta = 1.0;
  // Each band adds its share only for the days inside it. For 10 days delta is 1 + 0.15 × 4.5 +
  // 0.1 × 3 = 1.975, giving a range of 8 to 12.
  for (const Band& b : bands) delta += b.factor * std::max(std::min(double(intervalDays), b.end) - b.start, 0.0);
  int lo = int(std::round(intervalDays - delta));
  int hi = int(std::round(intervalDays + delta));
  lo = std::max(2, lo);
  hi = std::min(hi, config_.maximumIntervalDays);
  // An interval far above the maximum would leave lo above hi, which the random distribution does
  // not accept; both ends then become the maximum.
  lo = std::min(lo, hi);
  return {lo, hi};
}

qint64 FsrsScheduler::fuzzed(int intervalDays) {
  const auto [lo, hi] = fuzzRange(intervalDays);
  if (lo == hi) return lo;
  return std::uniform_int_distribution<int>(lo, hi)(random_);
}

SchedulerCard FsrsScheduler::review(const SchedulerCard& card, Rating rating, const QDateTime& now) {
  SchedulerCard next = card;
  const qint64 nowMs = now.toMSecsSinceEpoch();
  // Counts full 24-hour spans, not calendar days: a review at 23:00 and one at 08:00 the next
  // morning are 0 days apart.
  const std::optional<qint64> elapsedDays =
      card.lastReview ? std::optional<qint64>((nowMs - card.lastReview->toMSecsSinceEpoch()) / kDayMs) : std::nullopt;

  // Memory state.
  if (!card.stability || !card.difficulty) {
    next.stability = initialStability(rating);
    next.difficulty = initialDifficulty(rating);
  } else if (elapsedDays && *elapsedDays < 1) {
    next.stability = shortTermStability(*card.stability, rating);
    next.difficulty = nextDifficulty(*card.difficulty, rating);
  } else {
    // Without a last review the elapsed time is 0 and r is 1, so a recall leaves stability
    // unchanged.
    const double r = retrievability(double(elapsedDays.value_or(0)), *card.stability);
    next.stability = rating == Rating::Again ? forgetStability(*card.difficulty, *card.stability, r)
                                             : recallStability(*card.difficulty, *card.stability, r, rating);
    next.difficulty = nextDifficulty(*card.difficulty, rating);
  }

  // State, step and interval.
  qint64 intervalMs = 0;
  bool reviewInterval = false;
  auto graduate = [&] {
    next.state = CardState::Review;
    next.step.reset();
    reviewInterval = true;
  };
  auto stepped = [&](const std::vector<qint64>& steps) {
    const int step = card.step.value_or(0);
    // Without steps every rating graduates the card, even Again. A step past the end of the list,
    // possible when the list is shorter than before, graduates too unless the rating is Again.
    if (steps.empty() || (step >= int(steps.size()) && rating != Rating::Again)) {
      graduate();
      return;
    }
    switch (rating) {
      case Rating::Again:
        next.step = 0;
        intervalMs = steps[0] * 1000;
        break;
      case Rating::Hard:
        next.step = step;
        // Hard repeats the step. The factors include the conversion to milliseconds: a lone 600 s
        // step waits 1.5 times as long, 15 minutes, while the first of several waits the mean of
        // the first two, 5.5 minutes for 60 s and 600 s.
        if (step == 0 && steps.size() == 1) intervalMs = steps[0] * 1500;
        else if (step == 0) intervalMs = (steps[0] + steps[1]) * 500;
        else intervalMs = steps[size_t(std::min<int>(step, int(steps.size()) - 1))] * 1000;
        break;
      case Rating::Good:
        // With steps of 60 s and 600 s, Good at step 0 moves to step 1 and waits 10 minutes; Good
        // at step 1 graduates.
        if (step + 1 >= int(steps.size())) {
          graduate();
        } else {
          next.step = step + 1;
          intervalMs = steps[size_t(step + 1)] * 1000;
        }
        break;
      case Rating::Easy: graduate(); break;
    }
  };

  switch (card.state) {
    case CardState::Learning: stepped(config_.learningStepsSeconds); break;
    case CardState::Relearning: stepped(config_.relearningStepsSeconds); break;
    case CardState::Review:
      // With no relearning steps a forgotten card stays in Review and gets an interval in days
      // from its reduced stability.
      if (rating == Rating::Again && !config_.relearningStepsSeconds.empty()) {
        next.state = CardState::Relearning;
        next.step = 0;
        intervalMs = config_.relearningStepsSeconds[0] * 1000;
      } else {
        next.step.reset();
        reviewInterval = true;
      }
      break;
  }
  if (reviewInterval) {
    // Uses the stability just computed, so the memory update above has to come first.
    const int days = nextIntervalDays(*next.stability);
    intervalMs = (config_.fuzzing ? fuzzed(days) : days) * kDayMs;
  }
  const QDateTime nowUtc = utcFromMs(nowMs);
  next.due = nowUtc.addMSecs(intervalMs);
  next.lastReview = nowUtc;
  return next;
}

std::array<SchedulerCard, 4> FsrsScheduler::previews(const SchedulerCard& card, const QDateTime& now) {
  // Braced elements are evaluated left to right, so the ratings take their fuzz draws in a fixed
  // order and a given seed repeats the same results.
  return {review(card, Rating::Again, now), review(card, Rating::Hard, now), review(card, Rating::Good, now),
          review(card, Rating::Easy, now)};
}

// ---- labels ---------------------------------------------------------------------

qint64 wholeDaysUntil(const QDateTime& due, const QDateTime& now) {
  return (due.toMSecsSinceEpoch() - now.toMSecsSinceEpoch()) / kDayMs;  // C++ division truncates toward zero
}

QString formatIntervalLabel(qint64 wholeDays, const QDateTime& due, const QDateTime& now) {
  if (wholeDays == 0) {
    const qint64 ms = due.toMSecsSinceEpoch() - now.toMSecsSinceEpoch();
    const qint64 minutes = ms / 60000;
    // Hours are cut, not rounded: 90 minutes reads "1h".
    if (minutes > 59) return QString::number(ms / 3600000) + QLatin1Char('h');
    return QString::number(minutes) + QLatin1Char('m');
  }
  if (wholeDays < 30) return QString::number(wholeDays) + QLatin1Char('d');
  if (wholeDays > 364) return QString::number(double(wholeDays) / 365.0, 'f', 1) + QLatin1Char('y');
  // Months are 30 days, rounded: 45 days reads "2mo" and 364 reads "12mo", while 365 already reads
  // "1.0y".
  return QString::number(qint64(std::round(double(wholeDays) / 30.0))) + QStringLiteral("mo");
}

}  // namespace orv::flashcards
