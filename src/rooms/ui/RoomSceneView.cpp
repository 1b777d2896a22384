#include "rooms/ui/RoomSceneView.h"

#include <QAbstractScrollArea>
#include <QBackingStore>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QStaticText>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/Format.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "rooms/ui/AmbientPainters.h"
#include "rooms/ui/RoomScenePainter.h"
#include "rooms/ui/WallDecorPainter.h"

namespace orv {

namespace {
const QColor kSceneAmber(0xFFC107);

// An image for the stills a frame reads from here and there: in memory of
// large pages where the system has them, since a frame reads a few pixels of
// many rows of each (a row of the scene to a page of 4 kB, and each one read
// costs a walk through the page tables).
QImage sceneViewStill(const QSize& size, QImage::Format format) {
#ifdef Q_OS_LINUX
  constexpr size_t largePage = size_t(2) << 20;
  const qsizetype line = qsizetype(size.width()) * 4;
  const size_t bytes = (size_t(line) * size_t(size.height()) + largePage - 1) / largePage * largePage;
  if (bytes > 0 && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied)) {
    if (void* memory = std::aligned_alloc(largePage, bytes)) {
      madvise(memory, bytes, MADV_HUGEPAGE);
      return QImage(static_cast<uchar*>(memory), size.width(), size.height(), line, format,
                    [](void* m) { std::free(m); }, memory);
    }
  }
#endif
  return QImage(size, format);
}

QImage sceneViewStillCopy(const QImage& image) {
  QImage copy = sceneViewStill(image.size(), image.format());
  copy.setDevicePixelRatio(image.devicePixelRatio());
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(copy.scanLine(y), image.constScanLine(y), size_t(image.width()) * 4);
  return copy;
}

// a & b for rects that are valid or empty, inline: a frame meets many small rects.
inline QRect sceneViewMeet(const QRect& a, const QRect& b) {
  const int left = std::max(a.left(), b.left()), top = std::max(a.top(), b.top());
  const int right = std::min(a.right(), b.right()), bottom = std::min(a.bottom(), b.bottom());
  return left > right || top > bottom ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The device pixels of a rect of the view's at a device pixel ratio.
inline QRect sceneViewDeviceRect(const QRect& r, double dpr) {
  return dpr == 1 ? r : QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr).toAlignedRect();
}

// c over the pixel d, both premultiplied: c + d·(255 − alpha of c)/255 per channel.
inline quint32 sceneViewOver(quint32 c, quint32 d) {
  if (c >= 0xff000000u) return c;
  if (!c) return d;
  return c + scenePixelByteMul(d, 255 - (c >> 24));
}

// Blends the n premultiplied pixels of s over those of d as sceneViewOver
// does, four at a time where SSE2 is there (the same rounding, in 16 bits per
// channel; four transparent pixels are left be).
inline void sceneViewOverRow(quint32* d, const quint32* s, int n) {
  int x = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (; x + 4 <= n; x += 4) {
    const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(src, zero)) == 0xffff) continue;
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
    const __m128i low = _mm_unpacklo_epi8(src, zero), high = _mm_unpackhi_epi8(src, zero);
    const __m128i blendedLow = _mm_add_epi16(low, sceneChannelsByteMul(_mm_unpacklo_epi8(pixels, zero), sceneChannelsInverseAlpha(low)));
    const __m128i blendedHigh = _mm_add_epi16(high, sceneChannelsByteMul(_mm_unpackhi_epi8(pixels, zero), sceneChannelsInverseAlpha(high)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(blendedLow, blendedHigh));
  }
#endif
  for (; x < n; ++x) d[x] = sceneViewOver(s[x], d[x]);
}

// Copies the n pixels s onto d (the few pixels of a live rect's row: without a
// call of memcpy for each).
inline void sceneViewCopyShort(quint32* d, const quint32* s, int n) {
  int x = 0;
#ifdef __SSE2__
  for (; x + 4 <= n; x += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)));
#endif
  for (; x < n; ++x) d[x] = s[x];
}

// Copies, or blends as premultiplied source over (rounded as the raster
// engine rounds it, so the pixels are the ones a painter gives), the pixels of
// src whose corner lies at the device pixel srcAt onto dst, whose corner lies
// at dstAt, where they meet the device rect r. For the small rects of a frame
// this is many times quicker than a painter, whose blends pay per row.
void sceneViewPixels(QImage& dst, const QPoint& dstAt, const QImage& src, const QPoint& srcAt, QRect r, bool blend) {
  r = sceneViewMeet(r, sceneViewMeet(QRect(dstAt, dst.size()), QRect(srcAt, src.size())));
  if (r.isEmpty()) return;
  const qsizetype dstLine = dst.bytesPerLine(), srcLine = src.bytesPerLine();
  // Row by row from the first row's pixels (most rects are a few pixels wide: the rows' own cost counts).
  uchar* dstRow = dst.bits() + (r.top() - dstAt.y()) * dstLine + qsizetype(r.left() - dstAt.x()) * 4;
  const uchar* srcRow = src.constBits() + (r.top() - srcAt.y()) * srcLine + qsizetype(r.left() - srcAt.x()) * 4;
  const int w = r.width();
  for (int n = r.height(); n > 0; --n, dstRow += dstLine, srcRow += srcLine) {
    auto* d = reinterpret_cast<quint32*>(dstRow);
    const auto* s = reinterpret_cast<const quint32*>(srcRow);
    if (!blend) {
      if (w <= 32)
        sceneViewCopyShort(d, s, w);
      else
        std::memcpy(d, s, size_t(w) * 4);
      continue;
    }
    sceneViewOverRow(d, s, w);
  }
}

// The columns [first, end) of each row of a premultiplied image that hold a
// pixel that is not transparent (first == end: none).
std::vector<std::pair<int, int>> sceneViewRowSpans(const QImage& image) {
  std::vector<std::pair<int, int>> spans(size_t(std::max(0, image.height())), {0, 0});
  if (image.depth() != 32) return {};
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
    int first = 0, end = image.width();
    while (first < end && !row[first]) ++first;
    while (end > first && !row[end - 1]) --end;
    spans[size_t(y)] = {first, end};
  }
  return spans;
}

// sceneViewRowSpans again for the rows first … last of image (bounded to it), in spans.
void sceneViewRowSpans(const QImage& image, std::vector<std::pair<int, int>>& spans, int first, int last) {
  if (image.depth() != 32 || spans.size() != size_t(std::max(0, image.height()))) {
    spans = sceneViewRowSpans(image);
    return;
  }
  for (int y = std::max(0, first); y <= std::min(last, image.height() - 1); ++y) {
    const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
    int from = 0, end = image.width();
    while (from < end && !row[from]) ++from;
    while (end > from && !row[end - 1]) --end;
    spans[size_t(y)] = {from, end};
  }
}

// sceneViewPixels' blend of src over dst, reading only the columns of each
// source row that spans names (sceneViewRowSpans of src): where src is
// transparent the blend leaves dst as it is.
void sceneViewOverSpans(QImage& dst, const QPoint& dstAt, const QImage& src, const QPoint& srcAt, QRect r,
                        const std::vector<std::pair<int, int>>& spans) {
  r = sceneViewMeet(r, sceneViewMeet(QRect(dstAt, dst.size()), QRect(srcAt, src.size())));
  if (r.isEmpty()) return;
  uchar* dstBits = dst.bits();
  const qsizetype dstLine = dst.bytesPerLine(), srcLine = src.bytesPerLine();
  const uchar* srcBits = src.constBits();
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const auto [first, end] = spans[size_t(y - srcAt.y())];
    const int x0 = std::max(r.left(), srcAt.x() + first), x1 = std::min(r.right() + 1, srcAt.x() + end);
    if (x0 >= x1) continue;
    auto* d = reinterpret_cast<quint32*>(dstBits + (y - dstAt.y()) * dstLine) + (x0 - dstAt.x());
    const auto* s = reinterpret_cast<const quint32*>(srcBits + (y - srcAt.y()) * srcLine) + (x0 - srcAt.x());
    sceneViewOverRow(d, s, x1 - x0);
  }
}

}  // namespace

// An image of few distinct pixels (the shade: a vignette and a tint, whose
// colours differ only in their alpha) as one byte per pixel into a palette:
// a quarter of the memory, so that the few pixels of many rows a frame blends
// from it are read from a quarter of the pages and cache lines.
bool RoomSceneView::PalettedImage::make(const QImage& image) {
  size = {};
  indices.clear();
  if (image.depth() != 32 || image.isNull()) return false;
  QHash<quint32, uchar> index;
  std::vector<uchar> plane(size_t(image.width()) * size_t(image.height()));
  quint32 last = 0;
  uchar lastIndex = 0;
  bool any = false;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
    uchar* out = plane.data() + size_t(y) * size_t(image.width());
    for (int x = 0; x < image.width(); ++x) {
      const quint32 v = row[x];
      if (!any || v != last) {
        auto it = index.constFind(v);
        if (it == index.constEnd()) {
          if (index.size() == 256) return false;
          palette[size_t(index.size())] = v;
          it = index.insert(v, uchar(index.size()));
        }
        last = v;
        lastIndex = *it;
        any = true;
      }
      out[x] = lastIndex;
    }
  }
  indices = std::move(plane);
  for (size_t i = 0; i < palette.size(); ++i) inverseAlpha[i] = 255 - (palette[i] >> 24);
  size = image.size();
  return true;
}

