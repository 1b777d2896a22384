#pragma once
// The illustrated room of the study room screen: two walls meeting at a back
// corner, a diamond floor, the world's wall decor, a hanging lamp, dust and
// soft light, a shadow under every seat, the drifting particles, the rising
// reactions, a vignette and the time-of-day tint, all in the fixed 900 × 650
// scene coordinates (the room screen scales and pans them).
//
// Everything that does not move is painted once into pictures kept per world,
// seat points and device scale; a frame draws those pictures, the moving decor,
// the particles and the reactions. paintRoomSceneUncached paints every step
// live and gives the same picture. Each reaction emoji is rendered once per
// size and scale (the colour face's glyphs are compressed bitmaps).
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cmath>
#include <functional>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "rooms/SceneParticles.h"

class QPainter;

class QStaticText;

namespace orv {

struct RoomSceneInput {
  QString worldId;        // the room's environmentId
  int seatedCount = 0;    // the length of the seated members list (one shadow each)
  std::function<QPointF(int)> seatPositionFor;  // seat index -> scene point
  const std::vector<SceneParticle>* sceneParticles = nullptr;       // read only, may be null
  const std::vector<FloatingReaction>* floatingReactions = nullptr;  // read only, may be null
  double animationValue = 0;  // the 10-second ambient animation, in [0, 1)
  QColor tint = Qt::transparent;  // the time-of-day tint, over everything
  // The part of the scene being painted (the painter's clip, in scene units):
  // particles, reactions and moving decor wholly outside it are skipped.
  QRectF visibleBox{0, 0, 900, 650};
};

// The whole scene into p's 0 … 900 × 0 … 650 box (nothing outside it).
void paintRoomScene(QPainter& p, const RoomSceneInput& input);

// The scene's layers, bottom to top: what paintRoomScene paints is all of them
// in this order. A caller that keeps a composed picture of the still layers
// (the room screen's view) paints only the layers above it where things moved.
enum SceneLayer : unsigned {
  kSceneUnder = 1,         // walls, floor, pattern, corner edges, the decor's still parts
  kSceneMovingDecor = 2,   // the decor's moving parts (rain, flame, trace, wave, clock hand)
  kSceneLight = 4,         // lamp, dust, glow pools, rays, floor light, seat shadows
  kSceneMotion = 8,        // particles and reactions
  kSceneShade = 16,        // vignette and tint
  kSceneAllLayers = 31,
};
void paintRoomSceneLayers(QPainter& p, const RoomSceneInput& input, unsigned layers);
// The same, every step painted live (the reference the cached pictures follow).
void paintRoomSceneUncached(QPainter& p, const RoomSceneInput& input);

// A painter object for callers that keep one per build: paint ignores the size
// it is given (the scene is always 900 × 650) and every rebuild repaints.
class RoomScenePainter {
 public:
  explicit RoomScenePainter(RoomSceneInput input) : input_(std::move(input)) {}
  void paint(QPainter& p, QSizeF size) const;
  bool shouldRepaint(const RoomScenePainter&) const { return true; }
  const RoomSceneInput& input() const { return input_; }

