#pragma once
// The spaced-repetition scheduler: FSRS-6 with the configuration every review
// screen uses (desired retention 0.9, learning steps 1 and 10 minutes, one
// relearning step of 10 minutes, intervals of 1 to 36500 days, fuzzing on)
// and the 21 weights below; the last weight is the forgetting curve's decay.
//
// Memory model (D difficulty 1..10, S stability in days, R retrievability,
// G the rating 1..4, t whole days since the last review):
//   R(t, S)      = (1 + F·t/S)^(−w20),      F = 0.9^(−1/w20) − 1
//   S0(G)        = w[G−1]
//   D0(G)        = w4 − e^(w5·(G−1)) + 1
//   D'(D, G)     = w7·D0(4) + (1 − w7)·(D + (10 − D)/9 · (−w6·(G − 3)))
//   recall  S'   = S·(1 + e^w8·(11 − D)·S^(−w9)·(e^(w10·(1−R)) − 1)·[w15 if Hard]·[w16 if Easy])
//   forget  S'   = min(w11·D^(−w12)·((S+1)^w13 − 1)·e^(w14·(1−R)),  S / e^(w17·w18))
//   same day S'  = S·e^(w17·(G − 3 + w18))·S^(−w19)   (never below S for Good and Easy)
//   interval     = S/F·(0.9^(−1/w20) − 1) rounded, in [1, 36500] days
// A review on the day of the last one (t < 1) uses the same-day formula.
#include <QDateTime>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "flashcards/FlashCard.h"

namespace orv::flashcards {

inline constexpr std::array<double, 21> kDefaultFsrsWeights = {
    0.2172, 1.1771, 3.2602, 16.1507, 7.0114, 0.57,   2.0966, 0.0069, 1.5261, 0.112, 1.0178,
    1.849,  0.1133, 0.3127, 2.2934,  0.2191, 3.0004, 0.7536, 0.3332, 0.1437, 0.2};

struct SchedulerConfig {
  std::array<double, 21> weights = kDefaultFsrsWeights;
  double desiredRetention = 0.9;
  std::vector<qint64> learningStepsSeconds{60, 600};
  std::vector<qint64> relearningStepsSeconds{600};
  int maximumIntervalDays = 36500;
  bool fuzzing = true;
};

class FsrsScheduler {
 public:
  // Throws AppError when a weight lies outside its bound or the retention is not in (0, 1).
  explicit FsrsScheduler(SchedulerConfig config = {}, std::uint64_t seed = std::random_device{}());

  // The card after a rating at now (UTC); the input is not changed.
  SchedulerCard review(const SchedulerCard& card, Rating rating, const QDateTime& now);
  // The four results, Again to Easy, for the rating row.
  std::array<SchedulerCard, 4> previews(const SchedulerCard& card, const QDateTime& now);

  // ---- the formulas (exposed for tests) ----
  double retrievability(double elapsedDays, double stability) const;
  double initialStability(Rating rating) const;
  double initialDifficulty(Rating rating, bool clamp = true) const;
  double nextDifficulty(double difficulty, Rating rating) const;
  double recallStability(double difficulty, double stability, double retrievability, Rating rating) const;
  double forgetStability(double difficulty, double stability, double retrievability) const;
  double shortTermStability(double stability, Rating rating) const;
  int nextIntervalDays(double stability) const;
  // The whole days a fuzzed interval may take (the interval itself below 2.5 days).
  std::pair<int, int> fuzzRange(int intervalDays) const;

  const SchedulerConfig& config() const { return config_; }

 private:
  double w(int i) const { return config_.weights[size_t(i)]; }
  qint64 fuzzed(int intervalDays);

  SchedulerConfig config_;
  double decay_;
  double factor_;
  std::mt19937_64 random_;
};

// The label under a rating button: minutes ("9m") or hours ("1h") on the day,
// days ("3d") below 30, months ("2mo") to 364 days, years ("1.1y") beyond.
// wholeDays is (due − now) truncated to whole days.
QString formatIntervalLabel(qint64 wholeDays, const QDateTime& due, const QDateTime& now);
// Whole days from now to due, truncated toward zero.
qint64 wholeDaysUntil(const QDateTime& due, const QDateTime& now);

}  // namespace orv::flashcards
