// One tick of a running stopwatch with the home shell's four slots and three
// tick listeners attached (what rooms, the study buddy and achievements do on every
// tick: read the running figures).
#include "BenchMain.h"
#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "common/Clock.h"
#include "platform/prefs/Preferences.h"
#include "platform/telemetry/TelemetrySink.h"
#include "support/FakeClock.h"
#include "timer/TimerProvider.h"

namespace {

struct Fixture {
  QTemporaryDir dir;
  orv::FakeClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch(),
                       QTimeZone("Europe/Berlin")};
  std::unique_ptr<orv::Preferences> prefs;
  orv::TelemetrySink sink{QString()};
  std::unique_ptr<orv::TimerProvider> timer;
  QMap<QString, qint64> subjectSeconds;
  qint64 observed = 0;

  Fixture() {
    orv::Clock::setInstance(&clock);
    orv::TelemetrySink::setInstance(&sink);
    prefs = std::make_unique<orv::Preferences>(dir.path() + QStringLiteral("/preferences.json"));
    orv::Preferences::setInstance(prefs.get());
    orv::TimerServices services;
    services.followAppState = false;
    timer = std::make_unique<orv::TimerProvider>(*prefs, services);
    QCoreApplication::processEvents();
    auto& t = *timer;
    orv::TimerHooks hooks;
    hooks.onSubjectSecond = [this](const QString& id, const QString& day) { subjectSeconds[id + day] += 1; };
    hooks.onSubjectSeconds = [this](const QString& id, const QString& day, qint64 s) { subjectSeconds[id + day] += s; };
    hooks.onSessionComplete = [this](qint64 s, const QDateTime&, const QDateTime&) { observed += s; };
    hooks.onBreakDetected = [this](qint64 s) { observed += s; };
    t.setHooks(std::move(hooks));
    // Room mirror, buddy status and achievements each read the live figures.
    QObject::connect(&t, &orv::TimerProvider::ticked, [this] { observed += timer->todayTotal() + timer->elapsedSeconds(); });
    QObject::connect(&t, &orv::TimerProvider::ticked, [this] { observed += timer->isRunning() ? 1 : 0; });
    QObject::connect(&t, &orv::TimerProvider::ticked, [this] { observed += timer->longestSessionToday() + timer->streak(); });
    t.setSelectedSubject(QStringLiteral("anatomy"));
    t.startTimer();
  }
  ~Fixture() {
    timer.reset();
    orv::Preferences::setInstance(nullptr);
    orv::TelemetrySink::setInstance(nullptr);
    orv::Clock::setInstance(nullptr);
  }
};

// One on-time tick between minute saves: what every second but one a minute costs.
void BM_TimerTick(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    if ((f.timer->elapsedSeconds() + 1) % 60 == 0) {
      state.PauseTiming();
      f.clock.advance(1000);
      state.ResumeTiming();
    }
    f.clock.advance(1000);
  }
  benchmark::DoNotOptimize(f.observed);
}
// 30000 ticks: 09:00 to about 17:20 of one day, so no rollover falls inside.
BENCHMARK(BM_TimerTick)->Unit(benchmark::kMicrosecond)->Iterations(30000);

// Every tick, the minute saves included (one durable preference write a minute).
void BM_TimerTickWithMinuteSaves(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) f.clock.advance(1000);
  benchmark::DoNotOptimize(f.observed);
}
BENCHMARK(BM_TimerTickWithMinuteSaves)->Unit(benchmark::kMicrosecond)->Iterations(30000);

}  // namespace

int main(int argc, char** argv) {
  return orv::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
