/*
 * Answers document requests over WebSocket and pushes changes to the clients that listen for them.
 * A binary frame goes from receive, which checks the greeting and holds frames back during a
 * commit, to handle, which calls the engine, the account service, the commit pool or a registered
 * handler. Changes from commits, the account service and the engine's remote notices meet in
 * fanOut, which has evaluate look again at the listeners they may affect. sessions_ holds the
 * sessions by socket while index_ keeps plain pointers to them, so a session's listeners must be
 * dropped before it is released. start opens the database and the account service before it
 * listens for clients.
 */
#include "server/DocumentServer.h"

#include <QFile>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <sys/socket.h>

#include "common/Diagnostics.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/cloud/DocumentOps.h"
#include "platform/cloud/WireFormat.h"

namespace orv::server {

using namespace orv::cloud;

namespace {

// One subscription and the answer it was last sent, kept so that evaluate can skip a push that
// would repeat it. delivered stays false until the first answer: a missing document equals the
// initial lastExists and lastData, and without the flag the client would never hear that it is
// missing.
struct ServerListener {
  bool isQuery = false;
  QString path;
  Query query;
  bool delivered = false;
  bool lastExists = false;
  Map lastData;
  std::vector<DocumentSnapshot> lastDocs;
};

// XORs each byte pair and gathers the differences instead of stopping at the first one, so for
// equal sizes the time taken does not tell where the keys differ. For example, 0x41 against 0x43
// leaves 0x02 in diff, and no later pair can clear that bit. Different sizes return at once.
bool serverSameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

Map serverError(qint64 id, const CloudError& e) {
  return Map{{QStringLiteral("re"), id}, {QStringLiteral("code"), e.code()}, {QStringLiteral("message"), e.message()}};
}

Map serverWriteLimited(qint64 id) {
  return serverError(id, CloudError(QStringLiteral("resource-exhausted"), QStringLiteral("Too many writes; try again in a moment.")));
}

Map serverOk(qint64 id) { return Map{{QStringLiteral("re"), id}, {QStringLiteral("ok"), true}}; }

using ServerIndex = ListenerIndex<DocumentServer::Session>;

// Gives the place of a listener in index_. listen adds under this key and dropListener works it
// out again to remove, so a listener's path and query must not change while it is registered.
std::pair<ServerIndex::Kind, QString> serverIndexKey(const ServerListener& l) {
  if (!l.isQuery) return {ServerIndex::Kind::Document, l.path};
  return {l.query.isCollectionGroup() ? ServerIndex::Kind::Group : ServerIndex::Kind::Collection, l.query.collection()};
}

Array serverDocs(const std::vector<DocumentSnapshot>& docs) {
  Array out;
  out.reserve(docs.size());
  for (const auto& d : docs) out.push_back(wire::encodeSnapshot(d));
  return out;
}

}  // namespace

// State of one connection, shared through sessions_ so that a callback can hold it while the
// socket closes. closing is set as soon as the server gives the connection up; the entry stays in
// sessions_ until the socket reports that it is disconnected.
struct DocumentServer::Session {
  QWebSocket* socket = nullptr;
  bool greeted = false;
  bool closing = false;
  Caller caller;
  qint64 tokenExpiresMs = 0;  // 0: no token
  qint64 tokenIssuedMs = 0;
  QString token;  // the verified ID token, passed on to the plan service
  QHash<qint64, ServerListener> listeners;
  bool committing = false;    // a commit of its is running on a worker
  QList<QByteArray> waiting;  // the messages it sent meanwhile
  // Sum of the sizes in waiting: receive adds to it and resume subtracts, and receive refuses the
  // connection when it passes maxQueuedBytes.
  qint64 waitingBytes = 0;
};

// What one fanOut has already worked out, so that listeners with the same query, or on the same
// session, do not ask again. It lives for that one call: its results would go stale, and its
// Session pointers are good just while fanOut holds the sessions.
struct DocumentServer::FanOutShare {
  QHash<QByteArray, std::vector<DocumentSnapshot>> queries;  // by the query's encoding
  QHash<Session*, Caller> callers;
};

// Removes a listener from both the index and the session; an unknown lid does nothing.
void DocumentServer::dropListener(Session& s, qint64 lid) {
  const auto it = s.listeners.constFind(lid);
  if (it == s.listeners.constEnd()) return;
  const auto [kind, key] = serverIndexKey(*it);
  // The index goes first, because its key comes from the listener that erase destroys.
  index_.remove(&s, lid, kind, key);
  s.listeners.erase(it);
}

void DocumentServer::dropListeners(Session& s) {
  // A copy of the keys, since dropListener erases from the hash being walked.
  const QList<qint64> lids = s.listeners.keys();
  for (qint64 lid : lids) dropListener(s, lid);
}

DocumentServer::DocumentServer(ServerOptions options, Clock& clock, QObject* parent)
    : QObject(parent), options_(std::move(options)), clock_(&clock) {
  // One id for this process's engines: the commit workers' notices are the process's own.
  if (options_.database.processId.isEmpty()) options_.database.processId = QString::fromLatin1(auth::randomBytes(12).toHex());
  // ... and one memory of the documents they read and wrote.
  if (!options_.database.known) options_.database.known = std::make_shared<PgKnownDocuments>();
  // Built after the process id and the shared document memory are filled in. start hands the same
  // options to the commit pool, so the engine here and those of the workers agree on both.
  engine_ = std::make_unique<PgDocumentEngine>(options_.database, clock, this);
  connect(engine_.get(), &PgDocumentEngine::remoteChange, this, [this](const QStringList& paths, bool all) { fanOut(paths, all); });
}

DocumentServer::~DocumentServer() {
  commits_.reset();  // no worker calls back from here on
  for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
    dropListeners(**it);
    // Without this, abort could run the disconnected handler of accept, which removes from
    // sessions_ while this loop walks it.
    it.key()->disconnect(this);
    it.key()->abort();
    it.key()->deleteLater();
  }
  sessions_.clear();
}

