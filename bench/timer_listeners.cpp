// What one second of a running timer costs its listeners in the signed-in
// app: the app's holders (rooms with two joined rooms, study buddy, achievements,
// the score ledger's views) and, per case, the screen that is open: each page
// of the home shell, the room page, the settings screen. One iteration is one
// tick of the fake clock and the posted events it leaves (the repaints of what
// changed included); paints counts the widgets painted per tick. The
// Delivery cases give what a room's participant update costs, with the room
// page open on that room or on another one.
//
//   build/bench/bench_timer_listeners                 # offscreen
#include "BenchMain.h"
#include <QAbstractAnimation>
#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

#include "RoomsBench.h"
#include "app/AppHolders.h"
#include "app/HomeShell.h"
#include "app/RootScreens.h"
#include "common/ui/AppContext.h"
#include "platform/AppPaths.h"
#include "rooms/RoomProvider.h"
#include "rooms/ui/StudyRoomScreen.h"
#include "settings/ui/SettingsScreen.h"
#include "timer/TimerProvider.h"

namespace {

using orv::cloud::Map;

class PaintCounter : public QObject {
 public:
  long paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

struct AppFixture {
  QTemporaryDir dir;
  orv::FakeClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch(),
                       QTimeZone("Europe/Berlin")};
  orv::TelemetrySink sink{QString()};
  std::unique_ptr<orv::Preferences> prefs;
  std::unique_ptr<orv::cloud::EmbeddedDocumentStore> store;
  orv::bench::BenchRoomsAuth auth;
  std::unique_ptr<orv::AppHolders> context;

