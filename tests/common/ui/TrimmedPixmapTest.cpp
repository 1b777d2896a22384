// Cached pictures (the timer page's pulse steps) are kept cut to the pixels
// that are not fully transparent, in bands of rows each cut to its columns.
// Drawn over a page, the pieces must give exactly the pixels the whole
// pictures give, and a round glow must keep less than its square.
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <gtest/gtest.h>

#include "common/ui/Paint.h"

namespace orv::ui {
// Spoils the packed bytes of a step, as a failing inflate would find them.
struct SteppedPicturesProbe {
  static bool spoil(SteppedPictures& steps, int step, char byte) {
    if (!steps.packed_[step].made) return false;
    for (auto& piece : steps.packed_[step].pieces) piece.bytes.fill(byte);
    return true;
  }
};
}  // namespace orv::ui

namespace orv::test {
namespace {

QImage page(qreal dpr) {
  QImage page(QSize(180, 140) * dpr, QImage::Format_ARGB32_Premultiplied);
  page.setDevicePixelRatio(dpr);
  QPainter p(&page);
  QLinearGradient g(0, 0, 180, 140);
  g.setColorAt(0, QColor(0x0A, 0x0A, 0x14));
  g.setColorAt(1, QColor(0x20, 0x30, 0x60));
  p.fillRect(QRectF(0, 0, 180, 140), g);
  return page;
}

QImage drawnOverPage(qreal dpr, const QPixmap& pm, QPoint at) {
  QImage out = page(dpr);
  QPainter p(&out);
  p.drawPixmap(at, pm);
  return out;
}

QImage drawnOverPage(qreal dpr, const ui::TrimmedPixmap& cut, QPoint at, const QRegion* region = nullptr) {
  QImage out = page(dpr);
  QPainter p(&out);
  cut.draw(p, at, region);
  return out;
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
    const qint64 whole = qint64(pm.width()) * pm.height() * 4;
    EXPECT_EQ(cut.bytes() < whole, c.cut);
    for (const auto& piece : cut.pieces) {
      EXPECT_EQ(piece.pixmap.devicePixelRatio(), c.dpr);
      if (c.cut) {
        EXPECT_LE(piece.pixmap.height(), ui::TrimmedPixmap::kRows);
      }
    }
    const QPoint at(17, 11);
    const QImage expected = drawnOverPage(c.dpr, pm, at);
    EXPECT_EQ(drawnOverPage(c.dpr, cut, at), expected);
    // Drawn for a repaint of a part of the page, the pieces that meet it give its pixels.
    const QRegion part(QRect(at + QPoint(50, 40), QSize(20, 12)));
    QImage clipped = expected.copy();
    {
      const QImage within = drawnOverPage(c.dpr, cut, at, &part);
      QPainter p(&clipped);
      p.setClipRegion(part);
      p.drawImage(QPoint(), within);
    }
    EXPECT_EQ(clipped, expected);
  }
}

TEST(TrimmedPixmap, ARoundGlowKeepsLessThanItsSquare) {
  QPixmap pm(QSize(300, 300));
  pm.fill(Qt::transparent);
  {
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    ui::drawBoxShadow(p, QRectF(60, 60, 180, 180), 90, QColor(80, 140, 255, 100), 40, 4, {}, false);
  }
  const ui::TrimmedPixmap cut = ui::trimmedToContent(pm);
  // The square around the glow's pixels, as one cut would keep it.
  QRect box;
  const QImage img = pm.toImage();
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y))) box |= QRect(x, y, 1, 1);
  EXPECT_LT(cut.bytes(), qint64(box.width()) * box.height() * 4 * 9 / 10);
  EXPECT_EQ(drawnOverPage(1, cut, {-60, -80}), drawnOverPage(1, pm, {-60, -80}));
}

TEST(TrimmedPixmap, AnEmptyPictureIsKeptAsItIs) {
  QPixmap pm(40, 30);
  pm.fill(Qt::transparent);
  const ui::TrimmedPixmap cut = ui::trimmedToContent(pm);
  ASSERT_EQ(cut.pieces.size(), 1);
  EXPECT_EQ(cut.pieces[0].pixmap.size(), pm.size());
  EXPECT_EQ(cut.pieces[0].offset, QPoint());
}

