/*
 * Turns each storage operation into one request map, sends it over the shared cloud connection and
 * reads the reply map back as metadata, bytes or a token. Operations given an object path check it
 * locally first; netStorageMessage then adds the operation and path to the fields, and call()
 * sends them and turns connection errors into StorageError. Download URLs are built and taken
 * apart locally with host_ and bucket_, so fetchURL first recovers path and token from the text
 * and then asks for the bytes.
 */
#include "platform/storage/NetworkStorage.h"

#include "platform/DeploymentSettings.h"
#include "platform/cloud/NetworkDocumentStore.h"
#include "platform/cloud/WireFormat.h"
#include "platform/storage/DownloadUrl.h"

namespace orv::storage {

using cloud::Map;

namespace {

// Its callers are coroutines, so the error reaches them when the task is awaited, before a request
// has been sent.
void netStorageRequirePath(const QString& path) {
  if (!isValidObjectPath(path))
    throw StorageError(QStringLiteral("invalid-argument"), QStringLiteral("Invalid object path '%1'.").arg(path));
}

// The request of op on objectPath, with fields beside.
Map netStorageMessage(const char* op, const QString& objectPath, Map fields = Map()) {
  fields.set(QStringLiteral("op"), QStringLiteral("storage.") + QLatin1String(op));
  fields.set(QStringLiteral("p"), objectPath);
  return fields;
}

ObjectMetadata netStorageMeta(const Map& m) {
  ObjectMetadata meta;
  meta.fullPath = cloud::wire::text(m, QStringLiteral("p"));
  meta.contentType = cloud::wire::text(m, QStringLiteral("t"));
  meta.size = cloud::wire::integer(m, QStringLiteral("s"));
  meta.updatedMs = cloud::wire::integer(m, QStringLiteral("u"));
  return meta;
}

}  // namespace

NetworkStorage::NetworkStorage(cloud::NetworkDocumentStore* connection, QString host, QString bucket, QObject* parent)
    : StorageService(parent), connection_(connection), host_(std::move(host)), bucket_(std::move(bucket)) {}

QCoro::Task<Map> NetworkStorage::call(Map message) {
  // connection_ is a QPointer and turns null when the connection object is destroyed, so a storage
  // that outlives it reports "unavailable" instead of following a dangling pointer.
  if (!connection_) throw StorageError(QStringLiteral("unavailable"), QStringLiteral("The cloud server is not connected."));
  // The co_await must stay inside the try: handing the task on unawaited would leave the block
  // before the request can fail. Exceptions other than CloudError pass through unchanged.
  try {
    co_return co_await connection_->request(std::move(message));
  } catch (const cloud::CloudError& e) {
    // The server's refusals carry the storage service's codes.
    throw StorageError(e.code(), e.text());
  }
}

QCoro::Task<ObjectMetadata> NetworkStorage::putData(QString objectPath, QByteArray data, QString contentType) {
  netStorageRequirePath(objectPath);
  Map m = netStorageMessage("put", objectPath, Map{{QStringLiteral("d"), data}, {QStringLiteral("t"), contentType}});
  const Map reply = co_await call(std::move(m));
  co_return netStorageMeta(reply);
}

QCoro::Task<QString> NetworkStorage::getDownloadURL(QString objectPath) {
  netStorageRequirePath(objectPath);
  Map m = netStorageMessage("url", objectPath);
  const Map reply = co_await call(std::move(m));
  // Only the token comes from the reply; host, bucket and path are the local ones.
  co_return downloadUrlFor(host_, bucket_, objectPath, cloud::wire::text(reply, QStringLiteral("k")));
}

QCoro::Task<QByteArray> NetworkStorage::getData(QString objectPath) {
  netStorageRequirePath(objectPath);
  Map m = netStorageMessage("get", objectPath);
  const Map reply = co_await call(std::move(m));
  // A null from bytes() becomes an empty array, which the caller cannot tell from an empty object.
  const QByteArray* bytes = reply.value(QStringLiteral("d")).bytes();
  co_return bytes ? *bytes : QByteArray();
}

QCoro::Task<ObjectMetadata> NetworkStorage::getMetadata(QString objectPath) {
  netStorageRequirePath(objectPath);
  Map m = netStorageMessage("meta", objectPath);
  const Map reply = co_await call(std::move(m));
  co_return netStorageMeta(reply);
}

QCoro::Task<void> NetworkStorage::deleteObject(QString objectPath) {
  netStorageRequirePath(objectPath);
  Map m = netStorageMessage("delete", objectPath);
  co_await call(std::move(m));
}

std::optional<QString> NetworkStorage::objectPathFromURL(const QString& url) const {
  return objectPathOfDownloadUrl(url, host_, bucket_);
}

bool NetworkStorage::isDownloadURL(const QString& url) const { return objectPathFromURL(url).has_value(); }

QCoro::Task<QByteArray> NetworkStorage::fetchURL(QString url) {
  const auto path = objectPathFromURL(url);
  if (!path)
    throw StorageError(QStringLiteral("invalid-url"), QStringLiteral("'%1' is not a download URL of this storage.").arg(url));
  // The URL's form is judged first ("invalid-url"), then an empty token ("unauthorized"); both
  // fail without a request.
  const QString token = downloadTokenOf(url);
  if (token.isEmpty())
    throw StorageError(QStringLiteral("unauthorized"), QStringLiteral("The download token of '%1' is not valid.").arg(*path));
  Map m = netStorageMessage("fetch", *path, Map{{QStringLiteral("k"), token}});
  const Map reply = co_await call(std::move(m));
  const QByteArray* bytes = reply.value(QStringLiteral("d")).bytes();
  co_return bytes ? *bytes : QByteArray();
}

// The unique_ptr owns the result. If a parent is passed too, the unique_ptr must give the object
// up before the parent is destroyed, because a QObject deletes its children.
std::unique_ptr<StorageService> makeNetworkStorage(cloud::NetworkDocumentStore& connection,
                                                   const DeploymentSettings& settings, QObject* parent) {
  return std::make_unique<NetworkStorage>(&connection, settings.storageHost, settings.cloud.storageBucket, parent);
}

}  // namespace orv::storage
