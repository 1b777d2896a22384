/*
 * Turns a source string into a picture and paints it centred in the widget. setSource is where it
 * starts: a web address goes to the installed ImageLoader and its picture arrives later through a
 * callback, while other sources are resolved to a bundled resource and decoded at once through a
 * shared cache. Both ways end in setState, which repaints and tells listeners. A generation
 * number, raised on every setSource, ties each download to the source that asked for it.
 */
#include "common/ui/NetworkOrAssetImage.h"

#include <QCache>
#include <algorithm>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPointer>

#include "common/ui/AppTheme.h"
#include "common/ui/Icons.h"
#include "common/ui/Widgets.h"

namespace orv::ui {

namespace {
ImageLoader* g_loader = nullptr;

// The decoded assets, their cost in KiB.
QCache<QString, QImage>& assetImageCache() {
  // Costs are counted in KiB, so the limit passed here is 16384 for 16 MiB.
  static QCache<QString, QImage> cache(kAssetImageCacheBytes / 1024);
  return cache;
}
}  // namespace

qint64 cachedAssetImageBytes() { return qint64(assetImageCache().totalCost()) * 1024; }

void forgetAssetImage(const QString& source) {
  if (const auto path = resolveAssetPath(source)) assetImageCache().remove(*path);
}

ImageLoader* ImageLoader::instance() { return g_loader; }
void ImageLoader::setInstance(ImageLoader* loader) { g_loader = loader; }

bool isWebImageSource(const QString& source) {
  return source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
}

// "assets/images/a.png" becomes ":/assets/images/a.png". An empty part is refused like "..", so
// "assets//a.png" and a bare "assets/" give none.
std::optional<QString> resolveAssetPath(const QString& source) {
  if (!source.startsWith(QLatin1String("assets/"))) return std::nullopt;
  if (source.contains(QLatin1Char('\\')) || source.contains(QLatin1Char(':'))) return std::nullopt;
  const auto parts = source.split(QLatin1Char('/'));
  for (const QString& part : parts)
    if (part.isEmpty() || part == QLatin1String("..") || part == QLatin1String(".")) return std::nullopt;
  return QStringLiteral(":/") + source;
}

QImage loadAssetImage(const QString& source, const QSize& targetSize) {
  const auto path = resolveAssetPath(source);
  if (!path) return {};
  // Kept by size: a decoded mascot pose is 1 MiB, and screens that show many
  // (the rooms' seats, the store) would otherwise keep 64 of them.
  QCache<QString, QImage>& cache = assetImageCache();
  const bool vector = path->endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
  // An SVG gets one entry per size, such as ":/assets/a.svg@48x32". Other formats are decoded at
  // full size whatever targetSize says, so one entry under the plain path serves all callers.
  const QString key = vector && targetSize.isValid()
                          ? *path + QStringLiteral("@%1x%2").arg(targetSize.width()).arg(targetSize.height())
                          : *path;
  if (QImage* hit = cache.object(key)) return *hit;
  QImageReader reader(*path);
  // The bundled files are what their names say: the reader goes by the name
  // alone (Qt's own PNG reader for .png), instead of loading every image
  // format plugin to ask each whether it reads the file.
  reader.setAutoDetectImageFormat(false);
  reader.setFormat(QFileInfo(*path).suffix().toLower().toLatin1());
  if (vector && targetSize.isValid()) {
    // The aspect ratio is kept: a 24 x 24 drawing asked for at 100 x 50 is rendered at 50 x 50.
    QSize s = reader.size();
    if (s.isValid()) reader.setScaledSize(s.scaled(targetSize, Qt::KeepAspectRatio));
  }
  QImage img = reader.read();
  if (img.isNull()) return {};
  // The cache owns the copy and may delete it at once, so img itself is what gets returned. The
  // minimum of 1 makes pictures under 1 KiB count towards the limit too.
  cache.insert(key, new QImage(img), std::max<qsizetype>(1, img.sizeInBytes() / 1024));  // an image above it is not kept
  return img;
}

NetworkOrAssetImage::NetworkOrAssetImage(const QString& source, std::optional<qreal> width, std::optional<qreal> height,
                                         QWidget* parent)
    : QWidget(parent), width_(width), height_(height) {
  setAttribute(Qt::WA_TranslucentBackground);
  if (width_ && height_) setFixedSize(int(*width_), int(*height_));
  setSource(source);
}

void NetworkOrAssetImage::setSource(const QString& source) {
  source_ = source;
  image_ = QImage();
  // Must change before anything else can answer: a download started for the previous source still
  // holds the old number.
  const int gen = ++generation_;
  if (spinner_) {
    spinner_->deleteLater();
    spinner_ = nullptr;
  }
  if (isWebImageSource(source)) {
    const QUrl url(source, QUrl::StrictMode);
    ImageLoader* loader = ImageLoader::instance();
    if (!url.isValid() || !loader || !loader->accepts(url)) {
      setState(State::Failed);
      return;
    }
    setState(State::Loading);
    spinner_ = new Spinner(this, 20, 1.5);
    spinner_->setColor(withAlpha(Qt::white, 0.38));
    placeSpinner();
    spinner_->show();
    QPointer<NetworkOrAssetImage> self(this);
    loader->load(url, this, [self, gen](const QImage& img) {
      // If A is requested as generation 1 and B as generation 2, A's late answer carries 1 and is
      // dropped here, leaving B's spinner and state alone.
      if (!self || gen != self->generation_) return;
      if (self->spinner_) {
        self->spinner_->deleteLater();
        self->spinner_ = nullptr;
      }
      // Stored before setState, so that a stateChanged listener already finds the new picture in
      // image().
      self->image_ = img;
      self->setState(img.isNull() ? State::Failed : State::Loaded);
      self->updateGeometry();
    });
    return;
  }
  // A missing side becomes -1 and makes the size invalid, so an SVG with only one side given is
  // rendered at its natural size. With both, the size is in device pixels: 40 x 40 at a ratio of 2
  // asks for 80 x 80.
  const QSize target(width_ ? int(*width_) : -1, height_ ? int(*height_) : -1);
  image_ = loadAssetImage(source, target.isValid() ? target * devicePixelRatioF() : QSize());
  setState(image_.isNull() ? State::Failed : State::Loaded);
  updateGeometry();
}

void NetworkOrAssetImage::setState(State s) {
  state_ = s;
  update();
  Q_EMIT stateChanged(s);
}

// With one side given the other follows the picture's proportions: width 100 and a 200 x 50
// picture give 100 x 25. Until a picture is there a 24 x 24 square stands in, so the same width
// gives 100 x 100. The lower bound of 1 prevents a division by zero.
QSize NetworkOrAssetImage::sizeHint() const {
  const QSizeF natural = image_.isNull() ? QSizeF(24, 24) : QSizeF(image_.size()) / image_.devicePixelRatio();
  if (width_ && height_) return QSize(int(*width_), int(*height_));
  if (width_) return QSize(int(*width_), int(natural.height() * *width_ / std::max<qreal>(1, natural.width())));
  if (height_) return QSize(int(natural.width() * *height_ / std::max<qreal>(1, natural.height())), int(*height_));
  return natural.toSize();
}

void NetworkOrAssetImage::placeSpinner() {
  if (spinner_) spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void NetworkOrAssetImage::resizeEvent(QResizeEvent*) { placeSpinner(); }

void NetworkOrAssetImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  if (state_ == State::Loaded && !image_.isNull()) {
    const QSizeF natural = QSizeF(image_.size()) / image_.devicePixelRatio();
    // Scales up as well as down: a 200 x 100 picture in a 100 x 100 box is drawn at 100 x 50,
    // starting 25 below the top.
    const QSizeF fitted = natural.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    p.drawImage(target, image_);
  } else if (state_ == State::Failed) {
    const qreal s = std::min<qreal>(24, std::min(width(), height()));
    paintIcon(p, Icon::BrokenImage, QRectF((width() - s) / 2, (height() - s) / 2, s, s), withAlpha(Qt::white, 0.70));
  }
}

}  // namespace orv::ui
