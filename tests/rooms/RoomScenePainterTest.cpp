// The room scene painter: the cached still pictures give what painting every
// step live gives, nothing is drawn outside the 900 × 650 box, only the wall
// decor moves with the animation value, and the tile painter repeats itself.
#include <QImage>
#include <QPainter>
#include <QStaticText>

#include "common/ui/Fonts.h"
#include "rooms/ScenePainterFixture.h"
#include "rooms/SceneWorlds.h"
#include "rooms/RoomWorlds.h"
#include "rooms/ui/AmbientPainters.h"
#include "rooms/ui/ChangeAtmosphereSheet.h"
#include "rooms/ui/RoomScenePainter.h"
#include "rooms/ui/WallDecorPainter.h"
#include "support/TestSupport.h"

using namespace orv;
using orv::test::kScenePainterWorlds;
using orv::test::ScenePainterFixture;

namespace {

QImage paintSceneImage(const RoomSceneInput& input, bool cached, QSize size = {900, 650}, QPointF offset = {}) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.translate(offset);
  if (cached) {
    paintRoomScene(p, input);
  } else {
    paintRoomSceneUncached(p, input);
  }
  return img;
}

// The largest difference of one channel between the two images, and how many pixels differ by more than 2.
std::pair<int, int> sceneImageDifference(const QImage& a, const QImage& b) {
  int worst = 0, count = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int d = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                              std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
      worst = std::max(worst, d);
      if (d > 2) ++count;
    }
  }
  return {worst, count};
}

}  // namespace

TEST(RoomScenePainter, CachedStillPicturesPaintWhatEveryStepPaintsLive) {
  for (const char* world : kScenePainterWorlds) {
    SCOPED_TRACE(world);
    const ScenePainterFixture f(QString::fromLatin1(world));
    const QImage live = paintSceneImage(f.input, false);
    const QImage cached = paintSceneImage(f.input, true);
    const auto [worst, count] = sceneImageDifference(live, cached);
    EXPECT_LE(worst, 6);  // rounding of the composed layers
    EXPECT_LT(count, 900 * 650 / 200);
    // A new generator at every paint: the books and the dust stand still.
    EXPECT_EQ(paintSceneImage(f.input, false), live);
    EXPECT_EQ(paintSceneImage(f.input, true), cached);
  }
  EXPECT_LE(roomSceneCachedScalesForTests().size(), 3u);

  // The pictures follow the device pixels per scene unit: a screen of pixel
  // ratio 2 under a viewer zoomed to 0.6 needs 1.2.
  const ScenePainterFixture f(QStringLiteral("sakura_night"));
  QImage hidpi(1200, 900, QImage::Format_ARGB32_Premultiplied);
  hidpi.setDevicePixelRatio(2);
  hidpi.fill(Qt::transparent);
  QPainter p(&hidpi);
  p.scale(0.6, 0.6);
  paintRoomScene(p, f.input);
  EXPECT_DOUBLE_EQ(roomSceneCachedScalesForTests().front(), 1.2);
}

// The pictures' scale is bounded (4 device pixels per scene unit); beyond it,
// as at the largest zoom on a screen of pixel ratio 2, they are stretched and
// still cover the whole scene. Only the scene's bottom-right corner is painted.
TEST(RoomScenePainter, PicturesAreStretchedBeyondTheirBoundedScale) {
  const ScenePainterFixture f(QStringLiteral("exam_mode"));
  const double zoom = 2.2 * 2;
  const QPointF corner(-(900 - 20) * zoom, -(650 - 20) * zoom);
  QImage images[2];
  for (const bool cached : {false, true}) {
    QImage& img = images[cached];
    img = QImage(int(20 * zoom), int(20 * zoom), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.translate(corner);
    p.scale(zoom, zoom);
    if (cached) {
      paintRoomScene(p, f.input);
    } else {
      paintRoomSceneUncached(p, f.input);
    }
  }
  EXPECT_GT(qAlpha(images[0].pixel(images[0].width() - 2, images[0].height() - 2)), 150);  // the vignette
  const auto [worst, count] = sceneImageDifference(images[0], images[1]);
  EXPECT_LE(worst, 6);
  EXPECT_LT(count, images[0].width() * images[0].height() / 100);
}

TEST(RoomScenePainter, NothingIsDrawnOutsideTheScene) {
  const ScenePainterFixture f(QStringLiteral("coffee_shop"));
  for (const bool cached : {false, true}) {
    const QImage img = paintSceneImage(f.input, cached, {1100, 850}, {100, 100});
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        if (QRect(100, 100, 900, 650).contains(x, y)) continue;
        ASSERT_EQ(qAlpha(img.pixel(x, y)), 0) << x << "," << y << (cached ? " cached" : " live");
      }
    }
    EXPECT_GT(qAlpha(img.pixel(100, 100)), 0);  // the vignette reaches the corners
    EXPECT_GT(qAlpha(img.pixel(999, 749)), 0);
  }
}

