// The study rooms' two screens under load: the room screen's 250 ms refresh of
// a room with nine seated members (it must update the widgets it has, never
// make new ones), and the rooms tab's first full paint after the public-rooms
// query delivered 100 rooms.
#include "BenchMain.h"
#include "RoomsBench.h"
#include <benchmark/benchmark.h>

#include "rooms/ui/StudyRoomScreen.h"
#include "rooms/ui/StudyRoomsScreen.h"

namespace {

using orv::bench::RoomsBenchFixture;
using orv::cloud::Map;

// One refresh: the seats derived again and handed to the scene and the grid.
void BM_RoomRefreshNineMembers(benchmark::State& state) {
  RoomsBenchFixture f;
  QWidget window;
  window.resize(1000, 860);
  auto* screen = new orv::StudyRoomScreen(*f.rooms, QStringLiteral("BENCH1"), nullptr, &window);
  screen->setGeometry(window.rect());
  window.show();
  screen->setShowScene(false);  // the grid holds a card per member
  screen->refresh();
  const int made = screen->widgetsCreated();
  for (auto _ : state) {
    f.clock.setNow(f.clock.nowMs() + 250);
    screen->refresh();
  }
  if (screen->widgetsCreated() != made || screen->seats().size() != 9) state.SkipWithError("widgets were rebuilt");
  state.counters["widgets_made"] = screen->widgetsCreated() - made;
}
BENCHMARK(BM_RoomRefreshNineMembers)->Unit(benchmark::kMicrosecond);

// The tab built, given 100 public rooms, laid out and painted once.
void BM_RoomsTabFirstPaintOf100(benchmark::State& state) {
  RoomsBenchFixture f;
  std::vector<orv::cloud::DocumentSnapshot> docs;
  static const char* const categories[] = {"NEET UG aspirant", "JEE aspirant", "CAT", "UPSC", "School Student"};
  for (int i = 0; i < 100; ++i) {
    orv::cloud::DocumentSnapshot d;
    d.id = QStringLiteral("PUB%1").arg(i, 3, 10, QLatin1Char('0'));
    d.exists = true;
    d.data = Map{{QStringLiteral("name"), QStringLiteral("Public room %1").arg(i)},
                 {QStringLiteral("category"), QString::fromLatin1(categories[i % 5])},
                 {QStringLiteral("description"), QStringLiteral("Focus sessions every evening, all welcome.")},
                 {QStringLiteral("participantCount"), i % 20},
                 {QStringLiteral("totalStudySeconds"), qint64(3600) * i},
                 {QStringLiteral("createdAt"), qint64(1000) * i},
                 {QStringLiteral("adminId"), QStringLiteral("someone")}};
    docs.push_back(std::move(d));
  }
  for (auto _ : state) {
    QWidget window;
    window.resize(1000, 900);
    auto* tab = new orv::StudyRoomsScreen(*f.rooms, &window);
    tab->setGeometry(window.rect());
    tab->deliverPublicRooms(docs);
    window.show();
    QImage frame = window.grab().toImage();
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_RoomsTabFirstPaintOf100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return orv::bench::runBenchmarks<QApplication>(argc, argv);
}
