#pragma once
// Small vector icons drawn with the painter (no icon font is bundled). Each
// fills the given square; strokes scale with it.
#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace orv::ui {

enum class Icon {
  Error,        // circle with an exclamation mark
  BrokenImage,  // picture with a crack
  Check,
  ChevronLeft,
  ChevronRight,
  ArrowBack,
  Close,
  Timer,   // stopwatch
  Groups,  // three people
  Trophy,
  Cards,   // stacked cards
  Bolt,    // the app's logo mark
  Menu,
};

void paintIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& color);
// The icon as a QIcon (for buttons and actions) of the given pixel size.
QIcon makeIcon(Icon icon, const QColor& color, int sizePx = 24);

}  // namespace orv::ui
