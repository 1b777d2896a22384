#include "platform/cloud/NetworkDocumentStore.h"

#include <algorithm>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <coroutine>
#include <deque>

#include "common/Diagnostics.h"
#include "platform/ErrorSink.h"
#include "platform/cloud/DocumentOps.h"
#include "platform/cloud/OfflineFile.h"
#include "platform/cloud/WireFormat.h"
#include "platform/net/NetModule.h"

namespace orv::cloud {

namespace {

constexpr int kFirstRetryMs = 100;
constexpr int kLastRetryMs = 5000;
// A token is renewed this long before it expires, so that it never expires on the way.
constexpr qint64 kTokenRenewAheadMs = 60 * 1000;
// A connection not open after this long is given up and tried again later.
constexpr int kConnectTimeoutMs = 10 * 1000;
// The owner of a back-end client's queued writes and cached documents.
const QString kNetServerOwner = QStringLiteral("#server");

CloudError netUnavailable() {
  return CloudError(QStringLiteral("unavailable"), QStringLiteral("The cloud server cannot be reached."));
}

// Resumes coroutines from the event loop, in the order their answers came.
// A zero timer started while the socket's signal runs fires in the same turn
// of the loop, once that signal is done; a posted event would wake the loop
// and take a turn more. While one resumed coroutine runs, the timer is armed
// for the rest: one that opens a nested event loop does not hold them up.
void netResumeSoon(std::coroutine_handle<> h) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    QMetaObject::invokeMethod(app, [h] { h.resume(); }, Qt::QueuedConnection);
    return;
  }
  static std::deque<std::coroutine_handle<>> ready;
  static QPointer<QTimer> timer;
  if (!timer) {
    ready.clear();  // left by an application that is gone, as its posted events were
    timer = new QTimer(app);  // the store may be gone by the time its callers resume
    timer->setSingleShot(true);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [] {
      while (!ready.empty()) {
        const std::coroutine_handle<> next = ready.front();
        ready.pop_front();
        if (!ready.empty() && timer) timer->start();
        next.resume();
      }
      if (timer) timer->stop();
    });
  }
  ready.push_back(h);
  if (!timer->isActive()) timer->start();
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
    if (auto h = std::exchange(waiter, {})) netResumeSoon(h);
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
  std::optional<DocumentSnapshot> lastDoc;  // what a document listener delivered last
  bool delivered = false;
};

// A write in the offline file, while this store runs.
struct NetQueued {
  OfflineFile::QueuedWrite write;
  qint64 requestId = 0;  // sent on the current connection under this request number; 0: not
  std::shared_ptr<NetPending> waiter;  // the caller's task (none for a write from an earlier run)
};

// The payload of an ID token. The server verifies the token; the client
// reads it only to renew it in time and to know whose writes it holds.
QJsonObject netTokenPayload(const QString& token) {
  const QStringList parts = token.split(QLatin1Char('.'));
  if (parts.size() != 3) return {};
  return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding)).object();
}

// The expiry (ms) in an ID token's payload; 0 when it cannot be read.
qint64 netTokenExpiry(const QString& token) {
  return qint64(netTokenPayload(token).value(QStringLiteral("exp")).toDouble()) * 1000;
}

bool netSameDocument(const std::optional<DocumentSnapshot>& a, const DocumentSnapshot& b) {
  return a && a->exists == b.exists && a->data == b.data;
}

bool netSameDocuments(const std::vector<DocumentSnapshot>& a, const std::vector<DocumentSnapshot>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].path != b[i].path || !(a[i].data == b[i].data)) return false;
  return true;
}

// Whether a document at path belongs to the query's collection (or group).
bool netInQueryCollection(const Query& query, const QString& path) {
  const QString parent = ops::parentPath(path);
  return query.isCollectionGroup() ? ops::lastSegment(parent) == query.collection() : parent == query.collection();
}

}  // namespace