// Brings the server up in order of dependence: checks, engine, commit pool, accounts, then the
// sockets. A failure returns false with the reason in error, which may be null.
bool DocumentServer::start(QString* error) {
  // Naming either file asks for TLS. With just one of them given, the start fails when the other
  // is opened, rather than falling back to plain connections.
  const bool tls = !options_.certificateFile.isEmpty() || !options_.keyFile.isEmpty();
  if (options_.listenDescriptor >= 0) {
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(int(options_.listenDescriptor), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
      if (error) *error = QStringLiteral("The listening socket given is not a socket.");
      return false;
    }
    // Takes the address the given socket is really bound to, so that the loopback rule below
    // judges that one and not the configured address. url() and the health port use it too.
    options_.address.setAddress(reinterpret_cast<const sockaddr*>(&bound));
  }
  if (!tls && !options_.address.isLoopback()) {
    if (error) *error = QStringLiteral("Without a certificate and key the server listens on loopback only.");
    return false;
  }
  if (options_.tokenSecret.isEmpty()) {
    if (error) *error = QStringLiteral("No token signing key is set.");
    return false;
  }
  if (!engine_->open(error)) return false;
  if (options_.commitConnections > 0) {
    commits_ = std::make_unique<CommitPool>(options_.commitConnections, options_.database, *clock_);
    // Lets the engine recognise the pool's database processes. The pids are fetched at each
    // question, not once, because a worker that could not connect at first opens its connection
    // with a later job.
    engine_->setOwnBackends([pool = commits_.get()](int pid) {
      const std::vector<int> pids = pool->backendPids();
      return std::find(pids.begin(), pids.end(), pid) != pids.end();
    });
  }
  accountStore_ = std::make_unique<PgAccountStore>(options_.database.conninfo, options_.database.schema);
  if (!accountStore_->open(error)) return false;
  AccountServer::Options accountOptions;
  accountOptions.tokenKey = options_.tokenSecret;
  accountOptions.outboxFile = options_.mailOutboxFile;
  accountOptions.authDomain = options_.authDomain;
  accounts_ = std::make_unique<AccountServer>(*accountStore_, *engine_, accountOptions, *clock_);
  // (After the account service's own handler, which forgets what it knew of the account.)
  connect(accountStore_.get(), &PgAccountStore::accountChanged, this, &DocumentServer::recheckAccount);
  // Documents the account service changes reach the listeners the same way as a client's commit.
  connect(accounts_.get(), &AccountServer::documentsChanged, this, [this](const QStringList& paths) { fanOut(paths, false); });
  try {
    accounts_->finishInterruptedDeletions();
  } catch (const std::exception& e) {
    // Not fatal: the failure is logged and the server starts all the same.
    debugError(QStringLiteral("orvane-server: finishing interrupted account removals failed: "), e);
  }
  ws_ = std::make_unique<QWebSocketServer>(QStringLiteral("orvane-server"),
                                           tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode);
  if (tls) {
    QFile certFile(options_.certificateFile), keyFile(options_.keyFile);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
      if (error) *error = QStringLiteral("The certificate or key file cannot be read.");
      return false;
    }
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
    // The key is read as RSA in PEM form. What cannot be parsed that way comes out null, and the
    // check below turns it into a failed start.
    ssl.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
    if (ssl.localCertificate().isNull() || ssl.privateKey().isNull()) {
      if (error) *error = QStringLiteral("The certificate or key is not valid PEM.");
      return false;
    }
    ws_->setSslConfiguration(ssl);
  }
  // A descriptor handed in is already bound and listening, so it is adopted and options_.port
  // plays no part; otherwise the server binds for itself.
  if (options_.listenDescriptor >= 0 ? !ws_->setSocketDescriptor(options_.listenDescriptor)
                                     : !ws_->listen(options_.address, options_.port)) {
    if (error) *error = ws_->errorString();
    return false;
  }
  connect(ws_.get(), &QWebSocketServer::newConnection, this, &DocumentServer::accept);
  // A negative port turns the health check off. With 0 the system picks a free port, which
  // healthPort() then reports.
  if (options_.healthPort >= 0) {
    health_ = std::make_unique<QTcpServer>();
    if (!health_->listen(options_.address, quint16(options_.healthPort))) {
      if (error) *error = QStringLiteral("Health port: ") + health_->errorString();
      return false;
    }
    connect(health_.get(), &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = health_->nextPendingConnection()) answerHealth(socket);
    });
  }
  return true;
}