namespace {

#ifdef __SSE2__
// Blends the four paletted pixels s over the four pixels d, each channel's
// product rounded as scenePixelByteMul rounds it ((t + t/256 + 128)/256 in 16
// bits); the shade's neighbours mostly share their palette pixel, which is
// then read once.
inline void sceneViewPalettedOver4(quint32* d, const uchar* s, const RoomSceneView::PalettedImage& src) {
  const __m128i zero = _mm_setzero_si128();
  quint32 four;
  std::memcpy(&four, s, 4);
  __m128i colour, lowAlpha, highAlpha;
  if (four == (four & 0xffu) * 0x01010101u) {
    colour = _mm_set1_epi32(int(src.palette[s[0]]));
    lowAlpha = highAlpha = _mm_set1_epi16(short(src.inverseAlpha[s[0]]));
  } else {
    colour = _mm_setr_epi32(int(src.palette[s[0]]), int(src.palette[s[1]]), int(src.palette[s[2]]),
                            int(src.palette[s[3]]));
    const auto pair = [&](int i) { return int(src.inverseAlpha[s[i]] * 0x10001u); };
    const __m128i alphas = _mm_setr_epi32(pair(0), pair(1), pair(2), pair(3));
    lowAlpha = _mm_unpacklo_epi32(alphas, alphas);
    highAlpha = _mm_unpackhi_epi32(alphas, alphas);
  }
  const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  const __m128i low = sceneChannelsByteMul(_mm_unpacklo_epi8(pixels, zero), lowAlpha);
  const __m128i high = sceneChannelsByteMul(_mm_unpackhi_epi8(pixels, zero), highAlpha);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_add_epi32(colour, _mm_packus_epi16(low, high)));
}
#endif

// One paletted pixel s over the pixel d.
inline quint32 sceneViewPalettedOver1(quint32 d, uchar s, const RoomSceneView::PalettedImage& src) {
  return src.palette[s] + scenePixelByteMul(d, src.inverseAlpha[s]);
}

// Blends the n paletted pixels s (indices into src's palette) over the
// pixels d as sceneViewOver blends them: c over d is c + d·(255 − alpha of
// c)/255 for every c (d·255/255 rounds to d, d·0 to 0), without
// sceneViewOver's branches.
inline void sceneViewPalettedOverRow(quint32* d, const uchar* s, int n, const RoomSceneView::PalettedImage& src) {
  int x = 0;
#ifdef __SSE2__
  for (; x + 4 <= n; x += 4) sceneViewPalettedOver4(d + x, s + x, src);
#endif
  for (; x < n; ++x) d[x] = sceneViewPalettedOver1(d[x], s[x], src);
}

// Blends the paletted pixels whose corner lies at the device pixel srcAt over
// dst (its corner at dstAt) where they meet the device rect r, as
// sceneViewPixels blends an image's.
void sceneViewPalettedOver(QImage& dst, const QPoint& dstAt, const RoomSceneView::PalettedImage& src,
                           const QPoint& srcAt, QRect r) {
  r = sceneViewMeet(r, sceneViewMeet(QRect(dstAt, dst.size()), QRect(srcAt, src.size)));
  if (r.isEmpty()) return;
  const qsizetype dstLine = dst.bytesPerLine(), srcLine = src.size.width();
  uchar* dstRow = dst.bits() + (r.top() - dstAt.y()) * dstLine + qsizetype(r.left() - dstAt.x()) * 4;
  const uchar* srcRow = src.indices.data() + (r.top() - srcAt.y()) * srcLine + (r.left() - srcAt.x());
  const int w = r.width();
  for (int n = r.height(); n > 0; --n, dstRow += dstLine, srcRow += srcLine)
    sceneViewPalettedOverRow(reinterpret_cast<quint32*>(dstRow), srcRow, w, src);
}

// The shade over the pixels of a live rect (the device rect r), whose corner
// lies at the device pixel dstAt in dst: lit is the lit still those pixels
// were copied from before what moves was drawn over them, shaded the lit
// still with the shade over it, shade the shade (or paletted, when made), all
// three at srcAt. Where four pixels in a row still are the lit still's
// (nothing moving was drawn over them) the shade over them gives the shaded
// still's pixels, which are copied: the same pixels, for a compare and a copy
// in place of a blend. The others are blended.
void sceneViewShadeOverMoved(QImage& dst, const QPoint& dstAt, const QImage& lit, const QImage& shaded,
                             const QImage& shade, const RoomSceneView::PalettedImage& paletted, const QPoint& srcAt,
                             QRect r) {
  r = sceneViewMeet(r, sceneViewMeet(QRect(dstAt, dst.size()), QRect(srcAt, lit.size())));
  if (r.isEmpty()) return;
  const bool byPalette = !paletted.size.isEmpty();
  const qsizetype dstLine = dst.bytesPerLine(), srcLine = lit.bytesPerLine(), shadedLine = shaded.bytesPerLine(),
                  shadeLine = byPalette ? paletted.size.width() : shade.bytesPerLine();
  const int sx = r.left() - srcAt.x(), sy = r.top() - srcAt.y();
  uchar* dstRow = dst.bits() + (r.top() - dstAt.y()) * dstLine + qsizetype(r.left() - dstAt.x()) * 4;
  const uchar* litRow = lit.constBits() + sy * srcLine + qsizetype(sx) * 4;
  const uchar* shadedRow = shaded.constBits() + sy * shadedLine + qsizetype(sx) * 4;
  const uchar* shadeRow = byPalette ? paletted.indices.data() + sy * shadeLine + sx
                                    : shade.constBits() + sy * shadeLine + qsizetype(sx) * 4;
  const int w = r.width();
  for (int n = r.height(); n > 0; --n, dstRow += dstLine, litRow += srcLine, shadedRow += shadedLine, shadeRow += shadeLine) {
    auto* d = reinterpret_cast<quint32*>(dstRow);
    const auto* l = reinterpret_cast<const quint32*>(litRow);
    const auto* q = reinterpret_cast<const quint32*>(shadedRow);
    int x = 0;
#ifdef __SSE2__
    for (; x + 4 <= w; x += 4) {
      const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
      const __m128i lit4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + x));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(pixels, lit4)) == 0xffff)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + x)));
      else if (byPalette)
        sceneViewPalettedOver4(d + x, shadeRow + x, paletted);
      else
        sceneViewOverRow(d + x, reinterpret_cast<const quint32*>(shadeRow) + x, 4);
    }
#endif
    for (; x < w; ++x) {
      if (d[x] == l[x])
        d[x] = q[x];
      else
        d[x] = byPalette ? sceneViewPalettedOver1(d[x], shadeRow[x], paletted)
                         : sceneViewOver(reinterpret_cast<const quint32*>(shadeRow)[x], d[x]);
    }
  }
}

// Blends the premultiplied colour over the pixels of dst (its corner at the
// device pixel dstAt) in the device rect r, as the raster engine blends a
// fill of it: colour + d·(255 − its alpha)/255 per channel.
void sceneViewSolidOver(QImage& dst, const QPoint& dstAt, quint32 colour, QRect r) {
  r = sceneViewMeet(r, QRect(dstAt, dst.size()));
  if (r.isEmpty()) return;
  const qsizetype dstLine = dst.bytesPerLine();
  uchar* dstRow = dst.bits() + (r.top() - dstAt.y()) * dstLine + qsizetype(r.left() - dstAt.x()) * 4;
  const int w = r.width();
  const quint32 inverse = 255 - (colour >> 24);
  for (int n = r.height(); n > 0; --n, dstRow += dstLine) {
    auto* d = reinterpret_cast<quint32*>(dstRow);
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128(), alpha = _mm_set1_epi16(short(inverse)),
                  c = _mm_set1_epi32(int(colour));
    for (; x + 4 <= w; x += 4) {
      const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
      const __m128i low = sceneChannelsByteMul(_mm_unpacklo_epi8(pixels, zero), alpha), high = sceneChannelsByteMul(_mm_unpackhi_epi8(pixels, zero), alpha);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_add_epi32(c, _mm_packus_epi16(low, high)));
    }
#endif
    for (; x < w; ++x) d[x] = colour + scenePixelByteMul(d[x], inverse);
  }
}

// Qt's raster engine hands every fill or copy of more than about 96 rows to
// its worker threads, and waking them costs more than a frame's work here:
// the changed area is painted rect by rect, each at most 64 rows high.
template <class Paint>
void sceneViewBanded(const QRect& area, const Paint& paint) {
  constexpr int band = 64;
  for (int top = area.top(); top <= area.bottom(); top += band)
    paint(QRect(area.left(), top, area.width(), std::min(band, area.bottom() + 1 - top)));
}
const QColor kSceneCyan(0x18FFFF);

// The grid layout's particles, behind the desk grid: a child of the grid's
// viewport, lowered under the scrolled content and kept at the viewport's size.
class SceneViewGridBackdrop : public QWidget {
 public:
  SceneViewGridBackdrop(const RoomSceneView* view, QWidget* viewport) : QWidget(viewport), view_(view) {
    setObjectName(QStringLiteral("roomGridParticles"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(viewport->rect());
    viewport->installEventFilter(this);
    lower();
    show();
  }

  // The page's opaque backdrop (the view's, a diagonal gradient over the
  // view's rect, which is the page's): the widget paints it under the
  // particles from a picture of it, so a particle's step repaints only its
  // own rects, not the page, the scroll area and its viewport beneath them
  // (whose fill of the page's gradient under a clip of small rects also woke
  // the raster engine's worker threads at every frame).
  void setBackdrop(const QColor& start, const QColor& end) {
    start_ = start;
    end_ = end;
    picture_ = QImage();
    setAttribute(Qt::WA_OpaquePaintEvent, start.isValid() && end.isValid() && start.alpha() == 255 && end.alpha() == 255);
    update();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) setGeometry(static_cast<QWidget*>(watched)->rect());
    return false;
  }
  void hideEvent(QHideEvent*) override { picture_ = QImage(); }
  void paintEvent(QPaintEvent* event) override {
    if (!view_) return;
    QPainter p(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent)) paintBackdrop(p, event->region());
    RoomParticlePainter(view_->motion().gridParticles, view_->frame().ambient).paint(p, QSizeF(size()));
  }

