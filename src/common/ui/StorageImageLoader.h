#pragma once
// The image download cache behind NetworkOrAssetImage: download URLs of the
// app's storage service are fetched through it and kept decoded in memory
// (least recently used first out past the budget). Any other web address is
// refused, so it never reaches the network.
#include <QCache>
#include <QImage>

#include "common/ui/NetworkOrAssetImage.h"

namespace orv::ui {

class StorageImageLoader final : public ImageLoader {
 public:
  explicit StorageImageLoader(int budgetKb = 32 * 1024);
  bool accepts(const QUrl& url) const override;
  void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> done) override;

 private:
  QCache<QString, QImage> cache_;
};

}  // namespace orv::ui
