#pragma once
// The main of a benchmark binary: Qt's application object, then Google Benchmark's run.
// Benchmarks that paint widgets pass QApplication and run on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <type_traits>

namespace orv::bench {

template <class App>
int runBenchmarks(int argc, char** argv) {
  if constexpr (std::is_base_of_v<QGuiApplication, App>) qputenv("QT_QPA_PLATFORM", "offscreen");
  App app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace orv::bench
