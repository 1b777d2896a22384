#pragma once
// A page's background picture kept as the pieces the repaints need: the page
// in bands of 32 rows, and in each band the runs of columns repaints asked
// for, each made when a repaint first needs it. A run no repaint has used for
// a while is dropped, or cut down to the columns still used: what stays is
// what the moving parts of the page repaint over, not a picture of the whole
// page. A run is cut from its band of rows drawn across the whole page, so it
// has the pixels of the whole page's picture (a band drawn alone has them; a
// picture narrower than the page differs by a level or two where the gradients
// are computed from its own left edge). The runs hold three bytes a pixel (the
// page is opaque): the same colours in three quarters of the memory.
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <functional>

class QPainter;

namespace orv::ui {

class BackgroundCells {
 public:
  // Paints the whole page's background in logical units.
  using Painter = std::function<void(QPainter&)>;
  static constexpr int kBandRows = 32;

  BackgroundCells() = default;
  BackgroundCells(QSize size, qreal dpr, Painter paint);
  bool isNull() const { return !paint_; }
  QSize size() const { return size_; }

  // Draws the background of rect (logical units, within the page) with p.
  void draw(QPainter& p, const QRect& rect, qint64 nowMs);
  // Drops the pieces not used since the given time and cuts the others to the
  // columns used since then, and drops the band they were cut from; true when
  // some are left.
  bool dropUnusedSince(qint64 ms);
  qint64 bytes() const;

 private:
  // The columns of one repaint's rectangle, and when it last asked for them.
  struct Use {
    int left, right;  // logical, inclusive
    qint64 ms;
  };
  struct Run {
    int left = 0, right = -1;  // logical, inclusive
    QImage image;              // Format_RGB888 at the pixel ratio
    QList<Use> uses;
  };
  Run& run(int band, int left, int right, qint64 nowMs);
  QImage cut(int band, int left, int right);
  void copy(QPainter& p, const QRect& piece, const QImage& from, QPoint origin) const;

  QSize size_;
  qreal dpr_ = 1;
  bool whole_ = false;  // at a fractional pixel ratio: the whole page, kept as it is
  Painter paint_;
  QPixmap page_;                // the whole page (whole_)
  qint64 pageUsedMs_ = 0;
  QList<QList<Run>> runs_;      // by band, in column order, apart from each other
  QPixmap band_;                // the last band drawn across the page
  int bandRow_ = -1;
};

}  // namespace orv::ui