quint16 DocumentServer::healthPort() const { return health_ ? health_->serverPort() : 0; }

void DocumentServer::answerHealth(QTcpSocket* socket) {
  // One short request per connection, read within 5 s, at most 4 KiB.
  auto* buffer = new QByteArray;
  // The buffer must outlive single readyRead calls, as a request can arrive in pieces; it goes
  // when the socket does.
  connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  // With the socket as context the timer is dropped if the socket is deleted first, so it cannot
  // touch a dead pointer.
  QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
  connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
    *buffer += socket->readAll();
    if (buffer->size() > 4096) return socket->abort();
    // Waits for the blank line that ends the headers; until then the next readyRead appends more.
    if (!buffer->contains("\r\n\r\n")) return;
    const QList<QByteArray> request = buffer->left(buffer->indexOf("\r\n")).split(' ');
    // "GET /health HTTP/1.1" splits into three parts and matches. A query string, another method
    // or a doubled space does not, and gets 404.
    const bool asked = request.size() == 3 && request[0] == "GET" && request[1] == "/health";
    // The engine is asked just for a matching request, so other paths cost no health check.
    const bool up = asked && engine_->healthy();
    const QByteArray body = !asked ? "not found\n" : (up ? "ok\n" : "unavailable\n");
    const QByteArray status = !asked ? "404 Not Found" : (up ? "200 OK" : "503 Service Unavailable");
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body);
    // Closes after the bytes still to be written have gone out, where abort would discard them.
    socket->disconnectFromHost();
  });
}

// Token bucket that charges one token for a commit, however many writes it holds. With
// writesPerSecond 5, a bucket that is empty and asked again 300 ms later holds 1.5 tokens: the
// commit passes and leaves 0.5, and a further one in the same instant is refused. Server callers
// are not limited.
bool DocumentServer::takeWrite(const Session& s, const Caller& caller) {
  if (caller.server) return true;
  // A signed-in user shares one bucket across connections, so opening more of them gains nothing;
  // without a user the bucket belongs to the connection.
  const QString key = caller.signedIn() ? caller.uid : QStringLiteral("connection:%1").arg(quintptr(&s));
  const qint64 now = clock_->nowMs();
  // A key without a bucket starts with a full one, so forgetting a full bucket changes nothing for
  // its owner. Those still refilling must stay, or their owners would get a fresh burst.
  if (writeBuckets_.size() > 100000) {
    // Forget the buckets that have filled up again (their users are idle).
    for (auto it = writeBuckets_.begin(); it != writeBuckets_.end();)
      it = (now - it->atMs) * options_.writesPerSecond / 1000.0 + it->tokens >= options_.writeBurst ? writeBuckets_.erase(it) : ++it;
  }
  auto it = writeBuckets_.find(key);
  if (it == writeBuckets_.end()) it = writeBuckets_.insert(key, WriteBucket{double(options_.writeBurst), now});
  // Refills for the time since the last attempt, up to the burst. The max keeps a clock that has
  // gone back from taking tokens away.
  it->tokens = std::min(double(options_.writeBurst), it->tokens + double(std::max<qint64>(0, now - it->atMs)) * options_.writesPerSecond / 1000.0);
  it->atMs = now;
  // A refused attempt costs no token, and the fraction already refilled is kept for the next one.
  if (it->tokens < 1) return false;
  it->tokens -= 1;
  return true;
}

// 0 until start has created the WebSocket server.
quint16 DocumentServer::port() const { return ws_ ? ws_->serverPort() : 0; }

QUrl DocumentServer::url() const {
  QUrl u;
  u.setScheme(ws_ && ws_->secureMode() == QWebSocketServer::SecureMode ? QStringLiteral("wss") : QStringLiteral("ws"));
  u.setHost(options_.address.toString());
  u.setPort(port());
  return u;
}

