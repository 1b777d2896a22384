#include "common/ui/Paint.h"

#include <QConicalGradient>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRegion>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include <zlib.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
// The pixels outside it are 0 (inclusive bounds).
struct Extent {
  int x0, x1, y0, y1;
};

// The extent of the pixels that are not 0, or nothing when all are.
std::optional<Extent> nonZeroExtent(const QImage& img) {
  std::optional<Extent> e;
  const int w = img.width();
  for (int y = 0; y < img.height(); ++y) {
    const quint32* px = reinterpret_cast<const quint32*>(img.constScanLine(y));
    int first = 0;
    while (first < w && px[first] == 0) ++first;
    if (first == w) continue;
    int last = w - 1;
    while (px[last] == 0) --last;
    if (!e) e = Extent{first, last, y, y};
    e->x0 = std::min(e->x0, first);
    e->x1 = std::max(e->x1, last);
    e->y1 = y;
  }
  return e;
}

// The running sums of a pixel's four channels over a window of 2r + 1
// pixels, and their mean rounded down as a pixel. The plain form looks the
// division up in a table; the SSE2 form keeps the four sums in one register.
struct PlainMean {
  using Sums = std::array<int, 4>;
  std::vector<quint8> table;  // sum / window for every sum a window can reach
  explicit PlainMean(int window) : table(size_t(255 * window + 1)) {
    for (int sum = 0; sum <= 255 * window; ++sum) table[size_t(sum)] = quint8(sum / window);
  }
  static Sums zero() { return {0, 0, 0, 0}; }
  static void add(Sums& s, quint32 v) {
    s[0] += int(v & 0xFF);
    s[1] += int((v >> 8) & 0xFF);
    s[2] += int((v >> 16) & 0xFF);
    s[3] += int(v >> 24);
  }
  // Adds in and takes out away.
  static void slide(Sums& s, quint32 in, quint32 out) {
    s[0] += int(in & 0xFF) - int(out & 0xFF);
    s[1] += int((in >> 8) & 0xFF) - int((out >> 8) & 0xFF);
    s[2] += int((in >> 16) & 0xFF) - int((out >> 16) & 0xFF);
    s[3] += int(in >> 24) - int(out >> 24);
  }
  quint32 pixel(const Sums& s) const {
    return quint32(table[size_t(s[0])]) | quint32(table[size_t(s[1])]) << 8 | quint32(table[size_t(s[2])]) << 16 |
           quint32(table[size_t(s[3])]) << 24;
  }
};

#ifdef __SSE2__
struct SseMean {
  struct Sums {
    __m128i v;
  };
  // (sum + 0.5) / window lies at least 0.5 / window from an integer, while
  // its single-precision product is off by less than 256 * 2^-23: so the
  // truncated product is sum / window rounded down for windows up to this.
  static constexpr int kMaxWindow = 4097;
  __m128 inverse;
  explicit SseMean(int window) : inverse(_mm_set1_ps(1.0f / float(window))) {}
  static __m128i channels(quint32 v) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), zero), zero);
  }
  static Sums zero() { return {_mm_setzero_si128()}; }
  static void add(Sums& s, quint32 v) { s.v = _mm_add_epi32(s.v, channels(v)); }
  static void slide(Sums& s, quint32 in, quint32 out) {
    s.v = _mm_sub_epi32(_mm_add_epi32(s.v, channels(in)), channels(out));
  }
  quint32 pixel(const Sums& s) const {
    const __m128 q = _mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(s.v), _mm_set1_ps(0.5f)), inverse);
    const __m128i i = _mm_cvttps_epi32(q);
    const __m128i words = _mm_packs_epi32(i, i);
    return quint32(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
  }
};
#endif

