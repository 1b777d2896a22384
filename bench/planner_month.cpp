// The planner's month view with 2,000 tasks spread over a year: switching to
// the next or previous month (the cells get their new content and the
// calendar is painted), and the refresh that runs every second while the timer
// runs (every cell asks for its content; only changed cells repaint, no widget
// is made).
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "common/Clock.h"
#include "support/FakeClock.h"
#include "common/DayKeys.h"
#include "planner/ui/PlannerCalendar.h"
#include "planner/ui/PlannerScreen.h"
#include "platform/prefs/Preferences.h"
#include "platform/telemetry/TelemetrySink.h"

namespace {

// Holds the screen under test with the clock, sink and preferences it runs on. The clock and sink
// are installed as process-wide instances before the screen is built, and the screen keeps a raw
// pointer to the preferences, so both setup and teardown order matter.
struct PlannerBenchFixture {
  QTemporaryDir dir;
  orv::FakeClock clock{QDateTime(QDate(2026, 6, 10), QTime(12, 0), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch(),
                       QTimeZone("Europe/Berlin")};
  orv::TelemetrySink sink{QString()};
  std::unique_ptr<orv::Preferences> prefs;
  std::unique_ptr<orv::PlannerScreen> screen;

  PlannerBenchFixture() {
    orv::Clock::setInstance(&clock);
    orv::TelemetrySink::setInstance(&sink);
    prefs = std::make_unique<orv::Preferences>(dir.path() + QStringLiteral("/preferences.json"));
    screen = std::make_unique<orv::PlannerScreen>(orv::PlannerServices{nullptr, nullptr, prefs.get()}, nullptr, nullptr);
    screen->resize(1000, 1400);
    orv::PlanTasks plan;
    const QDate first(2026, 1, 1);
    for (int i = 0; i < 2000; ++i) {
      // The index wraps after 365 days and 2000 = 5 * 365 + 175, so the first 175 days get six
      // tasks and the others five. January 1 gets tasks 0, 365, 730, 1095, 1460 and 1825, each as
      // its own plan entry under the same day key.
      const QDate d = first.addDays(i % 365);
      orv::PlannerTask t;
      t.id = QStringLiteral("task%1").arg(i);
      t.title = QStringLiteral("Study block %1 of the year").arg(i);
      t.color = orv::taskPalette()[size_t(i % 12)];
      t.isExam = i % 97 == 0;
      t.isDone = i % 3 == 0;
      t.mcqTarget = i % 5 == 0 ? 50 : 0;
      plan.append({orv::dayKey(d), {t}});
    }
    screen->store().addPlanTasks(plan);
    screen->show();
    QCoreApplication::processEvents();
  }
  ~PlannerBenchFixture() {
    // The screen goes first, while the instances it may still use are installed; they are cleared
    // before the members they point to die.
    screen.reset();
    orv::TelemetrySink::setInstance(nullptr);
    orv::Clock::setInstance(nullptr);
  }
};

// Built on first use, so after main has made the QApplication that widgets need. Both benchmarks
// share it, and the month one leaves open is the one the next starts from.
PlannerBenchFixture& plannerFixture() {
  static PlannerBenchFixture f;
  return f;
}

void BM_PlannerSwitchMonth(benchmark::State& state) {
  auto& f = plannerFixture();
  orv::ui::PlannerCalendar* calendar = f.screen->calendar();
  QImage target(calendar->size(), QImage::Format_ARGB32_Premultiplied);
  int direction = 1;
  int steps = 0;
  for (auto _ : state) {
    f.screen->changePage(direction);
    // Cleared each pass because render draws over what the image already holds.
    target.fill(Qt::transparent);
    calendar->render(&target);
    // Steps 1 to 6 go forward and 7 to 12 go back, so twelve steps end on the starting month.
    if (++steps % 6 == 0) direction = -direction;  // stays within the tasks' year
  }
  state.counters["rows"] = calendar->rowCount();
}
BENCHMARK(BM_PlannerSwitchMonth)->Unit(benchmark::kMillisecond);

void BM_PlannerSecondRefresh(benchmark::State& state) {
  auto& f = plannerFixture();
  orv::ui::PlannerCalendar* calendar = f.screen->calendar();
  const auto widgetsBefore = f.screen->findChildren<QWidget*>().size();
  for (auto _ : state) {
    calendar->refresh();
    // Delivers the repaints the refresh has queued, so their cost is counted in the same pass.
    QCoreApplication::processEvents();
  }
  state.counters["widgets_made"] = double(f.screen->findChildren<QWidget*>().size() - widgetsBefore);
}
BENCHMARK(BM_PlannerSecondRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The fixture is static and outlives app, but widgets must be destroyed while the QApplication
  // exists. The fixture's own reset later finds an empty pointer.
  plannerFixture().screen.reset();
  return 0;
}
