/*
 * Wraps a Navigator that fills the window and registers the window for global lookup and lifecycle
 * tracking.
 */
#include "app/MainWindow.h"

#include <QWindow>

#include "common/ui/Focus.h"
#include "common/ui/Navigator.h"
#include "platform/AppLifecycle.h"

namespace orv {

namespace {
MainWindow* g_window = nullptr;
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent), navigator_(new Navigator(this)) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QStringLiteral("Orvane Timer"));
  setMinimumSize(720, 520);
  ui::installFocusHandling();
  resize(1280, 800);
  // The first window stays registered; a second neither replaces it nor clears it when destroyed.
  if (!g_window) g_window = this;
}

MainWindow::~MainWindow() {
  if (g_window == this) g_window = nullptr;
}

MainWindow* MainWindow::instance() { return g_window; }

void MainWindow::setRootView(QWidget* root) { navigator_->setRoot(root); }

void MainWindow::raiseAndActivate() {
  // Clears only the minimized bit, so a maximized window comes back maximized.
  if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void MainWindow::resizeEvent(QResizeEvent*) { navigator_->setGeometry(rect()); }

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The native handle may not exist before the window is shown, so watching starts here.
  if (QWindow* handle = windowHandle()) AppLifecycle::instance().watchWindow(handle);
}

}  // namespace orv