struct NetworkDocumentStore::Impl {
  NetworkDocumentStore* q = nullptr;
  QUrl url;
  Clock* clock = nullptr;
  QByteArray serviceKey;
  std::unique_ptr<net::WebSocketLink> socket;  // from the network module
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
  QTimer connectTimer;
  std::unique_ptr<OfflineFile> offline;  // null: no offline work
  std::deque<std::shared_ptr<NetQueued>> queue;  // the offline file's writes, oldest first
  QHash<qint64, std::shared_ptr<NetQueued>> sentQueued;  // by request number
  // The owner the server confirmed for this connection (hello's or auth's
  // answer); queued writes are sent only under it.
  std::optional<QString> sessionOwner;
  bool listening = false;  // the listeners are registered on this connection
  bool refreshQueued = false;

  // Whose writes and documents this client holds now (from its token).
  QString ownerNow() const {
    if (!serviceKey.isEmpty()) return kNetServerOwner;
    return netTokenPayload(token).value(QStringLiteral("sub")).toString();
  }

  // Certificates of the deployment's own authority, trusted with the system's
  // (verification stays on; a server's certificate must still match its address).
  QString lastDropCause;
  void trust(const QByteArray& pem) {
    if (!pem.isEmpty()) socket->trust(pem);
  }

  void openOffline(const QString& file) {
    try {
      offline = std::make_unique<OfflineFile>(file);
      for (OfflineFile::QueuedWrite& w : offline->queued()) {
        auto e = std::make_shared<NetQueued>();
        e->write = std::move(w);
        queue.push_back(std::move(e));
      }
    } catch (const CloudError& e) {
      // Left as it is, so that nothing in it is lost; this run works online only.
      offline.reset();
      queue.clear();
      debugError(QStringLiteral("Cloud store: the offline file cannot be used: "), e);
      reportPlatformError(e, QStringLiteral("Offline file unusable"), {{QStringLiteral("file"), file}});
    }
  }

  // Sends every queued write of the confirmed owner that this connection has not carried yet, in order.
  void flushQueue() {
    if (state != State::Up || !sessionOwner) return;
    for (const auto& e : queue) {
      if (e->requestId || e->write.owner != *sessionOwner) continue;
      e->requestId = nextId++;
      sentQueued.insert(e->requestId, e);
      Map m{{QStringLiteral("op"), QStringLiteral("commit")},
            {QStringLiteral("id"), e->requestId},
            {QStringLiteral("writes"), wire::encodeWrites(e->write.writes)},
            {QStringLiteral("wid"), e->write.wid}};
      socket->sendBinaryMessage(wire::encodeMessage(m));
    }
  }

  std::shared_ptr<NetPending> enqueue(const std::vector<Write>& writes) {
    wire::encodeWrites(writes);  // refuses what no server would take before it is kept
    auto e = std::make_shared<NetQueued>();
    e->write = OfflineFile::QueuedWrite{q->newDocId(), ownerNow(), writes};
    e->waiter = std::make_shared<NetPending>();
    offline->enqueue(e->write);
    queue.push_back(e);
    renewTokenIfDue();
    flushQueue();
    if (!e->requestId) scheduleRefresh();  // not sent: listeners show it from here
    return e->waiter;
  }

