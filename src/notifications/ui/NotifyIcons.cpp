/*
 * Draws the notification glyphs as vector shapes, so one set of proportions serves every size. The
 * coordinates are fractions of a square centred in the given box, and the local helper pt() turns
 * them into painter positions. The bell and the horn are filled shapes, while the envelope is an
 * outline.
 */
#include "notifications/ui/NotifyIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace orv::ui {

void paintNotifyGlyph(QPainter& p, NotifyGlyph glyph, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The shorter side sets the scale: a 40 x 24 box at the origin gives s = 24 and o = (8, 0), so
  // pt(0.5, 0.5) is its centre (20, 12).
  const qreal s = std::min(box.width(), box.height());
  const QPointF o(box.center().x() - s / 2, box.center().y() - s / 2);
  auto pt = [&](qreal x, qreal y) { return o + QPointF(x * s, y * s); };
  switch (glyph) {
    case NotifyGlyph::Bell:
    // Both bells share this shape; the slash of BellOff is drawn after the switch, on top of it.
    case NotifyGlyph::BellOff: {
      QPainterPath bell;
      bell.moveTo(pt(0.2, 0.72));
      bell.lineTo(pt(0.8, 0.72));
      bell.lineTo(pt(0.72, 0.62));
      bell.lineTo(pt(0.72, 0.42));
      bell.cubicTo(pt(0.72, 0.26), pt(0.62, 0.17), pt(0.5, 0.17));
      bell.cubicTo(pt(0.38, 0.17), pt(0.28, 0.26), pt(0.28, 0.42));
      bell.lineTo(pt(0.28, 0.62));
      bell.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPath(bell);
      p.drawEllipse(QRectF(pt(0.42, 0.76), QSizeF(0.16 * s, 0.1 * s)));
      p.drawEllipse(QRectF(pt(0.455, 0.1), QSizeF(0.09 * s, 0.09 * s)));
      break;
    }
    case NotifyGlyph::Announcement: {
      QPainterPath horn;
      horn.moveTo(pt(0.18, 0.4));
      horn.lineTo(pt(0.42, 0.4));
      horn.lineTo(pt(0.78, 0.2));
      horn.lineTo(pt(0.78, 0.8));
      horn.lineTo(pt(0.42, 0.6));
      horn.lineTo(pt(0.18, 0.6));
      horn.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPath(horn);
      p.drawRect(QRectF(pt(0.3, 0.6), QSizeF(0.1 * s, 0.2 * s)));
      break;
    }
    case NotifyGlyph::Mail: {
      const QRectF env(pt(0.14, 0.26), QSizeF(0.72 * s, 0.5 * s));
      p.setPen(QPen(color, 0.07 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      // Without a brush the open flap path stays a bare line; a brush left on the painter would
      // fill it.
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(env, 0.05 * s, 0.05 * s);
      QPainterPath flap;
      flap.moveTo(env.topLeft() + QPointF(0.04 * s, 0.04 * s));
      flap.lineTo(QPointF(env.center().x(), env.center().y()));
      flap.lineTo(env.topRight() + QPointF(-0.04 * s, 0.04 * s));
      p.drawPath(flap);
      break;
    }
  }
  if (glyph == NotifyGlyph::BellOff) {
    p.setPen(QPen(color, 0.07 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(pt(0.15, 0.12), pt(0.85, 0.88));
  }
  // Hands the caller's pen, brush and render hints back unchanged.
  p.restore();
}

}  // namespace orv::ui
