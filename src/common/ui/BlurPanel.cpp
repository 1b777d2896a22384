/*
 * Paints a rounded panel in a fixed order: shadow, blurred backdrop, translucent fill, border. The
 * setters store a value and ask for a repaint; the shadow's size also sets the contents margins,
 * from which panelRect() gets the visible shape. The backdrop is fetched again at each paint, from
 * the enclosing modal layer if there is one and otherwise from the source widget. With neither, or
 * with a sigma of 0, just the fill is drawn behind the content.
 */
#include "common/ui/BlurPanel.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"

namespace orv::ui {

BlurPanel::BlurPanel(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  updateMargins();
}

void BlurPanel::setBlurSigma(qreal sigma) {
  sigma_ = sigma;
  update();
}
void BlurPanel::setCornerRadius(qreal radius) {
  radius_ = radius;
  update();
}
void BlurPanel::setFill(const QColor& fill) {
  fill_ = fill;
  update();
}
void BlurPanel::setBorder(const QColor& color, qreal width) {
  border_ = color;
  borderWidth_ = width;
  update();
}
void BlurPanel::setShadow(const QColor& color, qreal blurRadius, qreal spread) {
  shadow_ = color;
  shadowBlur_ = blurRadius;
  shadowSpread_ = spread;
  // Has to follow the assignments, because the margins are computed from the stored shadow.
  updateMargins();
  update();
}
void BlurPanel::setBackdropSource(QWidget* source) {
  source_ = source;
  update();
}

int BlurPanel::shadowMargin() const {
  // An invisible shadow takes no room. Otherwise the sum is rounded up: spread 2 and blur 12.5
  // give 15.
  if (shadow_.alpha() == 0) return 0;
  return int(std::ceil(shadowSpread_ + shadowBlur_));
}

void BlurPanel::updateMargins() {
  const int m = shadowMargin();
  setContentsMargins(m, m, m, m);
}

QRect BlurPanel::panelRect() const { return contentsRect(); }

void BlurPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF panel = panelRect();
  if (shadow_.alpha() > 0) {
    // The shadow shows only outside the panel (its fill is translucent).
    QPainterPath outside;
    outside.addRect(rect());
    p.save();
    p.setClipPath(outside.subtracted(roundedRect(panel, radius_)));
    drawBoxShadow(p, panel, radius_, shadow_, shadowBlur_, shadowSpread_);
    p.restore();
  }
  p.save();
  p.setClipPath(roundedRect(panel, radius_));
  if (ModalLayer* layer = ModalLayer::of(this); layer && sigma_ > 0) {
    const QImage back = layer->blurredBackdrop(sigma_);
    const qreal dpr = back.devicePixelRatio();
    // The panel's place within the layer, scaled by the image's own ratio, picks the part of the
    // backdrop right behind it.
    const QPointF origin = mapTo(layer, panel.topLeft().toPoint());
    p.drawImage(panel, back, QRectF(origin * dpr, panel.size() * dpr));
  } else if (source_ && sigma_ > 0) {
    // Both positions are taken through the source's window, so the panel need not be a child of
    // the source but must be in the same window.
    const QPoint origin = mapTo(source_->window(), panel.topLeft().toPoint()) -
                          source_->mapTo(source_->window(), QPoint(0, 0));
    const QRect region(origin, panel.size().toSize());
    QImage img(region.size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(devicePixelRatioF());
    img.fill(Qt::transparent);
    // DrawChildren is left out, so the source's child widgets are missing from the picture; this
    // also keeps a panel inside the source from rendering itself again.
    source_->render(&img, QPoint(), QRegion(region), QWidget::DrawWindowBackground);
    p.drawImage(panel, blurred(img, sigma_));
  }
  p.fillRect(panel, fill_);
  p.restore();
  if (borderWidth_ > 0 && border_.alpha() > 0) {
    p.setPen(QPen(border_, borderWidth_));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the outline moves in by half its width to stay inside the
    // panel: width 1 and radius 20 draw at 0.5 with radius 19.5.
    const qreal h = borderWidth_ / 2;
    p.drawRoundedRect(panel.adjusted(h, h, -h, -h), radius_ - h, radius_ - h);
  }
}

}  // namespace orv::ui
