// The open study room page against a bare animated widget, paired in one run:
// the real StudyRoomScreen (scene, seats, bars) of a room with nine seated
// members in a window, in each world, with the chat or the rankings sheet
// open, in the grid layout, and with the window hidden; before each, a bare
// widget of the same size that repaints all of itself at every tick of the
// same kind of animation. Each is shown alone for SECONDS (10) while the CPU
// time of the whole process (every thread) is read; the table gives the share
// of one core, the frames a second and the ratio to the bare widget.
//
//   DISPLAY=:45 build/bench/bench_room_page [SECONDS [CASE]]   # Xvfb (or any X server);
//   build/bench/bench_room_page                          # offscreen without DISPLAY
//
// ORVANE_ROOM_PAGE_SHOTS=DIR also saves the page of each case as a PNG.
//
// The members' clock follows the wall clock, so the seats' times move every
// second; the members' documents are written again before each measurement
// (as their apps mirror their timers once a minute).
#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QEventLoop>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <sys/resource.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "RoomsBench.h"
#include "common/ui/Overlay.h"
#include "rooms/ui/RoomSceneView.h"
#include "rooms/ui/StudyRoomScreen.h"

namespace {

constexpr QSize kRoomPageWindow(1280, 800);

double roomPageCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Repaints its whole rect at every tick of a 10-second animation, as the
// room page's ambient animation ticks: the least a widget animated at the
// display's rate costs.
class BareAnimatedWidget : public QWidget {
 public:
  BareAnimatedWidget() {
    resize(kRoomPageWindow);
    ambient_.setStartValue(0.0);
    ambient_.setEndValue(1.0);
    ambient_.setDuration(10000);
    ambient_.setLoopCount(-1);
    QObject::connect(&ambient_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      value_ = v.toDouble();
      update();
    });
  }
  void start() { ambient_.start(); }
  void stop() { ambient_.stop(); }
  int frames = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromHsvF(float(value_), 0.6f, 0.2f));
    ++frames;
  }

 private:
  QVariantAnimation ambient_;
  double value_ = 0;
};

// Counts the frames a window paints: one update request per repaint of its
// changed region, whatever widgets it holds.
class FrameCounter : public QObject {
 public:
  int frames = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest) ++frames;
    return false;
  }
};

// The area a widget paints: the pixels and rects of its paint events.
class PaintedArea : public QObject {
 public:
  long pixels = 0, rects = 0, paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    ++paints;
    for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) {
      pixels += long(r.width()) * r.height();
      ++rects;
    }
    return false;
  }
};

struct Sample {
  double cpuShare = 0;
  double framesPerSecond = 0;
};

void runEventLoopFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The CPU share and frame rate over seconds of the event loop; frames counts paints.
Sample measureFor(int seconds, const std::function<int()>& frames) {
  QElapsedTimer wall;
  wall.start();
  const double cpu0 = roomPageCpuSeconds();
  const int frames0 = frames();
  runEventLoopFor(seconds * 1000);
  const double s = double(wall.elapsed()) / 1000;
  return {(roomPageCpuSeconds() - cpu0) / s, (frames() - frames0) / s};
}

