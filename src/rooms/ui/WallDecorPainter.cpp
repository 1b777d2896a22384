#include "rooms/ui/WallDecorPainter.h"

#include <QLineF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "rooms/SceneParticles.h"
#include "rooms/SceneWorlds.h"
#include "rooms/ui/RoomScenePainter.h"

namespace orv {

namespace {

QColor decorColour(QRgb rgb, double opacity = 1) {
  QColor c(rgb);
  c.setAlphaF(float(opacity));
  return c;
}

QPen decorPen(const QColor& colour, double width, Qt::PenCapStyle cap = Qt::FlatCap) {
  QPen pen(colour, width);
  pen.setCapStyle(cap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

void fillDecorPolygon(QPainter& p, const QPolygonF& poly, const QBrush& fill, const QPen& outline = Qt::NoPen) {
  p.setPen(outline);
  p.setBrush(fill);
  p.drawPolygon(poly);
}

void strokeDecor(QPainter& p, const QPen& pen, auto draw) {
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  draw();
}

// Five streaks falling 55 units down the pane one and a half times per cycle, out of step by 0.23.
QLineF rainStreak(int j, double t) {
  const double x = 195 + 26 * j;
  const double top = 220 - (x - 180) * 63.6 / 140;  // the pane's upper edge at x
  const double fall = 0.23 * j + 1.5 * t;
  const double m = fall - std::floor(fall);
  return {QPointF(x, top + 10 + 55 * m), QPointF(x, top + 20 + 55 * m)};
}

// A streak with its drop at the streak's lower end, in scene units from the streak's top.
void paintRainStreak(QPainter& p, const QLineF& streak) {
  strokeDecor(p, decorPen(decorColour(0xA2C0E8, 0.38), 1), [&] { p.drawLine(streak); });
  p.setPen(Qt::NoPen);
  p.setBrush(decorColour(0xFFFFFF, 0.3));
  p.drawEllipse(streak.p2(), 1, 1);
}

// A streak and its drop as the raster engine strokes and fills them, rendered
// once per device scale and sub-pixel offset of the streak's top (in eighths
// of a pixel) and drawn at whole device pixels: a few rows of pixels blended,
// where stroking the line and filling the ellipse anew costs many times more
// each frame. Placing the picture moves the streak by at most 1/16 pixel.
constexpr int kRainPhases = 8;

struct RainSprite {
  QImage image;  // the streak's top at (pad + phase) in its pixels
  QPoint pad;
};

const RainSprite& rainSprite(double scale, double dpr, int phaseX, int phaseY) {
  static std::array<RainSprite, kRainPhases * kRainPhases> sprites;
  static double spritesScale = 0, spritesDpr = 0;
  if (spritesScale != scale || spritesDpr != dpr) {
    sprites.fill({});
    spritesScale = scale;
    spritesDpr = dpr;
  }
  RainSprite& sprite = sprites[size_t(phaseY * kRainPhases + phaseX)];
  if (!sprite.image.isNull()) return sprite;
  // The pen's half width and the drop's radius, with the antialiased edge.
  const int pad = int(std::ceil(1.5 * scale)) + 1;
  const int width = 2 * pad + 2, height = int(std::ceil(10 * scale)) + 2 * pad + 2;
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter sp(&image);
    sp.setRenderHint(QPainter::Antialiasing);
    sp.translate(pad + double(phaseX) / kRainPhases, pad + double(phaseY) / kRainPhases);
    sp.scale(scale, scale);
    paintRainStreak(sp, QLineF(0, 0, 0, 10));
  }
  // Cut down to its painted pixels (each one blended costs a frame).
  const QRect shown = scenePictureShownRect(image);
  sprite.image = image.copy(shown);
  sprite.image.setDevicePixelRatio(dpr);
  sprite.pad = QPoint(pad, pad) - shown.topLeft();
  return sprite;
}

void paintRain(QPainter& p, double t) {
  const QTransform device = p.combinedTransform();
  const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  if (device.type() > QTransform::TxScale || std::abs(device.m11() - device.m22()) > 1e-9 || device.m11() <= 0) {
    for (int j = 0; j < 5; ++j) paintRainStreak(p, rainStreak(j, t));
    return;
  }
  // Blended by hand where p paints straight into an image; elsewhere placed in
  // the device's own pixels (the window and viewport mapping undone), without
  // antialiasing: with it the raster engine fills them as textures.
  QRect directArea;
  QImage* direct = sceneDirectImage(p, directArea);
  p.save();
  p.setWorldTransform((p.worldTransform().inverted() * device).inverted());
  p.setRenderHint(QPainter::Antialiasing, false);
  const double scale = device.m11() * dpr;
  for (int j = 0; j < 5; ++j) {
    const QPointF top = device.map(rainStreak(j, t).p1()) * dpr;
    int x = 0, y = 0;
    const int phaseX = placeSceneSubPixel(top.x(), kRainPhases, x);
    const int phaseY = placeSceneSubPixel(top.y(), kRainPhases, y);
    const RainSprite& sprite = rainSprite(scale, dpr, phaseX, phaseY);
    if (sprite.image.isNull()) continue;
    if (const QRect at(QPoint(x, y) - sprite.pad, sprite.image.size()); direct && directArea.contains(at)) {
      blendScenePicture(*direct, sprite.image, at.topLeft(), 256);
      continue;
    }
    p.drawImage(QPointF(QPoint(x, y) - sprite.pad) / dpr, sprite.image);
  }
  p.restore();
}

void paintWindow(QPainter& p, double t, bool still, bool moving) {
  if (still) {
    const QPolygonF pane{{180, 220}, {320, 156.4}, {320, 246.4}, {180, 310}};
    QLinearGradient glass(QPointF(180, 156.4), QPointF(320, 310));
    glass.setColorAt(0, decorColour(0x182236, 0.8));
    glass.setColorAt(1, decorColour(0x0C101A, 0.5));
    fillDecorPolygon(p, pane, glass);
    fillDecorPolygon(p, QPolygonF{{210, 206.4}, {250, 188.2}, {230, 288.2}, {190, 305.4}}, decorColour(0xFFFFFF, 0.05));
    strokeDecor(p, decorPen(QColor(0x14141A), 3.5), [&] {
      p.drawPolygon(pane);
      p.drawLine(QPointF(250, 188.2), QPointF(250, 278.2));
    });
  }
  if (moving) paintRain(p, t);
}

void paintNotice(QPainter& p) {
  const QPolygonF sheet{{375, 125}, {415, 107}, {415, 157}, {375, 175}};
  fillDecorPolygon(p, sheet, QColor(0xFBF8F0), decorPen(QColor(0x2C1910), 2.5));
  strokeDecor(p, decorPen(decorColour(0x4C3627, 0.8), 0.8), [&] {
    for (const double dy : {0.0, 9.0, 18.0}) p.drawLine(QPointF(382, 128 + dy), QPointF(408, 116.5 + dy));
  });
}

void paintAnatomyChart(QPainter& p) {
  fillDecorPolygon(p, QPolygonF{{485, 122}, {535, 145}, {535, 215}, {485, 192}}, QColor(0xECE2CD),
                   decorPen(QColor(0x422D22), 0.8));
  strokeDecor(p, decorPen(QColor(0x503527), 3, Qt::RoundCap), [&] {
    p.drawLine(QPointF(483, 121), QPointF(537, 145.5));
    p.drawLine(QPointF(483, 192), QPointF(537, 216.5));
  });
  const QColor bone = decorColour(0x4A342B, 0.85);
  strokeDecor(p, decorPen(bone, 0.8), [&] {
    p.drawLine(QPointF(510, 152), QPointF(510, 188));
    for (int k = 0; k < 5; ++k) {
      // The lower half of the rib's ellipse: from angle 0 through π, downwards on screen.
      p.drawArc(QRectF(503, 156 + 5 * k, 14, 4), 0, -180 * 16);
    }
  });
  p.setPen(Qt::NoPen);
  p.setBrush(bone);
  p.drawEllipse(QPointF(510, 147), 3, 3);
}

void paintFireplace(QPainter& p, double t, bool still, bool moving) {
  if (still) {
    fillDecorPolygon(p, QPolygonF{{130, 240}, {170, 222}, {170, 312}, {130, 330}}, QColor(0x6E3326));
    fillDecorPolygon(p, QPolygonF{{125, 240}, {175, 218}, {175, 224}, {125, 246}}, QColor(0x3D2118));
  }
  if (!moving) return;
  QPainterPath flame(QPointF(140, 310));
  flame.quadTo(QPointF(150, 275 - 12 * std::sin(25 * t)), QPointF(160, 300));
  flame.quadTo(QPointF(165, 285), QPointF(168, 305));
  flame.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(decorColour(0xFFAB40, std::clamp(0.6 + 0.4 * std::sin(30 * t), 0.0, 1.0)));
  p.drawPath(flame);
}

// One beat every 60 units, scrolling 200 units per cycle.
QPolygonF heartTrace(double t) {
  QPolygonF trace{{560, 185}};
  for (int x = 560; x <= 628; x += 4) {
    const double m = std::fmod(x + 200 * t, 60.0);
    const double d = (m > 15 && m < 20) ? -14 : (m >= 20 && m < 23) ? 8 : 0;
    trace << QPointF(x, 185 + (x - 560) * 32.0 / 70 + d);
  }
  return trace;
}

void paintHeartMonitor(QPainter& p, double t, bool still, bool moving) {
  if (still) {
    fillDecorPolygon(p, QPolygonF{{550, 160}, {640, 201}, {640, 261}, {550, 220}}, QColor(0x041015),
                     decorPen(decorColour(0x69F0AE, 0.7), 1.2));
  }
  if (!moving) return;
  const QPolygonF trace = heartTrace(t);
  strokeDecor(p, decorPen(decorColour(0x69F0AE, 0.85), 1), [&] { p.drawPolyline(trace); });
}

QPolygonF codeWave(double t) {
  QPolygonF wave{{190, 250}};
  for (int x = 190; x <= 270; x += 5) wave << QPointF(x, 240 - (x - 190) * 36.0 / 80 + 6 * std::sin(0.15 * (x + 350 * t)));
  return wave;
}

void paintCodeScreen(QPainter& p, double t, bool still, bool moving) {
  if (still) {
    fillDecorPolygon(p, QPolygonF{{180, 220}, {280, 175}, {280, 255}, {180, 300}}, decorColour(0x000000, 0.85),
                     decorPen(decorColour(0x18FFFF, 0.75), 1.2));
  }
  if (!moving) return;
  const QPolygonF wave = codeWave(t);
  strokeDecor(p, decorPen(decorColour(0x18FFFF, 0.85), 1), [&] { p.drawPolyline(wave); });
}

void paintZigZag(QPainter& p) {
  strokeDecor(p, decorPen(decorColour(0xFF7EB3, 0.18), 0.8), [&] {
    p.drawLine(QPointF(460, 180), QPointF(520, 135));
    p.drawLine(QPointF(520, 135), QPointF(520, 170));
    p.drawLine(QPointF(520, 170), QPointF(580, 125));
  });
}

const QPointF kClockCentre(450, 95);

QLineF clockHand(double t) {
  const double a = 2 * std::numbers::pi * 10 * t;  // one turn a second
  return {kClockCentre, kClockCentre + QPointF(10 * std::sin(a), -10 * std::cos(a))};
}

void paintClock(QPainter& p, double t, bool still, bool moving) {
  const QPointF& centre = kClockCentre;
  if (still) {
    p.setPen(decorPen(QColor(0x424242), 1.8));
    p.setBrush(decorColour(0xFFFFFF, 0.8));
    p.drawEllipse(centre, 16, 16);
  }
  if (!moving) return;
  strokeDecor(p, decorPen(QColor(0xFF5252), 1.2), [&] { p.drawLine(clockHand(t)); });
}

}  // namespace

void paintBookshelf(QPainter& p, SceneRandom& random) {
  fillDecorPolygon(p, QPolygonF{{580, 160}, {740, 233}, {740, 239}, {580, 166}}, QColor(0x3E2718),
                   decorPen(decorColour(0x000000, 0.4), 1));
  fillDecorPolygon(p, QPolygonF{{580, 166}, {740, 239}, {740, 259}, {580, 186}}, decorColour(0x000000, 0.22));
  static constexpr std::array<QRgb, 6> kBookColours{0x7E2A2A, 0x2E5339, 0x2C4466, 0x996B2E, 0x5A443A, 0xE4D4C8};
  const QPen outline = decorPen(decorColour(0x000000, 0.35), 0.6);
  for (double r = 0.08; r < 0.92; r += 0.07) {
    const int h = random.below(14);
    const QColor colour(kBookColours[std::size_t(random.below(6))]);
    const QPointF baseLeft(580 + 160 * r, 160 + 73 * r);
    const QPointF baseRight = baseLeft + QPointF(4.5, 2.053125);  // on the board's slope
    QPointF topLeft = baseLeft - QPointF(0, h + 16);
    QPointF topRight = baseRight - QPointF(0, h + 16);
    if ((r > 0.4 && r < 0.5) || (r > 0.8 && r < 0.9)) {  // the sixth and the twelfth book lean
      topLeft += QPointF(-4, 2);
      topRight += QPointF(-4, 2);
    }
    fillDecorPolygon(p, QPolygonF{baseLeft, baseRight, topRight, topLeft}, colour, outline);
  }
}

void paintWallDecor(QPainter& p, SceneRandom& random, const QString& worldId, double t, DecorParts parts) {
  const bool still = parts != DecorParts::moving;
  const bool moving = parts != DecorParts::still;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (const WallDecorItem item : wallDecorItems(worldId)) {
    switch (item) {
      case WallDecorItem::window: paintWindow(p, t, still, moving); break;
      case WallDecorItem::notice: if (still) paintNotice(p); break;
      case WallDecorItem::bookshelf: if (still) paintBookshelf(p, random); break;
      case WallDecorItem::anatomyChart: if (still) paintAnatomyChart(p); break;
      case WallDecorItem::fireplace: paintFireplace(p, t, still, moving); break;
      case WallDecorItem::heartMonitor: paintHeartMonitor(p, t, still, moving); break;
      case WallDecorItem::codeScreen: paintCodeScreen(p, t, still, moving); break;
      case WallDecorItem::zigZag: if (still) paintZigZag(p); break;
      case WallDecorItem::clock: paintClock(p, t, still, moving); break;
    }
  }
  p.restore();
}

QRectF movingWallDecorBounds(const QString& worldId) {
  QRectF bounds;
  for (const WallDecorItem item : wallDecorItems(worldId)) {
    switch (item) {
      case WallDecorItem::window: bounds |= QRectF(190, 170, 116, 124); break;   // the rain on the pane
      case WallDecorItem::fireplace: bounds |= QRectF(136, 258, 36, 56); break;  // the flame
      case WallDecorItem::heartMonitor: bounds |= QRectF(556, 166, 76, 62); break;  // the trace
      case WallDecorItem::codeScreen: bounds |= QRectF(186, 194, 88, 56); break;    // the wave
      case WallDecorItem::clock: bounds |= QRectF(438, 83, 24, 24); break;         // the hand
      default: break;
    }
  }
  return bounds;
}

std::vector<QRectF> movingWallDecorBoxes(const QString& worldId, double t) {
  std::vector<QRectF> boxes;
  // Room for the pens' half widths, their mitres and the antialiased edge.
  constexpr double margin = 2.5;
  const auto around = [&](const QRectF& r) { boxes.push_back(r.normalized().adjusted(-margin, -margin, margin, margin)); };
  const auto polyline = [&](const QPolygonF& line) {
    for (qsizetype i = 1; i < line.size(); ++i) around(QRectF(line[i - 1], line[i]));
  };
  for (const WallDecorItem item : wallDecorItems(worldId)) {
    switch (item) {
      case WallDecorItem::window:
        for (int j = 0; j < 5; ++j) around(QRectF(rainStreak(j, t).p1(), rainStreak(j, t).p2()));
        break;
      case WallDecorItem::fireplace: boxes.push_back(QRectF(136, 258, 36, 56)); break;  // the flame, all of it
      case WallDecorItem::heartMonitor: polyline(heartTrace(t)); break;
      case WallDecorItem::codeScreen: polyline(codeWave(t)); break;
      case WallDecorItem::clock: around(QRectF(clockHand(t).p1(), clockHand(t).p2())); break;
      default: break;
    }
  }
  return boxes;
}

}  // namespace orv
