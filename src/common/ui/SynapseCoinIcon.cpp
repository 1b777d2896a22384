/*
 * Paints a coin from an image asset loaded once in the constructor, or draws a simple vector coin
 * when that image is null. Both are laid out in a square of the exact fractional size, while the
 * widget itself takes whole pixels.
 */
#include "common/ui/SynapseCoinIcon.h"

#include <QPainter>
#include <cmath>

#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Paint.h"

namespace orv::ui {

SynapseCoinIcon::SynapseCoinIcon(qreal size, QWidget* parent) : QWidget(parent), size_(size) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Rounds up so the coin is not cut off: 24.5 gives a 25 pixel widget.
  const int px = int(std::ceil(size));
  setFixedSize(px, px);
  image_ = loadAssetImage(QString::fromLatin1(kSynapseCoinAsset));
}

QSize SynapseCoinIcon::sizeHint() const { return {int(std::ceil(size_)), int(std::ceil(size_))}; }

void SynapseCoinIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(0, 0, size_, size_);
  if (!image_.isNull()) {
    // Keeps the proportions and centres the rest: a 200 by 100 image at size 40 becomes 40 by 20,
    // placed 10 down.
    const QSizeF fitted = QSizeF(image_.size()).scaled(box.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF((size_ - fitted.width()) / 2, (size_ - fitted.height()) / 2, fitted.width(), fitted.height()),
                image_);
    return;
  }
  // Fallback coin: a gold disc with a darker rim and a small spark.
  const QRectF disc = box.adjusted(size_ * 0.04, size_ * 0.04, -size_ * 0.04, -size_ * 0.04);
  // The rim straddles the disc's edge: at size 100 it reaches 3.5 outwards, within the inset of 4.
  p.setPen(QPen(QColor(0xB7791F), std::max<qreal>(1, size_ * 0.07)));
  p.setBrush(radialGradient(disc.center() - QPointF(size_ * 0.15, size_ * 0.15), size_ * 0.7,
                            evenStops({QColor(0xFDE68A), QColor(0xF59E0B)})));
  p.drawEllipse(disc);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFFFBEB));
  const QPointF c = disc.center();
  const qreal r = size_ * 0.2;
  QPolygonF spark;
  for (int i = 0; i < 8; ++i) {
    const qreal a = i * M_PI / 4;
    // Long and short points alternate, making a four-pointed star: at size 100 the tips lie 20
    // from the centre and the notches 7.
    const qreal len = (i % 2 == 0) ? r : r * 0.35;
    spark << c + QPointF(std::cos(a) * len, std::sin(a) * len);
  }
  p.drawPolygon(spark);
}

}  // namespace orv::ui
