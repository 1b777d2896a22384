#pragma once
// A page's background picture kept as cells of 64 rows by 128 columns, each
// made when a repaint first needs it and dropped once no repaint has used it
// for a while: what stays is what the moving parts of the page repaint over,
// not a picture of the whole page. A cell is cut from its band of rows drawn
// across the whole page, so it has the pixels of the whole page's picture (a
// band drawn alone has them; a picture narrower than the page differs by a
// level or two where the gradients are computed from its own left edge).
#include <QHash>
#include <QPixmap>
#include <QRect>
#include <functional>

class QPainter;

namespace orv::ui {

class BackgroundCells {
 public:
  // Paints the whole page's background in logical units.
  using Painter = std::function<void(QPainter&)>;
  static constexpr int kCellRows = 64;
  static constexpr int kCellColumns = 128;

  BackgroundCells() = default;
  BackgroundCells(QSize size, qreal dpr, Painter paint);
  bool isNull() const { return !paint_; }
  QSize size() const { return size_; }

  // Draws the background of rect (logical units, within the page) with p.
  void draw(QPainter& p, const QRect& rect, qint64 nowMs);
  // Drops the cells not used since the given time, and the band they were
  // cut from; true when some are left.
  bool dropUnusedSince(qint64 ms);
  qint64 bytes() const;

 private:
  struct Cell {
    QPixmap pixmap;
    qint64 usedMs = 0;
  };
  const Cell& cell(int row, int column, qint64 nowMs);
  QRect cellRect(int row, int column) const;

  QSize size_;
  qreal dpr_ = 1;
  bool whole_ = false;  // at a fractional pixel ratio: one cell, the whole page
  Painter paint_;
  QHash<quint32, Cell> cells_;
  QPixmap band_;  // the last band drawn across the page
  int bandRow_ = -1;
};

}  // namespace orv::ui
