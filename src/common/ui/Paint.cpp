#include "common/ui/Paint.h"

#include <QConicalGradient>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <vector>

namespace orv::ui {

QGradientStops evenStops(std::initializer_list<QColor> colors) {
  QGradientStops stops;
  const int n = int(colors.size());
  int i = 0;
  for (const QColor& c : colors) stops.append({n <= 1 ? 0.0 : double(i++) / (n - 1), c});
  return stops;
}

QBrush linearGradient(QPointF start, QPointF end, const QGradientStops& stops) {
  QLinearGradient g(start, end);
  g.setStops(stops);
  return QBrush(g);
}

QBrush verticalGradient(const QRectF& r, const QGradientStops& stops) {
  return linearGradient(r.topLeft(), r.bottomLeft(), stops);
}
QBrush horizontalGradient(const QRectF& r, const QGradientStops& stops) {
  return linearGradient(r.topLeft(), r.topRight(), stops);
}
QBrush diagonalGradient(const QRectF& r, const QGradientStops& stops) {
  return linearGradient(r.topLeft(), r.bottomRight(), stops);
}

QBrush radialGradient(QPointF center, qreal radius, const QGradientStops& stops) {
  QRadialGradient g(center, radius);
  g.setStops(stops);
  return QBrush(g);
}

QBrush sweepGradient(QPointF center, qreal startAngleDeg, const QGradientStops& stops) {
  // QConicalGradient runs counter-clockwise; mirror the stops so the sweep
  // runs clockwise on screen like the toolkit's sweep gradient.
  QConicalGradient g(center, -startAngleDeg);
  QGradientStops mirrored;
  for (auto it = stops.crbegin(); it != stops.crend(); ++it) mirrored.append({1.0 - it->first, it->second});
  g.setStops(mirrored);
  return QBrush(g);
}

QPainterPath roundedRect(const QRectF& r, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

namespace {
// One horizontal and one vertical box pass of the given radius over ARGB32 premultiplied data.
void boxPass(QImage& img, int radius) {
  if (radius < 1) return;
  const int w = img.width(), h = img.height();
  std::vector<quint32> line(std::max(w, h));
  auto pass = [&](int count, int length, auto pixelAt) {
    const int window = 2 * radius + 1;
    for (int i = 0; i < count; ++i) {
      for (int j = 0; j < length; ++j) line[j] = *pixelAt(i, j);
      int sum[4] = {0, 0, 0, 0};
      auto add = [&](quint32 px, int sign) {
        for (int c = 0; c < 4; ++c) sum[c] += sign * int((px >> (8 * c)) & 0xFF);
      };
      for (int k = -radius; k <= radius; ++k) add(line[std::clamp(k, 0, length - 1)], 1);
      for (int j = 0; j < length; ++j) {
        quint32 out = 0;
        for (int c = 0; c < 4; ++c) out |= quint32(sum[c] / window) << (8 * c);
        *pixelAt(i, j) = out;
        add(line[std::clamp(j - radius, 0, length - 1)], -1);
        add(line[std::clamp(j + radius + 1, 0, length - 1)], 1);
      }
    }
  };
  pass(h, w, [&](int y, int x) { return reinterpret_cast<quint32*>(img.scanLine(y)) + x; });
  pass(w, h, [&](int x, int y) { return reinterpret_cast<quint32*>(img.scanLine(y)) + x; });
}
}  // namespace

void blurImage(QImage& img, qreal sigma) {
  if (sigma <= 0.3 || img.isNull()) return;
  if (img.format() != QImage::Format_ARGB32_Premultiplied)
    img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Three box blurs of this radius approximate a Gaussian of the given sigma.
  const int r = std::max(1, int(std::lround(std::sqrt(4.0 * sigma * sigma + 1.0) / 2.0)));
  for (int i = 0; i < 3; ++i) boxPass(img, r);
}

QImage blurred(const QImage& img, qreal sigma) {
  if (img.isNull()) return img;
  const qreal scale = sigma > 6 ? std::min(4.0, sigma / 3.0) : 1.0;
  if (scale <= 1.0) {
    QImage copy = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    blurImage(copy, sigma);
    return copy;
  }
  const QSize small(std::max(1, int(img.width() / scale)), std::max(1, int(img.height() / scale)));
  QImage s = img.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  blurImage(s, sigma / scale);
  QImage out = s.scaled(img.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  out.setDevicePixelRatio(img.devicePixelRatio());
  return out;
}

namespace {
enum class BlurredShape { roundedRect, ellipse };

// A shape filled with colour and blurred with sigma (in logical units), drawn
// at its place; the blurred picture is rendered at the device's pixel ratio
// and kept in a shared cache unless cache is false.
void drawBlurredShape(QPainter& p, BlurredShape kind, const QRectF& shape, qreal cornerRadius, const QColor& color,
                      qreal sigma, bool cache) {
  const int margin = int(std::ceil(sigma * 3));
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QSize size((shape.size() + QSizeF(2 * margin, 2 * margin)).toSize() * dpr);
  if (size.isEmpty()) return;

  const auto render = [&] {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter ip(&img);
      ip.setRenderHint(QPainter::Antialiasing);
      ip.scale(dpr, dpr);
      ip.setPen(Qt::NoPen);
      ip.setBrush(color);
      const QRectF at(margin, margin, shape.width(), shape.height());
      if (kind == BlurredShape::ellipse) {
        ip.drawEllipse(at);
      } else {
        const qreal rad = std::max<qreal>(0, cornerRadius);
        ip.drawRoundedRect(at, rad, rad);
      }
    }
    blurImage(img, sigma * dpr);
    img.setDevicePixelRatio(dpr);
    return img;
  };
  const QPointF at = shape.topLeft() - QPointF(margin, margin);
  if (!cache) {
    p.drawImage(at, render());
    return;
  }
  static QHash<QString, QImage> shared;
  const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6|%7")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(kind == BlurredShape::ellipse ? -1 : cornerRadius)
                          .arg(color.rgba())
                          .arg(sigma)
                          .arg(dpr)
                          .arg(int(kind));
  auto it = shared.find(key);
  if (it == shared.end()) {
    if (shared.size() > 64) shared.clear();
    it = shared.insert(key, render());
  }
  p.drawImage(at, *it);
}
}  // namespace

void drawBoxShadow(QPainter& p, const QRectF& r, qreal cornerRadius, const QColor& color, qreal blurRadius,
                   qreal spread, QPointF offset, bool cache) {
  if (color.alpha() == 0) return;
  const qreal sigma = blurRadius * 0.57735 + 0.5;  // the toolkits' radius-to-sigma rule
  const QRectF shape = r.adjusted(-spread, -spread, spread, spread).translated(offset);
  drawBlurredShape(p, BlurredShape::roundedRect, shape, cornerRadius + spread, color, sigma, cache);
}

void drawBlurredEllipse(QPainter& p, const QRectF& r, const QColor& color, qreal sigma) {
  if (color.alpha() == 0) return;
  drawBlurredShape(p, BlurredShape::ellipse, r, 0, color, sigma, true);
}

QEasingCurve cubicBezier(qreal x1, qreal y1, qreal x2, qreal y2) {
  QEasingCurve c(QEasingCurve::BezierSpline);
  c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return c;
}

}  // namespace orv::ui
