#include "timer/ui/MascotPicture.h"

#include <QPainter>
#include <QPointer>
#include <QUrl>

#include "common/ui/NetworkOrAssetImage.h"
#include "progression/ui/MascotAssets.h"

namespace orv {

namespace {
// Pose pictures are large; keep a copy at twice the drawn size so every frame
// of the bobbing animation does not scale the full image again.
QImage scaledForDrawing(const QImage& img, QSize target) {
  if (!target.isValid()) return img;
  const QSize limit = target * 2;
  if (img.width() <= limit.width() && img.height() <= limit.height()) return img;
  return img.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
}  // namespace

MascotPicture::MascotPicture(QSize targetSize, QObject* parent) : QObject(parent), target_(targetSize) {
  ensureImageResources();
}

void MascotPicture::setCandidates(const QStringList& images) {
  if (images == candidates_) return;
  candidates_ = images;
  ++generation_;
  tryFrom(0);
}

void MascotPicture::tryFrom(int index) {
  const int gen = generation_;
  for (int i = index; i < candidates_.size(); ++i) {
    const QString& candidate = candidates_.at(i);
    if (ui::isWebImageSource(candidate)) {
      const QUrl url(candidate, QUrl::StrictMode);
      ui::ImageLoader* loader = ui::ImageLoader::instance();
      if (!url.isValid() || !loader || !loader->accepts(url)) continue;
      // Keep what is shown until the download answers.
      loading_ = true;
      QPointer<MascotPicture> self(this);
      loader->load(url, this, [self, gen, i, candidate](const QImage& img) {
        if (!self || gen != self->generation_) return;
        self->loading_ = false;
        if (img.isNull()) {
          self->tryFrom(i + 1);
          return;
        }
        self->source_ = candidate;
        self->image_ = scaledForDrawing(img, self->target_);
        Q_EMIT self->changed();
      });
      return;
    }
    const QImage img = ui::loadAssetImage(candidate, target_);
    if (img.isNull()) continue;
    loading_ = false;
    source_ = candidate;
    image_ = scaledForDrawing(img, target_);
    // Only the copy is drawn: the full decode (1 MiB for a pose) is not kept.
    if (image_.cacheKey() != img.cacheKey()) ui::forgetAssetImage(candidate);
    Q_EMIT changed();
    return;
  }
  loading_ = false;
  source_.clear();
  image_ = QImage();
  Q_EMIT changed();
}

void MascotPicture::paint(QPainter& p, const QRectF& box) const {
  if (image_.isNull()) return;
  const QSizeF natural = QSizeF(image_.size()) / image_.devicePixelRatio();
  const QSizeF fitted = natural.scaled(box.size(), Qt::KeepAspectRatio);
  const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
                      fitted.height());
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, image_);
  p.restore();
}

}  // namespace orv