// Between any two animation values only the moving decor changes, and only
// inside the box the room screen repaints for it.
TEST(RoomScenePainter, OnlyTheWallDecorMovesWithTheAnimationValue) {
  for (const char* world : kScenePainterWorlds) {
    SCOPED_TRACE(world);
    const QRectF moving = movingWallDecorBounds(QString::fromLatin1(world));
    const QRect inside = moving.toAlignedRect();
    ScenePainterFixture f(QString::fromLatin1(world), 0);
    f.motion.floatingReactions.clear();
    const QImage start = paintSceneImage(f.input, true);
    int changed = 0;
    for (const double t : {0.07, 0.21, 0.49, 0.73, 0.999}) {
      f.input.animationValue = t;
      const QImage later = paintSceneImage(f.input, true);
      for (int y = 0; y < 650; ++y) {
        for (int x = 0; x < 900; ++x) {
          if (start.pixel(x, y) == later.pixel(x, y)) continue;
          ++changed;
          ASSERT_TRUE(inside.contains(x, y)) << x << "," << y << " at t " << t;
        }
      }
    }
    EXPECT_EQ(changed > 0, !moving.isEmpty());
  }
}

TEST(RoomScenePainter, UnknownWorldPaintsTheLibraryRoomWithoutDecor) {
  ScenePainterFixture unknown(QStringLiteral("unknown_world"));
  ScenePainterFixture library(QStringLiteral("midnight_library"));
  for (auto* f : {&unknown, &library}) {
    f->input.sceneParticles = nullptr;
    f->input.floatingReactions = nullptr;
  }
  const QImage a = paintSceneImage(unknown.input, true);
  const QImage b = paintSceneImage(library.input, true);
  EXPECT_EQ(a.pixel(140, 330), b.pixel(140, 330));  // the left wall's colour, away from the decor
  EXPECT_EQ(a.pixel(700, 300), b.pixel(700, 300));  // the right wall's colour
  EXPECT_NE(a.pixel(250, 260), b.pixel(250, 260));  // the library's window is not there
  EXPECT_NE(a.pixel(395, 140), b.pixel(395, 140));  // nor its notice
}

