/*
 * Turns a list of picture sources into one image and paints it. setCandidates hands the list to
 * tryFrom, which walks it in order: a web source passes control to the image loader and resumes in
 * its callback, a bundled one is settled at once. show() records the outcome and emits changed.
 * The pixels of a premade picture can be dropped by releaseImage and are read back by image(),
 * which paint goes through.
 */
#include "timer/ui/MascotPicture.h"

#include <QPainter>
#include <QPointer>
#include <QResource>
#include <QUrl>
#include <utility>

#include "common/ui/NetworkOrAssetImage.h"
#include "progression/ui/MascotAssets.h"
#include "timer/ui/MascotDrawingCopy.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerCardPoseResources() { Q_INIT_RESOURCE(card_poses); }

namespace orv {

QString premadeDrawingCopyPath(const QString& source, QSize target) {
  const auto path = ui::resolveAssetPath(source);
  if (!path || !target.isValid()) return {};
  const QSize limit = mascotDrawingLimit(target);
  // mid(2) drops the path's first two characters because the prefix brings its own ":/": for
  // ":/a/b.png" and a limit of 96x96 the result is ":/scaled/96x96/a/b.png".
  return QStringLiteral(":/scaled/%1x%2/").arg(limit.width()).arg(limit.height()) + path->mid(2);
}

QImage premadeDrawingCopy(const QString& source, QSize target) {
  // The static initialiser registers the resources once, on the first call, ahead of the lookup
  // below.
  static const bool registered = (registerCardPoseResources(), true);
  Q_UNUSED(registered);
  const QString path = premadeDrawingCopyPath(source, target);
  if (path.isEmpty()) return {};
  const QResource stored(path);
  if (!stored.isValid()) return {};
  // Decompressed into the bytes the picture keeps (viewed in place if stored plain).
  return fromStoredPixels(stored.uncompressedData());
}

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
        // setCandidates raises generation_, so an answer for a replaced list stops here and leaves
        // loading_ to the newer one.
        if (!self || gen != self->generation_) return;
        self->loading_ = false;
        if (img.isNull()) {
          self->tryFrom(i + 1);
          return;
        }
        self->show(candidate, mascotDrawingCopy(img, self->target_));
      });
      return;
    }
    // The copy made at build time for this size, when there is one: the full
    // picture is not decoded then.
    if (QImage copy = premadeDrawingCopy(candidate, target_); !copy.isNull()) {
      loading_ = false;
      show(candidate, std::move(copy), true);
      return;
    }
    const QImage img = ui::loadAssetImage(candidate, target_);
    if (img.isNull()) continue;
    loading_ = false;
    QImage copy = mascotDrawingCopy(img, target_);
    // Only the copy is drawn: the full decode (1 MiB for a pose) is not kept.
    if (copy.cacheKey() != img.cacheKey()) ui::forgetAssetImage(candidate);
    show(candidate, std::move(copy));
    return;
  }
  // An empty list ends here too: source and image are cleared, and changed is still emitted.
  loading_ = false;
  show({}, {});
}

void MascotPicture::show(const QString& source, QImage image, bool premade) {
  source_ = source;
  image_ = std::move(image);
  premade_ = premade;
  // Without this, a release of the previous picture would make image() read over the new one.
  released_ = false;
  ++revision_;
  Q_EMIT changed();
}

const QImage& MascotPicture::image() const {
  if (released_) {
    image_ = premadeDrawingCopy(source_, target_);
    released_ = false;
  }
  return image_;
}

void MascotPicture::releaseImage() {
  // Other pictures would need a new download or decode, so their pixels stay.
  if (!premade_ || released_ || image_.isNull()) return;
  image_ = QImage();
  released_ = true;
}

void MascotPicture::paint(QPainter& p, const QRectF& box) const {
  const QImage& img = image();
  if (img.isNull()) return;
  // Dividing by the pixel ratio gives the logical size. A 200x100 picture in a 100x100 box is
  // fitted to 100x50 and starts 25 below the box's top.
  const QSizeF natural = QSizeF(img.size()) / img.devicePixelRatio();
  const QSizeF fitted = natural.scaled(box.size(), Qt::KeepAspectRatio);
  const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
                      fitted.height());
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, img);
  p.restore();
}

}  // namespace orv
