#pragma once
// orvane-server's WebSocket front: one long-lived connection per client
// carries its requests, the answers and its listeners' pushes (the messages
// are platform/cloud/WireFormat.h's). The caller of every request is the one
// of the ID token the client presented (verified here with the accounts'
// signing key), or the back end itself for a client that presents the
// service key; nothing a client says otherwise changes who it is.
//
// A connection is closed when its first message is not a hello, when a
// message is malformed or larger than maxMessageBytes, and when the client
// does not read what it is sent (more than maxQueuedBytes waiting): one slow
// client never holds up the others. TLS (wss://) when a certificate and key
// are given; without them the server listens on loopback only.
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
#include "server/PgDocumentEngine.h"

class QWebSocketServer;
class QWebSocket;

namespace orv::auth {
class AccountStore;
}

namespace orv::server {

struct ServerOptions {
  QHostAddress address = QHostAddress::LocalHost;
  quint16 port = 0;  // 0: any free port
  // A socket already bound and listening (systemd's socket activation, a
  // test's network namespace) in place of address and port; -1: none.
  qintptr listenDescriptor = -1;
  QString certificateFile, keyFile;  // both: TLS
  QByteArray tokenSecret;            // the key ID tokens are signed with
  QByteArray serviceKey;             // empty: no client acts as the back end
  // The accounts behind the tokens, looked at with every request so that a
  // ban, a deletion or revoked sessions take effect at once (none: tokens only).
  std::shared_ptr<auth::AccountStore> accounts;
  qint64 maxMessageBytes = 16 * 1024 * 1024;
  qint64 maxQueuedBytes = 32 * 1024 * 1024;
  // Database connections that commit on worker threads (0: commits on the
  // event loop's own connection). A client's later messages wait for its commit.
  int commitConnections = 4;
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
  int connectionCount() const { return int(sessions_.size()); }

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

 private:
  void accept();
  void receive(Session& s, const QByteArray& frame);
  void handle(Session& s, const cloud::Map& m);
  void send(Session& s, const cloud::Map& m);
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

  ServerOptions options_;
  Clock* clock_;
  std::unique_ptr<PgDocumentEngine> engine_;
  std::unique_ptr<CommitPool> commits_;
  std::unique_ptr<QWebSocketServer> ws_;
  QHash<QWebSocket*, std::shared_ptr<Session>> sessions_;
  QHash<QString, OpHandler> handlers_;
  ListenerIndex<Session> index_;
};

}  // namespace orv::server
