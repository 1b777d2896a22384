// A page's background kept as the pieces repaints need: whatever rectangles
// are repainted, the pieces must give the pixels the picture of the whole page
// gives, at pixel ratios 1 and 2 (and at 1.5, where the page is kept whole),
// drawn opaque or at an opacity; pieces no repaint used are dropped and made
// again with the same pixels.
#include <QPainter>
#include <QPixmap>
#include <functional>
#include <gtest/gtest.h>

#include "common/ui/BackgroundCells.h"
#include "common/ui/Paint.h"

namespace orv::test {
namespace {

// The timer page's kind of background: a diagonal gradient and a soft circle.
void paintPage(QPainter& p, QSize size) {
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(QPointF(), size);
  p.fillRect(r, ui::diagonalGradient(r, ui::evenStops({QColor(0x0A, 0x0A, 0x14), QColor(0x14, 0x2A, 0x5C)})));
  const double d = std::max(size.width(), size.height()) * 0.75;
  const QPointF c(size.width() / 2.0, size.height() * 0.13 + d / 2);
  QColor inner(0x4F, 0x8C, 0xFF);
  inner.setAlphaF(0.13);
  QColor outer = inner;
  outer.setAlphaF(0);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::radialGradient(c, d / 2, {{0.0, inner}, {0.55, QColor(0x4F, 0x8C, 0xFF, 20)}, {1.0, outer}}));
  p.drawEllipse(c, d / 2, d / 2);
}

QImage drawn(qreal dpr, QSize size, const std::function<void(QPainter&)>& draw) {
  QImage out(size * dpr, QImage::Format_RGB32);
  out.setDevicePixelRatio(dpr);
  out.fill(Qt::magenta);
  QPainter p(&out);
  draw(p);
  return out;
}

TEST(BackgroundCells, RepaintedRectanglesHaveThePixelsOfTheWholePage) {
  const QSize size(1195, 737);
  const QRect rects[] = {{874, 250, 221, 223}, {0, 0, 1195, 737}, {361, 620, 197, 197},
                         {130, 333, 555, 118}, {255, 63, 3, 2},   {1100, 700, 95, 37}};
  for (const qreal dpr : {1.0, 2.0, 1.5}) {
    SCOPED_TRACE(dpr);
    QPixmap whole(size * dpr);
    whole.setDevicePixelRatio(dpr);
    whole.fill(Qt::black);  // at 1.5 the last device column is half outside the page
    {
      QPainter p(&whole);
      paintPage(p, size);
    }
    ui::BackgroundCells cells(size, dpr, [size](QPainter& p) { paintPage(p, size); });
    const auto fromWhole = [&](QPainter& p) {  // in bands of 64 rows, as the page copied them
      for (const QRect& r : rects) {
        for (int y = r.top(); y <= r.bottom(); y += 64) {
          const QRect band(r.left(), y, r.width(), std::min(64, r.bottom() + 1 - y));
          p.drawPixmap(band, whole, QRectF(QPointF(band.topLeft()) * dpr, QSizeF(band.size()) * dpr));
        }
      }
    };
    const auto fromCells = [&](QPainter& p) {
      for (const QRect& r : rects) cells.draw(p, r, 1000);
    };
    const QImage expected = drawn(dpr, size, fromWhole);
    EXPECT_EQ(drawn(dpr, size, fromCells), expected);

    // Only the card's cells are used again: the others go, and come back the same.
    const qint64 all = cells.bytes();
    QImage scratch(size * dpr, QImage::Format_RGB32);
    {
      QPainter p(&scratch);
      cells.draw(p, rects[0], 5000);
    }
    EXPECT_TRUE(cells.dropUnusedSince(4000));
    if (dpr != 1.5) {
      EXPECT_LT(cells.bytes(), all / 4);
    }
    EXPECT_EQ(drawn(dpr, size, fromCells), expected);

    // Blended at an opacity (the page's style fading), the pixels of the whole
    // page's picture blended so.
    const auto faded = [&](const std::function<void(QPainter&)>& from) {
      return drawn(dpr, size, [&](QPainter& p) {
        p.setOpacity(0.37);
        from(p);
      });
    };
    EXPECT_EQ(faded(fromCells), faded(fromWhole));
  }
}

// Only the columns still used stay: a run made for a wide repaint is cut down
// to the narrow one still asking for it, and a rectangle asked for again once
// its run has been cut or dropped comes back with the same pixels.
TEST(BackgroundCells, KeepsOnlyTheColumnsStillUsed) {
  const QSize size(900, 600);
  QPixmap whole(size);
  {
    QPainter p(&whole);
    paintPage(p, size);
  }
  ui::BackgroundCells cells(size, 1, [size](QPainter& p) { paintPage(p, size); });
  const QRect wide(100, 200, 600, 40), narrow(300, 210, 50, 20), beside(720, 205, 30, 30);
  const auto draw = [&](const QRect& r, qint64 ms) {
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::magenta);
    QPainter p(&out);
    cells.draw(p, r, ms);
    p.end();
    return out.copy(r);
  };
  EXPECT_EQ(draw(wide, 1000), whole.toImage().copy(wide).convertToFormat(QImage::Format_RGB32));
  EXPECT_EQ(draw(beside, 1000), whole.toImage().copy(beside).convertToFormat(QImage::Format_RGB32));
  draw(narrow, 5000);
  EXPECT_TRUE(cells.dropUnusedSince(4000));
  EXPECT_LE(cells.bytes(), qint64(narrow.width() * 3 + 3) * 2 * ui::BackgroundCells::kBandRows);
  for (const QRect& r : {narrow, wide, beside})
    EXPECT_EQ(draw(r, 6000), whole.toImage().copy(r).convertToFormat(QImage::Format_RGB32));
  EXPECT_FALSE(cells.dropUnusedSince(7000));
  EXPECT_EQ(cells.bytes(), 0);
}

}  // namespace
}  // namespace orv::test