void DocumentServer::accept() {
  while (QWebSocket* socket = ws_->nextPendingConnection()) {
    socket->setParent(this);
    if (sessions_.size() >= options_.maxConnections) {
      debugLine(QStringLiteral("orvane-server: turning a connection away (%1 connections)").arg(sessions_.size()));
      // This socket never enters sessions_, so the usual disconnected handler is not connected and
      // it has to delete itself.
      connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
      socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("The server is full; try again."));
      continue;
    }
    // Both limits are needed: one message may be spread over many frames, each of them small
    // enough.
    socket->setMaxAllowedIncomingMessageSize(quint64(options_.maxMessageBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(options_.maxMessageBytes));
    auto session = std::make_shared<Session>();
    session->socket = socket;
    sessions_.insert(socket, session);
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray& frame) {
      // The shared pointer s holds the session for the whole call, which may close the socket and
      // so remove the session from sessions_.
      if (auto s = sessions_.value(socket)) receive(*s, frame);
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString&) {
      if (auto s = sessions_.value(socket)) refuse(*s, QStringLiteral("Text messages are not part of the protocol."));
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
      // Must come before the removal below: index_ would otherwise keep a pointer to a freed
      // session.
      if (auto s = sessions_.value(socket)) dropListeners(*s);
      sessions_.remove(socket);
      socket->deleteLater();
    });
  }
}

// Ends a connection that broke the protocol. closing is set first, so that nothing more is sent to
// it or taken from it while the close handshake runs, and a second call does nothing.
void DocumentServer::refuse(Session& s, const QString& why) {
  if (s.closing) return;
  s.closing = true;
  dropListeners(s);
  debugLine(QStringLiteral("orvane-server: closing a connection: ") + why);
  s.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, why);
}

void DocumentServer::send(Session& s, const Map& m) { sendFrame(s, wire::encodeMessage(m)); }

// Sends at once and gives up on a client whose unsent bytes pass maxQueuedBytes. The abort can
// emit disconnected before it returns, which removes the session from sessions_ and empties its
// listeners, so a caller must hold the session and must not use a listener reference afterwards.
void DocumentServer::sendFrame(Session& s, const QByteArray& frame) {
  if (s.closing) return;
  s.socket->sendBinaryMessage(frame);
  s.socket->flush();  // now, not on the next turn of the event loop
  if (s.socket->bytesToWrite() > options_.maxQueuedBytes) {
    // The client does not read: drop it rather than queue without bound.
    s.closing = true;
    dropListeners(s);
    debugLine(QStringLiteral("orvane-server: dropping a client that does not read its messages"));
    s.socket->abort();
  }
}

void DocumentServer::receive(Session& s, const QByteArray& frame) {
  if (s.closing) return;
  // Messages that arrive during a commit are kept undecoded and in order, so a get sent after a
  // commit sees its result and is answered after it. resume takes them up again.
  if (s.committing) {
    s.waiting.append(frame);
    s.waitingBytes += frame.size();
    if (s.waitingBytes > options_.maxQueuedBytes) refuse(s, QStringLiteral("Too many messages wait for an answer."));
    return;
  }
  Map m;
  try {
    m = wire::decodeMessage(frame);
  } catch (const CloudError&) {
    refuse(s, QStringLiteral("Malformed message."));
    return;
  }
  const QString op = wire::text(m, QStringLiteral("op"));
  if (!s.greeted && op != QLatin1String("hello")) {
    refuse(s, QStringLiteral("The first message must be a hello."));
    return;
  }
  handle(s, m);
}

// Signs the connection out before it looks at the token, so an empty or refused one leaves no user
// behind, not the previous one. A refusal is logged and not thrown; the caller sees it in
// s.caller.
void DocumentServer::authenticate(Session& s, const QString& token) {
  s.caller = Caller();
  s.tokenExpiresMs = 0;
  s.token.clear();
  if (token.isEmpty()) return;
  QString why;
  const auto v = auth::verifyIdToken(token, options_.tokenSecret, clock_->nowMs(), &why);
  if (!v) {
    debugLine(QStringLiteral("orvane-server: an ID token was refused (%1)").arg(why));
    return;
  }
  s.caller.uid = v->uid;
  s.caller.claims = v->claims;
  s.caller.email = v->claims.value(QStringLiteral("email")).toString();
  s.caller.emailVerified = v->claims.value(QStringLiteral("email_verified")).toBool();
  s.caller.anonymous = v->claims.value(QStringLiteral("sign_in_provider")).toString() == QLatin1String("anonymous");
  s.tokenExpiresMs = v->expirationMs;
  s.tokenIssuedMs = v->issuedAtMs;
  s.token = token;
}

