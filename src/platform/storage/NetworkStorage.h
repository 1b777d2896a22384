#pragma once
// Storage objects on orvane-server, reached over the cloud connection of a
// NetworkDocumentStore (the signed-in user's, whose ID token the server
// verifies; the server applies the owner-only rules, the size limits and the
// content-type checks). Download URLs have the storage service's form with
// the deployment's storage host and bucket, so every client of the
// deployment recognises them; their bytes are fetched over the connection
// (fetchURL, which the app's image loader uses), by anyone holding the URL.
#include <QPointer>
#include <memory>

#include "platform/storage/StorageService.h"

namespace orv {
struct DeploymentSettings;
}
namespace orv::cloud {
class NetworkDocumentStore;
class Map;
}

namespace orv::storage {

class NetworkStorage final : public StorageService {
  Q_OBJECT
 public:
  // connection is not owned.
  NetworkStorage(cloud::NetworkDocumentStore* connection, QString host, QString bucket, QObject* parent = nullptr);

  QCoro::Task<ObjectMetadata> putData(QString objectPath, QByteArray data, QString contentType) override;
  QCoro::Task<QString> getDownloadURL(QString objectPath) override;
  QCoro::Task<QByteArray> getData(QString objectPath) override;
  QCoro::Task<ObjectMetadata> getMetadata(QString objectPath) override;
  QCoro::Task<void> deleteObject(QString objectPath) override;
  bool isDownloadURL(const QString& url) const override;
  std::optional<QString> objectPathFromURL(const QString& url) const override;
  QCoro::Task<QByteArray> fetchURL(QString url) override;

 private:
  QCoro::Task<cloud::Map> call(cloud::Map message);

  QPointer<cloud::NetworkDocumentStore> connection_;
  QString host_;
  QString bucket_;
};

// The app's storage on the server of connection, with the deployment's storage host and bucket.
std::unique_ptr<StorageService> makeNetworkStorage(cloud::NetworkDocumentStore& connection,
                                                   const DeploymentSettings& settings, QObject* parent = nullptr);

}  // namespace orv::storage
