// The bare Qt window that tools/measure-startup compares the app's start with:
// a top-level widget of the app's window size and nothing in it, started the
// same way and timed by the same hook (common/ui/StartupProbe.h).
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include "common/ui/StartupProbe.h"

int main(int argc, char** argv) {
  QElapsedTimer sinceMain;
  sinceMain.start();
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Bare window"));
  window.resize(1280, 800);
  new orv::StartupProbe(window, sinceMain);
  window.show();
  return QApplication::exec();
}