// The caller as of now: a user whose account is refused, or cannot be checked, counts as signed
// out. s.caller itself is left alone, so a failed check affects this one request and the next one
// asks again.
Caller DocumentServer::callerOf(Session& s) {
  if (!accounts_ || s.caller.server || !s.caller.signedIn()) return s.caller;
  // Starts as refused, so that an exception from the check gives no access.
  bool refused = true;
  try {
    refused = !accounts_->refusal(s.caller.uid, s.tokenIssuedMs).isEmpty();
  } catch (const std::exception& e) {
    debugError(QStringLiteral("orvane-server: the account could not be checked; signed out: "), e);
  }
  return refused ? Caller() : s.caller;
}

// Signs out the sessions of uid, or of any user when uid is empty, whose account is now refused.
void DocumentServer::recheckAccount(const QString& uid) {
  // A copy that holds the sessions, since a send below may close one and change sessions_.
  const auto sessions = sessions_.values();
  for (const auto& s : sessions) {
    if (s->closing || s->caller.server || !s->caller.signedIn() || (!uid.isEmpty() && s->caller.uid != uid)) continue;
    QString why;
    try {
      why = accounts_->refusal(s->caller.uid, s->tokenIssuedMs);
    } catch (const std::exception& e) {
      debugError(QStringLiteral("orvane-server: the account could not be checked: "), e);
      // A failed check does not sign the session out for good. callerOf still treats its requests
      // as having no user for as long as the check fails.
      continue;
    }
    if (why.isEmpty()) continue;
    // Signed out now; its listeners look again with no user, and the client hears why.
    s->caller = Caller();
    s->tokenExpiresMs = 0;
    send(*s, Map{{QStringLiteral("notice"), QStringLiteral("account")}, {QStringLiteral("code"), why}});
    // A copy, because evaluate drops a listener that ends in an error.
    const QList<qint64> lids = s->listeners.keys();
    for (qint64 lid : lids) evaluate(*s, lid);
  }
}