TEST(ThemeTilePainter, SamePatternAtEveryPaintAndNothingForAnUnknownWorld) {
  const auto tile = [](const QString& world, QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    ThemeTilePainter(world).paint(p, QSizeF(size));
    return img;
  };
  for (const char* world : kScenePainterWorlds) {
    const QString id = QString::fromLatin1(world);
    EXPECT_EQ(tile(id, {180, 90}), tile(id, {180, 90})) << world;
    QImage empty(180, 90, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    EXPECT_EQ(tile(id, {180, 90}) == empty, !isSceneWorld(id)) << world;
  }
  EXPECT_FALSE(ThemeTilePainter(QStringLiteral("exam_mode")).shouldRepaint(ThemeTilePainter(QStringLiteral("exam_mode"))));
  EXPECT_TRUE(ThemeTilePainter(QStringLiteral("exam_mode")).shouldRepaint(ThemeTilePainter(QStringLiteral("cyber_focus"))));
}

// The atmosphere sheet's tiles carry their world's pattern: the cyber grid's
// vertical lines, every 15 from the tile's left edge, lighten its top band.
TEST(ThemeTilePainter, TheAtmosphereTilesCarryTheirWorldsPattern) {
  const RoomWorld* cyber = nullptr;
  for (const RoomWorld& w : roomWorlds()) if (w.id == QLatin1String("cyber_focus")) cyber = &w;
  ASSERT_TRUE(cyber);
  WorldTile tile(*cyber, false);
  tile.resize(292, 146);
  QImage img(tile.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  tile.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  // The tile's rounded rectangle starts 6 in (room for the current tile's glow).
  int lighter = 0;
  for (int k = 1; k <= 6; ++k) {
    const int line = 6 + 15 * k, between = line + 7;
    lighter += qGreen(img.pixel(line, 14)) + qGreen(img.pixel(line - 1, 14)) > 2 * qGreen(img.pixel(between, 14)) + 2;
  }
  EXPECT_EQ(lighter, 6);
}

TEST(RoomParticlePainter, StretchesTheGridSpaceAndSkipsParticlesOutsideIt) {
  std::vector<RoomParticle> particles(3);
  for (auto& p : particles) {
    p.size = 1;
    p.opacity = 1;
    p.color = Qt::red;
  }
  particles[0].x = 150, particles[0].y = 100;  // the centre
  particles[1].x = 301, particles[1].y = 100;  // beyond the right edge
  particles[2].x = 30, particles[2].y = -1;    // above the top
  QImage img(600, 400, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    RoomParticlePainter(particles, 0).paint(p, QSizeF(600, 400));
  }
  EXPECT_EQ(qRed(img.pixel(300, 200)), 255);  // at (300, 200) with radius 2
  EXPECT_GT(qAlpha(img.pixel(301, 201)), 0);
  EXPECT_EQ(qAlpha(img.pixel(305, 200)), 0);
  EXPECT_EQ(qAlpha(img.pixel(60, 0)), 0);
  std::vector<RoomParticle> more(4);
  EXPECT_TRUE(RoomParticlePainter(more, 0).shouldRepaint(RoomParticlePainter(particles, 0)));
  EXPECT_TRUE(RoomParticlePainter(particles, 0.5).shouldRepaint(RoomParticlePainter(particles, 0)));
  EXPECT_FALSE(RoomParticlePainter(particles, 0.5).shouldRepaint(RoomParticlePainter(particles, 0.5)));
}

// The particles are drawn as pictures of their discs, placed to an eighth of
// a pixel and sized to a 32nd of their radius: the frame is the one the
// antialiased ellipses give, but for a few pixels of their edges (here zoomed
// and panned off the pixel grid, over an opaque room).
TEST(RoomScenePainter, ParticlesDrawnAsPicturesLookLikeTheirEllipses) {
  const QTransform fit = QTransform::fromTranslate(37.4, 21.7).scale(1.07, 1.07);
  for (const char* world : kScenePainterWorlds) {
    SCOPED_TRACE(world);
    ScenePainterFixture f(QString::fromLatin1(world));
    f.motion.floatingReactions.clear();
    const auto paint = [&](bool ellipses) {
      QImage img(1000, 760, QImage::Format_RGB32);
      img.fill(QColor(0x20, 0x24, 0x30));
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      p.setTransform(fit);
      if (!ellipses) {
        paintRoomSceneLayers(p, f.input, kSceneMotion);
        return img;
      }
      p.setClipRect(QRectF(0, 0, 900, 650));
      p.setPen(Qt::NoPen);
      for (const SceneParticle& q : f.motion.sceneParticles) {
        QColor c = q.color;
        c.setAlphaF(float(std::clamp(q.opacity, 0.0, 1.0)));
        p.setBrush(c);
        p.drawEllipse(QPointF(q.x, q.y), q.size, q.size);
      }
      return img;
    };
    const QImage sprites = paint(false), ellipses = paint(true);
    int worst = 0, far = 0;  // far: pixels more than 8 levels apart
    for (int y = 0; y < sprites.height(); ++y)
      for (int x = 0; x < sprites.width(); ++x) {
        const QRgb a = sprites.pixel(x, y), b = ellipses.pixel(x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        worst = std::max(worst, d);
        far += d > 8;
      }
    // The ellipses' curves are flattened differently at the view's scale and
    // at the picture's, and the placing moves an edge by up to 1/16 pixel.
    EXPECT_LE(worst, 40);
    EXPECT_LE(far, 3 * int(f.motion.sceneParticles.size()));
    QImage room(sprites.size(), QImage::Format_RGB32);
    room.fill(QColor(0x20, 0x24, 0x30));
    EXPECT_NE(sprites, room);  // the particles are there
  }
}

// The window's rain streaks and drops are drawn as pictures where the scene is
// only moved and evenly scaled; a scale a hair uneven (by far less than a
// pixel over the scene) strokes and fills them anew: both look alike.
TEST(RoomScenePainter, RainDrawnAsPicturesLooksLikeItsStrokes) {
  for (const char* world : {"rainy_hostel", "coffee_shop", "sakura_night"}) {
    SCOPED_TRACE(world);
    ScenePainterFixture f(QString::fromLatin1(world));
    for (const double t : {0.0, 0.21, 0.37, 0.64, 0.93}) {
      f.input.animationValue = t;
      const auto paint = [&](double unevenness) {
        QImage img(1000, 760, QImage::Format_RGB32);
        img.fill(QColor(0x20, 0x24, 0x30));
        QPainter p(&img);
        p.setTransform(QTransform::fromTranslate(37.4, 21.7).scale(1.07, 1.07 * (1 + unevenness)));
        paintRoomSceneLayers(p, f.input, kSceneMovingDecor);
        return img;
      };
      const QImage sprites = paint(0), strokes = paint(1e-8);
      int worst = 0, far = 0, painted = 0;  // far: pixels more than 8 levels apart
      for (int y = 0; y < sprites.height(); ++y)
        for (int x = 0; x < sprites.width(); ++x) {
          const QRgb a = sprites.pixel(x, y), b = strokes.pixel(x, y);
          const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
          worst = std::max(worst, d);
          far += d > 8;
          painted += b != qRgb(0x20, 0x24, 0x30);
        }
      // The placing moves an edge by up to 1/16 pixel.
      EXPECT_LE(worst, 16) << t;
      EXPECT_LE(far, 10) << t;
      EXPECT_GT(painted, 5 * 10) << t;  // the five streaks are there
    }
  }
}

// A short text (the sleeping seats' Zzz) is drawn from pictures where the
// scene is only moved and evenly scaled; under a scale a hair uneven its
// glyphs are drawn anew: both look alike, at each place and opacity.
TEST(RoomScenePainter, TextDrawnFromPicturesLooksLikeItsGlyphs) {
  QFont font = ui::uiFont(12, 800);
  font.setItalic(true);
  const QColor background(0x20, 0x24, 0x30);
  for (const char* word : {"z", "zz", "Zzz"}) {
    SCOPED_TRACE(word);
    QStaticText text(QString::fromLatin1(word));
    text.setTextFormat(Qt::PlainText);
    text.prepare(QTransform(), font);
    const auto paint = [&](double unevenness) {
      QImage img(360, 260, QImage::Format_RGB32);
      img.fill(background);
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      p.setTransform(QTransform::fromTranslate(37.4, 21.7).scale(1.07, 1.07 * (1 + unevenness)));
      // Forty places whose device pixels' fractions run through the whole pixel, at fading opacities.
      for (int i = 0; i < 40; ++i)
        drawSceneStaticText(p, QPointF(10 + 36 * (i % 8) + 0.0237 * i, 20 + 40 * (i / 8) + 0.0391 * i), text, font,
                            QColor(0x18FFFF), 1 - 0.02 * i);
      return img;
    };
    const QImage pictures = paint(0), glyphs = paint(1e-8);
    int worst = 0, far = 0, painted = 0;  // far: pixels more than 8 levels apart
    for (int y = 0; y < pictures.height(); ++y)
      for (int x = 0; x < pictures.width(); ++x) {
        const QRgb a = pictures.pixel(x, y), b = glyphs.pixel(x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        worst = std::max(worst, d);
        far += d > 8;
        painted += b != background.rgb();
      }
    EXPECT_GT(painted, 40 * 20);  // every text is there
    // Placed a little off, a glyph now and then takes the raster engine's
    // next sub-pixel rendering of it: its edges differ, a few pixels in all.
    EXPECT_LE(worst, 64);
    EXPECT_LE(20 * far, painted);
  }
}

// The boxes of the moving decor at an animation value hold every pixel its
// moving parts paint then: a frame paints only those boxes again for them.
TEST(RoomScenePainter, TheMovingDecorsBoxesHoldWhatItPaints) {
  for (const char* world : kScenePainterWorlds) {
    SCOPED_TRACE(world);
    const QString id = QString::fromLatin1(world);
    ScenePainterFixture f(id);
    for (const double t : {0.0, 0.13, 0.37, 0.58, 0.81, 0.999}) {
      f.input.animationValue = t;
      // Zoomed and off the pixel grid, as the view shows the scene.
      const QTransform fit = QTransform::fromTranslate(37.4, 21.7).scale(1.07, 1.07);
      QImage img(1000, 760, QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      QPainter p(&img);
      p.setTransform(fit);
      paintRoomSceneLayers(p, f.input, kSceneMovingDecor);
      p.end();
      QRegion boxes;
      for (const QRectF& box : movingWallDecorBoxes(id, t)) {
        EXPECT_TRUE(movingWallDecorBounds(id).adjusted(-3, -3, 3, 3).contains(box)) << t;  // the view keeps 24 px around those
        boxes += fit.mapRect(box).toAlignedRect();
      }
      int painted = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
          if (qAlpha(img.pixel(x, y)) == 0) continue;
          ++painted;
          ASSERT_TRUE(boxes.contains(QPoint(x, y))) << x << "," << y << " at t " << t;
        }
      EXPECT_EQ(painted > 0, !movingWallDecorBounds(id).isEmpty()) << t;
    }
  }
}
