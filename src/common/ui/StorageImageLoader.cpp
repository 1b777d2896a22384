/*
 * Serves images from a memory cache keyed by the fully encoded URL, or fetches and decodes them in
 * a coroutine. A cache hit or an absent storage service calls done before load() returns; a fetch
 * that fails gives a null image.
 */
#include "common/ui/StorageImageLoader.h"

#include <qcoro/qcorotask.h>

#include <QPointer>

#include "platform/storage/StorageService.h"

namespace orv::ui {

StorageImageLoader::StorageImageLoader(int budgetKb) : cache_(budgetKb) {}

bool StorageImageLoader::accepts(const QUrl& url) const {
  auto* storage = storage::StorageService::instance();
  return storage && storage->isDownloadURL(url.toString(QUrl::FullyEncoded));
}

void StorageImageLoader::load(const QUrl& url, QObject* context, std::function<void(const QImage&)> done) {
  const QString key = url.toString(QUrl::FullyEncoded);
  if (QImage* hit = cache_.object(key)) {
    done(*hit);
    return;
  }
  auto* storage = storage::StorageService::instance();
  if (!storage) {
    done(QImage());
    return;
  }
  // The values are parameters, not captures, because the coroutine keeps its parameters while the
  // lambda object is gone after this statement.
  [](StorageImageLoader* self, storage::StorageService* storage, QString key, QPointer<QObject> context,
     std::function<void(const QImage&)> done) -> QCoro::Task<void> {
    QImage img;
    try {
      img = QImage::fromData(co_await storage->fetchURL(key));
    } catch (...) {
      img = QImage();  // the failure box shows
    }
    if (!context) co_return;
    // Null images are not cached, so a later load tries again. The cost is in KB, rounded up:
    // 40000 bytes count as 40. The cache owns its copy and may drop it at once, so done gets img.
    if (!img.isNull()) self->cache_.insert(key, new QImage(img), int(img.sizeInBytes() / 1024) + 1);
    done(img);
  }(this, storage, key, QPointer<QObject>(context), std::move(done));
}

}  // namespace orv::ui