 private:
  // The backdrop as the page paints it: one fill over the view's rect, copied
  // rect by rect of the region (this widget's corner at `at` in the view).
  void paintBackdrop(QPainter& p, const QRegion& region) {
    const qreal dpr = devicePixelRatioF();
    const QSize pageSize = view_->size();
    const QSize pixels = (QSizeF(pageSize) * dpr).toSize();
    if (picture_.size() != pixels || picture_.devicePixelRatio() != dpr) {
      picture_ = QImage(pixels, QImage::Format_RGB32);
      picture_.setDevicePixelRatio(dpr);
      QPainter pp(&picture_);
      pp.fillRect(QRectF(QPointF(0, 0), QSizeF(pageSize)), ui::diagonalGradient(QRectF(QPointF(0, 0), QSizeF(pageSize)),
                                                                                ui::evenStops({start_, end_})));
    }
    const QPoint at = mapTo(window(), QPoint(0, 0)) - view_->mapTo(window(), QPoint(0, 0));
    const QRect page(QPoint(0, 0), pageSize);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& area : region) {
      sceneViewBanded(area, [&](const QRect& part) {
        const QRect inPage = part.translated(at);
        if (page.contains(inPage)) {
          p.drawImage(QRectF(part), picture_, QRectF(QPointF(inPage.topLeft()) * dpr, QSizeF(inPage.size()) * dpr));
          return;
        }
        // Outside the view's rect (not so on the page): the gradient itself.
        p.fillRect(part, ui::diagonalGradient(QRectF(page.translated(-at)), ui::evenStops({start_, end_})));
      });
    }
    p.restore();
  }
  QPointer<const RoomSceneView> view_;
  QColor start_, end_;
  QImage picture_;
};

// A seat for the keyboard: an unpainted, focusable box over the seat's hit
// area. The mouse stays the view's (a press on a seat may still become a pan):
// the box takes no mouse event, so each goes on to the view.
class SceneViewSeatTarget : public QWidget {
 public:
  explicit SceneViewSeatTarget(RoomSceneView* view) : QWidget(view), view_(view) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // It paints nothing: the repaint manager leaves it out of each frame
    // instead of sending it a paint event wherever the scene moves under it.
    setUpdatesEnabled(false);
  }
  int seat = -1;  // the index in the frame's seated members
  QString uid;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool warned = seat >= 0 && size_t(seat) < view_->frame().seated.size() &&
                        view_->frame().seated[size_t(seat)].participant.warningTicket;
    if (ui::isActivationKey(event)) {
      if (!event->isAutoRepeat()) Q_EMIT view_->seatTapped(uid);
    } else if (event->key() == Qt::Key_Menu ||
               (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier))) {
      Q_EMIT view_->seatLongPressed(uid);
    } else if (event->key() == Qt::Key_W && warned) {
      Q_EMIT view_->warningTapped(uid);
    } else {
      QWidget::keyPressEvent(event);
    }
  }
  // A seat that Tab reaches outside the shown part of the scene, or under a
  // bar floating over it: the scene pans until the seat shows clear of them.
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);
    if (event->reason() != Qt::TabFocusReason && event->reason() != Qt::BacktabFocusReason) return;
    const QRect box = geometry();
    QRect area = view_->rect().adjusted(8, 8, -8, -8);
    const QPoint viewAt = view_->mapTo(window(), QPoint(0, 0));
    for (const QRect& f : ui::floatingRects(view_)) {
      const QRect over = f.translated(-viewAt);
      if (!over.intersects(view_->rect())) continue;
      if (over.center().y() < view_->height() / 2)
        area.setTop(std::max(area.top(), over.bottom() + 8));  // a bar at the top
      else
        area.setBottom(std::min(area.bottom(), over.top() - 8));  // a panel at the bottom
    }
    if (area.isEmpty() || area.contains(box)) return;
    const auto shift = [](int lo, int hi, int boxLo, int boxHi) {
      if (boxHi - boxLo > hi - lo) return (lo + hi - boxLo - boxHi) / 2;
      if (boxLo < lo) return lo - boxLo;
      return boxHi > hi ? hi - boxHi : 0;
    };
    const int dx = shift(area.left(), area.right(), box.left(), box.right());
    const int dy = shift(area.top(), area.bottom(), box.top(), box.bottom());
    view_->setSceneTransform(view_->sceneTransform() * QTransform::fromTranslate(dx, dy));
  }

 private:
  RoomSceneView* view_;
};
}  // namespace

RoomSceneView::RoomSceneView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("roomSceneView"));
  setAttribute(Qt::WA_AcceptTouchEvents);
  setMouseTracking(false);
  connect(&press_, &SeatPressDetector::longPressed, this, [this](const QPointF& pos) {
    const int i = seatAt(pos);
    if (i < 0) return;
    dragging_ = false;
    Q_EMIT seatLongPressed(frame_.seated[size_t(i)].uid);
  });
}

void RoomSceneView::setFrame(RoomSceneFrame frame) {
  // The same room, seats and tint: only the seats' labels may have changed.
  const bool sameScene = frame.worldId == frame_.worldId && frame.tint == frame_.tint &&
                         frame.seated.size() == frame_.seated.size();
  // The seats whose picture or sleep changes (a refresh comes every 250 ms; a
  // seat's shown time moves once a second at most).
  std::vector<QString> seatKeys;
  seatKeys.reserve(frame.seated.size());
  for (const SeatView& seat : frame.seated) seatKeys.push_back(seatPictureKey(seat));
  std::vector<int> changedSeats;
  if (sameScene) {
    for (int i = 0; i < int(frame.seated.size()); ++i) {
      if (frame.seated[size_t(i)].isLive != frame_.seated[size_t(i)].isLive || seatKeys[size_t(i)] != seatKeys_[size_t(i)])
        changedSeats.push_back(i);
    }
  }
  seatKeys_ = std::move(seatKeys);
  movedRegion_.reset();
  // The ambient value follows the ticks (setAmbient), which repaint what it moves.
  const double ambient = frame_.ambient;
  frame_ = std::move(frame);
  frame_.ambient = ambient;
  motion_.worldId = frame_.worldId;
  QStringList seatedUids;
  seatedUids.reserve(qsizetype(frame_.seated.size()));
  for (const SeatView& seat : frame_.seated) seatedUids.push_back(seat.uid);
  detectNewReactions(frame_.members, seatedUids, seatPositionFor, lastReactionAt_, motion_.floatingReactions, random_);
  placeSeatTargets(false);
  if (!sameScene) {
    lastRepaint_ = rect();
    update();
    return;
  }
  QRegion seats;
  for (int i : changedSeats) {
    seats += transform_.mapRect(seatLabelBox(i)).toAlignedRect().adjusted(-2, -2, 2, 2);
    seats += transform_.mapRect(seatZzzBox(i)).toAlignedRect().adjusted(-2, -2, 2, 2);
  }
  lastRepaint_ = (seats & rect()) - coveredByLayers(this);
  if (!lastRepaint_.isEmpty()) update(lastRepaint_);
}

void RoomSceneView::setAmbient(double value) {
  motion_.showScene = !isHidden();
  if (ticksSinceTransform_ < 2 && ++ticksSinceTransform_ == 2) update();  // the still frame takes over
  // Only what moves is painted again: where it was and where it is now.
  // (What moved at the last tick is where it was, unless the frame, the
  // transformation or the size changed since.)
  const QRegion dirty = !motion_.showScene ? gridParticleRegion() : movedRegion_ ? *movedRegion_ : movingRegion();
  movedRegion_.reset();
  frame_.ambient = value;
  stepParticles(motion_, random_);
  if (motion_.showScene) {
    movedRegion_ = movingRegion();
    lastRepaint_ = (dirty + *movedRegion_) - coveredByLayers(this);
    if (!lastRepaint_.isEmpty()) update(lastRepaint_);
  } else if (gridBackdrop_) {
    const QRegion grid = (dirty + gridParticleRegion()) - coveredByLayers(gridBackdrop_);
    if (!grid.isEmpty()) gridBackdrop_->update(grid);
  }
}

QRegion RoomSceneView::coveredByLayers(QWidget* area) const {
  const ui::OverlayHost* host = ui::OverlayHost::find(this);
  if (!host || !host->isVisible()) {
    layerCovers_.clear();
    return {};
  }
  QRegion covered;
  std::vector<LayerCover> kept;
  for (ui::ModalLayer* layer : host->layers()) {
    QWidget* content = layer->content();
    if (!content || !content->isVisible() || layer->isClosing()) continue;
    auto it = std::find_if(layerCovers_.begin(), layerCovers_.end(),
                           [&](const LayerCover& c) { return c.content == content && c.size == content->size(); });
    LayerCover cover;
    if (it != layerCovers_.end()) {
      cover = *it;
    } else {
      // The rows the content paints wholly opaque, from its top down.
      cover = {content, content->size(), {}};
      const QImage img = content->grab().toImage().convertToFormat(QImage::Format_ARGB32);
      const double dpr = img.devicePixelRatio();
      int first = -1, last = -1;
      for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        const bool full = std::all_of(row, row + img.width(), [](QRgb px) { return qAlpha(px) == 255; });
        if (full && first < 0) first = y;
        if (full) last = y;
        if (!full && first >= 0) break;
      }
      if (first >= 0 && img.width() > 0)
        cover.opaque = QRect(0, int(std::ceil(first / dpr)), content->width(),
                             std::max(0, int(std::floor((last + 1) / dpr)) - int(std::ceil(first / dpr))));
    }
    kept.push_back(cover);
    if (!cover.opaque.isEmpty())
      covered += QRect(content->mapTo(area->window(), cover.opaque.topLeft()) - area->mapTo(area->window(), QPoint()),
                       cover.opaque.size());
  }
  layerCovers_ = std::move(kept);
  return covered;
}

std::vector<QRectF> RoomSceneView::movingBoxes() const {
  std::vector<QRectF> boxes;
  boxes.reserve(motion_.sceneParticles.size() + motion_.floatingReactions.size() + 10);
  for (const SceneParticle& q : motion_.sceneParticles)
    boxes.emplace_back(q.x - q.size - 1, q.y - q.size - 1, 2 * q.size + 2, 2 * q.size + 2);
  for (const FloatingReaction& r : motion_.floatingReactions) {
    // The emoji's box with room to spare: about 1.3 em wide and 1.2 em high.
    const double em = 22 * r.scale;
    const double x = r.origin.x() + r.sway * std::sin(3 * M_PI * r.age);
    const double bottom = r.origin.y() - 160 * r.age;
    boxes.emplace_back(x - em - 2, bottom - 1.6 * em - 2, 2 * em + 4, 1.6 * em + 4);
  }
  for (int i = 0; i < int(frame_.seated.size()); ++i) {
    if (!frame_.seated[size_t(i)].isLive) boxes.push_back(seatZzzTextBox(i, frame_.ambient));
  }
  return boxes;
}

