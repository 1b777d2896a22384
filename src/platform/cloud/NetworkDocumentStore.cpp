#include "platform/cloud/NetworkDocumentStore.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebSocket>
#include <coroutine>

#include "common/Diagnostics.h"
#include "platform/cloud/DocumentOps.h"
#include "platform/cloud/WireFormat.h"

namespace orv::cloud {

namespace {

constexpr int kFirstRetryMs = 100;
constexpr int kLastRetryMs = 5000;
// A token is renewed this long before it expires, so that it never expires on the way.
constexpr qint64 kTokenRenewAheadMs = 60 * 1000;

CloudError netUnavailable() {
  return CloudError(QStringLiteral("unavailable"), QStringLiteral("The cloud server cannot be reached."));
}

// An answer awaited by a coroutine; resumed from the event loop (never from
// inside the socket's signal, which the resumed code might destroy).
struct NetPending {
  bool done = false;
  Map reply;
  std::optional<CloudError> error;
  std::coroutine_handle<> waiter;

  void finish() {
    done = true;
    if (auto h = std::exchange(waiter, {}))
      QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
  }
};

struct NetReplyAwaiter {
  std::shared_ptr<NetPending> p;
  bool await_ready() const { return p->done; }
  void await_suspend(std::coroutine_handle<> h) { p->waiter = h; }
  Map await_resume() {
    if (p->error) throw *p->error;
    return std::move(p->reply);
  }
};

struct NetListener {
  qint64 id = 0;
  bool active = true;
  bool isQuery = false;
  bool hasContext = false;
  QPointer<QObject> context;
  QString path;
  Query query;
  DocumentCallback onDoc;
  QueryCallback onQuery;
  ErrorCallback onError;
  std::vector<DocumentSnapshot> lastDocs;
};

// The expiry (ms) in an ID token's payload; 0 when it cannot be read. The
// server verifies the token; the client reads it only to renew it in time.
qint64 netTokenExpiry(const QString& token) {
  const QStringList parts = token.split(QLatin1Char('.'));
  if (parts.size() != 3) return 0;
  const QByteArray json = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
  return qint64(QJsonDocument::fromJson(json).object().value(QStringLiteral("exp")).toDouble()) * 1000;
}

}  // namespace

struct NetworkDocumentStore::Impl {
  NetworkDocumentStore* q = nullptr;
  QUrl url;
  Clock* clock = nullptr;
  QByteArray serviceKey;
  QWebSocket socket;
  enum class State { Connecting, Up, Down } state = State::Connecting;
  bool everConnected = false;
  int retryMs = kFirstRetryMs;
  QTimer retry;
  qint64 nextId = 1;
  QHash<qint64, std::shared_ptr<NetPending>> pending;
  std::vector<QByteArray> outbox;  // written while the first connection opens
  IdTokenSource tokenSource;
  QString token;
  qint64 tokenExpiresMs = 0;
  Caller caller;
  QHash<qint64, std::shared_ptr<NetListener>> listeners;
  qint64 nextListener = 1;
  std::vector<Map> pushes;  // received, to be delivered by pushTimer
  QTimer pushTimer;

  void deliverPushes() {
    for (const Map& m : std::exchange(pushes, {})) push(m);
  }

  void open() {
    state = State::Connecting;
    socket.open(url);
  }

  void sendFrame(const Map& m) {
    const QByteArray frame = wire::encodeMessage(m);
    if (state == State::Up)
      socket.sendBinaryMessage(frame);
    else if (state == State::Connecting && !everConnected)
      outbox.push_back(frame);
    // Otherwise the connection is down: listeners register again once it is back.
  }

  Map helloMessage() {
    Map m{{QStringLiteral("op"), QStringLiteral("hello")}, {QStringLiteral("id"), qint64(0)}, {QStringLiteral("v"), wire::kProtocolVersion}};
    if (!serviceKey.isEmpty())
      m.set(QStringLiteral("service"), serviceKey);
    else
      m.set(QStringLiteral("token"), token);
    return m;
  }

  Map listenMessage(const NetListener& l) {
    Map m{{QStringLiteral("op"), QStringLiteral("listen")}, {QStringLiteral("lid"), l.id}};
    if (l.isQuery)
      m.set(QStringLiteral("q"), wire::encodeQuery(l.query));
    else
      m.set(QStringLiteral("path"), l.path);
    return m;
  }

