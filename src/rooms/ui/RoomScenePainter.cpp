#include "rooms/ui/RoomScenePainter.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QStaticText>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/ui/Paint.h"
#include "rooms/RoomSeats.h"
#include "rooms/SceneWorlds.h"
#include "rooms/ui/WallDecorPainter.h"

namespace orv {

namespace {

constexpr quint32 kSceneSeed = 12345;
const QRectF kSceneBox(0, 0, kSceneWidth, kSceneHeight);  // the scene's fixed logical size

QColor sceneColour(QRgb rgb, double opacity) {
  QColor c(rgb);
  c.setAlphaF(float(opacity));
  return c;
}
const QColor kSceneClear(0, 0, 0, 0);  // "transparent": black at 0 %

QPolygonF sceneLeftWall() { return {{120, 210}, {450, 60}, {450, 230}, {120, 380}}; }
QPolygonF sceneRightWall() { return {{450, 60}, {780, 210}, {780, 380}, {450, 230}}; }
QPolygonF sceneFloor() { return {{450, 230}, {780, 380}, {450, 530}, {120, 380}}; }

QPainterPath sceneFloorPath() {
  QPainterPath path;
  path.addPolygon(sceneFloor());
  path.closeSubpath();
  return path;
}

QBrush sceneRadial(QPointF centre, double radius, std::initializer_list<std::pair<double, QColor>> stops) {
  QRadialGradient g(centre, radius);
  for (const auto& [at, colour] : stops) g.setColorAt(at, colour);
  return QBrush(g);  // the pad spread continues the last colour beyond the radius
}

void fillSceneCircle(QPainter& p, QPointF centre, double radius, const QBrush& brush) {
  p.setPen(Qt::NoPen);
  p.setBrush(brush);
  p.drawEllipse(centre, radius, radius);
}

QColor blendSceneColours(const QColor& a, const QColor& b, double towardsB) {
  const auto mix = [&](int x, int y) { return int(std::lround(x + (y - x) * towardsB)); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// Steps 2 to 4: the walls with their vertical gradients and the floor, each outlined.
void paintSceneWallsAndFloor(QPainter& p, const QString& world) {
  const QPen outline(sceneColour(0x000000, 0.18), 1);
  const auto wall = [&](const QPolygonF& poly, const QColor& base) {
    QColor top = base;
    top.setAlphaF(0.8f);
    QLinearGradient g(QPointF(0, 60), QPointF(0, 380));  // over the wall's box, y 60–380
    g.setColorAt(0, top);
    g.setColorAt(1, base);
    p.setPen(outline);
    p.setBrush(g);
    p.drawPolygon(poly);
  };
  wall(sceneLeftWall(), leftWallColorForTheme(world));
  wall(sceneRightWall(), rightWallColorForTheme(world));
  p.setPen(outline);
  p.setBrush(floorColorForTheme(world));
  p.drawPolygon(sceneFloor());
}

// Step 6.
void paintSceneCornerEdges(QPainter& p) {
  p.setPen(QPen(sceneColour(0x000000, 0.3), 2));
  p.drawLine(QPointF(450, 60), QPointF(450, 230));
  p.drawLine(QPointF(120, 380), QPointF(450, 230));
  p.drawLine(QPointF(450, 230), QPointF(780, 380));
}

// Step 10: a warm pool of light on the floor only.
void paintWarmFloorLight(QPainter& p) {
  p.save();
  p.setClipPath(sceneFloorPath(), Qt::IntersectClip);
  p.fillRect(kSceneBox, sceneRadial(QPointF(450, 465), 255,
                                    {{0, sceneColour(0xFFCC55, 0.22)}, {0.45, sceneColour(0xFF9900, 0.10)}, {1, kSceneClear}}));
  p.restore();
}

// Step 11: two blurred ovals under each seat.
void paintSeatShadows(QPainter& p, int count, const std::function<QPointF(int)>& seatPositionFor) {
  if (!seatPositionFor) return;
  for (int i = 0; i < count; ++i) {
    const QPointF at = seatPositionFor(i);
    ui::drawBlurredEllipse(p, QRectF(at.x() - 31, at.y() + 4 - 9, 62, 18), sceneColour(0x000000, 0.18), 10);
    ui::drawBlurredEllipse(p, QRectF(at.x() - 19, at.y() + 2 - 5, 38, 10), sceneColour(0x000000, 0.40), 3.5);
  }
}

// A particle's disc as the raster engine fills it: the same antialiased
// ellipse, in the particle's colour at full opacity, rendered once per radius
// (in steps of 1/32 of it) and sub-pixel offset (in eighths of a pixel) and
// drawn at whole device pixels with the particle's opacity. Drawing the
// picture is a small fraction of filling the ellipse anew; placing it moves
// the disc by at most 1/16 of a pixel.
constexpr int kParticlePhases = 8;
constexpr double kParticleRadiusStep = 1.0 / 32;
constexpr qsizetype kParticleSpritesKept = 16384;  // a few MB at most

struct ParticleSpriteKey {
  int radiusStep = 0;  // the device radius's log step
  QRgb colour = 0;
  int phaseX = 0, phaseY = 0;
  friend bool operator==(const ParticleSpriteKey&, const ParticleSpriteKey&) = default;
};
size_t qHash(const ParticleSpriteKey& k, size_t seed = 0) {
  return qHashMulti(seed, k.radiusStep, k.colour, k.phaseX, k.phaseY);
}

struct ParticleSprite {
  QImage image;  // the disc's painted pixels, cut out of a square with its centre at (pad + phase)
  QPoint shownAt;  // the corner of image in that square
  int pad = 0, side = 0;
  std::vector<std::pair<int, int>> spans;  // each row of image: the columns that hold a pixel
};

const ParticleSprite& particleSprite(const ParticleSpriteKey& key, double dpr) {
  static QHash<ParticleSpriteKey, ParticleSprite> sprites;
  static double spritesDpr = 0;
  if (spritesDpr != dpr || sprites.size() >= kParticleSpritesKept) {
    sprites.clear();
    spritesDpr = dpr;
  }
  auto it = sprites.find(key);
  if (it != sprites.end()) return *it;
  const double radius = std::exp(key.radiusStep * std::log1p(kParticleRadiusStep));
  ParticleSprite sprite;
  sprite.pad = int(std::ceil(radius)) + 1;
  const int side = 2 * sprite.pad + 2;
  // Drawn in a kept scratch image, whose paint engine is made once (a new
  // image's costs more than the disc), then copied out: a world whose
  // particles grow meets new radii every frame.
  static QImage scratch(64, 64, QImage::Format_ARGB32_Premultiplied);
  QImage* canvas = &scratch;
  if (side > scratch.width()) {
    sprite.image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    canvas = &sprite.image;
  }
  const QRect area(0, 0, side, side);
  {
    QPainter sp(canvas);
    sp.setCompositionMode(QPainter::CompositionMode_Source);
    sp.fillRect(area, Qt::transparent);
    sp.setCompositionMode(QPainter::CompositionMode_SourceOver);
    sp.setRenderHint(QPainter::Antialiasing);
    sp.setPen(Qt::NoPen);
    sp.setBrush(QColor(key.colour));
    sp.drawEllipse(QPointF(sprite.pad + double(key.phaseX) / kParticlePhases, sprite.pad + double(key.phaseY) / kParticlePhases),
                   radius, radius);
  }
  // Cut down to its painted pixels, each row to its painted columns: the
  // transparent ones leave what they are blended over as it is.
  const QImage square = canvas == &scratch ? scratch.copy(area) : sprite.image;
  const QRect shown = scenePictureShownRect(square);
  sprite.side = side;
  sprite.shownAt = shown.topLeft();
  sprite.image = shown.isEmpty() ? QImage() : square.copy(shown);
  sprite.image.setDevicePixelRatio(dpr);
  for (int y = 0; y < sprite.image.height(); ++y) {
    const auto* row = reinterpret_cast<const quint32*>(sprite.image.constScanLine(y));
    int first = 0, end = sprite.image.width();
    while (first < end && !row[first]) ++first;
    while (end > first && !row[end - 1]) --end;
    sprite.spans.emplace_back(first, end);
  }
  return *sprites.insert(key, std::move(sprite));
}

// Step 12.
void paintSceneParticleList(QPainter& p, const std::vector<SceneParticle>* particles,
                            const QRectF& visible = kSceneBox) {
  if (!particles) return;
  const QTransform t = p.combinedTransform();
  const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // Discs as pictures where the scene is only moved and evenly scaled.
  const bool sprites = t.type() <= QTransform::TxScale && std::abs(t.m11() - t.m22()) < 1e-9 && t.m11() > 0;
  const QTransform world = p.worldTransform();
  const double opacity = p.opacity();
  // The pictures are placed in the device's own pixels (any window and
  // viewport mapping undone), without antialiasing: with it the raster engine
  // fills them as textures, many times slower than it draws them.
  const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
  // At a device pixel ratio of 1, painting straight into an image without a
  // system clip, the discs wholly inside the clip are blended here.
  QRect directArea;
  QImage* direct = sprites ? sceneDirectImage(p, directArea) : nullptr;
  if (sprites) {
    p.setWorldTransform((world.inverted() * t).inverted());
    p.setRenderHint(QPainter::Antialiasing, false);
  }
  p.setPen(Qt::NoPen);
  for (const SceneParticle& particle : *particles) {
    const double reach = particle.size + 1;  // the antialiased edge included
    if (!visible.intersects(QRectF(particle.x - reach, particle.y - reach, 2 * reach, 2 * reach))) continue;
    if (!sprites) {
      QColor c = particle.color;
      c.setAlphaF(float(std::clamp(particle.opacity, 0.0, 1.0)));
      p.setBrush(c);
      p.drawEllipse(QPointF(particle.x, particle.y), particle.size, particle.size);
      continue;
    }
    const double radius = particle.size * t.m11() * dpr;
    if (radius <= 0) continue;
    const QPointF centre = t.map(QPointF(particle.x, particle.y)) * dpr;
    int x = 0, y = 0;
    ParticleSpriteKey key;
    key.phaseX = placeSceneSubPixel(centre.x(), kParticlePhases, x);
    key.phaseY = placeSceneSubPixel(centre.y(), kParticlePhases, y);
    key.radiusStep = int(std::lround(std::log(radius) / std::log1p(kParticleRadiusStep)));
    key.colour = particle.color.rgb();
    const double alpha = std::clamp(particle.opacity, 0.0, 1.0);
    if (alpha <= 0) continue;
    const ParticleSprite& sprite = particleSprite(key, dpr);
    if (sprite.image.isNull()) continue;
    const QPoint shownAt = QPoint(x - sprite.pad, y - sprite.pad) + sprite.shownAt;
    if (direct && directArea.contains(QRect(x - sprite.pad, y - sprite.pad, sprite.side, sprite.side))) {
      blendScenePicture(*direct, sprite.image, shownAt, int(std::clamp(opacity * alpha, 0.0, 1.0) * 256),
                        sprite.spans.data());
      continue;
    }
    p.setOpacity(opacity * alpha);
    p.drawImage(QPointF(shownAt) / dpr, sprite.image);
  }
  if (sprites) {
    p.setOpacity(opacity);
    p.setWorldTransform(world);
    p.setRenderHint(QPainter::Antialiasing, antialiased);
  }
}

QFont reactionFont(int pixelSize) {
  QFont f;
  f.setFamilies({QStringLiteral("Noto Color Emoji")});
  f.setPixelSize(pixelSize);
  return f;
}

// One emoji laid out at a pixel size and rendered at a device scale. The
// colour emoji face stores its glyphs as compressed bitmaps, so each emoji is
// rendered once and the frames draw the picture.
struct ReactionGlyph {
  QImage image;
  QSizeF size;  // the laid-out text's width and height, in scene units
};

const ReactionGlyph& reactionGlyph(const QString& emoji, int pixelSize, double scale) {
  static QHash<QString, ReactionGlyph> glyphs;
  const QString key = QStringLiteral("%1|%2|%3").arg(emoji).arg(pixelSize).arg(scale);
  auto it = glyphs.find(key);
  if (it != glyphs.end()) return *it;
  if (glyphs.size() >= 96) glyphs.clear();  // a long session of many different reactions
  const QFont font = reactionFont(pixelSize);
  const QFontMetricsF metrics(font);
  ReactionGlyph glyph;
  glyph.size = QSizeF(metrics.horizontalAdvance(emoji), metrics.height());
  glyph.image = QImage(std::max(1, int(std::ceil(glyph.size.width() * scale))),
                       std::max(1, int(std::ceil(glyph.size.height() * scale))), QImage::Format_ARGB32_Premultiplied);
  glyph.image.setDevicePixelRatio(scale);
  glyph.image.fill(Qt::transparent);
  {
    QPainter gp(&glyph.image);
    gp.setRenderHint(QPainter::TextAntialiasing);
    gp.setFont(font);
    gp.setPen(Qt::white);
    gp.drawText(QPointF(0, metrics.ascent()), emoji);
  }
  return *glyphs.insert(key, std::move(glyph));
}

// Step 13: each emoji rises 160 units from its seat over its life, swinging
// one and a half times from side to side, and fades.
void paintReactions(QPainter& p, const std::vector<FloatingReaction>* reactions, double scale,
                    const QRectF& visible = kSceneBox) {
  if (!reactions) return;
  for (const FloatingReaction& r : *reactions) {
    const double opacity = std::clamp(1 - r.age, 0.0, 1.0);
    if (opacity <= 0) continue;
    const ReactionGlyph& glyph = reactionGlyph(r.emoji, std::max(1, int(std::lround(22 * r.scale))), scale);
    const double left = r.origin.x() + r.sway * std::sin(3 * std::numbers::pi * r.age) - glyph.size.width() / 2;
    const double top = r.origin.y() - 160 * r.age - glyph.size.height();
    if (!visible.intersects(QRectF(QPointF(left, top), glyph.size).adjusted(-1, -1, 1, 1))) continue;
    p.save();
    p.setOpacity(p.opacity() * opacity);
    p.drawImage(QPointF(left, top), glyph.image);
    p.restore();
  }
}

// Step 14.
void paintVignette(QPainter& p) {
  p.fillRect(kSceneBox, sceneRadial(QPointF(450, 325), 617.5,
                                    {{0, kSceneClear},
                                     {0.45, sceneColour(0x000000, 0.15)},
                                     {0.82, sceneColour(0x000000, 0.65)},
                                     {1, sceneColour(0x000000, 0.88)}}));
}

// Steps 2 to 7 without the moving decor: what lies under the moving parts.
void paintSceneUnder(QPainter& p, const QString& world, SceneRandom& random, double t, DecorParts decor) {
  paintSceneWallsAndFloor(p, world);
  paintFloorPattern(p, world);
  paintSceneCornerEdges(p);
  paintWallDecor(p, random, world, t, decor);
}

// Steps 8 to 11: what lies between the moving decor and the particles.
void paintSceneLight(QPainter& p, const RoomSceneInput& in, SceneRandom& random) {
  paintCeilingLamp(p);
  paintDustAndLight(p, random);
  paintWarmFloorLight(p);
  paintSeatShadows(p, in.seatedCount, in.seatPositionFor);
}

// Steps 14 and 15.
void paintSceneShade(QPainter& p, const QColor& tint) {
  paintVignette(p);
  p.fillRect(kSceneBox, tint);
}

// The still pictures of one world, seat layout and device scale.
struct SceneStills {
  QString world;  // a known world id, or "" for every unknown one
  std::vector<QPointF> seats;
  double scale = 1;
  double dpr = 1;
  QImage under, light;
  QRgb tint = 0;
  QImage shade;
};

constexpr std::size_t kSceneStillsKept = 3;

std::vector<SceneStills>& sceneStillsCache() {
  static std::vector<SceneStills> cache;
  return cache;
}

const SceneStills& sceneStillsFor(const RoomSceneInput& in, double scale, double dpr) {
  const QString world = isSceneWorld(in.worldId) ? in.worldId : QString();
  std::vector<QPointF> seats;
  if (in.seatPositionFor) {
    for (int i = 0; i < in.seatedCount; ++i) seats.push_back(in.seatPositionFor(i));
  }
  auto& cache = sceneStillsCache();
  auto it = std::find_if(cache.begin(), cache.end(), [&](const SceneStills& s) {
    return s.world == world && s.seats == seats && std::abs(s.scale - scale) < 1e-9 && s.dpr == dpr;
  });
  if (it == cache.end()) {
    if (cache.size() >= kSceneStillsKept) cache.pop_back();
    SceneStills made{world, seats, scale, dpr, {}, {}, 0, {}};
    // One generator for both pictures, drawn in the scene's order: books, then dust.
    SceneRandom random(kSceneSeed);
    made.under = makeScenePicture(kSceneBox, scale, dpr, [&](QPainter& ip) { paintSceneUnder(ip, in.worldId, random, 0, DecorParts::still); });
    made.light = makeScenePicture(kSceneBox, scale, dpr, [&](QPainter& ip) { paintSceneLight(ip, in, random); });
    cache.insert(cache.begin(), std::move(made));
    it = cache.begin();
  } else if (it != cache.begin()) {
    std::rotate(cache.begin(), it, it + 1);  // most recently used first
    it = cache.begin();
  }
  const QRgb tint = in.tint.rgba();
  if (it->shade.isNull() || it->tint != tint) {
    it->tint = tint;
    it->shade = makeScenePicture(kSceneBox, scale, dpr, [&](QPainter& ip) { paintSceneShade(ip, in.tint); });
  }
  return *it;
}

}  // namespace

QImage* sceneDirectImage(const QPainter& p, QRect& area) {
  area = {};
  const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  if (dpr != 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver || !p.paintEngine() || !p.device() ||
      p.device()->devType() != QInternal::Image || p.paintEngine()->paintDevice() != p.device() ||
      !p.paintEngine()->systemClip().isEmpty())
    return nullptr;
  auto* image = static_cast<QImage*>(p.device());
  if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied) return nullptr;
  area = image->rect();
  if (p.hasClipping() && p.clipRegion().rectCount() > 1) {
    area = {};  // a clip of many rects: the painter keeps to it
  } else if (p.hasClipping()) {
    const QRectF clip = p.combinedTransform().mapRect(p.clipBoundingRect());
    area &= QRect(QPoint(int(std::ceil(clip.left())) + 1, int(std::ceil(clip.top())) + 1),
                  QPoint(int(std::floor(clip.right())) - 2, int(std::floor(clip.bottom())) - 2));
  }
  return area.isEmpty() ? nullptr : image;
}

void blendScenePicture(QImage& dst, const QImage& picture, const QPoint& at, int intOpacity,
                       const std::pair<int, int>* spans) {
  if (intOpacity <= 0) return;
  const quint32 ca = intOpacity >= 256 ? 255 : quint32(intOpacity * 255) >> 8;
  const qsizetype dstLine = dst.bytesPerLine(), pictureLine = picture.bytesPerLine();
  uchar* dstBits = dst.bits() + qsizetype(at.y()) * dstLine + qsizetype(at.x()) * 4;
  const uchar* pictureBits = picture.constBits();
  const int w = picture.width(), h = picture.height();
#ifdef __SSE2__
  // Four pixels at a time, each channel's product rounded as scenePixelByteMul
  // rounds it ((t + t/256 + 128)/256 in 16 bits); four transparent ones are left be.
  const __m128i zero = _mm_setzero_si128();
  const __m128i constAlpha = _mm_set1_epi16(short(ca));
#endif
  for (int y = 0; y < h; ++y) {
    const auto* s = reinterpret_cast<const quint32*>(pictureBits + qsizetype(y) * pictureLine);
    auto* d = reinterpret_cast<quint32*>(dstBits + qsizetype(y) * dstLine);
    int x = 0, end = w;
    if (spans) {
      x = spans[y].first;
      end = spans[y].second;
    }
#ifdef __SSE2__
    for (; x + 4 <= end; x += 4) {
      const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(src, zero)) == 0xffff) continue;
      __m128i low = _mm_unpacklo_epi8(src, zero), high = _mm_unpackhi_epi8(src, zero);
      if (intOpacity < 256) {
        low = sceneChannelsByteMul(low, constAlpha);
        high = sceneChannelsByteMul(high, constAlpha);
      }
      const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
      low = _mm_add_epi16(low, sceneChannelsByteMul(_mm_unpacklo_epi8(pixels, zero), sceneChannelsInverseAlpha(low)));
      high = _mm_add_epi16(high, sceneChannelsByteMul(_mm_unpackhi_epi8(pixels, zero), sceneChannelsInverseAlpha(high)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < end; ++x) {
      if (!s[x]) continue;
      const quint32 c = intOpacity >= 256 ? s[x] : scenePixelByteMul(s[x], ca);
      d[x] = c + scenePixelByteMul(d[x], 255 - (c >> 24));
    }
  }
}

QRect scenePictureShownRect(const QImage& picture) {
  QRect shown;
  for (int y = 0; y < picture.height(); ++y) {
    const auto* row = reinterpret_cast<const quint32*>(picture.constScanLine(y));
    int first = 0, end = picture.width();
    while (first < end && !row[first]) ++first;
    while (end > first && !row[end - 1]) --end;
    if (first < end) shown |= QRect(first, y, end - first, 1);
  }
  return shown;
}

namespace {

// Sixteenths of a pixel across, eighths down: the glyphs' own sub-pixel
// placing across is finer than the particles' eighths.
constexpr int kTextPhasesX = 16, kTextPhasesY = 8;

struct SceneTextSprite {
  QImage image;
  QPoint pad;  // the text's corner at (pad + phase) in its pixels
  bool made = false;
};

const SceneTextSprite& sceneTextSprite(const QStaticText& text, const QFont& font, QRgb colour, double scale,
                                       double dpr, int phaseX, int phaseY) {
  // Per text the pictures of each phase, for one font, colour and device scale.
  static QHash<QString, std::array<SceneTextSprite, kTextPhasesX * kTextPhasesY>> sprites;
  static QFont spritesFont;
  static QRgb spritesColour = 0;
  static double spritesScale = 0, spritesDpr = 0;
  if (spritesScale != scale || spritesDpr != dpr || spritesColour != colour || spritesFont != font) {
    sprites.clear();
    spritesFont = font;
    spritesColour = colour;
    spritesScale = scale;
    spritesDpr = dpr;
  }
  SceneTextSprite& kept = sprites[text.text()][size_t(phaseY * kTextPhasesX + phaseX)];
  if (kept.made) return kept;
  const QPoint pad(int(std::ceil(3 * scale)) + 2, int(std::ceil(3 * scale)) + 2);
  const QSize size(int(std::ceil((text.size().width() + 9) * scale)) + 5,
                   int(std::ceil((text.size().height() + 6) * scale)) + 5);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter sp(&image);
    sp.setRenderHint(QPainter::Antialiasing);
    sp.translate(QPointF(pad) + QPointF(double(phaseX) / kTextPhasesX, double(phaseY) / kTextPhasesY));
    sp.scale(scale, scale);
    sp.setFont(font);
    sp.setPen(QColor::fromRgba(colour));
    sp.drawStaticText(QPointF(0, 0), text);
  }
  // Cut down to its painted pixels (each one blended costs a frame).
  const QRect shown = scenePictureShownRect(image);
  kept.image = image.copy(shown);
  kept.image.setDevicePixelRatio(dpr);
  kept.pad = pad - shown.topLeft();
  kept.made = true;
  return kept;
}

}  // namespace

void drawSceneStaticText(QPainter& p, const QPointF& at, const QStaticText& text, const QFont& font,
                         const QColor& colour, double opacity) {
  QRect directArea;
  QImage* direct = sceneDirectImage(p, directArea);
  drawSceneStaticText(p, at, text, font, colour, opacity, direct, directArea);
}

void drawSceneStaticText(QPainter& p, const QPointF& at, const QStaticText& text, const QFont& font,
                         const QColor& colour, double opacity, QImage* direct, const QRect& directArea) {
  const QTransform device = p.combinedTransform();
  const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  opacity *= p.opacity();
  if (device.type() > QTransform::TxScale || std::abs(device.m11() - device.m22()) > 1e-9 || device.m11() <= 0) {
    p.save();
    p.setOpacity(opacity);
    p.setFont(font);
    p.setPen(colour);
    p.drawStaticText(at, text);
    p.restore();
    return;
  }
  const QPointF devicePoint = device.map(at) * dpr;
  int x = 0, y = 0;
  const int phaseX = placeSceneSubPixel(devicePoint.x(), kTextPhasesX, x);
  const int phaseY = placeSceneSubPixel(devicePoint.y(), kTextPhasesY, y);
  const SceneTextSprite& sprite = sceneTextSprite(text, font, colour.rgba(), device.m11() * dpr, dpr, phaseX, phaseY);
  if (sprite.image.isNull()) return;
  // Blended by hand where p paints straight into an image; elsewhere placed in
  // the device's own pixels, without antialiasing (with it the raster engine
  // fills the picture as a texture).
  const QPoint corner(QPoint(x, y) - sprite.pad);
  if (direct && directArea.contains(QRect(corner, sprite.image.size()))) {
    blendScenePicture(*direct, sprite.image, corner, qRound(std::clamp(opacity, 0.0, 1.0) * 256));
    return;
  }
  p.save();
  p.setOpacity(opacity);
  p.setWorldTransform((p.worldTransform().inverted() * device).inverted());
  p.setRenderHint(QPainter::Antialiasing, false);
  p.drawImage(QPointF(corner) / dpr, sprite.image);
  p.restore();
}

void paintRoomScene(QPainter& p, const RoomSceneInput& in) { paintRoomSceneLayers(p, in, kSceneAllLayers); }

void paintRoomSceneLayers(QPainter& p, const RoomSceneInput& in, unsigned layers) {
  p.save();
  p.setClipRect(kSceneBox, Qt::IntersectClip);
  const double scale = sceneDeviceScale(p);
  const SceneStills& stills = sceneStillsFor(in, scale, p.device() ? p.device()->devicePixelRatioF() : 1.0);
  if (layers & kSceneUnder) drawScenePicture(p, stills.under, kSceneBox, scale);
  p.setRenderHint(QPainter::Antialiasing);
  if ((layers & kSceneMovingDecor) && movingWallDecorBounds(in.worldId).intersects(in.visibleBox)) {
    static SceneRandom unused(kSceneSeed);  // the moving decor draws nothing from it
    paintWallDecor(p, unused, in.worldId, in.animationValue, DecorParts::moving);
  }
  if (layers & kSceneLight) drawScenePicture(p, stills.light, kSceneBox, scale);
  if (layers & kSceneMotion) {
    paintSceneParticleList(p, in.sceneParticles, in.visibleBox);
    paintReactions(p, in.floatingReactions, scale, in.visibleBox);
  }
  if (layers & kSceneShade) drawScenePicture(p, stills.shade, kSceneBox, scale);
  p.restore();
}

void paintRoomSceneUncached(QPainter& p, const RoomSceneInput& in) {
  p.save();
  p.setClipRect(kSceneBox, Qt::IntersectClip);
  p.setRenderHint(QPainter::Antialiasing);
  SceneRandom random(kSceneSeed);  // a new generator at every paint: still details stand still
  paintSceneUnder(p, in.worldId, random, in.animationValue, DecorParts::all);
  paintSceneLight(p, in, random);
  paintSceneParticleList(p, in.sceneParticles);
  paintReactions(p, in.floatingReactions, sceneDeviceScale(p));
  paintSceneShade(p, in.tint);
  p.restore();
}

void RoomScenePainter::paint(QPainter& p, QSizeF) const { paintRoomScene(p, input_); }

void paintFloorPattern(QPainter& p, const QString& worldId) {
  p.save();
  p.setClipPath(sceneFloorPath(), Qt::IntersectClip);
  if (const auto planks = floorPlankColors(worldId)) {
    // Bands sloping down to the right, parallel to the floor's right-hand edges,
    // alternating between two shades; the clip keeps the part on the floor.
    const QPen seam(sceneColour(0x000000, 0.35), 0.8);
    const QPen grain(sceneColour(0x000000, 0.05), 0.5);
    const QColor even = blendSceneColours(planks->first, planks->second, 0.75);
    const QColor odd = blendSceneColours(planks->first, planks->second, 0.25);
    int k = 0;
    for (double d = -300; d < 1000; d += 18, ++k) {
      p.setPen(seam);
      p.setBrush(k % 2 == 0 ? even : odd);
      p.drawPolygon(QPolygonF{{0, d}, {900, d + 409.05}, {900, d + 427.05}, {0, d + 18}});
      p.setPen(grain);
      p.drawLine(QPointF(0, d + 7.2), QPointF(900, d + 416.25));
    }
  } else {
    p.setPen(worldId == QLatin1String("cyber_focus") ? QPen(sceneColour(0x18FFFF, 0.12), 1.2)
                                                     : QPen(sceneColour(0xFFFFFF, 0.04), 1));
    for (int k = 0; k <= 10; ++k) {
      const double u = k / 10.0;
      p.drawLine(QPointF(120 + 330 * u, 380 - 150 * u), QPointF(450 + 330 * u, 530 - 150 * u));
      p.drawLine(QPointF(780 - 330 * u, 380 - 150 * u), QPointF(450 - 330 * u, 530 - 150 * u));
    }
  }
  fillSceneCircle(p, QPointF(450, 230), 160,
                  sceneRadial(QPointF(450, 230), 180, {{0, sceneColour(0x000000, 0.55)}, {1, sceneColour(0x000000, 0)}}));
  p.restore();
}

void paintCeilingLamp(QPainter& p) {
  p.setPen(QPen(QColor(0x382315), 1.5));
  p.drawLine(QPointF(450, 0), QPointF(450, 110));
  p.fillRect(QRectF(447, 105, 6, 8), QColor(0xB38F4D));
  fillSceneCircle(p, QPointF(450, 116), 4.5, QColor(0xFFD54F));
  fillSceneCircle(p, QPointF(450, 116), 220,
                  sceneRadial(QPointF(450, 116), 240, {{0, sceneColour(0xFFCC80, 0.3)}, {1, sceneColour(0xFFCC80, 0)}}));
}

void paintDustAndLight(QPainter& p, SceneRandom& random) {
  for (int i = 0; i < 8; ++i) {
    const double r1 = random.real();
    const double r2 = random.real();
    const double r3 = random.real();
    fillSceneCircle(p, QPointF(250 + 400 * r1, 100 + 60 * r2), 0.8, sceneColour(0xFFFFFF, 0.05 + 0.1 * r3));
  }
  paintGlowPools(p);
  paintLightRays(p);
}

void paintGlowPools(QPainter& p) {
  const auto pool = [&](QPointF centre, double radius, double gradientRadius, QRgb rgb, double opacity) {
    fillSceneCircle(p, centre, radius, sceneRadial(centre, gradientRadius, {{0, sceneColour(rgb, opacity)}, {1, kSceneClear}}));
  };
  pool(QPointF(450, 300), 380, 400, 0xFFB366, 0.08);
  pool(QPointF(150, 300), 240, 250, 0x6699FF, 0.05);
  pool(QPointF(750, 300), 240, 250, 0x99DDFF, 0.05);
}

void paintLightRays(QPainter& p) {
  p.setPen(QPen(sceneColour(0x000000, 0.06), 0.5));
  for (int x = 150; x <= 750; x += 60) p.drawLine(QPointF(x, 100), QPointF(x - 40, 300));
  p.setPen(QPen(sceneColour(0xFFFFFF, 0.02), 0.5));
  for (int y = 100; y <= 340; y += 40) p.drawLine(QPointF(120, y), QPointF(780, y + 20));
}

double sceneDeviceScale(const QPainter& p) {
  const QTransform t = p.combinedTransform();
  const double scale = std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
  // Not rounded: a picture of exactly this scale is drawn pixel for pixel (a
  // stretched picture takes the slow scaling path).
  return std::clamp(scale, 0.1, 4.0);
}

QImage makeScenePicture(const QRectF& box, double scale, double dpr, const std::function<void(QPainter&)>& paint) {
  QImage img(std::max(1, int(std::ceil(box.width() * scale))), std::max(1, int(std::ceil(box.height() * scale))),
             QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  img.fill(Qt::transparent);
  QPainter ip(&img);
  ip.setRenderHint(QPainter::Antialiasing);
  ip.scale(scale / dpr, scale / dpr);
  ip.translate(-box.topLeft());
  paint(ip);
  return img;
}

void drawScenePicture(QPainter& p, const QImage& picture, const QRectF& box, double scale) {
  const QTransform t = p.combinedTransform();
  // The picture's scale may be bounded below the painter's (a large zoom on a
  // dense screen): then it is stretched as well.
  const bool exact = std::abs(t.m11() - scale) < 1e-9 && std::abs(t.m22() - scale) < 1e-9;
  if (t.type() > QTransform::TxScale || !exact) {
    p.drawImage(box, picture, QRectF(0, 0, box.width() * scale, box.height() * scale));
    return;
  }
  const double dpr = picture.devicePixelRatio();
  const QPointF origin = t.map(box.topLeft());
  p.save();
  p.setWorldTransform(QTransform::fromTranslate(std::round(origin.x()) / dpr, std::round(origin.y()) / dpr));
  p.drawImage(QPointF(0, 0), picture);
  p.restore();
}

std::vector<double> roomSceneCachedScalesForTests() {
  std::vector<double> scales;
  for (const SceneStills& stills : sceneStillsCache()) scales.push_back(stills.scale);
  return scales;
}

}  // namespace orv
