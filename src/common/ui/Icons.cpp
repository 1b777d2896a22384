/*
 * Draws each icon as painter paths in a fixed grid that the painter's transform maps onto the
 * target box. A case builds its outline in the shared path, adds a second one where parts need
 * another treatment, and either fills it with the brush or strokes it with a round pen. makeIcon
 * runs the same drawing into a transparent pixmap, so buttons and directly painted icons look
 * alike.
 */
#include "common/ui/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace orv::ui {

namespace {
// Coordinates below are on a 24 x 24 grid, as icon sets draw them.
void strokePath(QPainter& p, const QPainterPath& path, const QColor& c, qreal width) {
  // The width is in grid units and goes through the painter's scale: in a 48 px box a width of 2.4
  // comes out as 4.8 px.
  QPen pen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.strokePath(path, pen);
}
}  // namespace

void paintIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Moving comes before scaling; the other way round the box's own offset would be multiplied too.
  p.translate(box.topLeft());
  p.scale(box.width() / 24.0, box.height() / 24.0);
  // Filled shapes take the brush and get no outline. strokePath brings its own pen, so this
  // setting does not affect the stroked icons.
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  QPainterPath path;
  switch (icon) {
    case Icon::Error: {
      path.addEllipse(QPointF(12, 12), 10, 10);
      QPainterPath mark;
      mark.addRoundedRect(QRectF(10.9, 6, 2.2, 8), 1.1, 1.1);
      mark.addEllipse(QPointF(12, 17.2), 1.35, 1.35);
      // The mark is cut out of the disc instead of being drawn in a second colour, so whatever
      // lies behind the icon shows through it.
      p.drawPath(path.subtracted(mark));
      break;
    }
    case Icon::BrokenImage: {
      path.moveTo(4, 5);
      path.lineTo(20, 5);
      path.lineTo(20, 11);
      path.lineTo(16, 14);
      path.lineTo(12, 11);
      path.lineTo(8, 14);
      path.lineTo(4, 11);
      path.closeSubpath();
      QPainterPath lower;
      // The zigzag repeats the upper half's lower edge 3.5 units further down (at x = 8 it is 17.5
      // against 14), which leaves an even gap between the halves. Change both edges together.
      lower.moveTo(4, 14.5);
      lower.lineTo(8, 17.5);
      lower.lineTo(12, 14.5);
      lower.lineTo(16, 17.5);
      lower.lineTo(20, 14.5);
      lower.lineTo(20, 19);
      lower.lineTo(4, 19);
      lower.closeSubpath();
      p.drawPath(path);
      p.drawPath(lower);
      break;
    }
    case Icon::Check:
      path.moveTo(5, 12.5);
      path.lineTo(10, 17.5);
      path.lineTo(19, 7);
      strokePath(p, path, color, 2.6);
      break;
    case Icon::ChevronLeft:
      path.moveTo(15, 5);
      path.lineTo(8, 12);
      path.lineTo(15, 19);
      strokePath(p, path, color, 2.4);
      break;
    case Icon::ChevronRight:
      path.moveTo(9, 5);
      path.lineTo(16, 12);
      path.lineTo(9, 19);
      strokePath(p, path, color, 2.4);
      break;
    case Icon::ArrowBack:
      path.moveTo(20, 12);
      path.lineTo(5, 12);
      // moveTo begins a new subpath, so shaft and head are separate lines within one stroke call.
      path.moveTo(11, 5.5);
      path.lineTo(4.5, 12);
      path.lineTo(11, 18.5);
      strokePath(p, path, color, 2.2);
      break;
    case Icon::Close:
      path.moveTo(6, 6);
      path.lineTo(18, 18);
      path.moveTo(18, 6);
      path.lineTo(6, 18);
      strokePath(p, path, color, 2.2);
      break;
    case Icon::Timer: {
      path.addEllipse(QPointF(12, 13.5), 7.5, 7.5);
      strokePath(p, path, color, 2.0);
      QPainterPath hand;
      // Three unconnected lines share this path: the hand from the centre up, the bar above the
      // dial and the short slanted line at its upper right.
      hand.moveTo(12, 13.5);
      hand.lineTo(12, 9);
      hand.moveTo(9.5, 2.8);
      hand.lineTo(14.5, 2.8);
      hand.moveTo(18.2, 6.2);
      hand.lineTo(19.6, 4.8);
      strokePath(p, hand, color, 2.0);
      break;
    }
    case Icon::Groups:
      path.addEllipse(QPointF(12, 8), 3.2, 3.2);
      path.addEllipse(QPointF(5.5, 10), 2.4, 2.4);
      path.addEllipse(QPointF(18.5, 10), 2.4, 2.4);
      path.addRoundedRect(QRectF(7, 13, 10, 7), 3.5, 3.5);
      path.addRoundedRect(QRectF(1.5, 14, 6.5, 5.5), 2.5, 2.5);
      path.addRoundedRect(QRectF(16, 14, 6.5, 5.5), 2.5, 2.5);
      p.drawPath(path.simplified());
      break;
    case Icon::Trophy: {
      path.moveTo(7, 3.5);
      path.lineTo(17, 3.5);
      path.lineTo(17, 9);
      path.cubicTo(17, 12.5, 14.8, 14.5, 12, 14.5);
      path.cubicTo(9.2, 14.5, 7, 12.5, 7, 9);
      path.closeSubpath();
      path.addRect(QRectF(10.8, 14, 2.4, 3.5));
      path.addRoundedRect(QRectF(7.5, 17.5, 9, 3), 1, 1);
      p.drawPath(path);
      // The handles are open curves, so they are stroked on their own; filling them would close
      // each one into a solid shape.
      QPainterPath handles;
      handles.moveTo(7, 5.5);
      handles.cubicTo(3, 5.5, 3.5, 10.5, 7.4, 10.5);
      handles.moveTo(17, 5.5);
      handles.cubicTo(21, 5.5, 20.5, 10.5, 16.6, 10.5);
      strokePath(p, handles, color, 1.8);
      break;
    }
    case Icon::Cards: {
      // The outlined card goes first and the filled one over it, so with an opaque colour only the
      // outline's top and right parts stay visible.
      QPainterPath back;
      back.addRoundedRect(QRectF(7, 3, 13, 15), 2.5, 2.5);
      strokePath(p, back, color, 1.8);
      path.addRoundedRect(QRectF(3.5, 6.5, 13, 15), 2.5, 2.5);
      p.drawPath(path);
      break;
    }
    case Icon::Bolt:
      path.moveTo(13.5, 2);
      path.lineTo(4.5, 13.5);
      path.lineTo(11, 13.5);
      path.lineTo(10, 22);
      path.lineTo(19.5, 10);
      path.lineTo(13, 10);
      path.closeSubpath();
      p.drawPath(path);
      break;
    case Icon::Menu:
      path.moveTo(4, 7);
      path.lineTo(20, 7);
      path.moveTo(4, 12);
      path.lineTo(20, 12);
      path.moveTo(4, 17);
      path.lineTo(20, 17);
      strokePath(p, path, color, 2.2);
      break;
  }
  p.restore();
}

QIcon makeIcon(Icon icon, const QColor& color, int sizePx) {
  // Twice the pixels with a device pixel ratio of 2 keeps the icon sharp on dense screens: size 24
  // gives a 48 x 48 pixmap, while the painter still works in 24 units.
  QPixmap pm(sizePx * 2, sizePx * 2);
  pm.setDevicePixelRatio(2.0);
  // A new pixmap's contents are undefined until filled.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  paintIcon(p, icon, QRectF(0, 0, sizePx, sizePx), color);
  // The painter must let go of the pixmap before it is handed to the icon.
  p.end();
  return QIcon(pm);
}

}  // namespace orv::ui