// One horizontal and one vertical box pass of the given radius over ARGB32
// premultiplied data: each channel becomes the mean of the 2 * radius + 1
// values around it (rounded down), the edge pixels repeated beyond the edge.
// Both passes walk the pixels in memory order. Pixels farther than radius
// from e average zeros and stay 0: each pass works inside e and grows it by
// radius.
template <class Mean>
void boxPass(QImage& img, int radius, const Mean& mean, Extent& e) {
  using Sums = typename Mean::Sums;
  const int w = img.width(), h = img.height();
  quint32* const bits = reinterpret_cast<quint32*>(img.bits());  // detaches once
  const qsizetype stride = img.bytesPerLine() / 4;
  // Along each row, a running sum per channel, over a copy of the row with
  // its edge pixels repeated radius + 1 times on both sides.
  const int xs = std::max(0, e.x0 - radius), xe = std::min(w - 1, e.x1 + radius);
  const int pad = radius + 1;
  // A row that reads as the one above it did gets its output (a shape's
  // straight middle rows are all alike): only the rows that differ are summed.
  std::vector<quint32> line(size_t(w + 2 * pad)), above(size_t(w + 2 * pad));
  bool haveAbove = false;
  for (int y = e.y0; y <= e.y1; ++y) {
    quint32* const px = bits + y * stride;
    if (haveAbove && std::equal(px, px + w, above.begin() + pad)) {
      std::copy(px - stride + xs, px - stride + xe + 1, px + xs);
      continue;
    }
    std::fill(line.begin(), line.begin() + pad, px[0]);
    std::copy(px, px + w, line.begin() + pad);
    std::fill(line.begin() + pad + w, line.end(), px[w - 1]);
    const quint32* const at = line.data() + pad;  // at[-pad .. w + pad - 1]
    Sums s = Mean::zero();
    for (int k = -radius; k <= radius; ++k) Mean::add(s, at[xs + k]);
    for (int x = xs; x <= xe; ++x) {
      px[x] = mean.pixel(s);
      Mean::slide(s, at[x + radius + 1], at[x - radius]);
    }
    std::swap(line, above);
    haveAbove = true;
  }
  e.x0 = xs;
  e.x1 = xe;
  // Down the columns, row by row (in memory order): a running sum per column
  // and channel over the rows as they were. A column that reads as the one
  // left of it gets its output too (the rows outside e are transparent
  // everywhere), so only the first column of each run of alike ones is
  // summed; cols lists them. A row is read as it was until it is written;
  // the last radius + 1 rows written are kept as they were in a ring (no copy
  // of the whole picture, whose fresh pages cost more than the blur itself).
  const int ys = std::max(0, e.y0 - radius), ye = std::min(h - 1, e.y1 + radius);
  const int n = e.x1 - e.x0 + 1;
  std::vector<int> cols;
  {
    // When most columns differ (a disc), summing every one costs less than
    // picking the few to skip out of each row: a row is then one copy. The
    // rows are looked at until that is known.
    std::vector<quint8> differs(static_cast<size_t>(n), 0);
    differs[0] = 1;
    size_t differing = 1;
    const size_t most = size_t(n) * 3 / 4;
    for (int y = e.y0; y <= e.y1 && differing <= most; ++y) {
      const quint32* const r = bits + qsizetype(y) * stride + e.x0;
      for (int x = 1; x < n; ++x) {
        if (!differs[size_t(x)] && r[x] != r[x - 1]) {
          differs[size_t(x)] = 1;
          ++differing;
        }
      }
    }
    if (differing > most) {
      cols.resize(size_t(n));
      for (int x = 0; x < n; ++x) cols[size_t(x)] = x;
    } else {
      for (int x = 0; x < n; ++x)
        if (differs[size_t(x)]) cols.push_back(x);
    }
  }
  const int m = int(cols.size());
  const int ring = radius + 1;
  std::vector<quint32> kept(static_cast<size_t>(ring) * size_t(m));
  std::vector<quint32> gatheredIn(static_cast<size_t>(m)), gatheredOut(static_cast<size_t>(m));
  const bool everyColumn = m == n;
  const auto gather = [&](const quint32* from, quint32* to) {
    if (everyColumn) {
      std::copy(from, from + n, to);
      return;
    }
    for (int i = 0; i < m; ++i) to[i] = from[cols[size_t(i)]];
  };
  int written = ys - 1;  // the rows ys..written hold their new values
  const auto row = [&](int y, std::vector<quint32>& gathered) -> const quint32* {
    y = std::clamp(y, 0, h - 1);
    if (y >= ys && y <= written) return kept.data() + size_t(y % ring) * size_t(m);
    gather(bits + qsizetype(y) * stride + e.x0, gathered.data());
    return gathered.data();
  };
  std::vector<Sums> sums(static_cast<size_t>(m), Mean::zero());
  for (int k = -radius; k <= radius; ++k) {
    const quint32* const r = row(ys + k, gatheredIn);
    for (int i = 0; i < m; ++i) Mean::add(sums[size_t(i)], r[i]);
  }
  for (int y = ys; y <= ye; ++y) {
    quint32* const px = bits + y * stride + e.x0;
    gather(px, kept.data() + qsizetype(y % ring) * m);
    written = y;
    if (everyColumn) {
      for (int i = 0; i < m; ++i) px[i] = mean.pixel(sums[size_t(i)]);
    } else {
      for (int i = 0; i < m; ++i) {
        const int end = i + 1 < m ? cols[size_t(i) + 1] : n;
        std::fill(px + cols[size_t(i)], px + end, mean.pixel(sums[size_t(i)]));
      }
    }
    const quint32* const out = row(y - radius, gatheredOut);
    const quint32* const in = row(y + radius + 1, gatheredIn);
    for (int i = 0; i < m; ++i) Mean::slide(sums[size_t(i)], in[i], out[i]);
  }
  e.y0 = ys;
  e.y1 = ye;
}
}  // namespace

