/*
 * Tells whether a window can be seen, from its shown and minimised state, its exposure and whether
 * other windows cover it. A watcher hangs on the top-level widget and filters the events of that
 * widget and of its QWindow, which may only come into being later. Under X11 one filter for the
 * whole application receives the server's visibility notifications and hands each to its watcher
 * by window id. The changed signal carries no value and may come without a real difference, so a
 * listener asks isSeen() again.
 */
#include "common/ui/WindowSight.h"

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

#ifdef ORVANE_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#define ORVANE_WINDOW_SIGHT_XCB 1
#endif
#endif

namespace orv::ui {

namespace {

#ifdef ORVANE_WINDOW_SIGHT_XCB
// The X server's visibility notifications of the windows watched, which Qt's
// own handling of the X events passes by.
class WindowSightX11Filter : public QAbstractNativeEventFilter {
 public:
  static WindowSightX11Filter& instance() {
    static auto* filter = [] {
      auto* f = new WindowSightX11Filter;  // lives as long as the application
      QCoreApplication::instance()->installNativeEventFilter(f);
      return f;
    }();
    return *filter;
  }

  void watch(QWindow* window, WindowSight* sight) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    const auto id = xcb_window_t(window->winId());
    // Added to the events Qt asks for, which are kept.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    if (!attributes) return;
    // Setting an event mask replaces this client's whole mask for the window, so writing the
    // visibility bit alone would end Qt's own input and expose events.
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    free(attributes);
    xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    sights_.insert(id, sight);
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by another client, so it is masked off before the type
    // is compared.
    if ((event->response_type & 0x7F) != XCB_VISIBILITY_NOTIFY) return false;
    const auto* visibility = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
    if (const QPointer<WindowSight> sight = sights_.value(visibility->window))
      sight->setCovered(visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
    // False even for a notification used here, so that Qt and other filters still get it.
    return false;
  }

 private:
  QHash<xcb_window_t, QPointer<WindowSight>> sights_;
};
#endif

}  // namespace

WindowSight* WindowSight::of(QWidget* widget) {
  QWidget* window = widget->window();
  if (auto* sight = window->findChild<WindowSight*>(QString(), Qt::FindDirectChildrenOnly)) return sight;
  return new WindowSight(window);
}

WindowSight::WindowSight(QWidget* window) : QObject(window), window_(window) {
  window_->installEventFilter(this);
  attachHandle();
}

void WindowSight::attachHandle() {
  QWindow* handle = window_->windowHandle();
  // Without a native window yet there is nothing to watch; the Show and WinIdChange events call
  // this again. A handle already attached is left alone.
  if (!handle || handle == handle_) return;
  handle_ = handle;
  handle->installEventFilter(this);
  covered_ = false;
#ifdef ORVANE_WINDOW_SIGHT_XCB
  if (QGuiApplication::platformName() == QLatin1String("xcb")) WindowSightX11Filter::instance().watch(handle, this);
#endif
}

bool WindowSight::isSeen() const {
  if (!window_->isVisible() || (window_->windowState() & Qt::WindowMinimized) || covered_) return false;
  // A visible widget without a handle counts as seen, as there is no exposure to ask for.
  return !handle_ || handle_->isExposed();
}

void WindowSight::setCovered(bool covered) {
  if (covered == covered_) return;
  covered_ = covered;
  Q_EMIT changed();
}

bool WindowSight::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == window_ && (type == QEvent::Show || type == QEvent::WinIdChange)) attachHandle();
  if ((watched == window_ && (type == QEvent::WindowStateChange || type == QEvent::Show || type == QEvent::Hide)) ||
      (watched == handle_ && type == QEvent::Expose)) {
    // After the event has done its work (the state and exposure are set then).
    QMetaObject::invokeMethod(this, &WindowSight::changed, Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace orv::ui