  AppFixture() {
    orv::AppPaths paths = orv::AppPaths::forProfile(dir.path() + QStringLiteral("/profile"),
                                                    dir.path() + QStringLiteral("/store.sqlite"));
    orv::AppPaths::setCurrent(paths);
    paths.ensureDirs();
    orv::Clock::setInstance(&clock);
    orv::TelemetrySink::setInstance(&sink);
    prefs = std::make_unique<orv::Preferences>(orv::Preferences::defaultFilePath());
    orv::Preferences::setInstance(prefs.get());
    store = orv::test::BackEndStores::open(dir.path() + QStringLiteral("/store.sqlite"), clock);
    orv::auth::AuthService::setInstance(&auth);
    seedRoom();
    orv::AppServices services;
    services.prefs = prefs.get();
    services.store = store.get();
    services.auth = &auth;
    context = std::make_unique<orv::AppHolders>(services);
    // The holders that listen to the timer while the app runs, whatever is shown.
    context->achievements();
    context->partner();
    context->score();
    orv::RoomProvider& rooms = context->rooms();
    orv::bench::benchRun(rooms.ready());
    orv::JoinOptions rejoin;
    rejoin.rejoin = true;
    for (const QString& code : {QStringLiteral("BENCH1"), QStringLiteral("BENCH2")}) {
      orv::bench::benchRun(rooms.joinRoom(code, rejoin));
      while (!rooms.room(code) || rooms.room(code)->participants.size() < 4) QCoreApplication::processEvents();
    }
    orv::TimerProvider& timer = context->timer();
    QCoreApplication::processEvents();
    timer.setSelectedSubject(QStringLiteral("anatomy"));
    timer.startTimer();
    settle();
  }
  ~AppFixture() {
    context->timer().stopTimer();
    context.reset();
    orv::auth::AuthService::setInstance(nullptr);
    orv::Preferences::setInstance(nullptr);
    prefs.reset();
    orv::TelemetrySink::setInstance(nullptr);
    orv::Clock::setInstance(nullptr);
  }
  // Two rooms, BENCH1 and BENCH2, of four members each (user0, the user, in both).
  void seedRoom() {
    for (const QString& code : {QStringLiteral("BENCH1"), QStringLiteral("BENCH2")}) {
      Map room{{QStringLiteral("name"), QStringLiteral("Bench room ") + code},
               {QStringLiteral("adminId"), QStringLiteral("user1")},
               {QStringLiteral("participantCount"), 4},
               {QStringLiteral("capacity"), 50},
               {QStringLiteral("joinMethod"), QStringLiteral("Join Now")}};
      orv::bench::benchRun(store->set(QStringLiteral("rooms/") + code, room));
      for (int i = 0; i < 4; ++i) {
        Map p{{QStringLiteral("name"), QStringLiteral("Member %1").arg(i)},
              {QStringLiteral("secondsElapsed"), qint64(600 * (i + 1))},
              {QStringLiteral("isRunning"), i % 2 == 0},
              {QStringLiteral("lastUpdated"), clock.nowMs() - 1000 * i},
              {QStringLiteral("orvy"), QStringLiteral("assets/images/orvy_free.png")}};
        orv::bench::benchRun(store->set(QStringLiteral("rooms/%1/participants/user%2").arg(code).arg(i), p));
      }
    }
  }
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
};

// One measured step (a tick, a delivery), in a function of its own so that
// valgrind --tool=callgrind --toggle-collect='*measuredStep*' counts the
// instructions of the steps alone, a figure the machine's load does not move.
[[gnu::noinline]] void measuredStep(const std::function<void()>& step) { step(); }

// Runs the ticks with `make` (when set) open in a 1280 × 800 window.
void runTicks(benchmark::State& state, const std::function<QWidget*(AppFixture&)>& make) {
  AppFixture f;
  QWidget window;
  window.resize(1280, 800);
  if (make) {
    QWidget* screen = make(f);
    screen->setParent(&window);
    screen->setGeometry(window.rect());
  }
  window.show();
  // Half a minute of ticks first: the first run's one-off pop-ups and the
  // room's first mirror are behind.
  for (int i = 0; i < 30; ++i) {
    f.clock.advance(1000);
    AppFixture::settle();
  }
  PaintCounter paints;
  qApp->installEventFilter(&paints);
  const std::function<void()> tick = [&f] {
    f.clock.advance(1000);
    QCoreApplication::sendPostedEvents();
  };
  for (auto _ : state) measuredStep(tick);
  qApp->removeEventFilter(&paints);
  const double ticks = double(state.iterations());
  state.counters["paints"] = benchmark::Counter(double(paints.paints) / ticks);

}

void BM_HoldersOnly(benchmark::State& state) { runTicks(state, {}); }
BENCHMARK(BM_HoldersOnly)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_HomeShellPage(benchmark::State& state) {
  const int page = int(state.range(0));
  runTicks(state, [page](AppFixture& f) {
    auto* shell = static_cast<orv::HomeShell*>(orv::RootScreens::defaults(*f.context).home());
    shell->setSelectedIndex(page);
    return shell;
  });
}
// 0 Timer, 1 Rooms, 2 Rank, 3 Recall.
BENCHMARK(BM_HomeShellPage)->Unit(benchmark::kMicrosecond)->Iterations(300)->DenseRange(0, 3);

void BM_RoomPage(benchmark::State& state) {
  runTicks(state, [](AppFixture& f) {
    return orv::makeStudyRoomScreen(f.context->rooms(), QStringLiteral("BENCH1"), f.context.get());
  });
}
BENCHMARK(BM_RoomPage)->Unit(benchmark::kMicrosecond)->Iterations(300);

// One member's participant document written (as each running member's app
// mirrors its timer once a minute), with the room page of BENCH1 open: in its
// own room (the page shows it) or in the other joined room (it does not).
void runDeliveries(benchmark::State& state, const QString& writtenRoom, bool pageOpen, bool chatOpen = false) {
  AppFixture f;
  QWidget window;
  window.resize(1280, 800);
  if (pageOpen) {
    orv::StudyRoomScreen* screen = orv::makeStudyRoomScreen(f.context->rooms(), QStringLiteral("BENCH1"), f.context.get());
    screen->setParent(&window);
    screen->setGeometry(window.rect());
    if (chatOpen) screen->openChat();
  }
  window.show();
  AppFixture::settle();
  PaintCounter paints;
  qApp->installEventFilter(&paints);
  int member = 1;
  qint64 stamp = f.clock.nowMs();
  long delivered = 0;
  const orv::RoomProvider& rooms = f.context->rooms();
  // The page's animations and timers stand still, and only posted events are
  // handled after the write: what is counted is the delivery and what it sets off.
  for (QAbstractAnimation* animation : window.findChildren<QAbstractAnimation*>()) animation->pause();
  for (QTimer* timer : window.findChildren<QTimer*>()) timer->stop();
  const std::function<void()> deliver = [&] {
    member = member % 3 + 1;  // user1..user3
    ++stamp;
    orv::bench::benchRun(f.store->update(QStringLiteral("rooms/%1/participants/user%2").arg(writtenRoom).arg(member),
                                         Map{{QStringLiteral("lastUpdated"), stamp}}));
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
  };
  for (auto _ : state) {
    measuredStep(deliver);
    for (const orv::RoomParticipant& p : rooms.room(writtenRoom)->participants)
      if (p.uid == QStringLiteral("user%1").arg(member) && p.lastUpdatedMs == stamp) ++delivered;
  }
  qApp->removeEventFilter(&paints);
  state.counters["paints"] = benchmark::Counter(double(paints.paints) / double(state.iterations()));
  state.counters["delivered"] = benchmark::Counter(double(delivered) / double(state.iterations()));
}

void BM_DeliveryNoPage(benchmark::State& state) { runDeliveries(state, QStringLiteral("BENCH2"), false); }
BENCHMARK(BM_DeliveryNoPage)->Unit(benchmark::kMicrosecond)->Iterations(300);
void BM_DeliveryOtherRoom(benchmark::State& state) { runDeliveries(state, QStringLiteral("BENCH2"), true); }
BENCHMARK(BM_DeliveryOtherRoom)->Unit(benchmark::kMicrosecond)->Iterations(300);
void BM_DeliveryOwnRoom(benchmark::State& state) { runDeliveries(state, QStringLiteral("BENCH1"), true); }
BENCHMARK(BM_DeliveryOwnRoom)->Unit(benchmark::kMicrosecond)->Iterations(300);
// The same with the room's chat open over the page.
void BM_DeliveryOwnRoomChatOpen(benchmark::State& state) { runDeliveries(state, QStringLiteral("BENCH1"), true, true); }
BENCHMARK(BM_DeliveryOwnRoomChatOpen)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_SettingsScreen(benchmark::State& state) { runTicks(state, [](AppFixture& f) { return orv::createSettingsScreen(*f.context); }); }
BENCHMARK(BM_SettingsScreen)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
  return orv::bench::runBenchmarks<QApplication>(argc, argv);
}
