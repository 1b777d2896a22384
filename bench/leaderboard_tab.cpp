// Opening a board tab of 100 entries: the read from the embedded cloud store
// (one query of 100 documents, the reader among them) and the tab built from
// the result, laid out and painted once, as the Hall of Fame shows it.
#include "BenchMain.h"
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "common/Clock.h"
#include "BenchAwait.h"
#include "BenchIdentity.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "platform/prefs/Preferences.h"
#include "platform/telemetry/TelemetrySink.h"
#include "progression/Leaderboards.h"
#include "progression/ui/LeaderboardTab.h"
#include "support/FakeClock.h"

namespace {

struct Fixture {
  QTemporaryDir dir;
  orv::FakeClock clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch(),
                       QTimeZone("Europe/Berlin")};
  orv::TelemetrySink sink{QString()};
  std::unique_ptr<orv::Preferences> prefs;
  std::unique_ptr<orv::cloud::EmbeddedDocumentStore> store;

  Fixture() {
    orv::Clock::setInstance(&clock);
    orv::TelemetrySink::setInstance(&sink);
    prefs = std::make_unique<orv::Preferences>(dir.path() + QStringLiteral("/preferences.json"));
    orv::Preferences::setInstance(prefs.get());
    store = std::make_unique<orv::cloud::EmbeddedDocumentStore>(dir.path() + QStringLiteral("/store.sqlite"), clock);
    orv::cloud::DocumentStore::setInstance(store.get());
    const QString storeFile = dir.path() + QStringLiteral("/store.sqlite");
    for (int i = 0; i < 120; ++i) {
      const QString uid = QStringLiteral("user%1").arg(i);
      orv::bench::signIn(*store, storeFile, uid);  // each entry is written by its user
      orv::cloud::Map m;
      m.set(QStringLiteral("uid"), uid);
      m.set(QStringLiteral("name"), QStringLiteral("Student number %1").arg(i));
      m.set(QStringLiteral("dateStr"), QStringLiteral("2026-03-10"));
      m.set(QStringLiteral("totalSeconds"), qint64(40000 - i * 97));
      if (i % 3 == 0) m.set(QStringLiteral("category"), QStringLiteral("NEET PG"));
      run(store->setMerge(QStringLiteral("leaderboard_daily/2026-03-10_") + uid, m));
    }
    orv::bench::signIn(*store, storeFile, QStringLiteral("user7"));
  }
  ~Fixture() {
    orv::cloud::DocumentStore::setInstance(nullptr);
    orv::Preferences::setInstance(nullptr);
    orv::TelemetrySink::setInstance(nullptr);
    orv::Clock::setInstance(nullptr);
  }
  template <class T>
  static T run(QCoro::Task<T> task) {
    return orv::bench::awaitTask(std::move(task));
  }
};

void BM_ReadBoardOf100(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    auto result = Fixture::run(orv::loadLeaderboard(orv::kScopeDaily, 0, QStringLiteral("user50"), f.store.get()));
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ReadBoardOf100)->Unit(benchmark::kMillisecond);

// The whole opening: read, build the podium and 97 rows (See More pressed),
// lay out and paint the tab in a 1000 x 800 window.
void BM_OpenTabOf100(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    QWidget window;
    window.resize(1000, 800);
    auto* tab = new orv::LeaderboardPeriodTab(nullptr, orv::kScopeDaily, &window, false);
    tab->setGeometry(window.rect());
    auto result = Fixture::run(orv::loadLeaderboard(orv::kScopeDaily, 0, QStringLiteral("user50"), f.store.get()));
    tab->applyResult(*result);
    tab->pressSeeMore();
    window.show();
    QImage frame = window.grab().toImage();
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_OpenTabOf100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return orv::bench::runBenchmarks<QApplication>(argc, argv);
}