  void answered(const std::shared_ptr<NetQueued>& e, const Map& m) {
    const bool ok = m.value(QStringLiteral("ok")).toBool();
    const QString code = wire::text(m, QStringLiteral("code"));
    if (!ok && (code == QLatin1String("unavailable") || code == QLatin1String("resource-exhausted"))) {
      // The server cannot reach its database, or holds this account's writes back for a
      // moment (its write rate): the write stays; a new connection, after the back-off,
      // sends it again.
      e->requestId = 0;
      QPointer<NetworkDocumentStore> self(q);
      QMetaObject::invokeMethod(
          q, [self] {
            if (self) self->d_->socket->abort();
          },
          Qt::QueuedConnection);
      return;
    }
    try {
      offline->dequeue(e->write.wid);
    } catch (const CloudError& err) {
      debugError(QStringLiteral("Cloud store: a sent write stays in the offline file: "), err);
    }
    std::erase(queue, e);
    QStringList paths;
    for (const Write& w : e->write.writes) paths << w.path;
    if (ok) {
      if (!m.value(QStringLiteral("done")).toBool()) rememberWritten(e->write);
      if (e->waiter) e->waiter->finish();
      return;
    }
    const CloudError error(code, wire::text(m, QStringLiteral("message")));
    const bool callerTold = e->waiter != nullptr;
    if (e->waiter) {
      e->waiter->error = error;
      e->waiter->finish();
    } else {
      debugLine(QStringLiteral("Cloud store: the server refused a write made earlier (") + paths.join(QStringLiteral(", ")) +
                QStringLiteral("): ") + error.code() + QStringLiteral(" ") + error.message());
      reportPlatformError(error, QStringLiteral("Queued write refused"), {{QStringLiteral("paths"), paths.join(QLatin1Char(','))}});
    }
    emit q->writeRefused(paths, error.code(), error.message(), callerTold);
  }

  // The cache after a write the server committed, until the server shows the documents again.
  void rememberWritten(const OfflineFile::QueuedWrite& w) {
    try {
      for (const Write& write : w.writes) {
        const std::optional<DocumentSnapshot> base = offline->cached(w.owner, write.path);
        if (!base && ops::readsStoredDocument(write)) continue;
        std::optional<Map> before = base && base->exists ? std::optional<Map>(base->data) : std::nullopt;
        try {
          const std::optional<Map> after = ops::applyWrite(write, before, clock->nowMs());
          offline->remember(w.owner, DocumentSnapshot{write.path, ops::lastSegment(write.path), after.has_value(), after.value_or(Map())});
        } catch (const CloudError&) {
          offline->forget(w.owner, write.path);
        }
      }
    } catch (const CloudError& e) {
      debugError(QStringLiteral("Cloud store: the offline cache was not updated: "), e);
    }
  }

  // The writes of the current owner that the server has not seen on this connection, oldest first.
  std::vector<const Write*> overlay() const {
    std::vector<const Write*> out;
    const QString owner = ownerNow();
    for (const auto& e : queue)
      if (!e->requestId && e->write.owner == owner)
        for (const Write& w : e->write.writes) out.push_back(&w);
    return out;
  }

  static std::optional<Map> layOver(std::optional<Map> state, const QString& path, const std::vector<const Write*>& writes, qint64 nowMs) {
    for (const Write* w : writes) {
      if (w->path != path) continue;
      try {
        state = ops::applyWrite(*w, state, nowMs);
      } catch (const CloudError&) {
        // The server will refuse it too; the view goes on without it.
      }
    }
    return state;
  }

  // A document as this client knows it offline; none when it never saw it and holds no write to it.
  std::optional<DocumentSnapshot> offlineDocument(const QString& path) const {
    const QString owner = ownerNow();
    const std::optional<DocumentSnapshot> base = offline->cached(owner, path);
    const std::vector<const Write*> writes = overlay();
    const bool written = std::any_of(writes.begin(), writes.end(), [&](const Write* w) { return w->path == path; });
    if (!base && !written) return std::nullopt;
    const std::optional<Map> state =
        layOver(base && base->exists ? std::optional<Map>(base->data) : std::nullopt, path, writes, clock->nowMs());
    return DocumentSnapshot{path, ops::lastSegment(path), state.has_value(), state.value_or(Map())};
  }

