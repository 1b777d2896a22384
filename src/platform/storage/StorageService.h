#pragma once
// Object storage for files of users (card images under
// users/{uid}/flashcard_images/{uuid}.{ext}), with the semantics of the hosted
// storage service the app was designed for: objects by path with a content
// type, download URLs that carry a token and work for whoever holds them, and
// download by URL. The embedded implementation keeps objects in a folder
// beside the cloud store and resolves its download URLs there, without network.
//
// Awaitable calls throw StorageError with the service's codes:
// "object-not-found", "unauthenticated", "unauthorized", "invalid-argument",
// "invalid-url", "quota-exceeded", "unavailable", "unknown".
#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "common/Errors.h"

namespace orv::storage {

class StorageError : public AppError {
 public:
  StorageError(QString code, QString message) : AppError(std::move(message), std::move(code)) {}
};

struct ObjectMetadata {
  QString fullPath;     // "users/abc/flashcard_images/….png"
  QString contentType;  // "image/png"
  qint64 size = 0;
  qint64 updatedMs = 0;
};

class StorageService : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~StorageService() override = default;

  // The app's storage (set at start-up; tests install their own). Not owned.
  static StorageService* instance();
  static void setInstance(StorageService* service);

  // Creates or replaces the object. An empty content type stores
  // "application/octet-stream".
  virtual QCoro::Task<ObjectMetadata> putData(QString objectPath, QByteArray data, QString contentType) = 0;
  // https://{storage host}/v0/b/{bucket}/o/{percent-encoded path}?alt=media&token={token}
  virtual QCoro::Task<QString> getDownloadURL(QString objectPath) = 0;
  virtual QCoro::Task<QByteArray> getData(QString objectPath) = 0;
  virtual QCoro::Task<ObjectMetadata> getMetadata(QString objectPath) = 0;
  virtual QCoro::Task<void> deleteObject(QString objectPath) = 0;

  // Whether url is a download URL of this storage service (its host and shape).
  virtual bool isDownloadURL(const QString& url) const = 0;
  // The object a download URL names; nullopt for any other text.
  virtual std::optional<QString> objectPathFromURL(const QString& url) const = 0;
  // The bytes behind a download URL (its token must be the object's).
  virtual QCoro::Task<QByteArray> fetchURL(QString url) = 0;
};

// An object path: segments separated by "/", none empty, "." or "..", no
// backslash or control character, at most 1024 bytes in UTF-8.
bool isValidObjectPath(const QString& path);

}  // namespace orv::storage
