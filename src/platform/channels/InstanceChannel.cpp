#include "platform/channels/InstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/channels/MethodChannel.h"

namespace orv::channels {

namespace {
constexpr qsizetype kMaxLine = 64 * 1024;
constexpr int kIdleTimeoutMs = 5000;
constexpr int kReplyWriteMs = 1000;

QByteArray encode(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; }

QByteArray failure(const QString& error) {
  return encode({{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
}

// A server name as a path: names without a folder live in the temp folder.
QString socketPath(const QString& name) {
  return name.startsWith(QLatin1Char('/')) ? name : QDir::tempPath() + QLatin1Char('/') + name;
}

// The address of path, or none when it does not fit.
std::optional<sockaddr_un> socketAddress(const QString& path) {
  const QByteArray bytes = QFile::encodeName(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (bytes.isEmpty() || size_t(bytes.size()) >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
  return address;
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int f) : fd(f) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

// Waits until fd is ready for events (POLLIN or POLLOUT) or the deadline passes.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime())));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

// Writes all of data to the non-blocking fd before the deadline.
bool writeAll(int fd, const QByteArray& data, const QDeadlineTimer& deadline) {
  qsizetype done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
    if (n > 0) {
      done += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

SendResult exchange(const QString& serverName, const QJsonObject& request, QJsonObject* reply, int timeoutMs) {
  const std::optional<sockaddr_un> address = socketAddress(socketPath(serverName));
  if (!address) return SendResult::Failed;
  Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.fd < 0) return SendResult::Failed;
  const QDeadlineTimer deadline(timeoutMs);
  if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0) {
    if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR) return SendResult::NoInstance;
    // A full backlog: the connection is made once the server takes it.
    if (errno != EAGAIN && errno != EINPROGRESS) return SendResult::Failed;
    int error = 0;
    socklen_t length = sizeof(error);
    if (!waitFor(socket.fd, POLLOUT, deadline) || ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
        error != 0)
      return SendResult::Failed;
  }
  if (!writeAll(socket.fd, encode(request), deadline)) return SendResult::Failed;
  QByteArray buffer;
  while (!buffer.contains('\n')) {
    char chunk[4096];
    const ssize_t n = ::recv(socket.fd, chunk, sizeof(chunk), 0);
    if (n > 0) {
      buffer.append(chunk, n);
      if (buffer.size() > kMaxLine) return SendResult::Failed;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitFor(socket.fd, POLLIN, deadline)) return SendResult::Failed;
    } else {
      return SendResult::Failed;  // closed before the answer
    }
  }
  const auto doc = QJsonDocument::fromJson(buffer.left(buffer.indexOf('\n')));
  if (!doc.isObject() || !doc.object().value(QStringLiteral("ok")).toBool()) return SendResult::Failed;
  if (reply) *reply = doc.object();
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

// One client: its request line is read as it comes, answered, and the
// connection closed. A client that never finishes its line is dropped.
class InstanceServer::Connection : public QObject {
 public:
  Connection(int fd, InstanceServer* server)
      : QObject(server), fd_(fd), server_(server), notifier_(fd, QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { onReadable(); });
    idle_.setSingleShot(true);
    QObject::connect(&idle_, &QTimer::timeout, this, [this] { finish(); });
    idle_.start(kIdleTimeoutMs);
  }
  ~Connection() override {
    notifier_.setEnabled(false);  // before its descriptor goes
    ::close(fd_);
  }

 private:
  void onReadable() {
    for (;;) {
      char chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
      if (n > 0) {
        buffer_.append(chunk, n);
        if (buffer_.contains('\n') || buffer_.size() > kMaxLine) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the rest comes later
      // Closed (or failed) before its line ended.
      finish();
      return;
    }
    // One request per connection. A call may run an event loop, so the idle
    // limit ends here: it must not drop the connection while it is answered.
    notifier_.setEnabled(false);
    idle_.stop();
    const qsizetype nl = buffer_.indexOf('\n');
    const QByteArray reply =
        (nl < 0 || nl > kMaxLine) ? failure(QStringLiteral("request too long")) : server_->answer(buffer_.left(nl));
    writeAll(fd_, reply, QDeadlineTimer(kReplyWriteMs));
    finish();
  }
  void finish() {
    notifier_.setEnabled(false);
    deleteLater();
  }

  int fd_;
  InstanceServer* server_;
  QSocketNotifier notifier_;
  QTimer idle_;
  QByteArray buffer_;
};

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {}

InstanceServer::~InstanceServer() { close(); }

void InstanceServer::close() {
  delete std::exchange(notifier_, nullptr);
  if (fd_ >= 0) {
    ::close(std::exchange(fd_, -1));
    ::unlink(QFile::encodeName(path_).constData());
  }
  path_.clear();
}

bool InstanceServer::listen(const QString& name) {
  close();
  const QString path = socketPath(name);
  const std::optional<sockaddr_un> address = socketAddress(path);
  if (!address) return false;
  // The socket is made in a private folder beside its place, made readable by
  // the user alone, and then moved over whatever a dead instance left there.
  QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.orvane-XXXXXX";
  if (!::mkdtemp(folder.data())) return false;
  const QByteArray staged = folder + "/s";
  const std::optional<sockaddr_un> stagedAddress = socketAddress(QFile::decodeName(staged));
  Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const bool made = stagedAddress && socket.fd >= 0 &&
                    ::bind(socket.fd, reinterpret_cast<const sockaddr*>(&*stagedAddress), sizeof(sockaddr_un)) == 0 &&
                    ::chmod(staged.constData(), S_IRUSR | S_IWUSR) == 0 && ::listen(socket.fd, 16) == 0 &&
                    ::rename(staged.constData(), address->sun_path) == 0;
  ::unlink(staged.constData());
  ::rmdir(folder.constData());
  if (!made) return false;
  fd_ = std::exchange(socket.fd, -1);
  path_ = path;
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &InstanceServer::onNewConnection);
  return true;
}

QString InstanceServer::serverName() const { return path_; }

void InstanceServer::onNewConnection() {
  for (;;) {
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) {
      if (errno == EINTR) continue;
      return;  // none left (EAGAIN), or a client that gave up
    }
    new Connection(client, this);  // a child of this server; it deletes itself when done
  }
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