QRegion RoomSceneView::movingRegion() const {
  const QRectF sceneBox(0, 0, kSceneWidth, kSceneHeight);
  std::vector<QRectF> boxes = movingBoxes();
  for (const QRectF& box : movingWallDecorBoxes(frame_.worldId, frame_.ambient)) boxes.push_back(box);
  // Tiles of 16 px over the widget, marked where a box lies, joined into runs
  // per band of rows. Every rect of the region costs the repaint manager, the
  // widgets painted over the view and the flush to the window system more
  // than copying the still's pixels of a few tiles more: runs a few tiles
  // apart are joined, and the rows are taken in bands of two.
  constexpr int tile = 16, bandRows = kMovingBandRows, joinGap = kMovingJoinGap;
  const int cols = (width() + tile - 1) / tile, rows = (height() + tile - 1) / tile;
  if (cols <= 0 || rows <= 0) return {};
  const int bands = (rows + bandRows - 1) / bandRows;
  std::vector<char>& marked = movingTiles_;
  marked.assign(size_t(cols * bands), 0);
  const QRect area = rect();
  for (const QRectF& box : boxes) {
    const QRectF shown = box & sceneBox;
    if (shown.isEmpty()) continue;
    const QRect r = sceneViewMeet(transform_.mapRect(shown).toAlignedRect().adjusted(-1, -1, 1, 1), area);
    if (r.isEmpty()) continue;
    for (int band = r.top() / tile / bandRows; band <= r.bottom() / tile / bandRows; ++band)
      std::fill(marked.begin() + band * cols + r.left() / tile, marked.begin() + band * cols + r.right() / tile + 1, char(1));
  }
  std::vector<QRect>& rects = movingRects_;
  rects.clear();
  for (int band = 0; band < bands; ++band) {
    const char* row = marked.data() + band * cols;
    const QRect bandArea = sceneViewMeet(QRect(0, band * bandRows * tile, area.width(), bandRows * tile), area);
    for (int tx = 0; tx < cols;) {
      if (!row[tx]) {
        ++tx;
        continue;
      }
      const int start = tx;
      int end = tx + 1;  // one past the run's last marked tile
      for (int next = end; next < cols && next <= end + joinGap; ++next)
        if (row[next]) end = next + 1;
      tx = end;
      rects.push_back(sceneViewMeet(QRect(start * tile, bandArea.top(), (end - start) * tile, bandArea.height()), bandArea));
    }
  }
  // The rects are banded, sorted and apart as a region keeps its own.
  QRegion region;
  region.setRects(rects.data(), int(rects.size()));
  return region;
}

QRegion RoomSceneView::gridParticleRegion() const {
  if (!gridBackdrop_) return {};
  const double w = gridBackdrop_->width(), h = gridBackdrop_->height();
  QRegion region;
  for (const RoomParticle& q : motion_.gridParticles) {
    const double radius = w / kGridParticleWidth * q.size + 2;
    const QPointF at(q.x / kGridParticleWidth * w, q.y / kGridParticleHeight * h);
    region += QRectF(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius).toAlignedRect();
  }
  return region;
}

void RoomSceneView::attachGridBackdrop(QAbstractScrollArea* gridArea) {
  delete gridBackdrop_;
  auto* backdrop = new SceneViewGridBackdrop(this, gridArea->viewport());
  backdrop->setBackdrop(backdropStart_, backdropEnd_);
  gridBackdrop_ = backdrop;
}

void RoomSceneView::setSceneTransform(const QTransform& transform) {
  if (transform != transform_) ticksSinceTransform_ = 0;
  movedRegion_.reset();
  transform_ = transform;
  placeSeatTargets(true);
  update();
}

void RoomSceneView::placeSeatTargets(bool moved) {
  const size_t n = frame_.seated.size();
  if (seatTargets_.size() != n) {
    while (seatTargets_.size() > n) {
      delete seatTargets_.back();
      seatTargets_.pop_back();
    }
    while (seatTargets_.size() < n) {
      auto* target = new SceneViewSeatTarget(this);
      target->show();
      seatTargets_.push_back(target);
    }
    // Reading order: rows from the top (a seat within 20 units below a row's
    // first seat sits in that row), each row from the left.
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [](int a, int b) { return seatPositionFor(a).y() < seatPositionFor(b).y(); });
    std::vector<int> row(n);
    double rowTop = 0;
    for (size_t k = 0, r = 0; k < n; ++k) {
      const double y = seatPositionFor(order[k]).y();
      if (k == 0 || y - rowTop > 20) {
        rowTop = y;
        r = k;
      }
      row[size_t(order[k])] = int(r);
    }
    std::stable_sort(order.begin(), order.end(), [&row](int a, int b) {
      return row[size_t(a)] != row[size_t(b)] ? row[size_t(a)] < row[size_t(b)]
                                              : seatPositionFor(a).x() < seatPositionFor(b).x();
    });
    for (size_t k = 0; k < n; ++k) {
      static_cast<SceneViewSeatTarget*>(seatTargets_[k])->seat = order[k];
      if (k > 0) QWidget::setTabOrder(seatTargets_[k - 1], seatTargets_[k]);
    }
    moved = true;
  }
  for (QWidget* w : seatTargets_) {
    auto* target = static_cast<SceneViewSeatTarget*>(w);
    const SeatView& seat = frame_.seated[size_t(target->seat)];
    if (target->uid != seat.uid) {
      target->uid = seat.uid;
      target->setObjectName(QStringLiteral("roomSeat_") + seat.uid);
      target->setAccessibleName(seat.displayName);
    }
    if (moved) target->setGeometry(transform_.mapRect(seatBox(target->seat)).toAlignedRect());
  }
}

void RoomSceneView::zoomAt(const QPointF& widgetPos, double factor) {
  const double current = zoom();
  const double next = std::clamp(current * factor, kSceneMinZoom, kSceneMaxZoom);
  if (next == current) return;
  const QPointF scenePoint = transform_.inverted().map(widgetPos);
  const QTransform t = QTransform::fromTranslate(widgetPos.x() - scenePoint.x() * next,
                                                 widgetPos.y() - scenePoint.y() * next)
                           .scale(next, next);
  setSceneTransform(t);
}

QRectF RoomSceneView::seatBox(int seatIndex) {
  const QPointF at = seatPositionFor(seatIndex);
  return QRectF(at.x() - 42, at.y() - 70, 84, 100);
}

QRectF RoomSceneView::seatWarningBox(int seatIndex) {
  const QPointF at = seatPositionFor(seatIndex);
  return QRectF(at.x() + 8, at.y() - 34, 22, 20);
}

QRectF RoomSceneView::seatLabelBox(int seatIndex) {
  const QPointF at = seatPositionFor(seatIndex);
  return QRectF(at.x() - 90, at.y() - 82, 180, 104);  // the glow, chip, mascot and the widest name tag
}

QRectF RoomSceneView::seatZzzBox(int seatIndex) {
  const QPointF at = seatPositionFor(seatIndex);
  return QRectF(at.x() - 22, at.y() - 112, 60, 50);
}

int RoomSceneView::seatAt(const QPointF& widgetPos) const {
  const QPointF scenePoint = transform_.inverted().map(widgetPos);
  if (!QRectF(0, 0, kSceneWidth, kSceneHeight).contains(scenePoint)) return -1;
  // The seat drawn last lies on top.
  for (int i = int(frame_.seated.size()) - 1; i >= 0; --i) {
    if (seatBox(i).contains(scenePoint)) return i;
  }
  return -1;
}

void RoomSceneView::setBackdrop(const QColor& start, const QColor& end) {
  if (start == backdropStart_ && end == backdropEnd_) return;
  backdropStart_ = start;
  backdropEnd_ = end;
  if (gridBackdrop_) static_cast<SceneViewGridBackdrop*>(gridBackdrop_.data())->setBackdrop(start, end);
  // With an opaque backdrop the view covers its whole rect, and what lies
  // behind it is not painted again under each change of the scene.
  setAttribute(Qt::WA_OpaquePaintEvent, start.isValid() && end.isValid() && start.alpha() == 255 && end.alpha() == 255);
  update();
}

