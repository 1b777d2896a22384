#pragma once
// Storage objects kept in a folder beside the cloud store ("storage/" next to
// the store file), shared by every process on the machine. Each object is two
// files named by the SHA-256 of its path: the bytes and a JSON record (path,
// content type, size, time, download token), so any valid object path maps to
// a safe file name.
//
// Writes, reads by path and deletes are allowed under users/{own uid}/ only
// (server callers: everywhere); a download URL works for anyone holding it.
#include <functional>

#include "platform/cloud/DocumentStore.h"
#include "platform/storage/StorageService.h"

namespace orv {
struct AppPaths;
struct DeploymentSettings;
}  // namespace orv

namespace orv::storage {

class EmbeddedStorage final : public StorageService {
  Q_OBJECT
 public:
  using CallerSource = std::function<cloud::Caller()>;

  // callerSource tells who is calling; by default the app store's caller.
  EmbeddedStorage(QString rootDir, QString host, QString bucket, CallerSource callerSource = {},
                  QObject* parent = nullptr);
  static std::unique_ptr<EmbeddedStorage> create(const AppPaths& paths, const DeploymentSettings& settings,
                                                 CallerSource callerSource = {}, QObject* parent = nullptr);
  static QString rootBesideStore(const QString& storeFile);

  QCoro::Task<ObjectMetadata> putData(QString objectPath, QByteArray data, QString contentType) override;
  QCoro::Task<QString> getDownloadURL(QString objectPath) override;
  QCoro::Task<QByteArray> getData(QString objectPath) override;
  QCoro::Task<ObjectMetadata> getMetadata(QString objectPath) override;
  QCoro::Task<void> deleteObject(QString objectPath) override;
  bool isDownloadURL(const QString& url) const override;
  std::optional<QString> objectPathFromURL(const QString& url) const override;
  QCoro::Task<QByteArray> fetchURL(QString url) override;

  // The bytes behind a download URL, at once (image loaders on the UI thread).
  // Throws StorageError like fetchURL.
  QByteArray readURL(const QString& url) const;

  const QString& rootDir() const { return root_; }
  const QString& host() const { return host_; }
  const QString& bucket() const { return bucket_; }

 private:
  struct Record;
  std::optional<Record> readRecord(const QString& objectPath) const;
  QString fileBase(const QString& objectPath) const;
  void checkAccess(const QString& objectPath) const;
  QString urlFor(const QString& objectPath, const QString& token) const;
  QByteArray readBytes(const QString& objectPath) const;

  QString root_;
  QString host_;
  QString bucket_;
  CallerSource callerSource_;
};

}  // namespace orv::storage
