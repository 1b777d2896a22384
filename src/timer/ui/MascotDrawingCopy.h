#pragma once
// The copy of a mascot pose that a picture keeps for drawing: pose pictures
// are large (512 px), so it is scaled once to twice the drawn size and every
// frame of the card's bobbing draws from it. Header only: the build's tool
// that makes the timer card's copies ahead (tools/card-poses) scales with it
// too, so the copies it makes are these pixels.
#include <QImage>
#include <QSize>

namespace orv {

inline QSize mascotDrawingLimit(QSize target) { return target * 2; }

// img itself when it is no larger than the limit (or target is not valid).
inline QImage mascotDrawingCopy(const QImage& img, QSize target) {
  if (!target.isValid()) return img;
  const QSize limit = mascotDrawingLimit(target);
  if (img.width() <= limit.width() && img.height() <= limit.height()) return img;
  return img.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace orv