  void connected() {
    state = State::Up;
    const bool first = !std::exchange(everConnected, true);
    retryMs = kFirstRetryMs;
    socket.sendBinaryMessage(wire::encodeMessage(helloMessage()));
    if (first) {
      for (const QByteArray& f : std::exchange(outbox, {})) socket.sendBinaryMessage(f);
    } else {
      // Back after a drop: every listener registers again and delivers what is there now.
      for (const auto& l : std::as_const(listeners)) socket.sendBinaryMessage(wire::encodeMessage(listenMessage(*l)));
    }
    emit q->connectedChanged(true);
  }

  void dropped() {
    if (state == State::Down) return;  // a failed open reports both an error and a disconnect
    const bool wasUp = state == State::Up;
    state = State::Down;
    outbox.clear();
    for (const auto& p : std::exchange(pending, {})) {
      p->error = netUnavailable();
      p->finish();
    }
    if (wasUp) emit q->connectedChanged(false);
    retry.start(retryMs);
    retryMs = std::min(retryMs * 2, kLastRetryMs);
  }

  // The token to present, renewed first when it is about to expire.
  void renewTokenIfDue() {
    if (token.isEmpty() || !tokenSource || clock->nowMs() < tokenExpiresMs - kTokenRenewAheadMs) return;
    takeToken(true);
  }

  void takeToken(bool forceRefresh) {
    QString next;
    try {
      const IdTokenSource source = tokenSource;  // may install itself again while it runs
      if (source) next = source(forceRefresh);
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Cloud store: no ID token; signed out: "), e);
    }
    const bool changed = next != token;
    token = next;
    tokenExpiresMs = token.isEmpty() ? 0 : netTokenExpiry(token);
    if (!changed) return;
    if (token.isEmpty()) caller = Caller();
    if (state == State::Up || (state == State::Connecting && !everConnected)) {
      const qint64 id = nextId++;
      auto p = std::make_shared<NetPending>();
      pending.insert(id, p);
      sendFrame(Map{{QStringLiteral("op"), QStringLiteral("auth")}, {QStringLiteral("id"), id}, {QStringLiteral("token"), token}});
    }
  }

  void received(const QByteArray& frame) {
    Map m;
    try {
      m = wire::decodeMessage(frame);
    } catch (const CloudError& e) {
      debugError(QStringLiteral("Cloud store: a malformed message from the server: "), e);
      return;
    }
    if (m.contains(QStringLiteral("notice"))) {
      emit q->serverNotice(m);
      return;
    }
    if (m.contains(QStringLiteral("push"))) {
      // Delivered a moment later, from a timer: a write's own answer resumes
      // its caller first, so a listener removed right after the write hears
      // nothing more, as with every store.
      pushes.push_back(std::move(m));
      if (!pushTimer.isActive()) pushTimer.start(1);
      return;
    }
    const qint64 id = wire::integer(m, QStringLiteral("re"), -1);
    // The hello's and auth's answers say who the server takes this client for.
    if (m.contains(QStringLiteral("uid")) && serviceKey.isEmpty()) takeCaller(m);
    const auto p = pending.take(id);
    if (!p) return;
    if (m.value(QStringLiteral("ok")).toBool()) {
      p->reply = std::move(m);
    } else {
      CloudError e(wire::text(m, QStringLiteral("code")), wire::text(m, QStringLiteral("message")));
      p->error = e;
      p->reply = std::move(m);
    }
    p->finish();
  }

  void takeCaller(const Map& m) {
    Caller c;
    c.uid = wire::text(m, QStringLiteral("uid"));
    if (!c.uid.isEmpty() && !token.isEmpty()) {
      const QStringList parts = token.split(QLatin1Char('.'));
      const QVariantMap claims =
          QJsonDocument::fromJson(QByteArray::fromBase64(parts.value(1).toLatin1(), QByteArray::Base64UrlEncoding)).object().toVariantMap();
      c.claims = claims;
      c.email = claims.value(QStringLiteral("email")).toString();
      c.emailVerified = claims.value(QStringLiteral("email_verified")).toBool();
      c.anonymous = claims.value(QStringLiteral("sign_in_provider")).toString() == QLatin1String("anonymous");
    }
    caller = std::move(c);
  }

