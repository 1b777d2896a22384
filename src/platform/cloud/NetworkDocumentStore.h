#pragma once
// The cloud on a server: a DocumentStore whose documents live in an
// orvane-server, reached over one WebSocket (ws:// on loopback, wss://
// otherwise) that carries requests, answers and listener pushes.
//
// The server checks access; this client only passes on the signed-in user's
// ID token (refreshed through the token source before it expires). Listeners
// deliver on the thread that made the store (the UI thread). A dropped
// connection is made again with growing pauses (0.1 s up to 5 s); then the
// token is presented again and every listener registered again, each
// delivering the current state once. Calls made while it is first being
// opened wait for it.
//
// Without an offline file, calls made while the connection is down fail with
// "unavailable". With one (Options::offlineFile, a SQLite file in the profile):
// - every write is kept in the file, in order, before it is sent, and stays
//   there until the server answers it; writes made while the server cannot
//   be reached are sent when the connection is back (after the server has
//   confirmed who this client is, and only under the account that made them).
//   Each carries an id that the server keeps with its commit, so a write sent
//   again (an answer lost with the connection, a restart) is done only once.
//   The returned task finishes when the server has answered; a write whose
//   caller is gone (the app was restarted) and that the server refuses is
//   reported through writeRefused and the platform's error sink.
// - the documents the server showed are kept as well; while it cannot be
//   reached, reads and listeners answer from them with this account's
//   pending writes laid over (a document never seen fails "unavailable").
//   When the connection is back every listener gets the server's state.
// - transactions need the server: they fail "unavailable" offline.
//
// The connection comes from the network module (platform/net/NetModule.h);
// a store made without it throws CloudError "unavailable".
#include <QByteArray>
#include <QUrl>
#include <memory>

#include "common/Clock.h"
#include "platform/cloud/DocumentStore.h"

namespace orv::cloud {

class NetworkDocumentStore : public DocumentStore {
  Q_OBJECT
 public:
  struct Options {
    QString offlineFile;  // "" keeps no offline work
    QByteArray caCertificates = {};  // PEM certificates trusted for wss:// beside the system's
  };
  explicit NetworkDocumentStore(QUrl server, Clock& clock = Clock::instance(), QObject* parent = nullptr);
  NetworkDocumentStore(QUrl server, Options options, Clock& clock = Clock::instance(), QObject* parent = nullptr);
  // A client that presents serviceKey instead of an ID token (see openForBackEnd).
  NetworkDocumentStore(QUrl server, QByteArray serviceKey, Clock& clock, QObject* parent = nullptr);
  NetworkDocumentStore(QUrl server, QByteArray serviceKey, Options options, Clock& clock, QObject* parent = nullptr);
  ~NetworkDocumentStore() override;

  // A client that acts as the back end itself (the server's service key, a
  // deployment secret): the access rules let it through.
  static std::unique_ptr<NetworkDocumentStore> openForBackEnd(QUrl server, QByteArray serviceKey, Clock& clock = Clock::instance());

  const QUrl& serverUrl() const;
  bool isConnected() const;
  // The offline file of a profile, in its databases folder (AppPaths::databasesDir()).
  static QString offlineFileIn(const QString& databasesDir);
  // Whether the offline file is in use (it may have been refused at opening).
  bool worksOffline() const;
  // Writes not yet answered by the server, of every account.
  int pendingWrites() const;

  void setIdTokenSource(IdTokenSource source) override;
  Caller caller() const override;

  QCoro::Task<DocumentSnapshot> getDocument(QString path) override;
  QCoro::Task<QuerySnapshot> getQuery(Query query) override;
  QCoro::Task<qint64> count(Query query) override;
  QCoro::Task<QStringList> documentsBelow(QString documentPath) override;

  QCoro::Task<void> set(QString path, Map data, SetOptions options = {}) override;
  QCoro::Task<void> create(QString path, Map data) override;
  QCoro::Task<void> update(QString path, Map fields) override;
  QCoro::Task<void> remove(QString path) override;
  QCoro::Task<QString> add(QString collectionPath, Map data) override;
  QString newDocId() const override;
  QCoro::Task<void> commit(WriteBatch batch) override;
  QCoro::Task<void> runTransaction(std::function<QCoro::Task<void>(Transaction&)> body, int maxAttempts = 5) override;

  ListenerRegistration listenDocument(const QString& path, QObject* context, DocumentCallback onNext,
                                      ErrorCallback onError = {}) override;
  ListenerRegistration listenQuery(const Query& query, QObject* context, QueryCallback onNext,
                                   ErrorCallback onError = {}) override;

  // One request and its answer (the map of the server's reply); throws CloudError.
  QCoro::Task<Map> request(Map message);

 signals:
  void connectedChanged(bool connected);
  // The server refused a write it was sent again (made offline or before a
  // restart): a rule that held when it was made no longer does. callerTold:
  // the write's own caller still waited and got the error (else nobody did:
  // the app was restarted since).
  void writeRefused(const QStringList& paths, const QString& code, const QString& message, bool callerTold);
  // A message of the server that is neither an answer nor a push, e.g.
  // {notice: "account", code: "user-disabled"} when the account was banned.
  void serverNotice(const orv::cloud::Map& message);

 public:
  struct Impl;

 private:
  std::unique_ptr<Impl> d_;
};

}  // namespace orv::cloud