  // A query's answer from the cache and the pending writes.
  std::vector<DocumentSnapshot> offlineAnswer(const Query& query) const {
    const QString owner = ownerNow();
    std::vector<DocumentSnapshot> docs = offline->cachedFor(owner, query);
    const std::vector<const Write*> writes = overlay();
    QSet<QString> touched;
    for (const Write* w : writes)
      if (netInQueryCollection(query, w->path)) touched.insert(w->path);
    const qint64 now = clock->nowMs();
    std::vector<DocumentSnapshot> out;
    for (DocumentSnapshot& d : docs) {
      if (touched.remove(d.path)) {
        std::optional<Map> state = layOver(std::move(d.data), d.path, writes, now);
        if (!state) continue;
        d.data = std::move(*state);
      }
      out.push_back(std::move(d));
    }
    for (const QString& path : std::as_const(touched)) {
      // Documents this client wrote that the cache does not hold as existing.
      const std::optional<Map> state = layOver(std::nullopt, path, writes, now);
      if (state) out.push_back(DocumentSnapshot{path, ops::lastSegment(path), true, *state});
    }
    std::erase_if(out, [&](const DocumentSnapshot& d) { return !ops::matches(query, d.data); });
    ops::orderAndLimit(query, out);
    return out;
  }

  void remember(const DocumentSnapshot& d) {
    if (!offline) return;
    try {
      offline->remember(ownerNow(), d);
    } catch (const CloudError& e) {
      debugError(QStringLiteral("Cloud store: the offline cache was not updated: "), e);
    }
  }

  void rememberAnswer(const Query& query, const std::vector<DocumentSnapshot>& docs) {
    if (!offline) return;
    try {
      offline->rememberAnswer(ownerNow(), query, docs);
    } catch (const CloudError& e) {
      debugError(QStringLiteral("Cloud store: the offline cache was not updated: "), e);
    }
  }

  bool reachable() const { return state == State::Up || (state == State::Connecting && !everConnected); }

  // Offline views are delivered from the event loop, never inside the call that changed them.
  void scheduleRefresh() {
    if (!offline || reachable() || std::exchange(refreshQueued, true)) return;
    QPointer<NetworkDocumentStore> self(q);
    QMetaObject::invokeMethod(
        q, [self] {
          if (self) self->d_->refreshListeners();
        },
        Qt::QueuedConnection);
  }

  // While the server cannot be reached: each listener gets the offline view when it differs from what it showed.
  void refreshListeners() {
    refreshQueued = false;
    if (!offline || reachable()) return;
    const QList<std::shared_ptr<NetListener>> all = listeners.values();
    for (const auto& l : all) {
      if (!l->active) continue;
      if (l->hasContext && !l->context) {
        detach(l->id);
        continue;
      }
      try {
        if (!l->isQuery) {
          const std::optional<DocumentSnapshot> d = offlineDocument(l->path);
          if (d && !netSameDocument(l->lastDoc, *d)) deliverDocument(*l, *d);
        } else {
          std::vector<DocumentSnapshot> docs = offlineAnswer(l->query);
          if ((l->delivered || !docs.empty()) && !(l->delivered && netSameDocuments(l->lastDocs, docs))) deliverQuery(*l, std::move(docs));
        }
      } catch (const CloudError& e) {
        debugError(QStringLiteral("Cloud store: the offline cache could not be read: "), e);
      }
    }
  }

  void deliverDocument(NetListener& l, const DocumentSnapshot& d) {
    l.lastDoc = d;
    l.delivered = true;
    if (l.onDoc) l.onDoc(d);
  }

  void deliverQuery(NetListener& l, std::vector<DocumentSnapshot> docs) {
    QuerySnapshot snap;
    snap.docs = std::move(docs);
    snap.changes = ops::diffResults(l.lastDocs, snap.docs);
    l.lastDocs = snap.docs;
    l.delivered = true;
    if (l.onQuery) l.onQuery(snap);
  }

  void deliverPushes() {
    for (const Map& m : std::exchange(pushes, {})) push(m);
  }

  void open() {
    state = State::Connecting;
    connectTimer.start(kConnectTimeoutMs);
    socket->open(url);
  }