  void push(const Map& m) {
    const auto l = listeners.value(wire::integer(m, QStringLiteral("push")));
    if (!l || !l->active) return;
    if (l->hasContext && !l->context) return detach(l->id);
    if (m.contains(QStringLiteral("code"))) {
      const ErrorCallback cb = l->onError;
      detach(l->id, false);
      const CloudError e(wire::text(m, QStringLiteral("code")), wire::text(m, QStringLiteral("message")));
      if (cb)
        cb(e);
      else
        debugLine(QStringLiteral("Cloud listener error: ") + e.code() + QStringLiteral(" ") + e.message());
      return;
    }
    if (!l->isQuery) {
      DocumentSnapshot d{l->path, ops::lastSegment(l->path), m.value(QStringLiteral("e")).toBool(), m.value(QStringLiteral("d")).map()};
      if (l->onDoc) l->onDoc(d);
      return;
    }
    QuerySnapshot snap;
    for (const Value& v : m.value(QStringLiteral("docs")).array()) snap.docs.push_back(wire::decodeSnapshot(v.map()));
    snap.changes = ops::diffResults(l->lastDocs, snap.docs);
    l->lastDocs = snap.docs;
    if (l->onQuery) l->onQuery(snap);
  }

  void detach(qint64 id, bool tellServer = true) {
    const auto l = listeners.take(id);
    if (!l) return;
    l->active = false;
    if (tellServer) sendFrame(Map{{QStringLiteral("op"), QStringLiteral("unlisten")}, {QStringLiteral("lid"), id}});
  }

  ListenerRegistration add(std::shared_ptr<NetListener> l, QObject* context, std::optional<CloudError> refused) {
    l->id = nextListener++;
    l->hasContext = context != nullptr;
    l->context = context;
    listeners.insert(l->id, l);
    if (refused) {
      // Refused before it reaches the server: the error arrives from the event loop, as a push would.
      QPointer<NetworkDocumentStore> self(q);
      const qint64 id = l->id;
      QMetaObject::invokeMethod(
          q, [self, id, e = *refused] {
            if (!self) return;
            Map m{{QStringLiteral("push"), id}, {QStringLiteral("code"), e.code()}, {QStringLiteral("message"), e.message()}};
            self->d_->push(m);
          },
          Qt::QueuedConnection);
    } else {
      sendFrame(listenMessage(*l));
    }
    QPointer<NetworkDocumentStore> store(q);
    const qint64 id = l->id;
    std::weak_ptr<NetListener> weak = l;
    return ListenerRegistration([store, id, weak] {
      if (auto l = weak.lock()) l->active = false;
      if (store) store->d_->detach(id);
    });
  }
};

NetworkDocumentStore::NetworkDocumentStore(QUrl server, Clock& clock, QObject* parent)
    : DocumentStore(parent), d_(std::make_unique<Impl>()) {
  d_->q = this;
  d_->url = std::move(server);
  d_->clock = &clock;
  d_->socket.setMaxAllowedIncomingMessageSize(64 * 1024 * 1024);
  d_->retry.setSingleShot(true);
  d_->pushTimer.setSingleShot(true);
  d_->pushTimer.setTimerType(Qt::PreciseTimer);
  connect(&d_->pushTimer, &QTimer::timeout, this, [this] { d_->deliverPushes(); });
  connect(&d_->retry, &QTimer::timeout, this, [this] { d_->open(); });
  connect(&d_->socket, &QWebSocket::connected, this, [this] { d_->connected(); });
  connect(&d_->socket, &QWebSocket::disconnected, this, [this] { d_->dropped(); });
  connect(&d_->socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError) {
    if (d_->socket.state() != QAbstractSocket::ConnectedState) d_->dropped();
  });
  connect(&d_->socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& f) { d_->received(f); });
  // Deferred, so that a back-end client sets its key before the hello goes out.
  QMetaObject::invokeMethod(this, [this] { d_->open(); }, Qt::QueuedConnection);
}

NetworkDocumentStore::~NetworkDocumentStore() {
  d_->socket.disconnect(this);
  d_->retry.stop();
  d_->pushTimer.stop();
  for (const auto& l : std::as_const(d_->listeners)) l->active = false;
  for (const auto& p : std::exchange(d_->pending, {})) {
    p->error = CloudError(QStringLiteral("unavailable"), QStringLiteral("The cloud store was closed."));
    p->finish();
  }
  d_->socket.abort();
  if (DocumentStore::instance() == this) DocumentStore::setInstance(nullptr);
}

NetworkDocumentStore::NetworkDocumentStore(QUrl server, QByteArray serviceKey, Clock& clock, QObject* parent)
    : NetworkDocumentStore(std::move(server), clock, parent) {
  d_->serviceKey = std::move(serviceKey);
  d_->caller.server = true;
}

