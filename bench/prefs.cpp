// Preference store: one set with 5,000 keys present (durable before it returns,
// folding of the journal included), and opening such a file.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "platform/prefs/Preferences.h"

using orv::Preferences;

namespace {

constexpr int kKeys = 5000;

// A store of kKeys keys of every kind, like a profile after months of use.
void fill(Preferences& prefs) {
  QList<std::pair<QString, QVariant>> batch;
  for (int i = 0; i < kKeys; ++i) {
    const QString key = QStringLiteral("key_%1").arg(i, 5, 10, QLatin1Char('0'));
    switch (i % 4) {
      case 0: batch.append({key, QVariant(qint64(i) * 997)}); break;
      case 1: batch.append({key, QVariant(i / 7.0)}); break;
      case 2: batch.append({key, QStringLiteral("value text number %1").arg(i)}); break;
      default: batch.append({key, QStringList{QStringLiteral("a%1").arg(i), QStringLiteral("b"), QStringLiteral("c")}});
    }
  }
  prefs.setMany(batch);
}

void BM_SetWith5000Keys(benchmark::State& state) {
  QTemporaryDir dir;
  Preferences prefs(dir.path() + QStringLiteral("/preferences.json"));
  fill(prefs);
  qint64 i = 0;
  for (auto _ : state) {
    if (!prefs.setInt(QStringLiteral("key_02500"), ++i)) state.SkipWithError("set failed");
  }
}
BENCHMARK(BM_SetWith5000Keys)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same set when every change rewrites the whole file (what folding the
// journal costs, about once per 256 KB of changes).
void BM_SetWith5000KeysFullRewrite(benchmark::State& state) {
  Preferences::setJournalLimitForTesting(0);
  BM_SetWith5000Keys(state);
  Preferences::setJournalLimitForTesting(256 * 1024);
}
BENCHMARK(BM_SetWith5000KeysFullRewrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Load5000Keys(benchmark::State& state) {
  QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/preferences.json");
  {
    Preferences prefs(file);
    fill(prefs);
  }
  for (auto _ : state) {
    Preferences prefs(file);
    if (prefs.keys().size() != kKeys) state.SkipWithError("load lost keys");
  }
}
BENCHMARK(BM_Load5000Keys)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