// Carries out one decoded message. Errors thrown here are answered under the message's id and
// leave the connection open, while breaches of the protocol go to refuse and close it.
void DocumentServer::handle(Session& s, const Map& m) {
  const QString op = wire::text(m, QStringLiteral("op"));
  const qint64 id = wire::integer(m, QStringLiteral("id"));
  // An expired token signs the connection out until the client sends a fresh one.
  if (s.tokenExpiresMs && clock_->nowMs() >= s.tokenExpiresMs) {
    s.caller = Caller();
    s.tokenExpiresMs = 0;
    s.token.clear();
  }
  try {
    if (op == QLatin1String("hello") || op == QLatin1String("auth")) {
      // auth takes the same path as hello without the version check, so a client can change its
      // user on an open connection.
      if (op == QLatin1String("hello")) {
        if (s.greeted) return refuse(s, QStringLiteral("A second hello."));
        if (wire::integer(m, QStringLiteral("v")) != wire::kProtocolVersion)
          return refuse(s, QStringLiteral("Unsupported protocol version."));
        s.greeted = true;
      }
      if (m.contains(QStringLiteral("service"))) {
        const QByteArray* key = m.value(QStringLiteral("service")).bytes();
        // With no service key configured, every service request is refused, whatever it sends.
        if (options_.serviceKey.isEmpty() || !key || !serverSameBytes(*key, options_.serviceKey))
          return refuse(s, QStringLiteral("The service key is not valid."));
        s.caller = Caller();
        s.caller.server = true;
      } else {
        authenticate(s, wire::text(m, QStringLiteral("token")));
      }
      Map reply = serverOk(id);
      // A refused token still gets an ok; the uid in the reply shows the client who it is signed
      // in as.
      reply.set(QStringLiteral("uid"), s.caller.uid);
      send(s, reply);
      // What is visible changes with the caller: every listener looks again.
      const QList<qint64> lids = s.listeners.keys();
      for (qint64 lid : lids) evaluate(s, lid);
      return;
    }
    if (AccountServer::isAccountMessage(op)) {
      // The answer may come after the client has gone. A weak pointer neither keeps the session
      // alive for it nor leaves a dangling one.
      std::weak_ptr<Session> weak = sessions_.value(s.socket);
      accounts_->handle(op, m, callerOf(s), [this, weak, id, op](Map answer) {
        const auto session = weak.lock();
        if (!session || session->closing) return;
        answer.set(QStringLiteral("re"), id);
        const bool ok = answer.value(QStringLiteral("ok")).toBool();
        // Goes out before the caller changes, so the client has its new session before the pushes
        // that follow from it.
        send(*session, answer);
        // A new session, or the end of one, is this connection's caller from now on.
        if (ok && (answer.contains(QStringLiteral("idToken")) || op == QLatin1String("signOut"))) {
          authenticate(*session, wire::text(answer, QStringLiteral("idToken")));
          const QList<qint64> lids = session->listeners.keys();
          for (qint64 lid : lids) evaluate(*session, lid);
        }
      });
      return;
    }
    if (op == QLatin1String("get")) {
      // The document goes out in its stored encoding where the caller sees it whole.
      qint64 version = 0;
      bool exists = false;
      const wire::EncodedDocument d = engine_->getEncoded(wire::text(m, QStringLiteral("path")), callerOf(s), &exists, &version);
      Map head = serverOk(id);
      // A read in a transaction also gets the document's version, the kind of number a commit
      // names for each path in its reads.
      if (m.value(QStringLiteral("tx")).toBool()) head.set(QStringLiteral("version"), version);
      return sendFrame(s, wire::encodeDocumentAnswer(head, d, exists));
    }
    if (op == QLatin1String("query")) {
      // The documents go out in their stored encoding where the caller sees them whole.
      const auto docs = engine_->queryEncoded(wire::decodeQuery(m.value(QStringLiteral("q")).map()), callerOf(s));
      return sendFrame(s, wire::encodeDocumentsAnswer(serverOk(id), docs));
    }
    if (op == QLatin1String("count")) {
      // Counts what the same query would return to this caller, so it costs as much as the query,
      // without sending the documents.
      const auto docs = engine_->queryEncoded(wire::decodeQuery(m.value(QStringLiteral("q")).map()), callerOf(s));
      Map reply = serverOk(id);
      reply.set(QStringLiteral("count"), qint64(docs.size()));
      return send(s, reply);
    }
    if (op == QLatin1String("below")) {
      Map reply = serverOk(id);
      reply.set(QStringLiteral("paths"), Value::fromStringList(engine_->below(wire::text(m, QStringLiteral("path")), callerOf(s))));
      return send(s, reply);
    }
    // With a pool the commit runs on a worker. The branch below does the same work here and holds
    // up the event loop until the database answers.
    if (op == QLatin1String("commit") && commits_) return commit(s, id, m);
    if (op == QLatin1String("commit")) {
      const std::vector<Write> writes = wire::decodeWrites(m.value(QStringLiteral("writes")).array());
      std::optional<QHash<QString, qint64>> reads;
      if (m.contains(QStringLiteral("reads"))) {
        reads.emplace();
        for (const Value& r : m.value(QStringLiteral("reads")).array())
          reads->insert(wire::text(r.map(), QStringLiteral("path")), wire::integer(r.map(), QStringLiteral("version")));
      }
      bool contention = false;
      bool duplicate = false;
      QStringList changed;
      const Caller caller = callerOf(s);
      // Comes after decoding, so a message that cannot be decoded uses up no write.
      if (!takeWrite(s, caller)) return send(s, serverWriteLimited(id));
      try {
        // The null pointer says that the message had no reads at all, as distinct from an empty
        // list.
        changed = engine_->commit(writes, caller, reads ? &*reads : nullptr, &contention,
                                  wire::text(m, QStringLiteral("wid")), &duplicate);
      } catch (const CloudError& e) {
        Map reply = serverError(id, e);
        // contention is set through its pointer even though the commit throws, so it can still be
        // passed on here.
        if (contention) reply.set(QStringLiteral("contention"), true);
        return send(s, reply);
      }
      Map reply = serverOk(id);
      if (duplicate) reply.set(QStringLiteral("done"), true);  // committed before, under the same write id
      // The writer hears that its commit succeeded before it gets the pushes the commit causes.
      send(s, reply);
      fanOut(changed, false);
      return;
    }
    // Gets no reply under its id: the first push for the lid is the answer.
    if (op == QLatin1String("listen")) return listen(s, wire::integer(m, QStringLiteral("lid")), m);
    if (op == QLatin1String("unlisten")) {
      dropListener(s, wire::integer(m, QStringLiteral("lid")));
      return;
    }
    // Looked up last, so a registered handler cannot take over one of the names above.
    if (const auto h = handlers_.constFind(op); h != handlers_.constEnd()) return runHandler(s, id, *h, m);
    // The name is cut because a WebSocket close reason has room for 123 bytes at most.
    refuse(s, QStringLiteral("Unknown message \"%1\".").arg(op.left(40)));
  } catch (const CloudError& e) {
    send(s, serverError(id, e));
  } catch (const std::exception& e) {
    send(s, serverError(id, CloudError(QStringLiteral("internal"), errorText(e))));
  }
}

