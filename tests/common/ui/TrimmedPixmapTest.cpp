// Cached pictures (the timer page's pulse steps) are kept cut to the pixels
// that are not fully transparent. Drawn at their offset over a page, the cut
// pictures must give exactly the pixels the whole pictures give.
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

#include "common/ui/Paint.h"

namespace orv::test {
namespace {

QImage drawnOverPage(qreal dpr, const QPixmap& pm, QPoint at) {
  QImage page(QSize(180, 140) * dpr, QImage::Format_ARGB32_Premultiplied);
  page.setDevicePixelRatio(dpr);
  QPainter p(&page);
  QLinearGradient g(0, 0, 180, 140);
  g.setColorAt(0, QColor(0x0A, 0x0A, 0x14));
  g.setColorAt(1, QColor(0x20, 0x30, 0x60));
  p.fillRect(QRectF(0, 0, 180, 140), g);
  p.drawPixmap(at, pm);
  return page;
}

TEST(TrimmedPixmap, DrawsTheSamePixelsAsTheWholePicture) {
  struct Case {
    const char* what;
    qreal dpr;
    QRectF shape;  // in a 120 x 90 picture
    bool cut;
  };
  const Case cases[] = {
      {"a glow in the middle", 1.0, {44, 32, 30, 22}, true},
      {"at twice the pixel ratio", 2.0, {44, 32, 30, 22}, true},
      {"off the middle, on an odd pixel", 1.0, {7, 51, 13, 9}, true},
      {"a fractional pixel ratio keeps the picture whole", 1.5, {44, 32, 30, 22}, false},
      {"a glow reaching the edges", 1.0, {-20, -20, 160, 130}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QPixmap pm(QSize(120, 90) * c.dpr);
    pm.setDevicePixelRatio(c.dpr);
    pm.fill(Qt::transparent);
    {
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      ui::drawBoxShadow(p, c.shape, 8, QColor(80, 140, 255, 110), 10, 2, {}, false);
      p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
      p.setBrush(QColor(80, 140, 255, 40));
      p.drawEllipse(c.shape.adjusted(3, 3, -3, -3));
    }
    const ui::TrimmedPixmap cut = ui::trimmedToContent(pm);
    EXPECT_EQ(cut.pixmap.size() != pm.size(), c.cut);
    EXPECT_EQ(cut.pixmap.devicePixelRatio(), c.dpr);
    const QPoint at(17, 11);
    EXPECT_EQ(drawnOverPage(c.dpr, cut.pixmap, at + cut.offset), drawnOverPage(c.dpr, pm, at));
  }
}

TEST(TrimmedPixmap, AnEmptyPictureIsKeptAsItIs) {
  QPixmap pm(40, 30);
  pm.fill(Qt::transparent);
  const ui::TrimmedPixmap cut = ui::trimmedToContent(pm);
  EXPECT_EQ(cut.pixmap.size(), pm.size());
  EXPECT_EQ(cut.offset, QPoint());
}

}  // namespace
}  // namespace orv::test