std::unique_ptr<NetworkDocumentStore> NetworkDocumentStore::openForBackEnd(QUrl server, QByteArray serviceKey, Clock& clock) {
  return std::make_unique<NetworkDocumentStore>(std::move(server), std::move(serviceKey), clock);
}

const QUrl& NetworkDocumentStore::serverUrl() const { return d_->url; }
bool NetworkDocumentStore::isConnected() const { return d_->state == Impl::State::Up; }

void NetworkDocumentStore::setIdTokenSource(IdTokenSource source) {
  if (!d_->serviceKey.isEmpty()) return;
  d_->tokenSource = std::move(source);
  d_->takeToken(false);
}

Caller NetworkDocumentStore::caller() const { return d_->caller; }

QCoro::Task<Map> NetworkDocumentStore::request(Map message) {
  d_->renewTokenIfDue();
  // Only the first connection is waited for; a dropped one fails calls until it is back.
  if (d_->state == Impl::State::Down || (d_->state == Impl::State::Connecting && d_->everConnected)) throw netUnavailable();
  const qint64 id = d_->nextId++;
  message.set(QStringLiteral("id"), id);
  auto p = std::make_shared<NetPending>();
  d_->pending.insert(id, p);
  d_->sendFrame(message);
  // Only p is used once the answer is in: the store may be gone by then. The
  // awaiter is named: GCC 12 destroys a temporary in a co_await expression twice.
  NetReplyAwaiter awaiter{std::move(p)};
  Map reply = co_await awaiter;
  co_return reply;
}

namespace {
Map netOp(const char* op) { return Map{{QStringLiteral("op"), QString::fromLatin1(op)}}; }
}  // namespace

QCoro::Task<DocumentSnapshot> NetworkDocumentStore::getDocument(QString path) {
  ops::requireDocumentPath(path);
  Map m = netOp("get");
  m.set(QStringLiteral("path"), path);
  const Map reply = co_await request(std::move(m));
  co_return wire::decodeSnapshot(reply.value(QStringLiteral("doc")).map());
}

QCoro::Task<QuerySnapshot> NetworkDocumentStore::getQuery(Query query) {
  ops::validateQuery(query);
  Map m = netOp("query");
  m.set(QStringLiteral("q"), wire::encodeQuery(query));
  const Map reply = co_await request(std::move(m));
  QuerySnapshot snap;
  for (const Value& v : reply.value(QStringLiteral("docs")).array()) {
    snap.docs.push_back(wire::decodeSnapshot(v.map()));
    snap.changes.push_back({DocumentChange::Type::Added, snap.docs.back()});
  }
  co_return snap;
}

QCoro::Task<qint64> NetworkDocumentStore::count(Query query) {
  ops::validateQuery(query);
  Map m = netOp("count");
  m.set(QStringLiteral("q"), wire::encodeQuery(query));
  const Map reply = co_await request(std::move(m));
  co_return wire::integer(reply, QStringLiteral("count"));
}

QCoro::Task<QStringList> NetworkDocumentStore::documentsBelow(QString documentPath) {
  ops::requireDocumentPath(documentPath);
  Map m = netOp("below");
  m.set(QStringLiteral("path"), documentPath);
  const Map reply = co_await request(std::move(m));
  co_return reply.value(QStringLiteral("paths")).toStringList();
}

QCoro::Task<void> NetworkDocumentStore::set(QString path, Map data, SetOptions options) {
  WriteBatch b;
  b.set(path, std::move(data), std::move(options));
  co_await commit(std::move(b));
}

QCoro::Task<void> NetworkDocumentStore::create(QString path, Map data) {
  WriteBatch b;
  b.create(path, std::move(data));
  co_await commit(std::move(b));
}

QCoro::Task<void> NetworkDocumentStore::update(QString path, Map fields) {
  WriteBatch b;
  b.update(path, std::move(fields));
  co_await commit(std::move(b));
}

QCoro::Task<void> NetworkDocumentStore::remove(QString path) {
  WriteBatch b;
  b.remove(path);
  co_await commit(std::move(b));
}

QCoro::Task<QString> NetworkDocumentStore::add(QString collectionPath, Map data) {
  ops::requireCollectionPath(collectionPath);
  const QString path = collectionPath + QLatin1Char('/') + newDocId();
  WriteBatch b;
  b.set(path, std::move(data));
  co_await commit(std::move(b));
  co_return path;
}

