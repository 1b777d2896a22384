/*
 * Stores each object as a pair of files under a hashed name and serves it by path or by download
 * URL. Calls by path first validate the path, then check the caller's access, and only then touch
 * the disk. Reads by URL skip the access check and compare the URL's token with the stored one
 * instead. The JSON record decides whether an object exists: it is written after the bytes and
 * removed before them. No records are cached in memory, so what another process wrote is seen at
 * the next call.
 */
#include "platform/storage/EmbeddedStorage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <sys/stat.h>

#include "common/Clock.h"
#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/PrivateFiles.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/backend/StorageRules.h"
#include "platform/storage/DownloadUrl.h"

namespace orv::storage {

namespace {

// Not owned: setInstance() deletes nothing, and instance() returns null until a service is
// installed.
StorageService* g_storage = nullptr;

StorageError notFound(const QString& path) {
  return StorageError(QStringLiteral("object-not-found"), QStringLiteral("Object '%1' does not exist.").arg(path));
}

void requireValidPath(const QString& path) {
  if (!isValidObjectPath(path))
    throw StorageError(QStringLiteral("invalid-argument"), QStringLiteral("Invalid object path '%1'.").arg(path));
}

}  // namespace

StorageService* StorageService::instance() { return g_storage; }
void StorageService::setInstance(StorageService* service) { g_storage = service; }

// The limit counts UTF-8 bytes, not characters, so "é" uses two of the 1024. Splitting keeps empty
// parts, which is why "/a", "a/" and "a//b" are all refused.
bool isValidObjectPath(const QString& path) {
  if (path.isEmpty() || path.toUtf8().size() > 1024) return false;
  for (const QString& seg : path.split(QLatin1Char('/'))) {
    if (seg.isEmpty() || seg == QLatin1String(".") || seg == QLatin1String("..")) return false;
    for (QChar c : seg)
      if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('\\')) return false;
  }
  return true;
}

struct EmbeddedStorage::Record {
  ObjectMetadata meta;
  QString token;
};

EmbeddedStorage::EmbeddedStorage(QString rootDir, QString host, QString bucket, CallerSource callerSource,
                                 QObject* parent)
    : StorageService(parent),
      root_(std::move(rootDir)),
      host_(std::move(host)),
      bucket_(std::move(bucket)),
      callerSource_(std::move(callerSource)) {
  // Objects and their download tokens are private to the user; files an older
  // version left readable to others are fixed here.
  if (QFileInfo(root_).isDir()) makeTreePrivate(root_);
  // The default looks the store up at each access check, so a store installed after this object is
  // still found. Without a store the caller is a default-constructed one.
  if (!callerSource_) {
    callerSource_ = [] {
      auto* store = cloud::DocumentStore::instance();
      return store ? store->caller() : cloud::Caller{};
    };
  }
}

std::unique_ptr<EmbeddedStorage> EmbeddedStorage::create(const AppPaths& paths, const DeploymentSettings& settings,
                                                         CallerSource callerSource, QObject* parent) {
  return std::make_unique<EmbeddedStorage>(rootBesideStore(paths.storeFile), settings.storageHost,
                                           settings.cloud.storageBucket, std::move(callerSource), parent);
}

// The result is absolute even for a relative store path: "/data/app/store.db" gives
// "/data/app/storage".
QString EmbeddedStorage::rootBesideStore(const QString& storeFile) {
  return QFileInfo(storeFile).absoluteDir().filePath(QStringLiteral("storage"));
}

// The first two hex digits name a subfolder, spreading objects over at most 256 of them: a hash
// starting "ab12" lands in "ab/ab12...". Callers append ".bin" or ".json". Changing this scheme
// would make existing objects unfindable.
QString EmbeddedStorage::fileBase(const QString& objectPath) const {
  const QByteArray hex = QCryptographicHash::hash(objectPath.toUtf8(), QCryptographicHash::Sha256).toHex();
  return QDir(root_).filePath(QString::fromLatin1(hex.left(2)) + QLatin1Char('/') + QString::fromLatin1(hex));
}

// Returns nothing, so a refusal reaches the calling method as an exception and ends it before any
// file is read or written.
void EmbeddedStorage::checkAccess(const QString& objectPath) const { backend::checkObjectAccess(callerSource_(), objectPath); }

std::optional<EmbeddedStorage::Record> EmbeddedStorage::readRecord(const QString& objectPath) const {
  QFile f(fileBase(objectPath) + QStringLiteral(".json"));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
  // Broken JSON parses to an empty object, whose "fullPath" is empty and never equals a validated
  // path. A damaged record, or one written for another path, therefore reads as absent.
  if (o.value(QStringLiteral("fullPath")).toString() != objectPath) return std::nullopt;
  Record r;
  r.meta.fullPath = objectPath;
  r.meta.contentType = o.value(QStringLiteral("contentType")).toString();
  r.meta.size = qint64(o.value(QStringLiteral("size")).toDouble());
  r.meta.updatedMs = qint64(o.value(QStringLiteral("updatedMs")).toDouble());
  r.token = o.value(QStringLiteral("token")).toString();
  return r;
}

QByteArray EmbeddedStorage::readBytes(const QString& objectPath) const {
  QFile f(fileBase(objectPath) + QStringLiteral(".bin"));
  // Reached after a record was found, so this covers bytes that are missing or were deleted by
  // another process in between.
  if (!f.open(QIODevice::ReadOnly)) throw notFound(objectPath);
  return f.readAll();
}

