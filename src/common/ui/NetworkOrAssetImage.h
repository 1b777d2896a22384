#pragma once
// An image from the network or from the app's own assets, fitted inside the
// given box with its aspect ratio kept.
//  - "http://…" or "https://…" (lower-case scheme) loads through the image
//    loader; while it loads a 20 × 20 spinner shows, on failure the failure box.
//    Without a loader, or for a host the loader does not serve, the failure box
//    shows at once and nothing touches the network.
//  - anything else is an asset path such as "assets/images/orvy_free.png",
//    served from the bundled resources (":/assets/…"). Only relative paths
//    under assets/ resolve; an absolute path, "..", a backslash or another
//    scheme shows the failure box.
#include <QImage>
#include <QObject>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

namespace orv::ui {

class Spinner;

// The image download cache's loading side (set by the storage layer).
class ImageLoader {
 public:
  virtual ~ImageLoader() = default;
  static ImageLoader* instance();
  static void setInstance(ImageLoader* loader);  // not owned

  // Whether this loader serves the address (its storage host).
  virtual bool accepts(const QUrl& url) const = 0;
  // Loads asynchronously and calls done on the UI thread with the image (a null
  // image on failure), unless context was destroyed first.
  virtual void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> done) = 0;
};

bool isWebImageSource(const QString& source);
// The resource path of an asset source, or none when it is not a safe asset path.
std::optional<QString> resolveAssetPath(const QString& source);
// The asset as an image (cached), or a null image when it cannot be loaded.
// SVG assets are rendered at targetSize when given.
QImage loadAssetImage(const QString& source, const QSize& targetSize = QSize());
// The decoded assets kept for the next call stay within this many bytes
// (the least recently used go first).
inline constexpr qint64 kAssetImageCacheBytes = 16 * 1024 * 1024;
qint64 cachedAssetImageBytes();
// Drops the asset's decoded picture from the cache: for a caller that keeps
// only a smaller copy of it, so the full decode is not held as well.
void forgetAssetImage(const QString& source);

class NetworkOrAssetImage : public QWidget {
  Q_OBJECT
 public:
  enum class State { Loading, Loaded, Failed };

  NetworkOrAssetImage(const QString& source, std::optional<qreal> width = std::nullopt,
                      std::optional<qreal> height = std::nullopt, QWidget* parent = nullptr);

  void setSource(const QString& source);
  QString source() const { return source_; }
  State state() const { return state_; }
  const QImage& image() const { return image_; }
  QSize sizeHint() const override;

 Q_SIGNALS:
  void stateChanged(orv::ui::NetworkOrAssetImage::State state);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setState(State s);
  void placeSpinner();
  QString source_;
  std::optional<qreal> width_;
  std::optional<qreal> height_;
  State state_ = State::Loading;
  QImage image_;
  Spinner* spinner_ = nullptr;
  int generation_ = 0;
};

}  // namespace orv::ui