// Hands the commit to a worker and returns; the callback replies, fans out and then lets the
// waiting messages through.
void DocumentServer::commit(Session& s, qint64 id, const Map& m) {
  std::vector<Write> writes = wire::decodeWrites(m.value(QStringLiteral("writes")).array());
  std::optional<QHash<QString, qint64>> reads;
  if (m.contains(QStringLiteral("reads"))) {
    reads.emplace();
    for (const Value& r : m.value(QStringLiteral("reads")).array())
      reads->insert(wire::text(r.map(), QStringLiteral("path")), wire::integer(r.map(), QStringLiteral("version")));
  }
  const Caller caller = callerOf(s);
  if (!takeWrite(s, caller)) return send(s, serverWriteLimited(id));
  // Set after decoding and the write limit: leaving early with it set would keep the session
  // queueing messages with no commit to end the wait.
  s.committing = true;
  QPointer<QWebSocket> socket(s.socket);
  commits_->commit(std::move(writes), caller, std::move(reads), wire::text(m, QStringLiteral("wid")), this,
                   [this, socket, id](CommitPool::Result r) {
                     // Looked up again, as the client may have gone during the commit. held then
                     // keeps the session alive through the sends and the fan-out.
                     const std::shared_ptr<Session> held = socket ? sessions_.value(socket.data()) : nullptr;
                     if (held) {
                       Map reply;
                       if (r.error) {
                         reply = serverError(id, *r.error);
                         if (r.contention) reply.set(QStringLiteral("contention"), true);
                       } else {
                         reply = serverOk(id);
                         if (r.duplicate) reply.set(QStringLiteral("done"), true);  // committed before, under the same write id
                       }
                       send(*held, reply);
                     }
                     // Runs even if the client has gone, because the commit stands and others
                     // listen. A failed commit with nothing changed makes it return at once.
                     fanOut(r.changed, false);
                     if (held) {
                       // Cleared after the fan-out, so the commit's own pushes leave before the
                       // answers to the waiting messages.
                       held->committing = false;
                       resume(*held);
                     }
                   });
}

// Works through the waiting messages in order until one starts another commit. With get, commit,
// get waiting, the first get is answered, the commit sets committing and ends the loop, and the
// last get waits for that commit's callback.
void DocumentServer::resume(Session& s) {
  while (!s.committing && !s.closing && !s.waiting.isEmpty()) {
    const QByteArray frame = s.waiting.takeFirst();
    s.waitingBytes -= frame.size();
    receive(s, frame);
  }
}

// A second handler for the same op replaces the first.
void DocumentServer::addHandler(const QString& op, OpHandler handler) { handlers_.insert(op, std::move(handler)); }

// Starts a registered handler as a coroutine and returns without waiting for it. The lambda takes
// parameters instead of captures, because parameters are moved or copied into the coroutine's
// frame while the lambda object itself is gone once this call returns.
void DocumentServer::runHandler(Session& s, qint64 id, const OpHandler& handler, const Map& m) {
  OpCall call{callerOf(s), QString()};
  // callerOf may have found the account refused; the stored token is then not handed on.
  if (call.caller.signedIn()) call.idToken = s.token;
  QPointer<QWebSocket> socket(s.socket);
  // Held by the coroutine frame: the registry may change while the task runs.
  [](DocumentServer* self, QPointer<QWebSocket> socket, qint64 id, OpHandler handler, OpCall call,
     Map m) -> QCoro::Task<void> {
    QPointer<DocumentServer> alive(self);
    Map reply;
    try {
      const Map fields = co_await handler(std::move(call), std::move(m));
      reply = serverOk(id);
      for (const auto& [key, value] : fields) reply.set(key, value);
    } catch (const AppError& e) {
      reply = serverError(id, CloudError(e.code().isEmpty() ? QStringLiteral("internal") : e.code(), e.text()));
    } catch (const std::exception& e) {
      reply = serverError(id, CloudError(QStringLiteral("internal"), errorText(e)));
    }
    // Server or client may have gone while the handler ran. alive must be tested before self is
    // used.
    if (!alive || !socket) co_return;
    if (const auto session = self->sessions_.value(socket.data())) self->send(*session, reply);
  }(this, socket, id, handler, std::move(call), m);
}

// Registers a listener and sends its first answer through evaluate. Using a lid again replaces its
// listener, which is why that is allowed even at the limit.
void DocumentServer::listen(Session& s, qint64 lid, const Map& m) {
  if (s.listeners.size() >= options_.maxListenersPerConnection && !s.listeners.contains(lid))
    return send(s, Map{{QStringLiteral("push"), lid},
                       {QStringLiteral("code"), QStringLiteral("resource-exhausted")},
                       {QStringLiteral("message"), QStringLiteral("Too many listeners on one connection.")}});
  ServerListener l;
  if (m.contains(QStringLiteral("q"))) {
    l.isQuery = true;
    l.query = wire::decodeQuery(m.value(QStringLiteral("q")).map());
  } else {
    l.path = wire::text(m, QStringLiteral("path"));
  }
  // Comes after decoding, so a bad query that throws leaves the old listener in place.
  dropListener(s, lid);
  // Taken before l is moved into the hash, which would leave its path and query empty.
  const auto [kind, key] = serverIndexKey(l);
  index_.add(&s, lid, kind, key);
  s.listeners.insert(lid, std::move(l));
  evaluate(s, lid);
}

