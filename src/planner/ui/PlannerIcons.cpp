/*
 * Paints each planner icon from lines, ellipses and paths given as fractions of the box's shorter
 * side, so one set of numbers serves every size. The painter's state is saved first and restored
 * at the end, so the caller's pen and brush survive.
 */
#include "planner/ui/PlannerIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace orv::ui {

void paintPlannerIcon(QPainter& p, PlannerIcon icon, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The shorter side sets the scale, so in an oblong box the icon stays undistorted and centred.
  const qreal s = std::min(box.width(), box.height());
  const QPointF c = box.center();
  // Strokes grow with the icon but keep a minimum: a side of 20 gives 1.8, while a side of 10
  // would give 0.9 and gets 1.2.
  const qreal w = std::max(1.2, s * 0.09);
  QPen pen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Maps fractions to painter coordinates: (0, 0) is the centre, 0.5 reaches the edge of the
  // square, and y grows downwards.
  auto at = [&](qreal x, qreal y) { return QPointF(c.x() + x * s, c.y() + y * s); };
  switch (icon) {
    case PlannerIcon::Filter: {
      QPainterPath funnel;
      funnel.moveTo(at(-0.38, -0.3));
      funnel.lineTo(at(0.38, -0.3));
      funnel.lineTo(at(0.08, 0.05));
      funnel.lineTo(at(0.08, 0.32));
      funnel.lineTo(at(-0.08, 0.24));
      funnel.lineTo(at(-0.08, 0.05));
      funnel.closeSubpath();
      p.drawPath(funnel);
      break;
    }
    case PlannerIcon::Rest: {  // a sleeping "z" over a crescent
      QPainterPath moon;
      // This overload takes left, top, width and height. The second ellipse, shifted up and to the
      // right, is cut out of the first, and the "z" stands in the space it leaves.
      moon.addEllipse(at(-0.3, -0.26).x(), at(-0.3, -0.26).y(), s * 0.56, s * 0.56);
      QPainterPath bite;
      bite.addEllipse(at(-0.12, -0.36).x(), at(-0.12, -0.36).y(), s * 0.5, s * 0.5);
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPath(moon.subtracted(bite));
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(QPolygonF{at(0.1, -0.36), at(0.32, -0.36), at(0.1, -0.14), at(0.32, -0.14)});
      break;
    }
    case PlannerIcon::Exam: {  // a graduation cap
      QPolygonF cap{at(0, -0.3), at(0.44, -0.1), at(0, 0.1), at(-0.44, -0.1)};
      p.setBrush(color);
      p.drawPolygon(cap);
      p.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this
      // is the lower half of the ellipse.
      p.drawArc(QRectF(at(-0.24, -0.1), at(0.24, 0.3)), 180 * 16, 180 * 16);
      p.drawLine(at(0.38, -0.08), at(0.38, 0.22));
      break;
    }
    case PlannerIcon::Sun: {
      p.drawEllipse(c, s * 0.17, s * 0.17);
      // Eight rays 45 degrees apart, from 0.28 to 0.4 of the side, which leaves a gap around the
      // disc of radius 0.17.
      for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        p.drawLine(at(0.28 * std::cos(a), 0.28 * std::sin(a)), at(0.4 * std::cos(a), 0.4 * std::sin(a)));
      }
      break;
    }
    case PlannerIcon::Moon: {
      QPainterPath moon;
      moon.addEllipse(QRectF(at(-0.34, -0.34), at(0.34, 0.34)));
      QPainterPath bite;
      // May reach past the box, because it is subtracted and not drawn.
      bite.addEllipse(QRectF(at(-0.12, -0.46), at(0.5, 0.16)));
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPath(moon.subtracted(bite));
      break;
    }
    case PlannerIcon::Edit: {
      p.drawLine(at(-0.3, 0.3), at(0.24, -0.24));
      p.drawLine(at(-0.3, 0.3), at(-0.34, 0.34));
      p.drawLine(at(0.14, -0.34), at(0.34, -0.14));
      break;
    }
    case PlannerIcon::Delete: {
      p.drawLine(at(-0.32, -0.24), at(0.32, -0.24));
      p.drawLine(at(-0.1, -0.34), at(0.1, -0.34));
      QPainterPath bin;
      bin.moveTo(at(-0.24, -0.16));
      bin.lineTo(at(-0.18, 0.36));
      bin.lineTo(at(0.18, 0.36));
      bin.lineTo(at(0.24, -0.16));
      p.drawPath(bin);
      break;
    }
    case PlannerIcon::Add:
      p.drawLine(at(-0.3, 0), at(0.3, 0));
      p.drawLine(at(0, -0.3), at(0, 0.3));
      break;
    case PlannerIcon::More:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      for (int i = -1; i <= 1; ++i) p.drawEllipse(at(0, i * 0.26), s * 0.07, s * 0.07);
      break;
    case PlannerIcon::Event: {
      p.drawRoundedRect(QRectF(at(-0.34, -0.26), at(0.34, 0.36)), s * 0.06, s * 0.06);
      p.drawLine(at(-0.34, -0.08), at(0.34, -0.08));
      p.drawLine(at(-0.16, -0.38), at(-0.16, -0.2));
      p.drawLine(at(0.16, -0.38), at(0.16, -0.2));
      break;
    }
    case PlannerIcon::Sparkle: {
      QPainterPath star;
      star.moveTo(at(0, -0.4));
      // With the centre as control point each side bends inwards, which makes four sharp tips.
      star.quadTo(at(0, 0), at(0.4, 0));
      star.quadTo(at(0, 0), at(0, 0.4));
      star.quadTo(at(0, 0), at(-0.4, 0));
      star.quadTo(at(0, 0), at(0, -0.4));
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPath(star);
      break;
    }
  }
  p.restore();
}

}  // namespace orv::ui
