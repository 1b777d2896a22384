#pragma once
// Painting helpers shared by the screens: gradients (linear, radial, sweep),
// box shadows, Gaussian-like blur, rounded shapes and easing curves.
#include <QBrush>
#include <QColor>
#include <QEasingCurve>
#include <QGradientStops>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPixmap>
#include <QPoint>
#include <QRectF>
#include <functional>
#include <optional>

class QPainter;

class QRegion;

namespace orv::ui {

// Stops spread evenly from 0 to 1.
QGradientStops evenStops(std::initializer_list<QColor> colors);
// From start to end point (e.g. rect.topLeft() -> rect.bottomRight() for a diagonal).
QBrush linearGradient(QPointF start, QPointF end, const QGradientStops& stops);
QBrush verticalGradient(const QRectF& r, const QGradientStops& stops);
QBrush horizontalGradient(const QRectF& r, const QGradientStops& stops);
QBrush diagonalGradient(const QRectF& r, const QGradientStops& stops);  // top left -> bottom right
QBrush radialGradient(QPointF center, qreal radius, const QGradientStops& stops);
// Sweep (conic) gradient; angles in degrees, clockwise from 3 o'clock as on screen.
QBrush sweepGradient(QPointF center, qreal startAngleDeg, const QGradientStops& stops);

QPainterPath roundedRect(const QRectF& r, qreal radius);

// A box shadow as CSS/toolkits draw it: the shape grown by spread, moved by
// offset, blurred with the given blur radius (sigma ≈ blur / 2), drawn under r.
// The blurred shape is kept in a shared cache unless the caller keeps what it
// draws itself (cache false).
void drawBoxShadow(QPainter& p, const QRectF& r, qreal cornerRadius, const QColor& color, qreal blurRadius,
                   qreal spread = 0, QPointF offset = {}, bool cache = true);
// Drops the blurred shapes kept for drawBoxShadow and drawBlurredEllipse: for a
// picture that has just drawn its shadows into a cache of its own.
void forgetSharedShadows();
// The oval inscribed in r, filled with colour and blurred with a Gaussian of
// sigma (logical units); the blurred picture is cached per size and colour.
void drawBlurredEllipse(QPainter& p, const QRectF& r, const QColor& color, qreal sigma);

// Blurs img in place (three box passes ≈ Gaussian with this sigma, in pixels).
void blurImage(QImage& img, qreal sigma);
// A blurred copy; large sigmas are blurred at a reduced size for speed.
QImage blurred(const QImage& img, qreal sigma);

// A cached picture cut to its pixels that are not fully transparent (drawn
// over anything, those change nothing): bands of at most kRows device rows,
// each cut to its own columns, with where each starts in the picture's logical
// units. A round glow fills only about four fifths of its square, so its
// corners are not kept. At a fractional pixel ratio a cut would not start on a
// whole device pixel once placed, so the picture is kept whole.
struct TrimmedPixmap {
  static constexpr int kRows = 32;
  struct Piece {
    QPixmap pixmap;
    QPoint offset;
  };
  QList<Piece> pieces;
  bool isNull() const { return pieces.isEmpty(); }
  qint64 bytes() const;
  // Draws the picture with its top left corner at `at`; only the pieces that
  // meet `region` (logical units, where the picture is drawn) when one is given.
  // The pieces go in bands of at most 64 device rows: the raster engine hands
  // taller blends to its worker threads, whose wake-ups cost more than the copy.
  void draw(QPainter& p, QPoint at, const QRegion* region = nullptr) const;
};
TrimmedPixmap trimmedToContent(const QPixmap& pm);

// The pictures of an animation's steps, each made once: the step drawn last is
// kept as it is, the others deflated, the same pixels once unpacked. A pulse
// shows a new step a few times a second, and unpacking one costs a fraction
// of a millisecond; the mascot card's 9 steps and the Start button's 17 kept
// as they are hold 4.5 MB, packed 0.7 MB. A step that zlib fails to deflate
// or inflate is made again when next shown.
class SteppedPictures {
 public:
  // Forgets every step; there are steps of them from now on.
  void reset(int steps);
  int steps() const { return int(packed_.size()); }
  // Whether step has been made (it is shown or packed).
  bool made(int step) const;
  // Whether every step has been made.
  bool complete() const;
  // The picture of step (0 <= step < steps()), made by make the first time.
  const TrimmedPixmap& at(int step, const std::function<TrimmedPixmap()>& make);
  // The bytes held: the shown step's pixels and the others packed.
  qint64 bytes() const;

 private:
  struct PackedPiece {
    QByteArray bytes;  // deflated pixels
    QSize size;
    QImage::Format format = QImage::Format_Invalid;
    qreal dpr = 1;
    QPoint offset;
  };
  struct Packed {
    bool made = false;
    QList<PackedPiece> pieces;
  };
  friend struct SteppedPicturesProbe;  // the tests' look at the packed bytes

  // Not made when zlib fails.
  static Packed pack(const TrimmedPixmap& picture);
  // Nothing when zlib fails.
  static std::optional<TrimmedPixmap> unpack(const Packed& packed);

  QList<Packed> packed_;
  int shownStep_ = -1;
  TrimmedPixmap shown_;
};

// Cubic Bézier easing with control points (x1, y1) and (x2, y2).
QEasingCurve cubicBezier(qreal x1, qreal y1, qreal x2, qreal y2);
inline QEasingCurve easeOutCubic() { return QEasingCurve(QEasingCurve::OutCubic); }
// Ease-out with control points (0, 0, 0.58, 1).
inline QEasingCurve easeOut() { return cubicBezier(0.0, 0.0, 0.58, 1.0); }
// Ease-in-out exponential-like curve with control points (1, 0, 0, 1).
inline QEasingCurve easeInOutExpo() { return cubicBezier(1.0, 0.0, 0.0, 1.0); }

}  // namespace orv::ui