void RoomSceneView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QBrush backdrop =
      backdropStart_.isValid() ? ui::diagonalGradient(QRectF(rect()), ui::evenStops({backdropStart_, backdropEnd_})) : QBrush();
  if (!prepareStillFrame(p)) {
    const QTransform toScene = transform_.inverted();
    for (const QRect& area : event->region()) {
      sceneViewBanded(area, [&](const QRect& part) {
        p.save();
        p.setClipRect(part);
        if (backdrop.style() != Qt::NoBrush) p.fillRect(part, backdrop);
        paintScenePart(p, toScene.mapRect(QRectF(part)));
        p.restore();
      });
    }
    return;
  }
  prepareSeatedFrame();
  liveRects(live_);
  // Under a layer's settled barrier the view paints the barrier into its own
  // pixels (the still with it composed once, the live rects filled over), so
  // the layer leaves them be: where other widgets paint over the view, the
  // layer's barrier goes over theirs and the view's pixels stay bare.
  ui::ModalLayer* layer = barrierLayer(p);
  QColor barrier;
  QRegion barred;
  std::vector<QRect> over;
  if (layer) {
    barrier = layer->barrierShown();
    over = paintedOverBy();
    barred = event->region();
    for (const QRect& o : over) barred -= o;
    if (still_.seatedBarred.isNull() || still_.barrier != barrier.rgba()) {
      still_.barrier = barrier.rgba();
      still_.seatedBarred = sceneViewStillCopy(still_.seated);
      QPainter bp(&still_.seatedBarred);
      bp.fillRect(QRect(QPoint(0, 0), still_.seatedBarred.size()), barrier);
    }
  } else if (!still_.seatedBarred.isNull()) {
    still_.seatedBarred = QImage();
  }
  // The window's pixels themselves, when the painter paints straight into
  // them (its clip is the paint's region, where this view is the one to
  // paint): there the stills are copied row by row, as a painter would copy
  // them, without its cost for each rect of the many of a frame.
  QImage* direct = nullptr;
  QPoint directAt;  // the corner of the window's pixels in this view's (device) coordinates
  if (QPoint offset; devicePixelRatioF() == 1 && redirected(&offset) == p.paintEngine()->paintDevice() &&
                     p.paintEngine()->systemClip() == event->region().translated(-offset)) {
    direct = static_cast<QImage*>(p.paintEngine()->paintDevice());
    directAt = offset;
  }
  // The seated still over the whole changed area (both stills are opaque:
  // copied, not blended); outside the scene only the backdrop shows.
  const QPoint at = still_.deviceRect.topLeft();
  const auto copySeated = [&](const QRegion& region, const QImage& still, const QColor& over) {
    for (const QRect& area : region) {
      if (direct && still_.logicalRect.contains(QRectF(area))) {
        sceneViewPixels(*direct, directAt, still, at, area, false);
        continue;
      }
      sceneViewBanded(area, [&](const QRect& part) {
        if (!still_.logicalRect.contains(QRectF(part)) && backdrop.style() != Qt::NoBrush) {
          p.setCompositionMode(QPainter::CompositionMode_SourceOver);
          p.fillRect(part, backdrop);
          if (over.isValid()) p.fillRect(part, over);
        }
        p.setCompositionMode(QPainter::CompositionMode_Source);
        drawStillRect(p, still, part, at);
      });
    }
  };
  if (layer) {
    copySeated(barred, still_.seatedBarred, barrier);
    copySeated(event->region() - barred, still_.seated, QColor());
  } else {
    copySeated(event->region(), still_.seated, QColor());
  }
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (!live_.empty()) {
    const QRegion& region = event->region();
    // The region's rects are sorted by their rows: those from the first that reaches r.
    const auto firstReaching = [&region](const QRect& r) {
      return std::lower_bound(region.begin(), region.end(), r.top(), [](const QRect& a, int top) { return a.bottom() < top; });
    };
    const auto withinRegion = [&](const QRect& r) {
      qint64 area = 0;
      for (auto it = firstReaching(r); it != region.end() && it->top() <= r.bottom(); ++it) {
        const QRect met = sceneViewMeet(r, *it);
        area += qint64(met.width()) * met.height();
      }
      return area == qint64(r.width()) * r.height();
    };
    if (liveFrame_.size() != still_.deviceRect.size() || liveFrame_.format() != still_.underLit.format())
      liveFrame_ = sceneViewStill(still_.deviceRect.size(), still_.underLit.format());
    liveFrame_.setDevicePixelRatio(devicePixelRatioF());
    std::vector<QRect> barredApart;
    if (direct && !layer &&
        std::all_of(live_.begin(), live_.end(), [&](const LiveRect& r) { return withinRegion(r.rect); })) {
      // No barrier to compose, and every live rect lies in the paint's region: those without the moving
      // decor are composed straight in the window's pixels, without a copy
      // through the live frame; the decor's (it is painted over all of its
      // bounds) in the live frame and copied over them.
      std::vector<LiveRect> plain, decor;
      for (const LiveRect& r : live_) (r.decor ? decor : plain).push_back(r);
      if (!decor.empty()) barredApart = composeLiveRects(liveFrame_, at, decor, barrier, over);
      QImage pixels(direct->bits(), direct->width(), direct->height(), direct->bytesPerLine(), direct->format());
      if (!plain.empty()) {
        const std::vector<QRect> apart = composeLiveRects(pixels, directAt, plain, barrier, over);
        barredApart.insert(barredApart.end(), apart.begin(), apart.end());
      }
      for (const LiveRect& r : decor) sceneViewPixels(*direct, directAt, liveFrame_, at, r.rect, false);
    } else {
      // The live rects the paint's region does not reach (those wholly under
      // a layer's opaque content) are left out: what moves there is composed
      // in the live frame's stale pixels only, which are not copied.
      if (layer) {
        live_.erase(std::remove_if(live_.begin(), live_.end(),
                                   [&](const LiveRect& r) {
                                     for (auto it = firstReaching(r.rect); it != region.end() && it->top() <= r.rect.bottom(); ++it)
                                       if (it->intersects(r.rect)) return false;
                                     return true;
                                   }),
                    live_.end());
      }
      barredApart = composeLiveRects(liveFrame_, at, live_, barrier, over);
      // The live rects copied out of the live frame where the paint reaches.
      if (direct) {
        for (const LiveRect& r : live_) {
          for (auto it = firstReaching(r.rect); it != region.end() && it->top() <= r.rect.bottom(); ++it)
            sceneViewPixels(*direct, directAt, liveFrame_, at, sceneViewMeet(r.rect, *it), false);
        }
      } else {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const LiveRect& r : live_)
          sceneViewBanded(r.rect, [&](const QRect& part) { drawStillRect(p, liveFrame_, part, at); });
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      }
    }
    if (!barredApart.empty()) {
      QRegion apart;
      for (const QRect& r : barredApart) apart += r;
      for (const QRect& o : over) apart -= o;
      for (const QRect& r : apart) sceneViewBanded(r, [&](const QRect& part) { p.fillRect(part, barrier); });
    }
  }
  if (layer) {
    layer->skipBarrierOnce(barred.translated(mapTo(window(), QPoint(0, 0)) - layer->mapTo(window(), QPoint(0, 0))));
  }
}

ui::ModalLayer* RoomSceneView::barrierLayer(QPainter& p) const {
  const ui::OverlayHost* host = ui::OverlayHost::find(this);
  if (!host || !host->isVisible()) return nullptr;
  const QList<ui::ModalLayer*> layers = host->layers();
  if (layers.size() != 1) return nullptr;
  ui::ModalLayer* layer = layers.front();
  if (!layer->isVisible() || layer->isClosing() || layer->barrierShown() != layer->options().barrierColor ||
      layer->barrierShown().alpha() == 0)
    return nullptr;
  // Only a paint into the window's own pixels: a rendering of the page
  // (a capture, the blurred backdrop of a sheet) has no barrier to spare.
  QBackingStore* store = window()->backingStore();
  if (!store || !p.paintEngine() || p.paintEngine()->paintDevice() != store->paintDevice()) return nullptr;
  return layer;
}

std::vector<QRect> RoomSceneView::paintedOverBy() const {
  // The widgets painted after this view (the later siblings of it and of each
  // of its ancestors), but for the overlay host, whose barrier is the one
  // composed here; the view's own children (the seats' focus targets) paint
  // nothing.
  const QWidget* host = ui::OverlayHost::find(this);
  std::vector<QRect> over;
  for (const QWidget* w = this; w && !w->isWindow(); w = w->parentWidget()) {
    bool after = false;
    for (const QObject* o : w->parentWidget()->children()) {
      if (o == w) {
        after = true;
        continue;
      }
      if (!after || !o->isWidgetType() || o == host) continue;
      const auto* sibling = static_cast<const QWidget*>(o);
      if (sibling->isWindow() || !sibling->isVisible()) continue;
      const QRect r = QRect(sibling->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0)), sibling->size()) & rect();
      if (!r.isEmpty()) over.push_back(r);
    }
  }
  return over;
}

RoomSceneInput RoomSceneView::sceneInput(const QRectF& visible) const {
  RoomSceneInput scene;
  scene.worldId = frame_.worldId;
  scene.seatedCount = int(frame_.seated.size());
  scene.seatPositionFor = seatPositionFor;
  scene.sceneParticles = &motion_.sceneParticles;
  scene.floatingReactions = &motion_.floatingReactions;
  scene.animationValue = frame_.ambient;
  if (frame_.tint.isValid()) scene.tint = frame_.tint;
  scene.visibleBox = visible.adjusted(-1, -1, 1, 1);
  return scene;
}

bool RoomSceneView::prepareStillFrame(QPainter& p) {
  // An opaque backdrop (the page's) under a scene that is only moved and
  // scaled, painted into an image of a format the composed frame can match.
  if (!testAttribute(Qt::WA_OpaquePaintEvent) || transform_.type() > QTransform::TxScale || ticksSinceTransform_ < 2)
    return false;
  QPaintDevice* device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return false;
  const QImage::Format format = static_cast<QImage*>(device)->format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) return false;
  const double dpr = devicePixelRatioF();
  const StillKey key{size(),
                     dpr,
                     transform_,
                     frame_.worldId,
                     frame_.seated.size(),
                     frame_.tint.isValid() ? frame_.tint.rgba() : 0u,
                     backdropStart_.rgba(),
                     backdropEnd_.rgba(),
                     format};
  if (!still_.underLit.isNull() && still_.key == key) return true;
  const QRectF sceneBox(0, 0, kSceneWidth, kSceneHeight);
  const QRect deviceArea(QPoint(0, 0), (QSizeF(size()) * dpr).toSize());
  const QRectF sceneShown = transform_.mapRect(sceneBox);
  const QRect deviceRect =
      QRectF(sceneShown.topLeft() * dpr, sceneShown.size() * dpr).toAlignedRect() & deviceArea;
  if (deviceRect.isEmpty()) return false;
  still_ = StillFrame();
  still_.key = key;
  still_.deviceRect = deviceRect;
  still_.logicalRect = QRectF(QPointF(deviceRect.topLeft()) / dpr, QSizeF(deviceRect.size()) / dpr);
  const QBrush backdrop = ui::diagonalGradient(QRectF(rect()), ui::evenStops({backdropStart_, backdropEnd_}));
  const RoomSceneInput input = sceneInput(sceneBox);
  // The same steps as a live paint, shifted so the image's corner lies on the device pixel at.
  const auto compose = [&](const QRect& at, unsigned layers, bool opaque) {
    QImage img = sceneViewStill(at.size(), opaque ? format : QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    const QPointF shift = -QPointF(at.topLeft()) / dpr;
    if (!opaque) img.fill(Qt::transparent);
    QPainter ip(&img);
    ip.translate(shift);
    if (opaque) ip.fillRect(QRectF(rect()), backdrop);
    ip.setRenderHint(QPainter::Antialiasing);
    ip.setTransform(transform_ * QTransform::fromTranslate(shift.x(), shift.y()));
    ip.setClipRect(sceneBox, Qt::IntersectClip);
    paintRoomSceneLayers(ip, input, layers);
    return img;
  };
  still_.underLit = compose(deviceRect, kSceneUnder | kSceneLight, true);
  still_.shade = compose(deviceRect, kSceneShade, false);
  // The shaded still: the lit still with the shade over it, blended once as
  // the seated still and a frame's live rects take it.
  still_.shaded = sceneViewStillCopy(still_.underLit);
  {
    QPainter ip(&still_.shaded);
    const QRectF logical(QPointF(0, 0), QSizeF(deviceRect.size()) / dpr);
    ip.setClipRect(logical);
    ip.drawImage(logical, still_.shade, QRectF(still_.shade.rect()));
  }
  // Paletted, the shade's pixels are read from the palette alone.
  if (still_.shadePaletted.make(still_.shade)) still_.shade = QImage();
  // Where the moving decor lies (with a cell of room for the live rects around it): the still under it and the light alone.
  if (const QRectF decor = movingWallDecorBounds(frame_.worldId); !decor.isEmpty()) {
    const QRectF shown = transform_.mapRect(decor);
    still_.decorDevice =
        QRectF(shown.topLeft() * dpr, shown.size() * dpr).toAlignedRect().adjusted(-24, -24, 24, 24) & deviceRect;
    if (!still_.decorDevice.isEmpty()) {
      still_.under = compose(still_.decorDevice, kSceneUnder, true);
      still_.light = compose(still_.decorDevice, kSceneLight, false);
    }
  }
  return true;
}

