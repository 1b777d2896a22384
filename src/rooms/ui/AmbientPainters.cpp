/*
 * Draws the drifting particles behind the desk grid and the still pattern of a world's tile. The
 * particle painter only scales positions that stepParticles has already moved. The tile painter
 * holds no positions: it seeds a generator from the world id on each paint, so repaints at the
 * same size give the same picture. Both save and restore the painter, so their pen, brush and
 * render hint don't leak to the caller.
 */
#include "rooms/ui/AmbientPainters.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QRadialGradient>
#include <algorithm>

#include "rooms/SceneWorlds.h"

namespace orv {

namespace {

QColor ambientColour(QRgb rgb, double opacity) {
  QColor c(rgb);
  // Clamped because setAlphaF accepts only 0 to 1.
  c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
  return c;
}

void ambientDot(QPainter& p, QPointF at, double radius, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(at, radius, radius);
}

}  // namespace

void RoomParticlePainter::paint(QPainter& p, QSizeF size) const {
  const double w = size.width();
  const double h = size.height();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (const RoomParticle& particle : *particles_) {
    const double sx = particle.x / kGridParticleWidth * w;
    // Only the centre is tested, so a dot near the edge may still reach beyond it.
    if (sx < 0 || sx > w) continue;
    const double sy = particle.y / kGridParticleHeight * h;
    if (sy < 0 || sy > h) continue;
    // The radius follows the width alone, which keeps dots round when the area is stretched
    // unevenly: at a width of 600, a size of 1 gives a radius of 2.
    ambientDot(p, QPointF(sx, sy), w / kGridParticleWidth * particle.size, ambientColour(particle.color.rgb(), particle.opacity));
  }
  p.restore();
}

void ThemeTilePainter::paint(QPainter& p, QSizeF size) const {
  const double w = size.width();
  const double h = size.height();
  // A random seed here would make the pattern jump on each repaint.
  SceneRandom random(stableWorldSeed(worldId_));
  const auto r = [&] { return random.real(); };
  const auto is = [&](const char* id) { return worldId_ == QLatin1String(id); };
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (is("midnight_library")) {
    for (int i = 0; i < 6; ++i) {
      // Each draw gets its own statement because C++ leaves the order of evaluating function
      // arguments open; drawing inside the call could swap x and y between compilers.
      const double x = w * r();
      const double y = h * r();
      const double radius = 1 + 2 * r();
      ambientDot(p, QPointF(x, y), radius, ambientColour(0xFFC107, 0.05 + 0.15 * r()));
    }
  } else if (is("dark_academia")) {
    // Half the shorter side, so the glow fades out within the tile.
    QRadialGradient glow(QPointF(w / 2, h / 2), std::min(w, h) / 2);
    glow.setColorAt(0, ambientColour(0xFFC107, 0.15));
    glow.setColorAt(1, ambientColour(0xFFC107, 0));
    p.fillRect(QRectF(0, 0, w, h), glow);
  } else if (is("rainy_hostel")) {
    p.setPen(QPen(ambientColour(0x2196F3, 0.15), 1));
    for (int i = 0; i < 5; ++i) {
      const double x = w * r();
      const double y = h * r();
      p.drawLine(QPointF(x, y), QPointF(x - 4, y + 8));
    }
  } else if (is("cyber_focus")) {
    p.setPen(QPen(ambientColour(0x00FF9D, 0.08), 0.5));
    // The spacing is fixed and does not scale with the tile: a width of 40 gets lines at 0, 15 and
    // 30.
    for (double x = 0; x < w; x += 15) p.drawLine(QPointF(x, 0), QPointF(x, h));
    for (double y = 0; y < h; y += 15) p.drawLine(QPointF(0, y), QPointF(w, y));
  } else if (is("sakura_night")) {
    p.setPen(Qt::NoPen);
    p.setBrush(ambientColour(0xFFB7C5, 0.3));
    for (int i = 0; i < 5; ++i) {
      const double x = w * r();
      const double y = h * r();
      const double pw = 2 + 2 * r();
      const double ph = 1.5 + 1.5 * r();
      // drawEllipse takes radii, so the drawn width and height are halved.
      p.drawEllipse(QPointF(x, y), pw / 2, ph / 2);
    }
  } else if (is("hospital_duty")) {
    p.setPen(QPen(ambientColour(0x18FFFF, 0.15), 1));
    p.setBrush(Qt::NoBrush);
    // The points are fractions of the tile, so the pulse line keeps its shape at any size.
    p.drawPolyline(QPolygonF{{0, 0.6 * h}, {0.3 * w, 0.6 * h}, {0.4 * w, 0.2 * h}, {0.5 * w, 0.8 * h},
                             {0.6 * w, 0.5 * h}, {0.7 * w, 0.6 * h}, {w, 0.6 * h}});
  } else if (is("coffee_shop")) {
    for (int i = 0; i < 6; ++i) {
      const double x = w * r();
      // Keeps the embers in the lower 60 %: at a height of 100, y lies between 40 and 100.
      const double y = h - 0.6 * h * r();
      const double radius = 1 + 2.5 * r();
      ambientDot(p, QPointF(x, y), radius, ambientColour(0xFF6E40, 0.1 + 0.2 * r()));
    }
  } else if (is("exam_mode")) {
    QLinearGradient alarm(QPointF(0, 0), QPointF(0, h));
    alarm.setColorAt(0, ambientColour(0xF44336, 0));
    alarm.setColorAt(1, ambientColour(0xF44336, 0.1));
    p.fillRect(QRectF(0, 0, w, h), alarm);
  }
  // An id that matches no branch arrives here with nothing drawn.
  p.restore();
}

}  // namespace orv
