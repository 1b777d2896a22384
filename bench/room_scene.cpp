// One frame of the study room's scene at 900 × 650: nine seats, the rain of
// "rainy_hostel" (80 particles, the most of any world) and three reactions on
// their way up, as the room screen paints it once per displayed frame: one
// step of the motion, then the whole scene into the frame; also at twice the
// size, and with every step painted live (what the still pictures save).
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <sys/resource.h>
#include <benchmark/benchmark.h>
#include <cmath>

#include "rooms/RoomSeats.h"
#include "rooms/SceneParticles.h"
#include "rooms/ui/RoomScenePainter.h"

namespace {

struct SceneBench {
  orv::SceneMotion motion;
  orv::RoomSceneInput input;
  QImage frame;
  explicit SceneBench(double scale = 1)
      : frame(int(900 * scale), int(650 * scale), QImage::Format_ARGB32_Premultiplied) {
    frame.setDevicePixelRatio(scale);
    motion.worldId = QStringLiteral("rainy_hostel");
    for (int i = 0; i < 100; ++i) stepParticles(motion);
    input.worldId = *motion.worldId;
    input.seatedCount = 9;
    input.seatPositionFor = orv::seatPositionFor;
    input.sceneParticles = &motion.sceneParticles;
    input.floatingReactions = &motion.floatingReactions;
    input.tint = QColor(0x28, 0x35, 0x93, 28);
  }
  void addReactions() {
    while (motion.floatingReactions.size() < 3) {
      motion.floatingReactions.push_back({QStringLiteral("🔥"), orv::seatPositionFor(int(motion.floatingReactions.size())), 0, 1.1, 12, 1.5});
    }
  }
  void frameAt(double t) {
    addReactions();
    stepParticles(motion);
    input.animationValue = t;
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    orv::paintRoomScene(p, input);
  }
};

// Arg: the device scale (1: the scene at its own size; 2: zoomed in or a high-density screen).
void BM_RoomSceneFrame(benchmark::State& state) {
  SceneBench bench(double(state.range(0)));
  bench.frameAt(0);  // the still pictures are made once per world, seats and scale
  double t = 0;
  for (auto _ : state) {
    t = std::fmod(t + 1.0 / 600, 1.0);  // 60 frames a second over the 10-second cycle
    bench.frameAt(t);
  }
}
BENCHMARK(BM_RoomSceneFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Every step painted live, the still parts included: what the still pictures save.
void BM_RoomSceneUncachedFrame(benchmark::State& state) {
  SceneBench bench;
  bench.addReactions();
  for (auto _ : state) {
    stepParticles(bench.motion);
    bench.frame.fill(Qt::transparent);
    QPainter p(&bench.frame);
    orv::paintRoomSceneUncached(p, bench.input);
  }
}
BENCHMARK(BM_RoomSceneUncachedFrame)->Unit(benchmark::kMillisecond);

// The scene as the open room screen runs it: a window of 1000 × 860 showing
// the scene fitted into it, the 10-second ambient animation driving one step
// and one repaint per frame, for 10 s of the event loop. Reports the process's
// CPU time over that time as a share of one core and the frames painted.
class SceneBenchWindow : public QWidget {
 public:
  explicit SceneBenchWindow(SceneBench& bench) : bench_(bench) {
    resize(1000, 860);
    ambient_.setStartValue(0.0);
    ambient_.setEndValue(1.0);
    ambient_.setDuration(10000);
    ambient_.setLoopCount(-1);
    QObject::connect(&ambient_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      bench_.addReactions();
      stepParticles(bench_.motion);
      bench_.input.animationValue = v.toDouble();
      update();
    });
    ambient_.start();
  }
  int frames = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x0F, 0x17, 0x2A));
    const double scale = std::min(width() / 900.0, height() / 650.0);
    p.translate((width() - 900 * scale) / 2, (height() - 650 * scale) / 2);
    p.scale(scale, scale);
    orv::paintRoomScene(p, bench_.input);
    ++frames;
  }

 private:
  SceneBench& bench_;
  QVariantAnimation ambient_;
};

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_RoomSceneWindowCpuShare(benchmark::State& state) {
  SceneBench bench;
  SceneBenchWindow window(bench);
  window.show();
  for (auto _ : state) {
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = processCpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    state.counters["cpu_share"] = (processCpuSeconds() - cpuStart) / (double(wall.elapsed()) / 1000);
    state.counters["frames_per_s"] = window.frames / (double(wall.elapsed()) / 1000);
  }
}
BENCHMARK(BM_RoomSceneWindowCpuShare)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
