// Opening the monthly report over a year of seeded study data: the month's
// figures alone, and the whole page (figures, widgets, layout and one paint).
#include "BenchMain.h"
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include "app/AppHolders.h"
#include "common/Clock.h"
#include "common/ui/AppContext.h"
#include "platform/prefs/Preferences.h"
#include "studylog/BreaksProvider.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/StudyReports.h"
#include "studylog/ui/Reports.h"
#include "support/FakeClock.h"
#include "support/StudySeed.h"
#include "app/LayerLinks.h"
#include "timer/TimerProvider.h"

using namespace orv;

namespace {

// Times the month's figures and the whole report page against one seeded application context. Both
// benchmarks fetch it through get(), which builds it on the first call, before the timed loop, so
// seeding is not measured and repeated runs reuse the data. The fake clock and the preferences are
// installed globally before the holders are made.
struct SeededYear {
  QTemporaryDir dir;
  FakeClock clock{QDateTime(QDate(2026, 12, 20), QTime(21, 0), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch(),
                  QTimeZone("Europe/Berlin")};
  std::unique_ptr<Preferences> prefs;
  std::unique_ptr<AppContext> context;

  SeededYear() {
    Clock::setInstance(&clock);
    prefs = std::make_unique<Preferences>(dir.path() + QStringLiteral("/preferences.json"));
    Preferences::setInstance(prefs.get());
    context = std::make_unique<AppHolders>();
    // The timer is asked for first, so that events it leaves posted are handled before seeding
    // starts.
    context->timer();
    QCoreApplication::processEvents();
    // Runs the event loop until the seeding task is done, so the data is complete when get()
    // returns.
    QCoro::waitFor(seedStudyData(context->timer(), context->studyData(), context->breaks(), clock,
                                 {clock.today(), 365, 11, false}));
  }
  ~SeededYear() {
    // Reset by hand so the holders go while the fake clock is still installed; member destruction
    // would come after the pointer is cleared.
    context.reset();
    Clock::setInstance(nullptr);
  }
  static SeededYear& get() {
    static SeededYear year;
    return year;
  }
};

void BM_MonthFiguresOverAYear(benchmark::State& state) {
  SeededYear& y = SeededYear::get();
  for (auto _ : state) {
    const auto f = reports::monthFigures(timerReadingsOf(y.context->timer()), y.context->studyData(), y.clock.today(), 0, {});
    benchmark::DoNotOptimize(f.totalSeconds);
  }
  state.SetLabel(QStringLiteral("%1 sessions").arg(y.context->studyData().sessions().size()).toStdString());
}
BENCHMARK(BM_MonthFiguresOverAYear)->Unit(benchmark::kMillisecond);

void BM_OpenMonthlyReportOverAYear(benchmark::State& state) {
  SeededYear& y = SeededYear::get();
  // Allocated once, at the page's size, to keep the allocation out of the timing.
  QImage frame(960, 1600, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    std::unique_ptr<QWidget> page(createMonthlyReport(*y.context));
    page->resize(960, 1600);
    page->show();
    QCoreApplication::processEvents();  // the card-count load answers, the page rebuilds once
    // Paints into the image at once, without waiting for a paint event. The page is deleted at the
    // end of each pass, so its teardown is timed too.
    page->render(&frame);
    benchmark::DoNotOptimize(frame.bits());
  }
  state.SetLabel(QStringLiteral("%1 sessions").arg(y.context->studyData().sessions().size()).toStdString());
}
BENCHMARK(BM_OpenMonthlyReportOverAYear)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return orv::bench::runBenchmarks<QApplication>(argc, argv);
}
