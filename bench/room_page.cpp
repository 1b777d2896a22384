// The open study room page against a bare animated widget, paired in one run:
// the real StudyRoomScreen (scene, seats, bars) of a room with nine seated
// members in a window, in each world, with the chat or the rankings sheet
// open, in the grid layout, after a live change of world, and with the window
// hidden, minimised or covered by another window; before each, a bare widget
// of the same size that repaints all of itself at every tick of the same kind
// of animation. Each case opens the page afresh in a window of its own and
// shows it alone for SECONDS (10) while the CPU time of the whole process
// (every thread) is read; the table gives the share of one core, the frames
// a second and the ratio to the bare widget. ORVANE_ROOM_PAGE_ROUNDS=N
// measures each case N times (bare widget, then page, each time) and gives
// the medians: the bare widget's own cost moves by half from one case to the
// next on a VM, and a median of pairs rides that out.
//
//   DISPLAY=:45 taskset -c 1 build/bench/bench_room_page [SECONDS [CASE]]   # Xvfb (or any X server)
//   build/bench/bench_room_page                                   # offscreen without DISPLAY
//
// One core (taskset) keeps the ratios comparable from run to run: the raster
// engine's worker threads then share the core the page and the bare widget
// are measured on. Covering is told by the X server only (not offscreen).
//
// ORVANE_ROOM_PAGE_SHOTS=DIR also saves the page of each case as a PNG;
// ORVANE_ROOM_PAGE_DEBUG=1 prints the scene view's painted area, the paint
// events of every widget by class and name, and each thread's share of one
// core (the main thread, the X event queue's, the raster engine's pool) for
// the page and the bare widget; ORVANE_ROOM_PAGE_NO_BARE=1 leaves the bare
// widget out.
//
// The members' clock follows the wall clock, so the seats' times move every
// second; the members' documents are written again before each measurement
// (as their apps mirror their timers once a minute).
#include <QApplication>
#include <QDebug>
#include <QDir>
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
#include <map>
#include <memory>
#include <vector>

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

// The paint events of every widget in the window, by class (ORVANE_ROOM_PAGE_DEBUG).
class PaintsByClass : public QObject {
 public:
  std::map<QByteArray, long> paints;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      ++paints[QByteArray(watched->metaObject()->className()) + " " + watched->objectName().toUtf8()];
    return false;
  }
};

// The time each thread of the process has run, by the thread's name
// (/proc/self/task/*/schedstat, nanoseconds on a CPU; threads of one name summed).
std::map<QByteArray, double> threadCpuSeconds() {
  std::map<QByteArray, double> byName;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(tid + QStringLiteral("/comm"))), schedstat(tasks.filePath(tid + QStringLiteral("/schedstat")));
    if (!comm.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly)) continue;
    const QByteArray name = comm.readAll().trimmed();
    const QList<QByteArray> fields = schedstat.readAll().split(' ');
    if (!fields.isEmpty()) byName[name] += fields.front().toDouble() / 1e9;
  }
  return byName;
}

struct Sample {
  double cpuShare = 0;
  double framesPerSecond = 0;
  std::map<QByteArray, double> threadShares;  // each thread's share of one core, by name
};