// An animation's steps: each made once, the ones not shown kept packed, and
// every step drawn from its packed copy gives the pixels it gave when made.
TEST(SteppedPictures, EachStepIsMadeOnceAndDrawsItsOwnPixels) {
  for (const qreal dpr : {1.0, 2.0, 1.5}) {
    SCOPED_TRACE(dpr);
    constexpr int kSteps = 4;
    const auto picture = [dpr](int step) {
      QPixmap pm(QSize(120, 90) * dpr);
      pm.setDevicePixelRatio(dpr);
      pm.fill(Qt::transparent);
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      ui::drawBoxShadow(p, QRectF(30, 20, 60, 50), 25, QColor(80, 140, 255, 60 + 40 * step), 8 + 4 * step, step,
                        {}, false);
      p.setBrush(QColor(255, 255, 255, 30));
      p.drawEllipse(QRectF(40, 30, 40, 30));
      p.end();
      return ui::trimmedToContent(pm);
    };
    QList<QImage> expected;
    qint64 whole = 0;  // every step as it is
    for (int i = 0; i < kSteps; ++i) {
      const ui::TrimmedPixmap made = picture(i);
      expected.append(drawnOverPage(dpr, made, {17, 11}));
      whole += made.bytes();
    }

    ui::SteppedPictures steps;
    steps.reset(kSteps);
    QList<int> made(kSteps, 0);
    const auto at = [&](int step) -> const ui::TrimmedPixmap& {
      return steps.at(step, [&] {
        ++made[step];
        return picture(step);
      });
    };
    // A pulse's order: up, down, up again.
    for (const int step : {0, 1, 2, 3, 2, 1, 0, 1, 3, 3}) {
      EXPECT_EQ(drawnOverPage(dpr, at(step), {17, 11}), expected[step]) << "step " << step;
      EXPECT_TRUE(steps.made(step));
    }
    EXPECT_EQ(made, QList<int>(kSteps, 1));
    EXPECT_TRUE(steps.complete());
    // One step as it is and three packed hold well under the four as they are.
    EXPECT_LT(steps.bytes(), whole * 3 / 4) << whole;

    steps.reset(kSteps);
    EXPECT_FALSE(steps.made(3));
    EXPECT_FALSE(steps.complete());
    EXPECT_EQ(drawnOverPage(dpr, at(3), {17, 11}), expected[3]);
    EXPECT_EQ(made[3], 2);
  }
}

TEST(SteppedPictures, AStepThatFailsToInflateIsMadeAgain) {
  const auto picture = [](int step) {
    QPixmap pm(120, 90);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    ui::drawBoxShadow(p, QRectF(30, 20, 60, 50), 25, QColor(80, 140, 255, 60 + 60 * step), 8, 2, {}, false);
    p.end();
    return ui::trimmedToContent(pm);
  };
  // Bytes that are no zlib stream, with a header zlib rejects or none at all.
  for (const char byte : {'\xff', '\0'}) {
    SCOPED_TRACE(int(byte));
    ui::SteppedPictures steps;
    steps.reset(2);
    QList<int> made(2, 0);
    const auto at = [&](int step) -> const ui::TrimmedPixmap& {
      return steps.at(step, [&] {
        ++made[step];
        return picture(step);
      });
    };
    at(0);
    at(1);  // step 0 packed
    ASSERT_TRUE(ui::SteppedPicturesProbe::spoil(steps, 0, byte));
    EXPECT_EQ(drawnOverPage(1, at(0), {17, 11}), drawnOverPage(1, picture(0), {17, 11}));
    EXPECT_EQ(made, QList<int>({2, 1}));
    // Made again, it is packed again when it leaves, and unpacked after.
    at(1);
    EXPECT_EQ(drawnOverPage(1, at(0), {17, 11}), drawnOverPage(1, picture(0), {17, 11}));
    EXPECT_EQ(made, QList<int>({2, 1}));
  }
}

}  // namespace
}  // namespace orv::test
