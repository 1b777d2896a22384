/*
 * Filters the events of the native window, not of the widget, so an enter is caught before Qt
 * hands it on to the widgets. The filter keeps the latest enter's positions, or forgets them when
 * another pointer event arrives, and release() ends the hold and replays what is left.
 */
#include "common/ui/PointerEnterHold.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace orv::ui {

PointerEnterHold::PointerEnterHold(QWidget& window) : QObject(&window), window_(window.windowHandle()) {
  // windowHandle() is null until the widget has a native window; then nothing can be held and
  // isHolding() is false from the start.
  if (window_) window_->installEventFilter(this);
  else holding_ = false;
}

PointerEnterHold::~PointerEnterHold() {
  if (window_) window_->removeEventFilter(this);
}

bool PointerEnterHold::eventFilter(QObject* watched, QEvent* event) {
  if (!holding_ || watched != window_) return false;
  switch (event->type()) {
    case QEvent::Enter: {
      // The event lives only for this call, so its three positions are copied; returning true
      // stops the window from seeing it.
      const auto* e = static_cast<QEnterEvent*>(event);
      held_ = true;
      local_ = e->position();
      scene_ = e->scenePosition();
      global_ = e->globalPosition();
      return true;
    }
    case QEvent::Leave:
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TabletMove:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
      held_ = false;  // the pointer moved on: this event says where it is now
      return false;
    default:
      return false;
  }
}

void PointerEnterHold::release() {
  // The flag is cleared first and the filter removed before sending, so the replayed enter cannot
  // be caught again.
  if (!std::exchange(holding_, false)) return;
  if (!window_) return;
  window_->removeEventFilter(this);
  if (!std::exchange(held_, false)) return;
  QEnterEvent enter(local_, scene_, global_);
  QCoreApplication::sendEvent(window_, &enter);
}

}  // namespace orv::ui
