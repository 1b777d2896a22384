#include "platform/channels/InstanceChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QFileInfo>
#include <QTimer>
#include <unistd.h>

#include "platform/channels/MethodChannel.h"

namespace orv::channels {

namespace {
constexpr qsizetype kMaxLine = 64 * 1024;
constexpr int kIdleTimeoutMs = 5000;

QByteArray encode(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; }

QByteArray failure(const QString& error) {
  return encode({{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
}

SendResult exchange(const QString& serverName, const QJsonObject& request, QJsonObject* reply, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(serverName);
  if (!socket.waitForConnected(timeoutMs)) {
    const auto err = socket.error();
    return (err == QLocalSocket::ServerNotFoundError || err == QLocalSocket::ConnectionRefusedError)
               ? SendResult::NoInstance
               : SendResult::Failed;
  }
  socket.write(encode(request));
  if (!socket.waitForBytesWritten(timeoutMs)) return SendResult::Failed;
  QByteArray buffer;
  while (!buffer.contains('\n')) {
    if (!socket.waitForReadyRead(timeoutMs)) return SendResult::Failed;
    buffer += socket.readAll();
    if (buffer.size() > kMaxLine) return SendResult::Failed;
  }
  const auto doc = QJsonDocument::fromJson(buffer.left(buffer.indexOf('\n')));
  if (!doc.isObject() || !doc.object().value(QStringLiteral("ok")).toBool()) return SendResult::Failed;
  if (reply) *reply = doc.object();
  socket.disconnectFromServer();
  return SendResult::Delivered;
}
}  // namespace

QString instanceServerName(const QString& profileDataDir) {
  const QByteArray key = QDir(profileDataDir).absolutePath().toUtf8();
  const QString hash = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
  const QString name = QStringLiteral("orvane-%1-%2").arg(uint(::getuid())).arg(hash);
  // The per-user runtime folder is private to the user; without one the socket
  // goes to the temp folder (access limited to the user by the server).
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QFileInfo info(runtime);
  const QString inRuntime = runtime + QLatin1Char('/') + name + QStringLiteral(".sock");
  if (!runtime.isEmpty() && info.isDir() && info.ownerId() == ::getuid() && inRuntime.toUtf8().size() < 100)
    return inRuntime;
  return name;
}

InstanceLock::InstanceLock(const QString& profileDataDir) {
  QDir().mkpath(profileDataDir);
  lock_ = std::make_unique<QLockFile>(profileDataDir + QStringLiteral("/instance.lock"));
  lock_->setStaleLockTime(0);  // only a lock whose process is gone is stale
}

InstanceLock::~InstanceLock() {
  if (held_) lock_->unlock();
}

bool InstanceLock::tryAcquire() {
  if (!held_) held_ = lock_->tryLock(0);
  return held_;
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &InstanceServer::onNewConnection);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString& name) {
  if (server_->listen(name)) return true;
  if (server_->serverError() != QAbstractSocket::AddressInUseError) return false;
  QLocalServer::removeServer(name);
  return server_->listen(name);
}

QString InstanceServer::serverName() const { return server_->fullServerName(); }

void InstanceServer::onNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    // A client that never finishes its line is dropped.
    QTimer::singleShot(kIdleTimeoutMs, socket, [socket] { socket->abort(); });
    if (socket->bytesAvailable() > 0) onReadyRead(socket);
  }
}

void InstanceServer::onReadyRead(QLocalSocket* socket) {
  QByteArray buffer = socket->property("orvBuffer").toByteArray() + socket->readAll();
  const qsizetype nl = buffer.indexOf('\n');
  if (nl < 0) {
    if (buffer.size() > kMaxLine) {
      socket->write(failure(QStringLiteral("request too long")));
      socket->disconnectFromServer();
      return;
    }
    socket->setProperty("orvBuffer", buffer);
    return;
  }
  socket->setProperty("orvBuffer", QByteArray());
  const QByteArray reply = nl > kMaxLine ? failure(QStringLiteral("request too long")) : answer(buffer.left(nl));
  socket->write(reply);
  socket->flush();
  socket->disconnectFromServer();
}

QByteArray InstanceServer::answer(const QByteArray& line) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return failure(QStringLiteral("malformed request"));
  const QJsonObject o = doc.object();
  const QString kind = o.value(QStringLiteral("kind")).toString();
  if (kind == QLatin1String("launch")) {
    QStringList args;
    for (const auto& v : o.value(QStringLiteral("arguments")).toArray())
      if (v.isString()) args.append(v.toString());
    Q_EMIT launchForwarded(args);
    return encode({{QStringLiteral("ok"), true}});
  }
  if (kind == QLatin1String("call")) {
    const QString channel = o.value(QStringLiteral("channel")).toString();
    const QString method = o.value(QStringLiteral("method")).toString();
    if (channel.isEmpty() || method.isEmpty()) return failure(QStringLiteral("missing channel or method"));
    const QVariant result =
        MethodChannel::dispatch(channel, MethodCall{method, o.value(QStringLiteral("arguments")).toVariant()});
    return encode({{QStringLiteral("ok"), true}, {QStringLiteral("result"), QJsonValue::fromVariant(result)}});
  }
  return failure(QStringLiteral("unknown request"));
}

SendResult forwardLaunch(const QString& serverName, const QStringList& arguments, int timeoutMs) {
  return exchange(serverName,
                  {{QStringLiteral("kind"), QStringLiteral("launch")},
                   {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}},
                  nullptr, timeoutMs);
}

SendResult sendChannelCall(const QString& serverName, const QString& channel, const QString& method,
                           const QVariant& arguments, QVariant* result, int timeoutMs) {
  QJsonObject reply;
  const SendResult r = exchange(serverName,
                                {{QStringLiteral("kind"), QStringLiteral("call")},
                                 {QStringLiteral("channel"), channel},
                                 {QStringLiteral("method"), method},
                                 {QStringLiteral("arguments"), QJsonValue::fromVariant(arguments)}},
                                &reply, timeoutMs);
  if (r == SendResult::Delivered && result) *result = reply.value(QStringLiteral("result")).toVariant();
  return r;
}

}  // namespace orv::channels
