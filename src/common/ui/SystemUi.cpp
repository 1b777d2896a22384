/*
 * Switches a window in and out of full screen and gives scroll areas mouse-drag scrolling. The
 * full-screen functions work on the top-level window of the widget they get, and the state to
 * return to travels as a dynamic property on that window. Drag scrolling is set up for one area,
 * or application-wide through an event filter that treats scroll areas as Qt polishes them.
 */
#include "common/ui/SystemUi.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QScroller>
#include <QScrollerProperties>
#include <QTextEdit>
#include <QWidget>

namespace orv::ui {

void hapticSelectionClick() {}
void hapticMediumImpact() {}

void setImmersiveMode(QWidget* widget, bool immersive) {
  if (!widget) return;
  QWidget* w = widget->window();
  const bool full = w->windowState() & Qt::WindowFullScreen;
  if (immersive && !full) {
    // Saved before the full-screen bit is added, so a maximised window comes back maximised. Where
    // nothing was saved, leaving just clears the full-screen bit.
    w->setProperty("orvStateBeforeImmersive", int(w->windowState()));
    w->setWindowState(w->windowState() | Qt::WindowFullScreen);
  } else if (!immersive && full) {
    const QVariant before = w->property("orvStateBeforeImmersive");
    w->setWindowState(before.isValid() ? Qt::WindowStates(before.toInt()) : (w->windowState() & ~Qt::WindowFullScreen));
  }
}

bool isImmersive(const QWidget* widget) { return widget && (widget->window()->windowState() & Qt::WindowFullScreen); }

void enableDragScrolling(QAbstractScrollArea* area) {
  if (!area) return;
  QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
  QScroller* scroller = QScroller::scroller(area->viewport());
  QScrollerProperties props = scroller->scrollerProperties();
  props.setScrollMetric(QScrollerProperties::OvershootDragResistanceFactor, 0.5);
  props.setScrollMetric(QScrollerProperties::OvershootScrollDistanceFactor, 0.15);
  props.setScrollMetric(QScrollerProperties::DragStartDistance, 0.004);
  scroller->setScrollerProperties(props);
}

namespace {
class DragScrollInstaller : public QObject {
 public:
  using QObject::QObject;

 protected:
  // The property keeps an area that is polished again from being set up twice; returning false
  // lets the event go on to the widget.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish) {
      auto* area = qobject_cast<QAbstractScrollArea*>(watched);
      if (area && !area->property("orvDragScroll").toBool() && !qobject_cast<QTextEdit*>(area) &&
          !qobject_cast<QPlainTextEdit*>(area)) {
        area->setProperty("orvDragScroll", true);
        enableDragScrolling(area);
      }
    }
    return false;
  }
};
}  // namespace

void enableDragScrollingEverywhere() {
  static DragScrollInstaller* installer = nullptr;
  if (installer || !QCoreApplication::instance()) return;
  installer = new DragScrollInstaller(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(installer);
}

}  // namespace orv::ui