void RoomSceneView::paintSeatsOver(QPainter& p, const std::vector<QRect>& rects, const QTransform& base, QImage& target,
                                   const QPoint& targetAt) {
  const double dpr = devicePixelRatioF();
  // The scale the seats' pictures are made for, as a paint in scene coordinates finds it.
  const double scale = std::clamp(std::max(std::hypot(transform_.m11(), transform_.m12()),
                                           std::hypot(transform_.m21(), transform_.m22())),
                                  0.1, 4.0);
  const bool exact = std::abs(transform_.m11() - scale) < 1e-9 && std::abs(transform_.m22() - scale) < 1e-9;
  const QRectF sceneBox(0, 0, kSceneWidth, kSceneHeight);
  // The rects that meet a box (kept in met, no allocation a frame).
  std::vector<QRect>& met = seatRectsMet_;
  const auto meets = [&](const QRectF& box) -> const std::vector<QRect>& {
    const QRect shown = transform_.mapRect(box).toAlignedRect().adjusted(-2, -2, 2, 2);
    met.clear();
    for (const QRect& r : rects)
      if (r.left() <= shown.right() && shown.left() <= r.right() && r.top() <= shown.bottom() && shown.top() <= r.bottom())
        met.push_back(r);
    return met;
  };
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Where the seats' pictures are blended by hand the painter keeps one state
  // for all the Zzz, set at the first (and its direct image found once).
  bool zzzState = false;
  QImage* zzzDirect = nullptr;
  QRect zzzArea;
  for (int i = 0; i < int(frame_.seated.size()); ++i) {
    const SeatView& seat = frame_.seated[size_t(i)];
    const QRectF box = seatLabelBox(i);
    if (!meets(box).empty()) {
      const SeatPicture& picture = seatPicture(i, seat, scale, dpr);
      // Where drawScenePicture puts it, its corner on a device pixel: copied rect by rect.
      const QPointF origin = transform_.map(box.topLeft());
      const QPoint corner(int(std::round(origin.x())), int(std::round(origin.y())));
      for (const QRect& r : met) {
        if (exact) {
          sceneViewOverSpans(target, targetAt, picture.image, corner, sceneViewDeviceRect(r, dpr), picture.spans);
          continue;
        }
        p.save();
        p.setClipRect(r);
        p.setTransform(transform_ * base);
        p.setClipRect(sceneBox, Qt::IntersectClip);
        drawScenePicture(p, picture.image, picture.box, scale);
        p.restore();
      }
    }
    if (!seat.isLive && !meets(seatZzzTextBox(i, frame_.ambient)).empty()) {
      if (!zzzState) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(transform_ * base);
        p.setClipRect(sceneBox, Qt::IntersectClip);
        zzzDirect = sceneDirectImage(p, zzzArea);
        zzzState = exact;
      }
      paintSeatZzz(p, i, frame_.ambient, zzzDirect, zzzArea);
      if (!zzzState) p.restore();
    }
  }
  if (zzzState) p.restore();
}

void RoomSceneView::prepareSeatedFrame() {
  const double dpr = devicePixelRatioF();
  const bool whole = still_.seated.isNull() || still_.seatedKeys.size() != seatKeys_.size();
  std::vector<QRect> changed;  // in the seated still's pixels
  if (!whole) {
    for (size_t i = 0; i < seatKeys_.size(); ++i) {
      if (still_.seatedKeys[i] == seatKeys_[i]) continue;
      const QRectF box = transform_.mapRect(seatLabelBox(int(i)));
      changed.push_back((QRectF(box.topLeft() * dpr, box.size() * dpr).toAlignedRect().adjusted(-2, -2, 2, 2) &
                         still_.deviceRect)
                            .translated(-still_.deviceRect.topLeft()));
    }
    if (changed.empty()) return;
  }
  still_.seatedKeys = seatKeys_;
  // The lit still, the shade over it and every seat, as a frame paints them;
  // where only some seats changed, just their boxes (the seats drawn over
  // them again in order, clipped to each).
  if (whole) {
    still_.seated = sceneViewStillCopy(still_.shaded);
    changed = {QRect(QPoint(0, 0), still_.seated.size())};
  }
  QPainter ip(&still_.seated);
  const QPointF shift = -QPointF(still_.deviceRect.topLeft()) / dpr;
  for (const QRect& r : changed) {
    const QRectF logical(QPointF(r.topLeft()) / dpr, QSizeF(r.size()) / dpr);
    ip.save();
    ip.setClipRect(logical);
    if (!whole) {
      ip.setCompositionMode(QPainter::CompositionMode_Source);
      ip.drawImage(logical, still_.shaded, QRectF(r));
      ip.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    ip.setRenderHint(QPainter::Antialiasing);
    ip.setTransform(transform_ * QTransform::fromTranslate(shift.x(), shift.y()));
    ip.setClipRect(QRectF(0, 0, kSceneWidth, kSceneHeight), Qt::IntersectClip);
    paintSeatPictures(ip);
    ip.restore();
    if (!still_.seatedBarred.isNull()) {
      QPainter bp(&still_.seatedBarred);
      bp.setCompositionMode(QPainter::CompositionMode_Source);
      bp.drawImage(logical, still_.seated, QRectF(r));
      bp.setCompositionMode(QPainter::CompositionMode_SourceOver);
      bp.fillRect(logical, QColor::fromRgba(still_.barrier));
    }
  }
}

void RoomSceneView::paintSeatPictures(QPainter& p) {
  const double scale = sceneDeviceScale(p);
  const double dpr = devicePixelRatioF();
  for (int i = 0; i < int(frame_.seated.size()); ++i) {
    const SeatPicture& picture = seatPicture(i, frame_.seated[size_t(i)], scale, dpr);
    drawScenePicture(p, picture.image, picture.box, scale);
  }
}

void RoomSceneView::drawStillRect(QPainter& p, const QImage& image, const QRect& r, const QPoint& deviceAt) const {
  const double dpr = devicePixelRatioF();
  const QRect device =
      QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr).toAlignedRect() & QRect(deviceAt, image.size());
  if (device.isEmpty()) return;
  p.drawImage(QRectF(QPointF(device.topLeft()) / dpr, QSizeF(device.size()) / dpr), image,
              QRectF(device.translated(-deviceAt)));
}

