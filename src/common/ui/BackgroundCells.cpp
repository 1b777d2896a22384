#include "common/ui/BackgroundCells.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

namespace orv::ui {

BackgroundCells::BackgroundCells(QSize size, qreal dpr, Painter paint)
    : size_(size), dpr_(dpr), whole_(dpr != std::floor(dpr)), paint_(std::move(paint)) {}

QRect BackgroundCells::cellRect(int row, int column) const {
  const QRect page(QPoint(), size_);
  if (whole_) return page;
  return QRect(column * kCellColumns, row * kCellRows, kCellColumns, kCellRows).intersected(page);
}

const BackgroundCells::Cell& BackgroundCells::cell(int row, int column, qint64 nowMs) {
  const quint32 key = quint32(row) << 16 | quint32(column);
  auto it = cells_.find(key);
  if (it == cells_.end()) {
    QPixmap pm;
    if (whole_) {
      pm = QPixmap(size_ * dpr_);
      pm.setDevicePixelRatio(dpr_);
      pm.fill(Qt::black);  // the last device column can be half outside the page
      QPainter p(&pm);
      paint_(p);
    } else {
      if (bandRow_ != row) {
        // The band's rows across the whole page, as in the page's picture.
        const int rows = std::min(kCellRows, size_.height() - row * kCellRows);
        band_ = QPixmap(QSize(size_.width(), rows) * dpr_);
        band_.setDevicePixelRatio(dpr_);
        QPainter p(&band_);
        p.translate(0, -row * kCellRows);
        paint_(p);
        bandRow_ = row;
      }
      const QRect r = cellRect(row, column).translated(0, -row * kCellRows);
      pm = band_.copy(QRect(r.topLeft() * dpr_, r.size() * dpr_));
      pm.setDevicePixelRatio(dpr_);
    }
    it = cells_.insert(key, Cell{pm, nowMs});
  }
  it->usedMs = nowMs;
  return *it;
}

void BackgroundCells::draw(QPainter& p, const QRect& rect, qint64 nowMs) {
  const QRect area = rect.intersected(QRect(QPoint(), size_));
  if (area.isEmpty() || isNull()) return;
  // Pieces of at most 64 rows: the raster engine hands taller copies to its
  // worker threads, whose wake-ups cost more than the copy of a small area.
  const auto copy = [&](const QRect& piece, const QPixmap& from, QPoint origin) {
    p.drawPixmap(piece, from, QRectF(QPointF(piece.topLeft() - origin) * dpr_, QSizeF(piece.size()) * dpr_));
  };
  if (whole_) {
    const QPixmap& page = cell(0, 0, nowMs).pixmap;
    for (int y = area.top(); y <= area.bottom(); y += kCellRows)
      copy(QRect(area.left(), y, area.width(), std::min(kCellRows, area.bottom() + 1 - y)), page, {});
    return;
  }
  for (int row = area.top() / kCellRows; row <= area.bottom() / kCellRows; ++row) {
    for (int column = area.left() / kCellColumns; column <= area.right() / kCellColumns; ++column) {
      const QRect from = cellRect(row, column);
      const QRect piece = area.intersected(from);
      if (!piece.isEmpty()) copy(piece, cell(row, column, nowMs).pixmap, from.topLeft());
    }
  }
}

bool BackgroundCells::dropUnusedSince(qint64 ms) {
  band_ = QPixmap();
  bandRow_ = -1;
  for (auto it = cells_.begin(); it != cells_.end();) {
    if (it->usedMs < ms) it = cells_.erase(it);
    else ++it;
  }
  return !cells_.isEmpty();
}

qint64 BackgroundCells::bytes() const {
  qint64 sum = band_.isNull() ? 0 : qint64(band_.width()) * band_.height() * 4;
  for (const Cell& c : cells_) sum += qint64(c.pixmap.width()) * c.pixmap.height() * 4;
  return sum;
}

}  // namespace orv::ui
