/*
 * Marks a removed widget with a dynamic property and finds the mark by walking up the parents.
 */
#include "common/ui/ScreenGuard.h"

namespace orv::ui {

namespace {
constexpr const char kDisposed[] = "orvDisposed";
}

void markDisposed(QWidget* widget) {
  if (widget) widget->setProperty(kDisposed, true);
}

bool isMounted(const QWidget* widget) {
  if (!widget) return false;
  // A property never set reads as false, so unmarked widgets count as shown.
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (w->property(kDisposed).toBool()) return false;
  return true;
}

}  // namespace orv::ui