QString NetworkDocumentStore::newDocId() const {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString id(20, Qt::Uninitialized);
  auto* rng = QRandomGenerator::system();
  for (int i = 0; i < 20; ++i) id[i] = QLatin1Char(alphabet[rng->bounded(62)]);
  return id;
}

QCoro::Task<void> NetworkDocumentStore::commit(WriteBatch batch) {
  for (const Write& w : batch.writes()) ops::requireDocumentPath(w.path);
  if (batch.isEmpty()) co_return;
  Map m = netOp("commit");
  m.set(QStringLiteral("writes"), wire::encodeWrites(batch.writes()));
  co_await request(std::move(m));
}

namespace {
class NetTransaction final : public Transaction {
 public:
  explicit NetTransaction(NetworkDocumentStore* store) : store_(store) {}
  QCoro::Task<DocumentSnapshot> get(const QString& path) override;
  QHash<QString, qint64> reads;

 private:
  QPointer<NetworkDocumentStore> store_;
};
}  // namespace

QCoro::Task<DocumentSnapshot> NetTransaction::get(const QString& path) {
  if (!batch_.isEmpty())
    throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("A transaction must do all its reads before its writes."));
  ops::requireDocumentPath(path);
  if (!store_) throw netUnavailable();
  Map m = netOp("get");
  m.set(QStringLiteral("path"), path);
  m.set(QStringLiteral("tx"), true);
  const Map reply = co_await store_->request(std::move(m));
  if (!reads.contains(path)) reads.insert(path, wire::integer(reply, QStringLiteral("version")));
  co_return wire::decodeSnapshot(reply.value(QStringLiteral("doc")).map());
}

QCoro::Task<void> NetworkDocumentStore::runTransaction(std::function<QCoro::Task<void>(Transaction&)> body, int maxAttempts) {
  QPointer<NetworkDocumentStore> self(this);
  for (int attempt = 1; attempt <= std::max(1, maxAttempts); ++attempt) {
    NetTransaction tx(this);
    co_await body(tx);
    if (!self) throw CloudError(QStringLiteral("unavailable"), QStringLiteral("The cloud store was closed."));
    for (const Write& w : tx.batch().writes()) ops::requireDocumentPath(w.path);
    Array reads;
    for (auto it = tx.reads.begin(); it != tx.reads.end(); ++it)
      reads.push_back(Map{{QStringLiteral("path"), it.key()}, {QStringLiteral("version"), it.value()}});
    if (tx.batch().isEmpty()) co_return;
    Map m = netOp("commit");
    m.set(QStringLiteral("writes"), wire::encodeWrites(tx.batch().writes()));
    m.set(QStringLiteral("reads"), std::move(reads));
    try {
      co_await request(std::move(m));
      co_return;
    } catch (const CloudError& e) {
      // Another client changed what the body read: run it again on fresh data.
      if (e.code() != QLatin1String("aborted")) throw;
    }
    if (!self) throw CloudError(QStringLiteral("unavailable"), QStringLiteral("The cloud store was closed."));
  }
  throw CloudError(QStringLiteral("aborted"), QStringLiteral("Transaction failed after %1 attempts because of contention.").arg(maxAttempts));
}

ListenerRegistration NetworkDocumentStore::listenDocument(const QString& path, QObject* context, DocumentCallback onNext,
                                                          ErrorCallback onError) {
  auto l = std::make_shared<NetListener>();
  l->path = path;
  l->onDoc = std::move(onNext);
  l->onError = std::move(onError);
  std::optional<CloudError> refused;
  if (!isValidDocumentPath(path))
    refused = CloudError(QStringLiteral("invalid-argument"), QStringLiteral("Invalid document path \"%1\".").arg(path));
  return d_->add(std::move(l), context, std::move(refused));
}

ListenerRegistration NetworkDocumentStore::listenQuery(const Query& query, QObject* context, QueryCallback onNext,
                                                       ErrorCallback onError) {
  auto l = std::make_shared<NetListener>();
  l->isQuery = true;
  l->query = query;
  l->onQuery = std::move(onNext);
  l->onError = std::move(onError);
  std::optional<CloudError> refused;
  try {
    ops::validateQuery(query);
  } catch (const CloudError& e) {
    refused = e;
  }
  return d_->add(std::move(l), context, std::move(refused));
}

}  // namespace orv::cloud