  void sendFrame(const Map& m) {
    const QByteArray frame = wire::encodeMessage(m);
    if (state == State::Up && listening) {
      socket->sendBinaryMessage(frame);
      socket->flush();  // now, not on the next turn of the event loop
    }
    else if (state == State::Up || (state == State::Connecting && !everConnected))
      outbox.push_back(frame);  // sent once the hello is answered
    // Otherwise the connection is down, and the request has failed already.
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
    connectTimer.stop();
    // A token that expired while the connection was down is renewed first, so
    // that the writes waiting for it are not sent as someone signed out.
    if (everConnected) renewTokenIfDue();
    state = State::Up;
    everConnected = true;
    retryMs = kFirstRetryMs;
    socket->sendBinaryMessage(wire::encodeMessage(helloMessage()));
    // Listeners and requests go once the hello is answered (confirmed()).
    emit q->connectedChanged(true);
  }

  // The server answered the hello: queued writes go first, then every
  // listener registers (again) and the requests made meanwhile go out, so
  // that what they read holds those writes.
  void confirmed() {
    flushQueue();
    if (std::exchange(listening, true)) return;
    // In the order they were made (ids grow), so that a server's limit on
    // listeners refuses the newest ones, as it does on a connection that stays up.
    QList<qint64> ids = listeners.keys();
    std::sort(ids.begin(), ids.end());
    for (qint64 id : std::as_const(ids)) socket->sendBinaryMessage(wire::encodeMessage(listenMessage(*listeners.value(id))));
    for (const QByteArray& f : std::exchange(outbox, {})) socket->sendBinaryMessage(f);
  }

