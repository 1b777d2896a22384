#pragma once
// The wall decor of the room scene: per world a rainy window, a framed notice,
// a bookshelf, an anatomy chart, a fireplace, a heart monitor, a code screen,
// a pink zig-zag or a clock, in the 900 × 650 scene coordinates.
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

namespace orv {

class SceneRandom;

// Which parts of the items to draw: everything, only what stands still, or
// only what moves with the animation value (rain, flame, heart trace, code
// wave, clock hand). No item's still part covers an earlier item's moving
// part, so the still parts followed by the moving parts paint what all does.
enum class DecorParts { all, still, moving };

// The world's items in their order; t in [0, 1) is the 10-second animation
// value. Only the bookshelf draws from the generator (in the still parts).
void paintWallDecor(QPainter& p, SceneRandom& random, const QString& worldId, double t,
                    DecorParts parts = DecorParts::all);
// A box holding every place the world's moving parts reach at any t (empty
// for a world without any): what can change from one frame to the next.
QRectF movingWallDecorBounds(const QString& worldId);
// Small boxes, within those bounds, holding every pixel the moving parts paint
// at t: what a frame paints again for them.
std::vector<QRectF> movingWallDecorBoxes(const QString& worldId, double t);
// The shelf board with its shadow and twelve books whose heights and colours
// come from the generator.
void paintBookshelf(QPainter& p, SceneRandom& random);

}  // namespace orv
