// The blur behind every box shadow: three box passes, each channel the mean
// (rounded down) of the 2r + 1 values around it, the edge pixels repeated
// beyond the edge. The fast passes must give exactly what that definition
// gives, also where they skip the margins they know to be transparent.
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "common/ui/Paint.h"

namespace orv::test {
namespace {

// The definition, pixel by pixel.
QImage referenceBlur(QImage img, qreal sigma) {
  // The window half-width grows with sigma and is at least 1. For sigma 6.2, sqrt(154.76) / 2 is
  // about 6.22, so r is 6 and each mean takes 13 values.
  const int r = std::max(1, int(std::lround(std::sqrt(4.0 * sigma * sigma + 1.0) / 2.0)));
  const int w = img.width(), h = img.height();
  const auto pass = [&](bool horizontal) {
    // Each pass reads from a copy, because a pixel written earlier in the same pass would
    // otherwise enter the sums of its neighbours.
    const QImage from = img.copy();
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int sum[4] = {0, 0, 0, 0};
        for (int k = -r; k <= r; ++k) {
          // With r = 2, the pixel at x = 0 sums columns 0, 0, 0, 1 and 2, so the divisor stays 2r
          // + 1 at the edges too.
          const int sx = horizontal ? std::clamp(x + k, 0, w - 1) : x;
          const int sy = horizontal ? y : std::clamp(y + k, 0, h - 1);
          const quint32 v = reinterpret_cast<const quint32*>(from.constScanLine(sy))[sx];
          for (int c = 0; c < 4; ++c) sum[c] += int((v >> (8 * c)) & 0xFF);
        }
        quint32 out = 0;
        // A sum is at most 255 * (2r + 1), so a mean fits its byte and cannot spill into the next
        // channel.
        for (int c = 0; c < 4; ++c) out |= quint32(sum[c] / (2 * r + 1)) << (8 * c);
        reinterpret_cast<quint32*>(img.scanLine(y))[x] = out;
      }
    }
  };
  // Rounding down happens after each of the six passes, so a single wider pass, or sums carried
  // over unrounded, would not give the same pixels.
  for (int i = 0; i < 3; ++i) {
    pass(true);
    pass(false);
  }
  return img;
}

struct BlurCase {
  const char* what;
  QSize size;
  qreal sigma;
  std::function<void(QImage&)> draw;
};

TEST(BoxShadowBlur, GivesWhatThreeBoxPassesGiveForEveryKindOfPicture) {
  // Both noise cases draw from this one generator in turn, so the fixed seed repeats their
  // pictures on each run, but reordering the cases changes them.
  std::mt19937 rng(7);
  const std::vector<BlurCase> cases = {
      {"a shadow's shape with its transparent margins", {70, 52}, 6.2,
       [](QImage& img) {
         QPainter p(&img);
         p.setRenderHint(QPainter::Antialiasing);
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(40, 90, 200, 160));
         // The shape leaves 18 clear columns on either side, exactly the reach of three passes
         // with r = 6, but only 14 rows above and below, so there the spread meets the edge.
         p.drawRoundedRect(QRectF(18.5, 14.25, 33, 23), 7, 7);
       }},
      {"noise over the whole picture", {41, 37}, 2.4,
       [&rng](QImage& img) {
         for (int y = 0; y < img.height(); ++y)
           for (int x = 0; x < img.width(); ++x) {
             // A premultiplied colour channel may not exceed its alpha, so with a = 10 the
             // channels are drawn from 0 to 10.
             const quint32 a = rng() % 256;
             const auto c = [&] { return quint32(rng() % (a + 1)); };
             reinterpret_cast<quint32*>(img.scanLine(y))[x] = a << 24 | c() << 16 | c() << 8 | c();
           }
       }},
      {"shapes touching the edges", {48, 60}, 4.0,
       [](QImage& img) {
         QPainter p(&img);
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(200, 100, 50, 180));
         p.drawRect(QRectF(0, 0, 12, 60));
         // The ellipse runs to x = 56 and y = 64, so the right and bottom edges of the 48 x 60
         // picture cut it.
         p.drawEllipse(QRectF(36, 44, 20, 20));
       }},
      {"single pixels, one in a corner", {33, 29}, 3.1,
       [](QImage& img) {
         reinterpret_cast<quint32*>(img.scanLine(0))[32] = 0xFF8040C0u;
         reinterpret_cast<quint32*>(img.scanLine(17))[9] = 0x80402010u;
       }},
      {"a radius wider than the picture", {9, 14}, 11.0,
       [](QImage& img) { reinterpret_cast<quint32*>(img.scanLine(6))[4] = 0xFFFFFFFFu; }},
      {"nothing drawn", {20, 20}, 5.0, [](QImage&) {}},
      // Rows and columns alike in runs, which the passes sum once for each run.
      {"a wide shape, its straight middle rows and columns alike", {150, 84}, 5.3,
       [](QImage& img) {
         QPainter p(&img);
         p.setRenderHint(QPainter::Antialiasing);
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(255, 140, 60, 200));
         p.drawRoundedRect(QRectF(16.5, 16, 117, 52.5), 12, 12);
       }},
      {"a glow: a wide blur of a disc", {150, 150}, 12.05,
       [](QImage& img) {
         QPainter p(&img);
         p.setRenderHint(QPainter::Antialiasing);
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(255, 140, 60, 90));
         p.drawRoundedRect(QRectF(37, 37, 76, 76), 38, 38);
       }},
      // Wide windows: large sums, whose means are rounded down as small ones.
      {"noise under a wide blur", {61, 47}, 9.7,
       [&rng](QImage& img) {
         for (int y = 0; y < img.height(); ++y)
           for (int x = 0; x < img.width(); ++x)
             reinterpret_cast<quint32*>(img.scanLine(y))[x] = rng() % 4 ? 0xFFFFFFFFu : quint32(rng() % 2) * 0xFEFEFEFEu;
       }},
      {"the mascot card's glow: a disc under a blur of sigma 23", {230, 230}, 23.2,
       [](QImage& img) {
         QPainter p(&img);
         p.setRenderHint(QPainter::Antialiasing);
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(120, 80, 255, 110));
         // Sigma 23.2 gives r = 23, and three passes reach 69 pixels, one less than the margin of
         // 70.
         p.drawRoundedRect(QRectF(70, 70, 90, 90), 45, 45);
       }},
      {"runs of alike rows and columns broken by single pixels", {64, 58}, 2.2,
       [](QImage& img) {
         QPainter p(&img);
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(30, 200, 120, 255));
         p.drawRect(QRect(8, 6, 48, 46));
         // The painter has to finish before the pixels are written directly below.
         p.end();
         reinterpret_cast<quint32*>(img.scanLine(20))[30] = 0x40102030u;  // one row and column unlike
         reinterpret_cast<quint32*>(img.scanLine(21))[31] = 0x40102030u;  // and the next ones again
         reinterpret_cast<quint32*>(img.scanLine(40))[8] = 0u;            // a hole at the edge
       }},
  };
  for (const BlurCase& c : cases) {
    SCOPED_TRACE(c.what);
    QImage img(c.size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and some cases draw only part of the picture or
    // nothing.
    img.fill(Qt::transparent);
    c.draw(img);
    // The reference works on its own copy and has to run first, since blurImage changes img in
    // place.
    const QImage expected = referenceBlur(img, c.sigma);
    ui::blurImage(img, c.sigma);
    EXPECT_EQ(img, expected);
  }
}

}  // namespace
}  // namespace orv::test
