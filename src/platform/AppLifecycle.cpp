/*
 * Turns window events and the login manager's sleep signal into one lifecycle state. A watched
 * window's signals and filtered events lead to evaluateWindow, which derives the state afresh from
 * the window; sleep and wake arrive in onPrepareForSleep. Both paths end in setState, which drops
 * repeats and emits the signals. While sleeping_ is set, window changes are ignored.
 */
#include "platform/AppLifecycle.h"

#include <QDBusConnection>
#include <QEvent>
#include <QWindow>

namespace orv {

AppLifecycle::AppLifecycle(QObject* parent) : QObject(parent) {}

AppLifecycle& AppLifecycle::instance() {
  static AppLifecycle* lifecycle = new AppLifecycle(nullptr);  // lives for the process
  return *lifecycle;
}

void AppLifecycle::watchWindow(QWindow* window) {
  // window_ is a QPointer, so a window destroyed meanwhile reads as null and needs no detaching.
  if (window_) {
    window_->removeEventFilter(this);
    disconnect(window_, nullptr, this, nullptr);
  }
  window_ = window;
  if (!window) return;
  window->installEventFilter(this);
  connect(window, &QWindow::visibilityChanged, this, [this] { evaluateWindow(); });
  connect(window, &QWindow::activeChanged, this, [this] { evaluateWindow(); });
  evaluateWindow();
}

bool AppLifecycle::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
                             event->type() == QEvent::WindowStateChange))
    evaluateWindow();
  return QObject::eventFilter(watched, event);
}

void AppLifecycle::evaluateWindow() {
  if (!window_ || sleeping_) return;
  // A minimised window can still report isVisible() as true, so visibility and window state are
  // checked too.
  const bool hidden = !window_->isVisible() || window_->visibility() == QWindow::Minimized ||
                      window_->visibility() == QWindow::Hidden || (window_->windowStates() & Qt::WindowMinimized);
  if (hidden) {
    setState(AppLifecycleState::Paused);
    return;
  }
  // Losing the focus counts as Inactive only once the window has been active:
  // offscreen and some bare X servers never activate a window, and a shown
  // window must not sit in Inactive for good there.
  if (window_->isActive()) sawActive_ = true;
  const bool inactive = sawActive_ && !window_->isActive();
  setState(inactive ? AppLifecycleState::Inactive : AppLifecycleState::Resumed);
}

void AppLifecycle::watchSystemSleep() {
  if (sleepWatched_) return;
  // Set before the bus is checked, so a failed connection is not tried again.
  sleepWatched_ = true;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
              QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
              SLOT(onPrepareForSleep(bool)));
}

void AppLifecycle::onPrepareForSleep(bool goingToSleep) {
  // Must change before evaluateWindow runs, which returns early while it is set. A window still
  // minimised on waking therefore stays Paused.
  sleeping_ = goingToSleep;
  if (goingToSleep) {
    setState(AppLifecycleState::Paused);
  } else if (window_) {
    evaluateWindow();
  } else {
    setState(AppLifecycleState::Resumed);
  }
}

void AppLifecycle::setState(AppLifecycleState state) {
  if (state == state_) return;
  // Stored before emitting, so a slot that calls state() sees the new value.
  state_ = state;
  Q_EMIT stateChanged(state);
  if (state == AppLifecycleState::Paused) Q_EMIT paused();
  if (state == AppLifecycleState::Resumed) Q_EMIT resumed();
}

}  // namespace orv
