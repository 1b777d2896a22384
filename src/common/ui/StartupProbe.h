#pragma once
// Developer measurement of start-up (tools/measure-startup), shared by the app
// and the bare Qt window it is compared with, so both are timed by the same
// hook: with ORVANE_FIRST_PAINT_REPORT=1 it prints "orvane: first paint after
// N ms" once the window's first frame is out, and "orvane: <label> after N ms"
// once the first frame that painted a widget of a watched objectName is out.
// N counts from ORVANE_LAUNCH_NS (the launcher's CLOCK_REALTIME in ns) when
// given, else from the start of main; the process's CPU time and its page
// faults so far follow.
// ORVANE_QUIT_AFTER_MS quits that long after the first frame. Header only:
// the bare window links nothing of the app.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace orv {

class StartupProbe : public QObject {
 public:
  // Watches window (when the report or the quit is asked for); sinceMain
  // started at the top of main.
  StartupProbe(QWidget& window, const QElapsedTimer& sinceMain) : QObject(&window), window_(&window), sinceMain_(sinceMain) {
    report_ = qEnvironmentVariableIntValue("ORVANE_FIRST_PAINT_REPORT") == 1;
    quitAfter_ = qEnvironmentVariableIntValue("ORVANE_QUIT_AFTER_MS", &quit_);
    if (report_ || quit_) QCoreApplication::instance()->installEventFilter(this);
  }

  // Also reports the first frame that paints a widget named objectName.
  void watchNamed(const QString& objectName, const QString& label) {
    if (!report_) return;
    named_.push_back({objectName, label});
    ++unreported_;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Paint && type != QEvent::UpdateRequest) return false;
    if (watched == window_ && !framePending_ && (!windowPainted_ || unreported_ > 0)) {
      // A frame begins: posted now, frameOut runs once it is painted and flushed.
      framePending_ = true;
      QMetaObject::invokeMethod(this, &StartupProbe::frameOut, Qt::QueuedConnection);
    }
    if (type == QEvent::Paint && framePending_) {
      for (Named& n : named_)
        if (!n.painted && watched->objectName() == n.objectName) n.painted = true;
    }
    return false;
  }

 private:
  struct Named {
    QString objectName;
    QString label;
    bool painted = false;
    bool reported = false;
  };

  void frameOut() {
    framePending_ = false;
    const double ms = elapsedMs();
    if (!windowPainted_) {
      windowPainted_ = true;
      if (report_) print(QStringLiteral("first paint"), ms);
      if (quit_) QTimer::singleShot(quitAfter_, QCoreApplication::instance(), &QCoreApplication::quit);
    }
    for (Named& n : named_) {
      if (!n.painted || n.reported) continue;
      n.reported = true;
      --unreported_;
      print(n.label, ms);
    }
    if (unreported_ == 0) QCoreApplication::instance()->removeEventFilter(this);
  }

  double elapsedMs() const {
    bool ok = false;
    const qint64 launchNs = qEnvironmentVariable("ORVANE_LAUNCH_NS").toLongLong(&ok);
    if (!ok || launchNs <= 0) return double(sinceMain_.nsecsElapsed()) / 1e6;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec - launchNs) / 1e6;
  }

  // Also gives the CPU time the process has used so far (all its threads),
  // which a busy machine inflates less than the wall time, and its page
  // faults (each page of memory or of a library touched the first time).
  static void print(const QString& label, double ms) {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "orvane: %s after %.1f ms (CPU %.1f ms, %ld page faults)\n", label.toLocal8Bit().constData(),
                 ms, double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6, usage.ru_minflt + usage.ru_majflt);
    std::fflush(stderr);
  }

  QWidget* window_;
  QElapsedTimer sinceMain_;
  bool report_ = false;
  bool quit_ = false;
  int quitAfter_ = 0;
  bool windowPainted_ = false;
  bool framePending_ = false;
  int unreported_ = 0;
  std::vector<Named> named_;
};

}  // namespace orv