void RoomSceneView::liveRects(std::vector<LiveRect>& rects) const {
  // Cells of 4 px marked where a box lies (2 where the moving decor does),
  // joined into runs of one mark per row and the runs of equal extent in
  // following rows into one rect. Only the cells a box marked are looked at
  // again: each row's marked spans, joined where they meet.
  rects.clear();
  constexpr int cell = 4;
  const QRect area = rect();
  const int cols = (area.width() + cell - 1) / cell, rows = (area.height() + cell - 1) / cell;
  if (cols <= 0 || rows <= 0) return;
  // The cells are kept from frame to frame, unmarked again after each use.
  std::vector<char>& marked = liveCells_;
  if (marked.size() != size_t(cols * rows)) marked.assign(size_t(cols * rows), 0);
  LiveScratch& k = liveScratch_;
  k.spans.clear();
  const QRectF sceneBox(0, 0, kSceneWidth, kSceneHeight);
  const auto mark = [&](const QRectF& box, char value) {
    const QRectF shown = box & sceneBox;
    if (shown.isEmpty()) return;
    const QRect r = sceneViewMeet(transform_.mapRect(shown).toAlignedRect().adjusted(-1, -1, 1, 1), area);
    if (r.isEmpty()) return;
    const int left = r.left() / cell, right = r.right() / cell;
    for (int ty = r.top() / cell; ty <= r.bottom() / cell; ++ty) {
      char* row = marked.data() + ty * cols;
      for (int tx = left; tx <= right; ++tx) row[tx] = std::max(row[tx], value);
      k.spans.push_back({ty, left, right});
    }
  };
  for (const QRectF& box : movingBoxes()) mark(box, 1);
  // The decor's cells take the still under it (its pictures reach 24 px
  // beyond the decor's bounds, a cell's rounding and more).
  if (!still_.under.isNull()) {
    for (const QRectF& box : movingWallDecorBoxes(frame_.worldId, frame_.ambient)) mark(box, 2);
  }
  if (k.spans.empty()) return;
  // The spans in row order (counted into their rows), each row's by their left.
  k.rowStart.assign(size_t(rows + 1), 0);
  for (const LiveSpan& span : k.spans) ++k.rowStart[size_t(span.row + 1)];
  for (int ty = 0; ty < rows; ++ty) k.rowStart[size_t(ty + 1)] += k.rowStart[size_t(ty)];
  k.sorted.resize(k.spans.size());
  {
    std::vector<int>& at = k.rowFill;
    at.assign(k.rowStart.begin(), k.rowStart.end() - 1);
    for (const LiveSpan& span : k.spans) k.sorted[size_t(at[size_t(span.row)]++)] = span;
  }
  std::vector<LiveRect>&open = k.open, &runs = k.runs, &next = k.next;  // open: the runs of the row above, still growing downwards
  open.clear();
  int lastRow = -2;
  for (int ty = 0; ty < rows; ++ty) {
    const auto first = k.sorted.begin() + k.rowStart[size_t(ty)], end = k.sorted.begin() + k.rowStart[size_t(ty + 1)];
    if (first == end) continue;
    std::sort(first, end, [](const LiveSpan& a, const LiveSpan& b) { return a.left < b.left; });
    if (lastRow + 1 < ty) {  // rows without a mark between
      for (const LiveRect& o : open) rects.push_back({sceneViewMeet(o.rect, area), o.decor});
      open.clear();
    }
    lastRow = ty;
    runs.clear();
    next.clear();
    char* row = marked.data() + ty * cols;
    for (auto it = first; it != end;) {
      // The cells of the spans that meet or touch this one, scanned as one.
      const int from = it->left;
      int to = it->right;
      for (++it; it != end && it->left <= to + 1; ++it) to = std::max(to, it->right);
      for (int tx = from; tx <= to;) {
        const char value = row[tx];
        const int start = tx;
        while (tx <= to && row[tx] == value) ++tx;
        runs.push_back({QRect(start * cell, ty * cell, (tx - start) * cell, cell), value == 2});
      }
      std::fill(row + from, row + to + 1, char(0));
    }
    for (LiveRect run : runs) {
      auto o = std::find_if(open.begin(), open.end(), [&](const LiveRect& r) {
        return r.rect.left() == run.rect.left() && r.rect.width() == run.rect.width() && r.decor == run.decor;
      });
      if (o != open.end()) {
        run.rect.setTop(o->rect.top());
        open.erase(o);
      }
      next.push_back(run);
    }
    for (const LiveRect& o : open) rects.push_back({sceneViewMeet(o.rect, area), o.decor});
    std::swap(open, next);
  }
  for (const LiveRect& o : open) rects.push_back({sceneViewMeet(o.rect, area), o.decor});
}

std::vector<QRect> RoomSceneView::composeLiveRects(QImage& target, const QPoint& targetAt,
                                                   const std::vector<LiveRect>& live, const QColor& barrier,
                                                   const std::vector<QRect>& over) {
  // The live rects are composed in an image of the scene's device pixels
  // (only their parts of it, all the others stale), then copied from it: there
  // every blend and fill takes the raster engine's quick path, which a clip of
  // the many rects of a frame's changed area turns into a slow one.
  //
  // In each: the still under what moves (the lit still, or under the moving
  // decor the still beneath it, the decor, drawn once for all its rects, and
  // the light); what moves, drawn once over all the rects, every pixel it
  // touches lying in one of them; the shade and the seats rect by rect.
  const double dpr = devicePixelRatioF();
  const QPoint at = still_.deviceRect.topLeft();  // where the stills lie
  const QPointF shift = -QPointF(targetAt) / dpr;
  const QTransform toFrame = QTransform::fromTranslate(shift.x(), shift.y());
  const QRectF sceneBox(0, 0, kSceneWidth, kSceneHeight);
  const QTransform toScene = transform_.inverted();
  QRect bounds, decorBounds;
  std::vector<QRect> rects;
  rects.reserve(live.size());
  const auto device = [dpr](const QRect& r) { return sceneViewDeviceRect(r, dpr); };
  const QPoint decorAt = still_.decorDevice.topLeft();
  for (const LiveRect& r : live) {
    bounds |= r.rect;
    rects.push_back(r.rect);
    if (r.decor) decorBounds |= r.rect;
    sceneViewPixels(target, targetAt, r.decor ? still_.under : still_.underLit, r.decor ? decorAt : at, device(r.rect), false);
  }
  QPainter lp(&target);
  lp.translate(shift);
  const auto paintLayers = [&](const QRect& within, unsigned layers) {
    lp.save();
    lp.setRenderHint(QPainter::Antialiasing);
    lp.setTransform(transform_ * toFrame);
    lp.setClipRect(sceneBox, Qt::IntersectClip);
    paintRoomSceneLayers(lp, sceneInput(toScene.mapRect(QRectF(within))), layers);
    lp.restore();
  };
  if (!decorBounds.isEmpty()) {
    paintLayers(decorBounds, kSceneMovingDecor);
    for (const LiveRect& r : live) {
      if (r.decor) sceneViewPixels(target, targetAt, still_.light, decorAt, device(r.rect), true);
    }
  }
  paintLayers(bounds, kSceneMotion);
  // Away from the moving decor the shade goes over the lit still's pixels
  // and those of what moved: the first are the shaded still's.
  for (const LiveRect& r : live) {
    if (!r.decor)
      sceneViewShadeOverMoved(target, targetAt, still_.underLit, still_.shaded, still_.shade, still_.shadePaletted, at,
                              device(r.rect));
    else if (still_.shadePaletted.size.isEmpty())
      sceneViewPixels(target, targetAt, still_.shade, at, device(r.rect), true);
    else
      sceneViewPalettedOver(target, targetAt, still_.shadePaletted, at, device(r.rect));
  }
  paintSeatsOver(lp, rects, toFrame, target, targetAt);
  // Under a layer's barrier: over the rects no other widget paints over (the others below).
  std::vector<QRect> barredApart;
  if (barrier.isValid()) {
    // Blended here at a device pixel ratio of 1 (the painter's fill pays for
    // each of the many small rects), as the raster engine blends it.
    const bool byHand = dpr == 1 && target.depth() == 32 && lp.compositionMode() == QPainter::CompositionMode_SourceOver;
    const quint32 colour = qPremultiply(barrier.rgba64()).toArgb32();
    for (const QRect& r : rects) {
      if (!std::none_of(over.begin(), over.end(), [&](const QRect& o) { return o.intersects(r); }))
        barredApart.push_back(r);
      else if (byHand)
        sceneViewSolidOver(target, targetAt, colour, r);
      else
        lp.fillRect(r, barrier);
    }
  }
  return barredApart;
}

void RoomSceneView::paintScenePart(QPainter& p, const QRectF& visible) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setTransform(transform_);
  p.setClipRect(QRectF(0, 0, kSceneWidth, kSceneHeight), Qt::IntersectClip);
  RoomScenePainter(sceneInput(visible)).paint(p, QSizeF(kSceneWidth, kSceneHeight));
  paintSeatsPart(p, visible);
}

void RoomSceneView::paintSeatsPart(QPainter& p, const QRectF& visible) {
  const double scale = sceneDeviceScale(p);
  const double dpr = devicePixelRatioF();
  if (seatPictures_.size() > frame_.seated.size()) seatPictures_.resize(frame_.seated.size());
  for (int i = 0; i < int(frame_.seated.size()); ++i) {
    const SeatView& seat = frame_.seated[size_t(i)];
    if (seatLabelBox(i).intersects(visible)) {
      const SeatPicture& picture = seatPicture(i, seat, scale, dpr);
      drawScenePicture(p, picture.image, picture.box, scale);
    }
    if (!seat.isLive && seatZzzBox(i).intersects(visible)) paintSeatZzz(p, i, frame_.ambient);
  }
}

const RoomSceneView::SeatPicture& RoomSceneView::seatPicture(int index, const SeatView& seat, double scale,
                                                             double dpr) const {
  if (seatPictures_.size() <= size_t(index)) seatPictures_.resize(size_t(index) + 1);
  SeatPicture& picture = seatPictures_[size_t(index)];
  const QString& look = size_t(index) < seatKeys_.size() ? seatKeys_[size_t(index)] : seatPictureKey(seat);
  if (picture.key == look && picture.scale == scale && picture.dpr == dpr) return picture;
  const bool sameScale = picture.scale == scale && picture.dpr == dpr;
  picture.key = look;
  picture.scale = scale;
  picture.dpr = dpr;
  picture.box = seatLabelBox(index);
  const QString avatarKey = seatAvatarKey(seat);
  if (!sameScale || picture.avatarKey != avatarKey || picture.avatar.isNull()) {
    picture.avatarKey = avatarKey;
    picture.avatar = makeScenePicture(picture.box, scale, dpr, [&](QPainter& ip) { paintSeatAvatar(ip, index, seat); });
    picture.tagged = QImage();  // made again over the new avatar
  }
  // The steps makeScenePicture takes, over a copy of the avatar: the tag's
  // background and name once per look of it (a studying member's time moves
  // every second, the tag's width seldom), then the time over a copy of that.
  const auto tagPainter = [&](QImage& image) {
    auto ip = std::make_unique<QPainter>(&image);
    ip->setRenderHint(QPainter::Antialiasing);
    ip->scale(scale / dpr, scale / dpr);
    ip->translate(-picture.box.topLeft());
    return ip;
  };
  const SeatTag tag = seatTag(index, seat);
  const QRectF tagAt = tag.box.translated(-picture.box.topLeft());  // where in the picture
  const QString tagKey =
      QStringList{avatarKey, tag.name, QString::number(tagAt.x(), 'g', 17), QString::number(tagAt.y(), 'g', 17),
                  QString::number(tagAt.width(), 'g', 17), QString::number(int(seat.isLive) | int(seat.isMe) << 1)}
          .join(QChar(0x1F));
  if (picture.tagKey != tagKey || picture.tagged.isNull()) {
    picture.tagKey = tagKey;
    picture.tagged = picture.avatar.copy();
    {
      const auto ip = tagPainter(picture.tagged);
      paintSeatTagBack(*ip, seat, tag);
    }
    picture.taggedSpans = sceneViewRowSpans(picture.tagged);
  }
  picture.image = picture.tagged.copy();
  {
    const auto ip = tagPainter(picture.image);
    paintSeatTagTime(*ip, seat, tag);
  }
  // The time lies within the tag's rows: only those rows' spans may change.
  picture.spans = picture.taggedSpans;
  const QRectF timeRows = QTransform::fromScale(scale, scale)
                              .mapRect(tag.clockBox.translated(-picture.box.topLeft()))
                              .adjusted(0, -2, 0, 2);
  sceneViewRowSpans(picture.image, picture.spans, int(std::floor(timeRows.top())), int(std::ceil(timeRows.bottom())));
  return picture;
}