// Works out what a listener should see now and pushes it if that differs from the last answer.
// Without share it reads for itself; fanOut passes one so that listeners reuse each other's
// results. A CloudError ends the listener, and the client gets the code under its lid.
void DocumentServer::evaluate(Session& s, qint64 lid, FanOutShare* share) {
  auto it = s.listeners.find(lid);
  if (it == s.listeners.end()) return;
  ServerListener& l = *it;
  Map push{{QStringLiteral("push"), lid}};
  try {
    Caller caller;
    if (!share) {
      caller = callerOf(s);
    } else if (const auto known = share->callers.constFind(&s); known != share->callers.constEnd()) {
      // The account check behind callerOf is done once per session in a fan-out, not once per
      // listener.
      caller = *known;
    } else {
      caller = *share->callers.insert(&s, callerOf(s));
    }
    if (!l.isQuery) {
      ops::requireDocumentPath(l.path);
      const DocumentSnapshot d = engine_->shownTo(l.path, engine_->stored(l.path), caller);
      // Nothing the caller can see has changed, so nothing is sent; a change in hidden parts ends
      // here too.
      if (l.delivered && d.exists == l.lastExists && d.data == l.lastData) return;
      l.delivered = true;
      l.lastExists = d.exists;
      l.lastData = d.data;
      push.set(QStringLiteral("e"), d.exists);
      push.set(QStringLiteral("d"), d.data);
    } else {
      std::vector<DocumentSnapshot> docs;
      if (!share) {
        docs = engine_->query(l.query, caller);
      } else {
        const QByteArray key = wire::encodeMessage(wire::encodeQuery(l.query));
        auto found = share->queries.constFind(key);
        // matching is asked without a caller, so its result can serve different users; listedTo
        // then works out what this caller may get from it.
        if (found == share->queries.constEnd()) found = share->queries.insert(key, engine_->matching(l.query));
        docs = engine_->listedTo(l.query, *found, caller);
      }
      if (l.delivered && docs.size() == l.lastDocs.size()) {
        bool same = true;
        // Compares position by position, so a change of order alone, from a, b to b, a, is sent as
        // well.
        for (size_t i = 0; i < docs.size() && same; ++i) same = docs[i].path == l.lastDocs[i].path && docs[i].data == l.lastDocs[i].data;
        if (same) return;
      }
      l.delivered = true;
      push.set(QStringLiteral("docs"), serverDocs(docs));
      // Moved last, after the push has been encoded from docs.
      l.lastDocs = std::move(docs);
    }
  } catch (const CloudError& e) {
    // Destroys the listener that l refers to, so from here on just push is used.
    dropListener(s, lid);
    push.set(QStringLiteral("code"), e.code());
    push.set(QStringLiteral("message"), e.message());
  }
  // Last, because a send that drops the client removes its listeners, and l with them.
  send(s, push);
}

// Tells the rest of the program and then the affected listeners that documents changed. With all
// set the paths do not matter and each listener is looked at again.
void DocumentServer::fanOut(const QStringList& paths, bool all) {
  if (paths.isEmpty() && !all) return;
  emit documentsChanged(paths, all);
  std::vector<ServerIndex::Entry> affected;
  if (all) {
    for (const auto& s : std::as_const(sessions_))
      for (auto it = s->listeners.cbegin(); it != s->listeners.cend(); ++it) affected.emplace_back(s.get(), it.key());
    // Puts a session's listeners next to each other, which lets the loop below reuse its pointer,
    // and sends its pushes in order of lid.
    std::sort(affected.begin(), affected.end());
  } else {
    affected = index_.affectedBy(paths);
  }
  if (affected.empty()) return;
  // One instant's state for every listener: each document and query read once.
  PgDocumentEngine::SharedReads reads(*engine_);
  FanOutShare share;
  // Sessions may close while pushes go out: hold each, and look its listener up again.
  std::vector<std::shared_ptr<Session>> held;
  held.reserve(affected.size());
  // Done for the whole list before the first push, while the plain pointers in affected are still
  // good. For entries (A,1), (A,4), (B,2), A is looked up once and reused for its second entry,
  // then B is looked up.
  for (const auto& entry : affected) held.push_back(held.empty() || held.back().get() != entry.first ? sessions_.value(entry.first->socket) : held.back());
  for (size_t i = 0; i < affected.size(); ++i)
    if (held[i] && !held[i]->closing) evaluate(*held[i], affected[i].second, &share);
}

}  // namespace orv::server
