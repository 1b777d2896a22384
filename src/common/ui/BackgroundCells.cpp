/*
 * Paints parts of a page's background from cached pixels, calling the page's painter when the
 * pixels are not there yet. At a whole-number pixel ratio draw() splits the request into bands,
 * run() finds or makes a stretch of columns covering it, cut() takes that stretch out of a band
 * drawn at full page width, and copy() puts it on screen. At a fractional ratio one pixmap of the
 * whole page is used instead. Uses are stamped with the caller's time, and dropUnusedSince() frees
 * memory by those stamps, so both need the same clock.
 */
#include "common/ui/BackgroundCells.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

namespace orv::ui {

namespace {
// Past this many different column ranges a run's uses are kept as one.
constexpr int kMaxUses = 16;
}  // namespace

// The band count is rounded up: a height of 100 gives (100 + 31) / 32 = 4 bands, the last one 4
// rows high.
BackgroundCells::BackgroundCells(QSize size, qreal dpr, Painter paint)
    : size_(size),
      dpr_(dpr),
      whole_(dpr != std::floor(dpr)),
      paint_(std::move(paint)),
      runs_((size.height() + kBandRows - 1) / kBandRows) {}

QImage BackgroundCells::cut(int band, int left, int right) {
  // The last band drawn is kept, so several cuts from the same band run the painter once.
  if (bandRow_ != band) {
    // The band's rows across the whole page, as in the page's picture.
    const int rows = std::min(kBandRows, size_.height() - band * kBandRows);
    band_ = QPixmap(QSize(size_.width(), rows) * dpr_);
    band_.setDevicePixelRatio(dpr_);
    QPainter p(&band_);
    // The painter works in page coordinates, so the page is shifted up until this band's first row
    // lies at 0.
    p.translate(0, -band * kBandRows);
    paint_(p);
    bandRow_ = band;
  }
  // Both ends are inclusive: columns 10 to 19 at ratio 2 become x 20 and width 20. The ratio is a
  // whole number on this path, so the conversion to int loses nothing.
  const QRect from(QPoint(int(left * dpr_), 0), QSize(int((right - left + 1) * dpr_), band_.height()));
  QImage image = band_.toImage().copy(from).convertToFormat(QImage::Format_RGB888);
  image.setDevicePixelRatio(dpr_);
  return image;
}

// Returns a run covering left..right with this use recorded. The reference points into runs_, so
// it holds only until that band's list changes.
BackgroundCells::Run& BackgroundCells::run(int band, int left, int right, qint64 nowMs) {
  QList<Run>& runs = runs_[band];
  const auto use = [&](Run& r) -> Run& {
    for (Use& u : r.uses) {
      if (u.left == left && u.right == right) {
        u.ms = nowMs;
        return r;
      }
    }
    // The list is replaced by one use as wide as the run, which bounds its length. While that use
    // is recent, dropUnusedSince() cannot narrow the run.
    if (r.uses.size() >= kMaxUses) r.uses = {Use{r.left, r.right, nowMs}};
    else r.uses.append(Use{left, right, nowMs});
    return r;
  };
  for (Run& r : runs) {
    if (r.left <= left && r.right >= right) return use(r);
  }
  // A new run, taking in the runs it overlaps or touches.
  Run grown{left, right, {}, {}};
  // Index at which the merged run goes in: just after the last run lying wholly to the left, which
  // keeps the list in column order.
  qsizetype at = 0;
  for (qsizetype i = 0; i < runs.size();) {
    const Run& r = runs[i];
    // A gap of at least one column is needed to stay apart: for left = 10 a run ending at 8 is
    // passed over, while one ending at 9 touches and is merged.
    if (r.right < left - 1) {
      at = ++i;
      continue;
    }
    if (r.left > right + 1) break;
    grown.left = std::min(grown.left, r.left);
    grown.right = std::max(grown.right, r.right);
    grown.uses += r.uses;
    runs.removeAt(i);
  }
  // The image is cut anew at the full merged width, not pieced together from the absorbed runs,
  // whose uses carry over.
  grown.image = cut(band, grown.left, grown.right);
  runs.insert(at, std::move(grown));
  return use(runs[at]);
}

void BackgroundCells::copy(QPainter& p, const QRect& piece, const QImage& from, QPoint origin) const {
  // The piece is made relative to the run's top left corner, then scaled to device pixels, since
  // the source rectangle of drawImage is in image pixels.
  const QRectF source(QPointF(piece.topLeft() - origin) * dpr_, QSizeF(piece.size()) * dpr_);
  if (p.opacity() < 1) {
    // Blended at an opacity, the page's own format gives the pixels it always gave.
    const QImage part = from.copy(source.toRect()).convertToFormat(QImage::Format_RGB32);
    p.drawImage(QRectF(piece), part, QRectF(QPointF(), source.size()));
    return;
  }
  p.drawImage(QRectF(piece), from, source);
}

void BackgroundCells::draw(QPainter& p, const QRect& rect, qint64 nowMs) {
  const QRect area = rect.intersected(QRect(QPoint(), size_));
  // A default-constructed object has no painter and no bands, so it has to stop here.
  if (area.isEmpty() || isNull()) return;
  if (whole_) {
    if (page_.isNull()) {
      page_ = QPixmap(size_ * dpr_);
      page_.setDevicePixelRatio(dpr_);
      page_.fill(Qt::black);  // the last device column can be half outside the page
      QPainter pp(&page_);
      paint_(pp);
    }
    pageUsedMs_ = nowMs;
    // Pieces of at most 64 rows: the raster engine hands taller copies to its
    // worker threads, whose wake-ups cost more than the copy of a small area.
    for (int y = area.top(); y <= area.bottom(); y += 64) {
      const QRect piece(area.left(), y, area.width(), std::min(64, area.bottom() + 1 - y));
      p.drawPixmap(piece, page_, QRectF(QPointF(piece.topLeft()) * dpr_, QSizeF(piece.size()) * dpr_));
    }
    return;
  }
  // Rows 30 to 70 touch bands 0, 1 and 2 and are drawn as 30 to 31, 32 to 63 and 64 to 70.
  for (int band = area.top() / kBandRows; band <= area.bottom() / kBandRows; ++band) {
    const QRect piece = area.intersected(QRect(0, band * kBandRows, size_.width(), kBandRows));
    const Run& r = run(band, piece.left(), piece.right(), nowMs);
    copy(p, piece, r.image, QPoint(r.left, band * kBandRows));
  }
}

bool BackgroundCells::dropUnusedSince(qint64 ms) {
  // The band is just a source for further cuts and is redrawn when needed, so it goes whatever its
  // age.
  band_ = QPixmap();
  bandRow_ = -1;
  if (pageUsedMs_ < ms) page_ = QPixmap();
  bool left = !page_.isNull();
  for (QList<Run>& runs : runs_) {
    for (qsizetype i = 0; i < runs.size();) {
      Run& r = runs[i];
      r.uses.removeIf([ms](const Use& u) { return u.ms < ms; });
      if (r.uses.isEmpty()) {
        runs.removeAt(i);
        continue;
      }
      // Starts as an inverted range so that the first use sets both ends. Uses 10 to 19 and 40 to
      // 59 in a run 0 to 99 leave 10 to 59: the unused gap between them stays, as a run is one
      // unbroken stretch.
      int from = r.right, to = r.left;
      for (const Use& u : r.uses) {
        from = std::min(from, u.left);
        to = std::max(to, u.right);
      }
      if (from > r.left || to < r.right) {
        QImage image = r.image.copy(QRect(QPoint(int((from - r.left) * dpr_), 0),
                                          QSize(int((to - from + 1) * dpr_), r.image.height())));
        image.setDevicePixelRatio(dpr_);
        r.image = std::move(image);
        r.left = from;
        r.right = to;
      }
      left = true;
      ++i;
    }
  }
  return left;
}

qint64 BackgroundCells::bytes() const {
  // Pixmaps are counted at four bytes a pixel, an estimate; the runs report their real size, row
  // padding included.
  qint64 sum = band_.isNull() ? 0 : qint64(band_.width()) * band_.height() * 4;
  if (!page_.isNull()) sum += qint64(page_.width()) * page_.height() * 4;
  for (const QList<Run>& runs : runs_) {
    for (const Run& r : runs) sum += r.image.sizeInBytes();
  }
  return sum;
}

}  // namespace orv::ui