QString RoomSceneView::seatAvatarKey(const SeatView& seat) {
  const RoomParticipant& p = seat.participant;
  return QStringList{seat.uid, seatMascotImage(seat), QString::number(deskLevelFor(p.roomSecondsElapsed)),
                     QString::number(p.synapseScore),
                     QString::number(int(seat.isLive) | int(seat.isMe) << 1 | int(p.warningTicket) << 2)}
      .join(QChar(0x1F));
}

QString RoomSceneView::seatPictureKey(const SeatView& seat) {
  const RoomParticipant& p = seat.participant;
  return QStringList{seat.uid, sceneSeatName(p), formatClock(seat.todaySeconds), seatMascotImage(seat),
                     QString::number(deskLevelFor(p.roomSecondsElapsed)), QString::number(p.synapseScore),
                     QString::number(int(seat.isLive) | int(seat.isMe) << 1 | int(p.warningTicket) << 2)}
      .join(QChar(0x1F));
}

void RoomSceneView::paintSeatAvatar(QPainter& p, int index, const SeatView& seat) {
  const QPointF at = seatPositionFor(index);
  const QPointF topLeft(at.x() - 25, at.y() - 65);
  const QRectF avatar(topLeft, QSizeF(50, 50));
  const QPointF c = avatar.center();
  const bool live = seat.isLive;
  p.save();
  p.setPen(Qt::NoPen);
  if (live) {
    const struct {
      double d;
      int alpha;
    } rings[] = {{75, 30}, {65, 45}, {55, 70}};
    for (const auto& r : rings) {
      QColor g = kSceneAmber;
      g.setAlpha(r.alpha);
      p.setBrush(g);
      p.drawEllipse(c, r.d / 2, r.d / 2);
    }
  } else {
    p.setBrush(QColor(255, 255, 255, 22));
    p.drawEllipse(c, 27.5, 27.5);
  }
  paintFittedImage(p, seatMascotPicture(seatMascotImage(seat)), avatar, live ? 1.0 : 0.65);
  const int level = deskLevelFor(seat.participant.roomSecondsElapsed);
  const QFontMetricsF levelFm(ui::uiFont(14 * 0.62, 800));
  const double chipW = levelFm.horizontalAdvance(QString::fromUtf8("🔥") + QString::number(level)) + 7;
  paintDeskLevelChip(p, QPointF(avatar.right() - chipW + 10, avatar.top() - 4), level, live, 14, true);
  paintTierBadge(p, QRectF(avatar.left() - 4, avatar.bottom() - 16, 20, 20), seat.participant.synapseScore);
  if (seat.participant.warningTicket) {
    const QRectF warn = seatWarningBox(index);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE6, 0x51, 0x00));
    p.drawRoundedRect(warn, 6, 6);
    p.setFont(ui::uiFont(11));
    p.setPen(Qt::white);
    p.drawText(warn, Qt::AlignCenter, QString::fromUtf8("⚠️"));
  }
  p.restore();
}

RoomSceneView::SeatTag RoomSceneView::seatTag(int index, const SeatView& seat) {
  const QPointF at = seatPositionFor(index);
  const QRectF avatar(QPointF(at.x() - 25, at.y() - 65), QSizeF(50, 50));
  SeatTag tag;
  tag.name = sceneSeatName(seat.participant);
  tag.clock = formatClock(seat.todaySeconds);
  tag.nameFont = ui::uiFont(10, seat.isLive ? 800 : 600);
  tag.clockFont = ui::familyFont(QStringLiteral("Roboto Mono"), 9, 600);
  const double tagW = std::max(QFontMetricsF(tag.nameFont).horizontalAdvance(tag.name),
                               QFontMetricsF(tag.clockFont).horizontalAdvance(tag.clock)) + 14;
  tag.box = QRectF(at.x() - tagW / 2, avatar.bottom() + 3, tagW, 28);
  tag.clockBox = QRectF(tag.box.left(), tag.box.top() + 14, tag.box.width(), 12);
  return tag;
}

void RoomSceneView::paintSeatTagBack(QPainter& p, const SeatView& seat, const SeatTag& tag) {
  const bool live = seat.isLive;
  p.save();
  if (seat.isMe) {
    p.setBrush(QColor(0xE0, 0xF7, 0xFA, 235));
    p.setPen(QPen(kSceneCyan, 1.2));
  } else {
    p.setBrush(QColor(0, 0, 0, live ? 190 : 120));
    p.setPen(QPen(live ? kSceneAmber : QColor(255, 255, 255, 40), 1));
  }
  p.drawRoundedRect(tag.box, 8, 8);
  const QColor dim(255, 255, 255, 140);
  p.setFont(tag.nameFont);
  p.setPen(seat.isMe ? QColor(0x00, 0x60, 0x64) : live ? kSceneAmber : dim);
  p.drawText(QRectF(tag.box.left(), tag.box.top() + 2, tag.box.width(), 13), Qt::AlignCenter, tag.name);
  p.restore();
}

void RoomSceneView::paintSeatTagTime(QPainter& p, const SeatView& seat, const SeatTag& tag) {
  const QColor dim(255, 255, 255, 140);
  p.save();
  p.setFont(tag.clockFont);
  p.setPen(seat.isMe ? QColor(0x00, 0x60, 0x64) : seat.isLive ? kSceneAmber : dim);
  p.drawText(tag.clockBox, Qt::AlignCenter, tag.clock);
  p.restore();
}

namespace {
// A sleeping seat's Zzz at an ambient value: its text (the three, "z", "zz"
// and "Zzz", laid out once) and where it is drawn.
struct SceneViewZzz {
  ZzzFrame frame;
  const QStaticText* text = nullptr;
  QPointF at;  // the static text's corner
};
const QFont& sceneViewZzzFont() {
  static const QFont font = [] {
    QFont f = ui::uiFont(12, 800);
    f.setItalic(true);
    return f;
  }();
  return font;
}
SceneViewZzz sceneViewZzz(int index, double ambient) {
  SceneViewZzz z{sleepingZzz(ambient, index), nullptr, {}};
  static QHash<QString, QStaticText> texts;
  auto it = texts.find(z.frame.text);
  if (it == texts.end()) {
    QStaticText text(z.frame.text);
    text.setTextFormat(Qt::PlainText);
    text.setPerformanceHint(QStaticText::AggressiveCaching);
    text.prepare(QTransform(), sceneViewZzzFont());
    it = texts.insert(z.frame.text, text);
  }
  z.text = &*it;
  static const double ascent = QFontMetricsF(sceneViewZzzFont()).ascent();
  const QPointF seat = seatPositionFor(index);
  z.at = QPointF(seat.x() - 25, seat.y() - 65) + z.frame.offset + QPointF(0, 12 - ascent);
  return z;
}
}  // namespace

QRectF RoomSceneView::seatZzzTextBox(int seatIndex, double ambient) {
  const SceneViewZzz z = sceneViewZzz(seatIndex, ambient);
  // The laid-out text with room for the italic's lean and the antialiased edge.
  return QRectF(z.at, z.text->size()).adjusted(-3, -3, 6, 3);
}

void RoomSceneView::paintSeatZzz(QPainter& p, int index, double ambient) {
  const SceneViewZzz z = sceneViewZzz(index, ambient);
  drawSceneStaticText(p, z.at, *z.text, sceneViewZzzFont(), kSceneCyan, z.frame.opacity);
}

void RoomSceneView::paintSeatZzz(QPainter& p, int index, double ambient, QImage* direct, const QRect& directArea) {
  const SceneViewZzz z = sceneViewZzz(index, ambient);
  drawSceneStaticText(p, z.at, *z.text, sceneViewZzzFont(), kSceneCyan, z.frame.opacity, direct, directArea);
}

void RoomSceneView::resizeEvent(QResizeEvent*) {
  movedRegion_.reset();
  Q_EMIT viewportResized(size());
}

void RoomSceneView::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps != 0) zoomAt(event->position(), std::pow(1.15, steps));
  event->accept();
}

void RoomSceneView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  press_.press(event->position());
  lastDrag_ = event->position();
  dragging_ = true;
}

void RoomSceneView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const QPointF delta = event->position() - lastDrag_;
  lastDrag_ = event->position();
  // Within the slop the press may still be a tap; beyond it the scene pans.
  if (!press_.isPressed() || !press_.move(event->position())) {
    QTransform t = transform_;
    t.setMatrix(t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31() + delta.x(), t.m32() + delta.y(),
                t.m33());
    setSceneTransform(t);
  }
}

void RoomSceneView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  const QPointF at = press_.pressPos();
  if (!press_.release()) return;
  const int i = seatAt(at);
  if (i < 0) return;
  const QString uid = frame_.seated[size_t(i)].uid;
  const QPointF scenePoint = transform_.inverted().map(at);
  if (frame_.seated[size_t(i)].participant.warningTicket && seatWarningBox(i).contains(scenePoint))
    Q_EMIT warningTapped(uid);
  else
    Q_EMIT seatTapped(uid);
}

bool RoomSceneView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      zoomAt(gesture->position(), 1 + gesture->value());
      return true;
    }
  }
  return QWidget::event(event);
}

}  // namespace orv
