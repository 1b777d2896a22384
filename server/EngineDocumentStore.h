#pragma once
// The server's own document store for the functions it runs: a DocumentStore
// straight on the PostgreSQL engine, whose caller is the server (the access
// rules let it through). Every commit's changed paths go to changed, so that
// connected clients' listeners hear about them. Listeners are not offered
// (functions read and write; they do not listen).
#include <functional>

#include "platform/cloud/DocumentStore.h"

namespace orv::server {

class PgDocumentEngine;

class EngineDocumentStore final : public cloud::DocumentStore {
  Q_OBJECT
 public:
  using ChangeSink = std::function<void(const QStringList& paths)>;
  EngineDocumentStore(PgDocumentEngine& engine, ChangeSink changed, QObject* parent = nullptr);

  void setIdTokenSource(cloud::IdTokenSource) override {}
  cloud::Caller caller() const override { return caller_; }

  QCoro::Task<cloud::DocumentSnapshot> getDocument(QString path) override;
  QCoro::Task<cloud::QuerySnapshot> getQuery(cloud::Query query) override;
  QCoro::Task<qint64> count(cloud::Query query) override;
  QCoro::Task<QStringList> documentsBelow(QString documentPath) override;
  QCoro::Task<void> set(QString path, cloud::Map data, cloud::SetOptions options = {}) override;
  QCoro::Task<void> create(QString path, cloud::Map data) override;
  QCoro::Task<void> update(QString path, cloud::Map fields) override;
  QCoro::Task<void> remove(QString path) override;
  QCoro::Task<QString> add(QString collectionPath, cloud::Map data) override;
  QString newDocId() const override;
  QCoro::Task<void> commit(cloud::WriteBatch batch) override;
  QCoro::Task<void> runTransaction(std::function<QCoro::Task<void>(cloud::Transaction&)> body, int maxAttempts = 5) override;
  cloud::ListenerRegistration listenDocument(const QString& path, QObject* context, cloud::DocumentCallback onNext,
                                             cloud::ErrorCallback onError = {}) override;
  cloud::ListenerRegistration listenQuery(const cloud::Query& query, QObject* context, cloud::QueryCallback onNext,
                                          cloud::ErrorCallback onError = {}) override;

 private:
  void apply(const std::vector<cloud::Write>& writes, const QHash<QString, qint64>* reads = nullptr);
  cloud::ListenerRegistration refuseListener(QObject* context, cloud::ErrorCallback onError);

  PgDocumentEngine* engine_;
  ChangeSink changed_;
  cloud::Caller caller_;
};

}  // namespace orv::server