QString EmbeddedStorage::urlFor(const QString& objectPath, const QString& token) const {
  return downloadUrlFor(host_, bucket_, objectPath, token);
}

QCoro::Task<ObjectMetadata> EmbeddedStorage::putData(QString objectPath, QByteArray data, QString contentType) {
  requireValidPath(objectPath);
  checkAccess(objectPath);
  const QString base = fileBase(objectPath);
  // This creates the two-digit subfolder that holds the file pair, which QSaveFile would not
  // create itself.
  if (!ensurePrivateDir(QFileInfo(base).absolutePath()))
    throw StorageError(QStringLiteral("unknown"), QStringLiteral("Cannot create the storage folder %1.").arg(root_));
  // An object that is replaced keeps its token, so URLs handed out stay valid.
  const auto existing = readRecord(objectPath);
  Record r;
  r.meta.fullPath = objectPath;
  r.meta.contentType = contentType.isEmpty() ? QStringLiteral("application/octet-stream") : contentType;
  r.meta.size = data.size();
  r.meta.updatedMs = Clock::instance().nowMs();
  // A new token is made for a new object, and also when the old record is unreadable or has no
  // token; URLs made before that stop working.
  r.token = existing && !existing->token.isEmpty() ? existing->token : auth::randomToken(24);

  QSaveFile bin(base + QStringLiteral(".bin"));
  // The mode is set before the first byte is written, so the contents never sit in a file others
  // can read. QSaveFile writes to a temporary file and renames it on commit(), so a failure up to
  // there leaves the previous bytes in place.
  if (!bin.open(QIODevice::WriteOnly) || ::fchmod(bin.handle(), 0600) != 0 || bin.write(data) != data.size() || !bin.commit())
    throw StorageError(QStringLiteral("unknown"), QStringLiteral("Cannot write '%1': %2").arg(objectPath, bin.errorString()));
  QJsonObject o;
  o.insert(QStringLiteral("fullPath"), objectPath);
  o.insert(QStringLiteral("contentType"), r.meta.contentType);
  // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, far above real sizes
  // and millisecond times.
  o.insert(QStringLiteral("size"), double(r.meta.size));
  o.insert(QStringLiteral("updatedMs"), double(r.meta.updatedMs));
  o.insert(QStringLiteral("token"), r.token);
  // Written last: until this commit a new object has no record and reads as not found, so its
  // bytes are never served without their token and type.
  QSaveFile meta(base + QStringLiteral(".json"));
  if (!meta.open(QIODevice::WriteOnly) || ::fchmod(meta.handle(), 0600) != 0 || meta.write(QJsonDocument(o).toJson()) < 0 ||
      !meta.commit())
    throw StorageError(QStringLiteral("unknown"), QStringLiteral("Cannot write '%1': %2").arg(objectPath, meta.errorString()));
  co_return r.meta;
}

QCoro::Task<QString> EmbeddedStorage::getDownloadURL(QString objectPath) {
  requireValidPath(objectPath);
  checkAccess(objectPath);
  const auto r = readRecord(objectPath);
  if (!r) throw notFound(objectPath);
  co_return urlFor(objectPath, r->token);
}

QCoro::Task<QByteArray> EmbeddedStorage::getData(QString objectPath) {
  requireValidPath(objectPath);
  checkAccess(objectPath);
  // The record is read only to prove that the object exists; bytes without one count as deleted.
  if (!readRecord(objectPath)) throw notFound(objectPath);
  co_return readBytes(objectPath);
}

QCoro::Task<ObjectMetadata> EmbeddedStorage::getMetadata(QString objectPath) {
  requireValidPath(objectPath);
  checkAccess(objectPath);
  const auto r = readRecord(objectPath);
  if (!r) throw notFound(objectPath);
  co_return r->meta;
}

QCoro::Task<void> EmbeddedStorage::deleteObject(QString objectPath) {
  requireValidPath(objectPath);
  checkAccess(objectPath);
  if (!readRecord(objectPath)) throw notFound(objectPath);
  const QString base = fileBase(objectPath);
  // The record goes first, so an interruption between the two removals leaves unreachable bytes
  // rather than a record pointing at nothing.
  QFile::remove(base + QStringLiteral(".json"));
  QFile::remove(base + QStringLiteral(".bin"));
  co_return;
}

std::optional<QString> EmbeddedStorage::objectPathFromURL(const QString& url) const {
  return objectPathOfDownloadUrl(url, host_, bucket_);
}

bool EmbeddedStorage::isDownloadURL(const QString& url) const { return objectPathFromURL(url).has_value(); }

// Needs no caller, since holding the right token is the permission. The path taken from the URL
// has already passed isValidObjectPath() during parsing.
QByteArray EmbeddedStorage::readURL(const QString& url) const {
  const auto path = objectPathFromURL(url);
  if (!path)
    throw StorageError(QStringLiteral("invalid-url"), QStringLiteral("'%1' is not a download URL of this storage.").arg(url));
  const QString token = downloadTokenOf(url);
  const auto r = readRecord(*path);
  if (!r) throw notFound(*path);
  // The empty check matters when a record lacks a token: a URL without one would otherwise match
  // it.
  if (token.isEmpty() || token != r->token)
    throw StorageError(QStringLiteral("unauthorized"),
                       QStringLiteral("The download token of '%1' is not valid.").arg(*path));
  return readBytes(*path);
}

// Reads without suspending; a StorageError from readURL() is kept in the task and rethrown where
// it is awaited.
QCoro::Task<QByteArray> EmbeddedStorage::fetchURL(QString url) { co_return readURL(url); }

}  // namespace orv::storage