void blurImage(QImage& img, qreal sigma) {
  if (sigma <= 0.3 || img.isNull()) return;
  if (img.format() != QImage::Format_ARGB32_Premultiplied)
    img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  std::optional<Extent> extent = nonZeroExtent(img);
  if (!extent) return;  // all transparent black: so is its blur
  // Three box blurs of this radius approximate a Gaussian of the given sigma.
  const int r = std::max(1, int(std::lround(std::sqrt(4.0 * sigma * sigma + 1.0) / 2.0)));
  const int window = 2 * r + 1;
#ifdef __SSE2__
  if (window <= SseMean::kMaxWindow) {
    const SseMean mean(window);
    for (int i = 0; i < 3; ++i) boxPass(img, r, mean, *extent);
    return;
  }
#endif
  const PlainMean mean(window);
  for (int i = 0; i < 3; ++i) boxPass(img, r, mean, *extent);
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

QHash<QString, QImage>& sharedShadows() {
  static QHash<QString, QImage> shared;
  return shared;
}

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
  QHash<QString, QImage>& shared = sharedShadows();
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

void forgetSharedShadows() { sharedShadows().clear(); }

void drawBlurredEllipse(QPainter& p, const QRectF& r, const QColor& color, qreal sigma) {
  if (color.alpha() == 0) return;
  drawBlurredShape(p, BlurredShape::ellipse, r, 0, color, sigma, true);
}

qint64 TrimmedPixmap::bytes() const {
  qint64 sum = 0;
  for (const Piece& piece : pieces) sum += qint64(piece.pixmap.width()) * piece.pixmap.height() * 4;
  return sum;
}

void TrimmedPixmap::draw(QPainter& p, QPoint at, const QRegion* region) const {
  constexpr int kBandRows = 64;
  for (const Piece& piece : pieces) {
    const QPixmap& pm = piece.pixmap;
    const qreal dpr = pm.devicePixelRatio();
    const QPointF origin = at + piece.offset;
    for (int y = 0; y < pm.height(); y += kBandRows) {
      const int rows = std::min(kBandRows, pm.height() - y);
      const QRectF band(origin.x(), origin.y() + y / dpr, pm.width() / dpr, rows / dpr);
      if (region && !region->intersects(band.toAlignedRect())) continue;
      p.drawPixmap(band, pm, QRectF(0, y, pm.width(), rows));
    }
  }
}

TrimmedPixmap trimmedToContent(const QPixmap& pm) {
  const qreal dpr = pm.devicePixelRatio();
  const int step = int(dpr);
  if (pm.isNull()) return {};
  if (step < 1 || step != dpr) return {{{pm, {}}}};
  const QImage img = pm.toImage();
  if (img.format() != QImage::Format_ARGB32_Premultiplied && img.format() != QImage::Format_ARGB32)
    return {{{pm, {}}}};
  // Bands of whole logical rows, so every cut lands on the same device pixels.
  const int bandRows = std::max(step, TrimmedPixmap::kRows / step * step);
  TrimmedPixmap out;
  for (int y0 = 0; y0 < img.height(); y0 += bandRows) {
    const int y1 = std::min(img.height(), y0 + bandRows);
    int top = y1, bottom = -1, left = img.width(), right = -1;
    for (int y = y0; y < y1; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      int first = 0;
      while (first < img.width() && qAlpha(row[first]) == 0) ++first;
      if (first == img.width()) continue;
      int last = img.width() - 1;
      while (qAlpha(row[last]) == 0) --last;
      top = std::min(top, y);
      bottom = y;
      left = std::min(left, first);
      right = std::max(right, last);
    }
    if (bottom < 0) continue;
    const QRect device = QRect(QPoint(left / step * step, top / step * step),
                               QPoint((right / step + 1) * step - 1, (bottom / step + 1) * step - 1))
                             .intersected(img.rect());
    // A band running into the one before it (the same columns) grows it.
    if (!out.pieces.isEmpty()) {
      TrimmedPixmap::Piece& last = out.pieces.last();
      const QRect before(last.offset * step, last.pixmap.size());
      if (before.left() == device.left() && before.right() == device.right() && before.bottom() + 1 == device.top()) {
        QPixmap grown = pm.copy(before.united(device));
        grown.setDevicePixelRatio(dpr);
        last.pixmap = grown;
        continue;
      }
    }
    QPixmap cut = pm.copy(device);
    cut.setDevicePixelRatio(dpr);
    out.pieces.append({cut, device.topLeft() / step});
  }
  if (out.pieces.isEmpty()) return {{{pm, {}}}};
  return out;
}

void SteppedPictures::reset(int steps) {
  packed_ = QList<Packed>(std::max(0, steps));
  shownStep_ = -1;
  shown_ = {};
}

bool SteppedPictures::made(int step) const {
  return step >= 0 && step < steps() && (step == shownStep_ || packed_[step].made);
}

bool SteppedPictures::complete() const {
  for (int i = 0; i < steps(); ++i)
    if (!made(i)) return false;
  return true;
}

const TrimmedPixmap& SteppedPictures::at(int step, const std::function<TrimmedPixmap()>& make) {
  Q_ASSERT(step >= 0 && step < steps());
  if (step == shownStep_) return shown_;
  // The step leaving the screen is packed once; its pixels go.
  if (shownStep_ >= 0 && !packed_[shownStep_].made) packed_[shownStep_] = pack(shown_);
  shown_ = {};
  std::optional<TrimmedPixmap> unpacked;
  if (packed_[step].made && !(unpacked = unpack(packed_[step]))) packed_[step] = {};
  shown_ = unpacked ? std::move(*unpacked) : make();
  shownStep_ = step;
  return shown_;
}

qint64 SteppedPictures::bytes() const {
  qint64 sum = shown_.bytes();
  for (const Packed& p : packed_)
    for (const PackedPiece& piece : p.pieces) sum += piece.bytes.size();
  return sum;
}

SteppedPictures::Packed SteppedPictures::pack(const TrimmedPixmap& picture) {
  Packed out;
  out.made = true;
  for (const TrimmedPixmap::Piece& piece : picture.pieces) {
    const QImage img = piece.pixmap.toImage();
    PackedPiece packed{{}, img.size(), img.format(), piece.pixmap.devicePixelRatio(), piece.offset};
    const uLong raw = uLong(img.sizeInBytes());
    uLongf size = compressBound(raw);
    packed.bytes.resize(qsizetype(size));
    // Deflate's default level: a card step packs in 3 to 7 ms, once, to a
    // sixth of its pixels (its fastest level: half the time, two fifths more
    // bytes; the bytes as differences from their left neighbours pack worse).
    if (compress2(reinterpret_cast<Bytef*>(packed.bytes.data()), &size, img.constBits(), raw,
                  Z_DEFAULT_COMPRESSION) != Z_OK)
      return {};
    packed.bytes.resize(qsizetype(size));
    packed.bytes.squeeze();
    out.pieces.append(std::move(packed));
  }
  return out;
}

std::optional<TrimmedPixmap> SteppedPictures::unpack(const Packed& packed) {
  TrimmedPixmap out;
  for (const PackedPiece& piece : packed.pieces) {
    QImage img(piece.size, piece.format);
    uLongf size = uLongf(img.sizeInBytes());
    if (uncompress(img.bits(), &size, reinterpret_cast<const Bytef*>(piece.bytes.constData()),
                   uLong(piece.bytes.size())) != Z_OK ||
        size != uLongf(img.sizeInBytes()))
      return std::nullopt;
    img.setDevicePixelRatio(piece.dpr);
    out.pieces.append({QPixmap::fromImage(std::move(img)), piece.offset});
  }
  return out;
}

QEasingCurve cubicBezier(qreal x1, qreal y1, qreal x2, qreal y2) {
  QEasingCurve c(QEasingCurve::BezierSpline);
  c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return c;
}

}  // namespace orv::ui