  void dropped() {
    if (state == State::Down) return;  // a failed open reports both an error and a disconnect
    connectTimer.stop();
    const bool wasUp = state == State::Up;
    // Why the server cannot be reached (refused, a certificate not trusted, ...), once per cause.
    if (const QString why = socket->errorString(); why != lastDropCause) {
      lastDropCause = why;
      debugLine(QStringLiteral("cloud server %1: %2").arg(url.toString(), why));
    }
    state = State::Down;
    outbox.clear();
    listening = false;
    sessionOwner.reset();
    // Queued writes in flight stay queued: the next connection sends them again.
    for (const auto& e : std::as_const(queue)) e->requestId = 0;
    sentQueued.clear();
    for (const auto& p : std::exchange(pending, {})) {
      p->error = netUnavailable();
      p->finish();
    }
    scheduleRefresh();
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
    if (!changed) {
      // A source that cannot renew an expired token leaves the client signed
      // out, as the server takes a connection whose token has expired.
      if (tokenExpiresMs && clock->nowMs() >= tokenExpiresMs) caller = Caller();
      return;
    }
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
    if (const auto e = sentQueued.take(id)) return answered(e, m);
    // The hello's and auth's answers say who the server takes this client for.
    if (m.contains(QStringLiteral("uid"))) {
      if (serviceKey.isEmpty()) takeCaller(m);
      if (m.value(QStringLiteral("ok")).toBool()) {
        sessionOwner = serviceKey.isEmpty() ? wire::text(m, QStringLiteral("uid")) : kNetServerOwner;
        confirmed();
      }
    }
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
      remember(d);
      deliverDocument(*l, d);
      return;
    }
    std::vector<DocumentSnapshot> docs;
    for (const Value& v : m.value(QStringLiteral("docs")).array()) docs.push_back(wire::decodeSnapshot(v.map()));
    rememberAnswer(l->query, docs);
    deliverQuery(*l, std::move(docs));
  }

  void detach(qint64 id, bool tellServer = true) {
    const auto l = listeners.take(id);
    if (!l) return;
    l->active = false;
    if (tellServer && state == State::Up && listening)
      socket->sendBinaryMessage(wire::encodeMessage(Map{{QStringLiteral("op"), QStringLiteral("unlisten")}, {QStringLiteral("lid"), id}}));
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
      // Otherwise it registers with the others once the connection is (back) up.
      if (state == State::Up && listening) socket->sendBinaryMessage(wire::encodeMessage(listenMessage(*l)));
      scheduleRefresh();  // offline: the first snapshot comes from the cache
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

NetworkDocumentStore::NetworkDocumentStore(QUrl server, Options options, Clock& clock, QObject* parent)
    : NetworkDocumentStore(std::move(server), clock, parent) {
  if (!options.offlineFile.isEmpty()) d_->openOffline(options.offlineFile);
  d_->trust(options.caCertificates);
}

QString NetworkDocumentStore::offlineFileIn(const QString& databasesDir) {
  return databasesDir + QStringLiteral("/cloud-offline.sqlite");
}

bool NetworkDocumentStore::worksOffline() const { return d_->offline != nullptr; }
int NetworkDocumentStore::pendingWrites() const { return int(d_->queue.size()); }

NetworkDocumentStore::NetworkDocumentStore(QUrl server, Clock& clock, QObject* parent)
    : DocumentStore(parent), d_(std::make_unique<Impl>()) {
  d_->q = this;
  d_->url = std::move(server);
  d_->clock = &clock;
  QString problem;
  const net::NetModuleApi* api = net::netModule(&problem);
  if (!api) throw CloudError(QStringLiteral("unavailable"), QStringLiteral("The cloud server cannot be reached: ") + problem);
  d_->socket = api->makeWebSocket();
  d_->socket->setMaxAllowedIncomingMessageSize(64 * 1024 * 1024);
  d_->retry.setSingleShot(true);
  d_->pushTimer.setSingleShot(true);
  d_->connectTimer.setSingleShot(true);
  connect(&d_->connectTimer, &QTimer::timeout, this, [this] {
    if (d_->state == Impl::State::Connecting) d_->socket->abort();
  });
  d_->pushTimer.setTimerType(Qt::PreciseTimer);
  connect(&d_->pushTimer, &QTimer::timeout, this, [this] { d_->deliverPushes(); });
  connect(&d_->retry, &QTimer::timeout, this, [this] { d_->open(); });
  d_->socket->setEvents({[this] { d_->connected(); }, [this] { d_->dropped(); },
                         [this] {
                           if (!d_->socket->isConnected()) d_->dropped();
                         },
                         [this](const QByteArray& f) { d_->received(f); }});
  // Deferred, so that a back-end client sets its key before the hello goes out.
  QMetaObject::invokeMethod(this, [this] { d_->open(); }, Qt::QueuedConnection);
}

NetworkDocumentStore::~NetworkDocumentStore() {
  d_->socket->setEvents({});
  d_->retry.stop();
  d_->pushTimer.stop();
  d_->connectTimer.stop();
  for (const auto& l : std::as_const(d_->listeners)) l->active = false;
  for (const auto& p : std::exchange(d_->pending, {})) {
    p->error = CloudError(QStringLiteral("unavailable"), QStringLiteral("The cloud store was closed."));
    p->finish();
  }
  // Queued writes stay in the offline file for the next run.
  for (const auto& e : std::exchange(d_->queue, {})) {
    if (!e->waiter) continue;
    e->waiter->error = CloudError(QStringLiteral("unavailable"), QStringLiteral("The cloud store was closed; the write is sent when it opens again."));
    e->waiter->finish();
  }
  d_->socket->abort();
  if (DocumentStore::instance() == this) DocumentStore::setInstance(nullptr);
}

NetworkDocumentStore::NetworkDocumentStore(QUrl server, QByteArray serviceKey, Clock& clock, QObject* parent)
    : NetworkDocumentStore(std::move(server), clock, parent) {
  d_->serviceKey = std::move(serviceKey);
  d_->caller.server = true;
}

NetworkDocumentStore::NetworkDocumentStore(QUrl server, QByteArray serviceKey, Options options, Clock& clock, QObject* parent)
    : NetworkDocumentStore(std::move(server), std::move(serviceKey), clock, parent) {
  if (!options.offlineFile.isEmpty()) d_->openOffline(options.offlineFile);
  d_->trust(options.caCertificates);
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

namespace {
bool netIsUnreachable(const CloudError& e) { return e.code() == QLatin1String("unavailable"); }

// A snapshot of an answer's value, its data taken rather than copied.
DocumentSnapshot netTakeSnapshot(Value* encoded) {
  Map* m = encoded ? encoded->mapPtr() : nullptr;
  return m ? wire::decodeSnapshot(std::move(*m)) : wire::decodeSnapshot(Map());
}

QuerySnapshot netAllAdded(std::vector<DocumentSnapshot> docs) {
  QuerySnapshot snap;
  snap.docs = std::move(docs);
  for (const DocumentSnapshot& d : snap.docs) snap.changes.push_back({DocumentChange::Type::Added, d});
  return snap;
}
}  // namespace

// Reads ask the server; with an offline file, one that cannot be asked is
// answered from the cache (the store may be gone once the answer is in).
QCoro::Task<DocumentSnapshot> NetworkDocumentStore::getDocument(QString path) {
  ops::requireDocumentPath(path);
  QPointer<NetworkDocumentStore> self(this);
  Map m = netOp("get");
  m.set(QStringLiteral("path"), path);
  Map reply;
  std::optional<CloudError> failed;
  try {
    reply = co_await request(std::move(m));
  } catch (const CloudError& e) {
    if (!self || !self->d_->offline || !netIsUnreachable(e)) throw;
    failed = e;
  }
  if (failed) {
    std::optional<DocumentSnapshot> known = self->d_->offlineDocument(path);
    if (!known) throw CloudError(QStringLiteral("unavailable"), QStringLiteral("The cloud server cannot be reached, and this document is not in the offline cache."));
    co_return std::move(*known);
  }
  DocumentSnapshot d = netTakeSnapshot(reply.find(QStringLiteral("doc")));
  if (self) self->d_->remember(d);
  co_return d;
}

QCoro::Task<QuerySnapshot> NetworkDocumentStore::getQuery(Query query) {
  ops::validateQuery(query);
  QPointer<NetworkDocumentStore> self(this);
  Map m = netOp("query");
  m.set(QStringLiteral("q"), wire::encodeQuery(query));
  Map reply;
  try {
    reply = co_await request(std::move(m));
  } catch (const CloudError& e) {
    if (!self || !self->d_->offline || !netIsUnreachable(e)) throw;
    reply = Map{{QStringLiteral("offline"), true}};
  }
  if (reply.contains(QStringLiteral("offline"))) co_return netAllAdded(self->d_->offlineAnswer(query));
  std::vector<DocumentSnapshot> docs;
  if (Value* found = reply.find(QStringLiteral("docs")))
    if (Array* all = found->arrayPtr()) {
      docs.reserve(all->size());
      for (Value& v : *all) docs.push_back(netTakeSnapshot(&v));
    }
  if (self) self->d_->rememberAnswer(query, docs);
  co_return netAllAdded(std::move(docs));
}

QCoro::Task<qint64> NetworkDocumentStore::count(Query query) {
  ops::validateQuery(query);
  QPointer<NetworkDocumentStore> self(this);
  Map m = netOp("count");
  m.set(QStringLiteral("q"), wire::encodeQuery(query));
  Map reply;
  try {
    reply = co_await request(std::move(m));
  } catch (const CloudError& e) {
    if (!self || !self->d_->offline || !netIsUnreachable(e)) throw;
    reply = Map{{QStringLiteral("count"), qint64(self->d_->offlineAnswer(query).size())}};
  }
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
  if (d_->offline) {
    // Kept in the offline file first; finished when the server has answered.
    NetReplyAwaiter awaiter{d_->enqueue(batch.writes())};
    co_await awaiter;
    co_return;
  }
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