Sample measureBare(int seconds) {
  BareAnimatedWidget bare;
  bare.show();
  bare.start();
  runEventLoopFor(1000);
  const Sample s = measureFor(seconds, [&] { return bare.frames; });
  bare.stop();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  orv::bench::RoomsBenchFixture f;
  // The members' clock runs with the wall clock.
  const qint64 clockStart = f.clock.nowMs();
  QElapsedTimer sinceStart;
  sinceStart.start();
  QTimer clockTick;
  QObject::connect(&clockTick, &QTimer::timeout, [&] { f.clock.setNow(clockStart + sinceStart.elapsed()); });
  clockTick.start(100);

  QWidget window;
  window.resize(kRoomPageWindow);
  auto* screen = new orv::StudyRoomScreen(*f.rooms, QStringLiteral("BENCH1"), nullptr, &window);
  screen->setGeometry(window.rect());
  FrameCounter pageFrames;
  window.installEventFilter(&pageFrames);
  PaintedArea sceneArea;
  screen->sceneView()->installEventFilter(&sceneArea);

  struct Case {
    const char* label;
    QString world;
    std::function<void()> before, after;
  };
  const auto world = [](const char* id) { return QString::fromLatin1(id); };
  const std::function<void()> closeLayers = [&] {
    if (auto* host = orv::ui::OverlayHost::find(&window))
      for (orv::ui::ModalLayer* layer : host->layers()) layer->close();
  };
  std::vector<Case> cases;
  for (const char* w : {"midnight_library", "dark_academia", "rainy_hostel", "cyber_focus", "sakura_night", "hospital_duty",
                        "coffee_shop", "exam_mode"})
    cases.push_back({w, world(w), {}, {}});
  cases.push_back({"chat sheet open (rainy_hostel)", world("rainy_hostel"), [&] { screen->openChat(); },
                   closeLayers});
  cases.push_back({"rankings sheet open (rainy_hostel)", world("rainy_hostel"), [&] { screen->openRankings(); },
                   closeLayers});
  cases.push_back({"grid layout (rainy_hostel)", world("rainy_hostel"), [&] { screen->setShowScene(false); },
                   [&] { screen->setShowScene(true); }});
  cases.push_back({"window hidden (rainy_hostel)", world("rainy_hostel"), [&] { window.hide(); }, [] {}});

  std::printf("room page %dx%d, 9 seated members (5 running), %d s each, platform %s, load %s\n",
              kRoomPageWindow.width(), kRoomPageWindow.height(), seconds, qPrintable(QGuiApplication::platformName()),
              qPrintable(QString::fromLatin1([] {
                QFile loadavg(QStringLiteral("/proc/loadavg"));
                return loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll().split(' ').value(0) : QByteArray("?");
              }())));
  std::printf("%-36s %10s %8s %10s %8s %7s\n", "what is shown", "page CPU", "page fps", "bare CPU", "bare fps", "ratio");
  const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();  // the cases whose label holds it
  for (const Case& c : cases) {
    if (!only.isEmpty() && !QString::fromLatin1(c.label).contains(only)) continue;
    window.hide();
    const Sample bare = measureBare(seconds);
    f.setWorld(c.world);
    f.mirrorMembers();
    window.show();
    runEventLoopFor(500);
    if (c.before) c.before();
    runEventLoopFor(1500);  // fitted, still pictures made, a sheet's opening done
    sceneArea.pixels = sceneArea.rects = sceneArea.paints = 0;
    const Sample page = measureFor(seconds, [&] { return pageFrames.frames; });
    const long scenePaints = std::max(1L, sceneArea.paints);
    // ORVANE_ROOM_PAGE_SHOTS=DIR: the page as it was painted, one PNG per case.
    if (const QString shots = qEnvironmentVariable("ORVANE_ROOM_PAGE_SHOTS"); !shots.isEmpty() && window.isVisible()) {
      QImage frame(window.size(), QImage::Format_RGB32);
      window.render(&frame);
      frame.save(QStringLiteral("%1/%2.png").arg(shots, QString::fromLatin1(c.label).section(QLatin1Char(' '), 0, 1)));
    }
    if (qEnvironmentVariableIsSet("ORVANE_ROOM_PAGE_DEBUG")) {
      std::printf("  scene view: %ld paints, %ld pixels in %ld rects a paint\n", sceneArea.paints, sceneArea.pixels / scenePaints,
                  sceneArea.rects / scenePaints);
      if (auto* host = orv::ui::OverlayHost::find(&window))
        for (orv::ui::ModalLayer* layer : host->layers())
          std::printf("  layer content %s\n", qPrintable(QDebug::toString(layer->content()->geometry())));
    }
    if (c.after) c.after();
    runEventLoopFor(300);
    std::printf("%-36s %9.1f%% %8.1f %9.1f%% %8.1f %7.2f\n", c.label, 100 * page.cpuShare, page.framesPerSecond,
                100 * bare.cpuShare, bare.framesPerSecond, bare.cpuShare > 0 ? page.cpuShare / bare.cpuShare : 0.0);
    std::fflush(stdout);
  }
  return 0;
}