 private:
  RoomSceneInput input_;
};

// The steps of the scene that stand on their own.
void paintFloorPattern(QPainter& p, const QString& worldId);
void paintCeilingLamp(QPainter& p);
void paintDustAndLight(QPainter& p, SceneRandom& random);
void paintGlowPools(QPainter& p);
void paintLightRays(QPainter& p);

// x·a/255 per channel of a premultiplied pixel (a in 0 … 255), rounded as the
// raster engine rounds it: the step of its blends that the room's own blends take.
inline quint32 scenePixelByteMul(quint32 x, quint32 a) {
  quint32 t = (x & 0xff00ff) * a;
  t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  quint32 u = ((x >> 8) & 0xff00ff) * a;
  u = (u + ((u >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return u | t;
}

#ifdef __SSE2__
// scenePixelByteMul of eight 16-bit channels (two pixels unpacked) by the
// alphas beside them: channels·alpha/255 in 16 bits, rounded the same way.
inline __m128i sceneChannelsByteMul(__m128i channels, __m128i alpha) {
  const __m128i t = _mm_mullo_epi16(channels, alpha);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
}

// 255 − each pixel's alpha, in each of its channels (two pixels unpacked).
inline __m128i sceneChannelsInverseAlpha(__m128i channels) {
  return _mm_sub_epi16(_mm_set1_epi16(255), _mm_shufflehi_epi16(_mm_shufflelo_epi16(channels, 0xff), 0xff));
}
#endif

// Places the device coordinate v on a grid of phases steps a pixel: returns
// the step within the pixel (0 … phases − 1) and sets whole to the pixel, v
// rounded to the nearest step. Small cached pictures, rendered once per step,
// are drawn at whole with the picture of that step.
inline int placeSceneSubPixel(double v, int phases, int& whole) {
  const long steps = std::lround(v * phases);
  whole = int(std::floor(double(steps) / phases));
  return int(steps - long(whole) * phases);
}

// The 32-bit image p paints straight into, where small pictures placed at
// whole device pixels may be blended by hand (blendScenePicture) instead of
// drawn by p, and the device rect within p's clip where they may: at a device
// pixel ratio of 1, with the source-over composition, no system clip and a
// clip of at most one rect. Null elsewhere.
QImage* sceneDirectImage(const QPainter& p, QRect& area);
// Blends a premultiplied picture over the 32-bit image dst with its corner at
// the device pixel at, as the raster engine blends an image drawn there at
// the painter's opacity intOpacity (0 … 256): the same arithmetic, without a
// painter call and its state changes.
// With spans (the columns [first, end) of each row of the picture that hold a
// pixel not transparent), only those columns are read and blended.
void blendScenePicture(QImage& dst, const QImage& picture, const QPoint& at, int intOpacity,
                       const std::pair<int, int>* spans = nullptr);
// Draws a short text laid out in text (and in font), in colour, with its
// corner at at and the painter's opacity times opacity. Where p only moves and
// evenly scales, the text is drawn from a picture of it at full opacity,
// rendered once per text, device scale and sub-pixel offset (in sixteenths of
// a pixel across, eighths down) and placed at whole device pixels: laying the
// glyphs out and blending them anew costs many times more at each frame.
// Placing the picture moves the text by at most 1/32 pixel across and 1/16
// down. The picture holds what lies within 3
// units of the text's box, and 6 to its right (an italic's lean).
void drawSceneStaticText(QPainter& p, const QPointF& at, const QStaticText& text, const QFont& font,
                         const QColor& colour, double opacity);
// The same with sceneDirectImage(p, directArea) found by the caller for p's
// present state (many texts drawn in one state).
void drawSceneStaticText(QPainter& p, const QPointF& at, const QStaticText& text, const QFont& font,
                         const QColor& colour, double opacity, QImage* direct, const QRect& directArea);
// The part of a premultiplied 32-bit picture that holds every pixel not
// transparent (empty: none), for a small picture to be cut down to it.
QRect scenePictureShownRect(const QImage& picture);

// Pictures of parts of the scene, painted once and drawn at every frame.
// Device pixels per scene unit under p's whole transform (the device's pixel
// ratio included), bounded to 0.1 … 4 (a picture's memory).
double sceneDeviceScale(const QPainter& p);
// A picture of the scene rectangle box at scale device pixels per scene unit,
// for a device of pixel ratio dpr; paint draws in scene coordinates.
QImage makeScenePicture(const QRectF& box, double scale, double dpr, const std::function<void(QPainter&)>& paint);
// Draws a picture made for box: pixel for pixel (its corner on a device pixel)
// when p only moves and scales by the picture's own scale, stretched otherwise.
void drawScenePicture(QPainter& p, const QImage& picture, const QRectF& box, double scale);

// The device scales of the kept still pictures, most recently used first (at
// most three: a few worlds or zoom levels).
std::vector<double> roomSceneCachedScalesForTests();

}  // namespace orv
