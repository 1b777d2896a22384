#pragma once
// orvane-server's WebSocket front: one long-lived connection per client
// carries its requests, the answers and its listeners' pushes (the messages
// are platform/cloud/WireFormat.h's), and the account service's messages
// (AccountServer), which may come before any sign-in. The caller of every
// request is the one of the ID token the client presented (verified here with
// the server's signing key), or the back end itself for a client that
// presents the service key; nothing a client says otherwise changes who it
// is. The account behind a token is looked at with every request, and a ban,
// a deletion or revoked sessions sign its connections out at once, with a
// notice {notice: "account", code} to each.
//
// A connection is closed when its first message is not a hello, when a
// message is malformed or larger than maxMessageBytes, and when the client
// does not read what it is sent (more than maxQueuedBytes waiting): one slow
// client never holds up the others. TLS (wss://) when a certificate and key
// are given; without them the server listens on loopback only.
//
// Bounded: connections past maxConnections are turned away (the client
// tries again, at best on another server), a listener past
// maxListenersPerConnection ends with "resource-exhausted", and so does a
// commit of a user past their write rate (a token bucket per user in this
// process, on the injected clock; the back end is not limited). With a
// health port, "GET /health" answers 200 while the database (and the
// notifications from other servers) are reachable, 503 otherwise, for a
// load balancer.
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "common/Clock.h"
#include "server/CommitPool.h"
#include "server/ListenerIndex.h"
#include "server/AccountServer.h"
#include "server/PgAccountStore.h"
#include "server/PgDocumentEngine.h"

class QWebSocketServer;
class QWebSocket;
class QTcpServer;
class QTcpSocket;

namespace orv::server {

struct ServerOptions {
  QHostAddress address = QHostAddress::LocalHost;
  quint16 port = 0;  // 0: any free port
  // A socket already bound and listening (systemd's socket activation, a
  // test's network namespace) in place of address and port; -1: none.
  qintptr listenDescriptor = -1;
  QString certificateFile, keyFile;  // both: TLS
  QByteArray tokenSecret;            // the key ID tokens are signed with (only the server has it)
  QByteArray serviceKey;             // empty: no client acts as the back end
  QString mailOutboxFile;            // the account service's outgoing mail
  QString authDomain = QStringLiteral("auth.orvane.app");  // host of the links in mails
  qint64 maxMessageBytes = 16 * 1024 * 1024;
  qint64 maxQueuedBytes = 32 * 1024 * 1024;
  // Database connections that commit on worker threads (0: commits on the
  // event loop's own connection). A client's later messages wait for its commit.
  int commitConnections = 4;
  int maxConnections = 10000;
  int maxListenersPerConnection = 1000;
  double writesPerSecond = 50;  // commits per user, sustained
  int writeBurst = 1000;        // commits per user at once
  int healthPort = -1;          // -1: none; 0: any free port
  PgDocumentEngine::Options database;
};

class DocumentServer : public QObject {
  Q_OBJECT
 public:
  DocumentServer(ServerOptions options, Clock& clock = Clock::instance(), QObject* parent = nullptr);
  ~DocumentServer() override;

  // Opens the database and starts listening; false with *error otherwise.
  bool start(QString* error);
  quint16 port() const;
  QUrl url() const;
  PgDocumentEngine& engine() { return *engine_; }
  AccountServer& accounts() { return *accounts_; }
  PgAccountStore& accountStore() { return *accountStore_; }
  int connectionCount() const { return int(sessions_.size()); }
  quint16 healthPort() const;

  // A request of an op beyond the documents' (storage, functions): its caller
  // as verified for this request, and the ID token it came with ("" for none
  // or the back end itself).
  struct OpCall {
    cloud::Caller caller;
    QString idToken;
  };
  // Answers the op: the map becomes the reply's fields (beside "re" and "ok");
  // an AppError becomes the reply's code and message. The reply goes out
  // when the task finishes, if the connection is still there.
  using OpHandler = std::function<QCoro::Task<cloud::Map>(OpCall, cloud::Map)>;
  void addHandler(const QString& op, OpHandler handler);
  // Documents changed outside a client's commit (by the server's own
  // functions): their listeners get the new snapshots.
  void announce(const QStringList& paths) { fanOut(paths, false); }

  struct Session;

 signals:
  // Documents changed, by this process or another on the database (all: any
  // may have), just before their listeners hear of it.
  void documentsChanged(const QStringList& paths, bool all);

 private:
  void accept();
  void receive(Session& s, const QByteArray& frame);
  void handle(Session& s, const cloud::Map& m);
  void send(Session& s, const cloud::Map& m);
  void sendFrame(Session& s, const QByteArray& frame);
  void refuse(Session& s, const QString& why);
  void authenticate(Session& s, const QString& token);
  // The caller of s's next request: signed out while its account is banned,
  // deleted or has had its sessions revoked since the token was issued.
  cloud::Caller callerOf(Session& s);
  void listen(Session& s, qint64 lid, const cloud::Map& m);
  // What one change's listeners share: each distinct query's documents
  // (read once, as the back end sees them) and each connection's caller.
  struct FanOutShare;
  void evaluate(Session& s, qint64 lid, FanOutShare* share = nullptr);
  void fanOut(const QStringList& paths, bool all);
  void dropListener(Session& s, qint64 lid);
  void dropListeners(Session& s);
  void runHandler(Session& s, qint64 id, const OpHandler& handler, const cloud::Map& m);
  void commit(Session& s, qint64 id, const cloud::Map& m);
  // Handles the messages s sent while its commit was running.
  void resume(Session& s);
  // Takes one commit from the caller's bucket; false when it is empty.
  bool takeWrite(const Session& s, const cloud::Caller& caller);
  void answerHealth(QTcpSocket* socket);
  // Signs out the connections of uid (every one when empty) whose account now refuses them.
  void recheckAccount(const QString& uid);

  ServerOptions options_;
  Clock* clock_;
  std::unique_ptr<PgDocumentEngine> engine_;
  std::unique_ptr<CommitPool> commits_;
  std::unique_ptr<PgAccountStore> accountStore_;
  std::unique_ptr<AccountServer> accounts_;
  std::unique_ptr<QWebSocketServer> ws_;
  QHash<QWebSocket*, std::shared_ptr<Session>> sessions_;
  QHash<QString, OpHandler> handlers_;
  struct WriteBucket {
    double tokens = 0;
    qint64 atMs = 0;
  };
  QHash<QString, WriteBucket> writeBuckets_;  // uid (or connection) → its bucket
  std::unique_ptr<QTcpServer> health_;
  ListenerIndex<Session> index_;
};

}  // namespace orv::server