// The threads' shares of one core as "name 1.2 %, ...", the busiest first.
QByteArray threadSharesText(const Sample& s) {
  std::vector<std::pair<QByteArray, double>> shares(s.threadShares.begin(), s.threadShares.end());
  std::sort(shares.begin(), shares.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  QByteArrayList parts;
  for (const auto& [name, share] : shares) parts.push_back(name + ' ' + QByteArray::number(100 * share, 'f', 1) + " %");
  return parts.join(", ");
}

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
  const std::map<QByteArray, double> threads0 = threadCpuSeconds();
  const int frames0 = frames();
  runEventLoopFor(seconds * 1000);
  const double s = double(wall.elapsed()) / 1000;
  Sample sample{(roomPageCpuSeconds() - cpu0) / s, (frames() - frames0) / s, {}};
  for (const auto& [name, cpu] : threadCpuSeconds()) {
    const auto before = threads0.find(name);
    sample.threadShares[name] = (cpu - (before != threads0.end() ? before->second : 0.0)) / s;
  }
  return sample;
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

// The real room page in a window of its own, opened afresh for each case.
struct RoomPageWindow {
  QWidget window;
  orv::StudyRoomScreen* screen = nullptr;
  FrameCounter frames;
  PaintedArea sceneArea;

  explicit RoomPageWindow(orv::RoomProvider& rooms) {
    window.resize(kRoomPageWindow);
    window.move(0, 0);
    screen = new orv::StudyRoomScreen(rooms, QStringLiteral("BENCH1"), nullptr, &window);
    screen->setGeometry(window.rect());
    window.installEventFilter(&frames);
    screen->sceneView()->installEventFilter(&sceneArea);
  }
  void closeLayers() {
    if (auto* host = orv::ui::OverlayHost::find(&window))
      for (orv::ui::ModalLayer* layer : host->layers()) layer->close();
  }
};

QByteArray roomPageLoad() {
  QFile loadavg(QStringLiteral("/proc/loadavg"));
  return loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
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

  // A case opens the page afresh in its world (a world's particles are never
  // shortened, so a page whose world changed live keeps the earlier world's:
  // that is a case of its own), does before once the page is up, and measures.
  struct Case {
    const char* label;
    const char* world;
    std::function<void(RoomPageWindow&)> before;
  };
  std::vector<Case> cases;
  for (const char* w : {"midnight_library", "dark_academia", "rainy_hostel", "cyber_focus", "sakura_night", "hospital_duty",
                        "coffee_shop", "exam_mode"})
    cases.push_back({w, w, {}});
  cases.push_back({"chat sheet open (rainy_hostel)", "rainy_hostel", [](RoomPageWindow& w) { w.screen->openChat(); }});
  cases.push_back({"rankings sheet open (rainy_hostel)", "rainy_hostel", [](RoomPageWindow& w) { w.screen->openRankings(); }});
  cases.push_back({"grid layout (rainy_hostel)", "rainy_hostel", [](RoomPageWindow& w) { w.screen->setShowScene(false); }});
  cases.push_back({"cyber_focus after rainy_hostel (live)", "rainy_hostel", [&f](RoomPageWindow&) {
                     f.setWorld(QStringLiteral("cyber_focus"));  // the 80 drops stay, as a live change leaves them
                   }});
  cases.push_back({"window hidden (rainy_hostel)", "rainy_hostel", [](RoomPageWindow& w) { w.window.hide(); }});
  cases.push_back({"window minimised (rainy_hostel)", "rainy_hostel", [](RoomPageWindow& w) { w.window.showMinimized(); }});
  // Another window over the whole page: the X server tells the page it is wholly covered.
  std::unique_ptr<QWidget> cover;
  cases.push_back({"window covered (rainy_hostel)", "rainy_hostel", [&cover](RoomPageWindow&) {
                     cover = std::make_unique<QWidget>();
                     cover->setGeometry(QRect(QPoint(0, 0), kRoomPageWindow + QSize(100, 100)));
                     cover->show();
                     cover->raise();
                   }});

  const int rounds = std::max(1, qEnvironmentVariableIntValue("ORVANE_ROOM_PAGE_ROUNDS"));
  std::printf("room page %dx%d, 9 seated members (5 running), %d s each, %s, platform %s, load %s\n",
              kRoomPageWindow.width(), kRoomPageWindow.height(), seconds,
              rounds > 1 ? qPrintable(QStringLiteral("medians of %1 rounds").arg(rounds)) : "one round",
              qPrintable(QGuiApplication::platformName()), roomPageLoad().constData());
  std::printf("%-38s %10s %8s %10s %8s %7s\n", "what is shown", "page CPU", "page fps", "bare CPU", "bare fps", "ratio");
  const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();  // the cases whose label starts so
  // One bare widget's run, then the page's, in a case.
  const auto measureCase = [&](const Case& c) -> std::pair<Sample, Sample> {
    // ORVANE_ROOM_PAGE_NO_BARE=1: the page alone (for a profile of it).
    const Sample bare = qEnvironmentVariableIsSet("ORVANE_ROOM_PAGE_NO_BARE") ? Sample{} : measureBare(seconds);
    f.setWorld(QString::fromLatin1(c.world));
    f.mirrorMembers();
    auto page = std::make_unique<RoomPageWindow>(*f.rooms);
    page->window.show();
    runEventLoopFor(500);
    if (c.before) c.before(*page);
    runEventLoopFor(1500);  // fitted, still pictures made, a sheet's opening done
    page->sceneArea.pixels = page->sceneArea.rects = page->sceneArea.paints = 0;
    PaintsByClass paintsByClass;
    const bool debug = qEnvironmentVariableIsSet("ORVANE_ROOM_PAGE_DEBUG");
    if (debug) qApp->installEventFilter(&paintsByClass);
    const Sample shown = measureFor(seconds, [&] { return page->frames.frames; });
    qApp->removeEventFilter(&paintsByClass);
    const long scenePaints = std::max(1L, page->sceneArea.paints);
    // ORVANE_ROOM_PAGE_SHOTS=DIR: the page as it was painted, one PNG per case.
    if (const QString shots = qEnvironmentVariable("ORVANE_ROOM_PAGE_SHOTS");
        !shots.isEmpty() && page->window.isVisible() && !page->window.isMinimized() && !cover) {
      QImage frame(page->window.size(), QImage::Format_RGB32);
      page->window.render(&frame);
      frame.save(QStringLiteral("%1/%2.png").arg(shots, QString::fromLatin1(c.label).section(QLatin1Char(' '), 0, 1)));
    }
    if (debug) {
      std::printf("  scene view: %ld paints, %ld pixels in %ld rects a paint\n", page->sceneArea.paints,
                  page->sceneArea.pixels / scenePaints, page->sceneArea.rects / scenePaints);
      for (const auto& [name, n] : paintsByClass.paints) std::printf("  paints of %s: %ld\n", name.constData(), n);
      std::printf("  threads of the page: %s\n", threadSharesText(shown).constData());
      if (bare.cpuShare > 0) std::printf("  threads of the bare widget: %s\n", threadSharesText(bare).constData());
      if (auto* host = orv::ui::OverlayHost::find(&page->window))
        for (orv::ui::ModalLayer* layer : host->layers())
          std::printf("  layer content %s\n", qPrintable(QDebug::toString(layer->content()->geometry())));
    }
    page->closeLayers();
    page.reset();
    cover.reset();
    runEventLoopFor(300);
    return {shown, bare};
  };
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  for (const Case& c : cases) {
    if (!QString::fromLatin1(c.label).startsWith(only)) continue;
    std::vector<double> pageCpu, pageFps, bareCpu, bareFps, ratios;
    for (int round = 0; round < rounds; ++round) {
      const auto [shown, bare] = measureCase(c);
      pageCpu.push_back(shown.cpuShare);
      pageFps.push_back(shown.framesPerSecond);
      bareCpu.push_back(bare.cpuShare);
      bareFps.push_back(bare.framesPerSecond);
      ratios.push_back(bare.cpuShare > 0 ? shown.cpuShare / bare.cpuShare : 0.0);
    }
    std::printf("%-38s %9.1f%% %8.1f %9.1f%% %8.1f %7.2f\n", c.label, 100 * median(pageCpu), median(pageFps),
                100 * median(bareCpu), median(bareFps), median(ratios));
    std::fflush(stdout);
  }
  std::printf("load at the end %s\n", roomPageLoad().constData());
  return 0;
}
