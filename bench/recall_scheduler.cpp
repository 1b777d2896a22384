// The FSRS-6 scheduler: one review of a varied card, and the four previews of
// a rating row. Cards cycle through a pool of 4,096 states (learning steps,
// review cards of every stability and difficulty, overdue and same-day ones).
#include "BenchMain.h"
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <random>

#include "flashcards/Scheduler.h"

using namespace orv::flashcards;

namespace {

struct CardPool {
  std::vector<SchedulerCard> cards;
  std::vector<Rating> ratings;
  QDateTime now = utcFromMs(QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch());
  CardPool() {
    std::mt19937 rng(3);
    for (int i = 0; i < 4096; ++i) {
      SchedulerCard c;
      c.cardId = i;
      const int kind = i % 4;
      c.state = kind == 0 ? CardState::Learning : kind == 3 ? CardState::Relearning : CardState::Review;
      c.step = c.state == CardState::Review ? std::nullopt : std::optional<int>(int(rng() % 2));
      if (!(kind == 0 && i % 8 == 0)) {  // some never reviewed
        c.stability = 0.1 + double(rng() % 3000) / 10.0;
        c.difficulty = 1.0 + double(rng() % 900) / 100.0;
        c.lastReview = now.addSecs(-qint64(rng() % (200 * 86400)));
      }
      c.due = now;
      cards.push_back(c);
      ratings.push_back(Rating(1 + int(rng() % 4)));
    }
  }
};

void BM_ReviewOneCard(benchmark::State& state) {
  static CardPool pool;
  FsrsScheduler scheduler({}, 11);
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ & 4095;
    SchedulerCard out = scheduler.review(pool.cards[k], pool.ratings[k], pool.now);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ReviewOneCard)->Iterations(1000000)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FourPreviews(benchmark::State& state) {
  static CardPool pool;
  FsrsScheduler scheduler({}, 11);
  size_t i = 0;
  for (auto _ : state) {
    auto out = scheduler.previews(pool.cards[i++ & 4095], pool.now);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_FourPreviews)->Iterations(250000)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  return orv::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
