/*
 * Runs document reads, writes and transactions directly on the PostgreSQL engine, under one fixed
 * server caller. Reads check the path or query and go straight to the engine. Writes are gathered
 * in a WriteBatch and pass through apply(), which commits them and hands the changed paths to the
 * sink. Apart from the wait for a transaction's body, nothing here suspends, so engine work runs
 * on the calling thread. The engine is held by plain pointer and must outlive the store.
 */
#include "server/EngineDocumentStore.h"

#include <QPointer>

#include "platform/cloud/DocumentOps.h"
#include "server/PgDocumentEngine.h"

namespace orv::server {

using namespace orv::cloud;

EngineDocumentStore::EngineDocumentStore(PgDocumentEngine& engine, ChangeSink changed, QObject* parent)
    : DocumentStore(parent), engine_(&engine), changed_(std::move(changed)) {
  caller_.server = true;
}

QCoro::Task<DocumentSnapshot> EngineDocumentStore::getDocument(QString path) {
  ops::requireDocumentPath(path);
  co_return engine_->get(path, caller_);
}

QCoro::Task<QuerySnapshot> EngineDocumentStore::getQuery(Query query) {
  ops::validateQuery(query);
  QuerySnapshot snap;
  snap.docs = engine_->query(query, caller_);
  // A one-off query has no earlier result to compare with, so its documents are reported as added:
  // 3 documents give 3 changes.
  for (const auto& d : snap.docs) snap.changes.push_back({DocumentChange::Type::Added, d});
  co_return snap;
}

// Runs the full query and measures the result, so it costs as much as reading the documents.
QCoro::Task<qint64> EngineDocumentStore::count(Query query) {
  ops::validateQuery(query);
  co_return qint64(engine_->query(query, caller_).size());
}

QCoro::Task<QStringList> EngineDocumentStore::documentsBelow(QString documentPath) {
  ops::requireDocumentPath(documentPath);
  co_return engine_->below(documentPath, caller_);
}

// Paths are checked before the engine is called, so one bad path stops the whole batch. Without
// writes it returns at once: no commit, no notice, and the versions in reads go unchecked. The
// sink runs after commit() has returned; if that throws, no change is announced.
void EngineDocumentStore::apply(const std::vector<Write>& writes, const QHash<QString, qint64>* reads) {
  for (const Write& w : writes) ops::requireDocumentPath(w.path);
  if (writes.empty()) return;
  const QStringList paths = engine_->commit(writes, caller_, reads);
  if (changed_) changed_(paths);
}

QCoro::Task<void> EngineDocumentStore::set(QString path, Map data, SetOptions options) {
  WriteBatch b;
  b.set(path, std::move(data), std::move(options));
  apply(b.writes());
  co_return;
}

QCoro::Task<void> EngineDocumentStore::create(QString path, Map data) {
  WriteBatch b;
  b.create(path, std::move(data));
  apply(b.writes());
  co_return;
}

QCoro::Task<void> EngineDocumentStore::update(QString path, Map fields) {
  WriteBatch b;
  b.update(path, std::move(fields));
  apply(b.writes());
  co_return;
}

QCoro::Task<void> EngineDocumentStore::remove(QString path) {
  WriteBatch b;
  b.remove(path);
  apply(b.writes());
  co_return;
}

QCoro::Task<QString> EngineDocumentStore::add(QString collectionPath, Map data) {
  ops::requireCollectionPath(collectionPath);
  const QString path = collectionPath + QLatin1Char('/') + newDocId();
  WriteBatch b;
  b.set(path, std::move(data));
  apply(b.writes());
  co_return path;
}

QString EngineDocumentStore::newDocId() const { return ops::autoDocumentId(); }

QCoro::Task<void> EngineDocumentStore::commit(WriteBatch batch) {
  apply(batch.writes());
  co_return;
}

namespace {
class EngineTransaction final : public Transaction {
 public:
  EngineTransaction(PgDocumentEngine& engine, const Caller& caller) : engine_(&engine), caller_(caller) {}
  QCoro::Task<DocumentSnapshot> get(const QString& path) override {
    if (!batch_.isEmpty())
      throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("A transaction must do all its reads before its writes."));
    ops::requireDocumentPath(path);
    qint64 version = 0;
    DocumentSnapshot d = engine_->get(path, caller_, &version);
    // The version of the first read is kept: if a document is read at version 4 and again at 5,
    // the commit gets 4 and can tell that it changed in between.
    if (!reads.contains(path)) reads.insert(path, version);
    co_return d;
  }
  QHash<QString, qint64> reads;

 private:
  PgDocumentEngine* engine_;
  Caller caller_;
};
}  // namespace

// The body may run several times, so effects outside its transaction can repeat. It is awaited
// outside the try: an error it throws itself, even "aborted", ends the call without another
// attempt. A maxAttempts of 0 still gives one run.
QCoro::Task<void> EngineDocumentStore::runTransaction(std::function<QCoro::Task<void>(Transaction&)> body, int maxAttempts) {
  for (int attempt = 1; attempt <= std::max(1, maxAttempts); ++attempt) {
    EngineTransaction tx(*engine_, caller_);
    co_await body(tx);
    try {
      apply(tx.batch().writes(), &tx.reads);
      co_return;
    } catch (const CloudError& e) {
      // What the body read changed meanwhile: run it again on fresh data.
      if (e.code() != QLatin1String("aborted")) throw;
    }
  }
  throw CloudError(QStringLiteral("aborted"), QStringLiteral("Transaction failed after %1 attempts because of contention.").arg(maxAttempts));
}

// The error is queued, so onError runs after the listen call has returned. hasContext tells a
// context destroyed meanwhile (the error is dropped) from none given (it is delivered).
ListenerRegistration EngineDocumentStore::refuseListener(QObject* context, ErrorCallback onError) {
  QPointer<QObject> guard(context);
  const bool hasContext = context != nullptr;
  QMetaObject::invokeMethod(
      this, [guard, hasContext, onError] {
        if ((hasContext && !guard) || !onError) return;
        onError(CloudError(QStringLiteral("unimplemented"), QStringLiteral("The server's own store has no listeners.")));
      },
      Qt::QueuedConnection);
  return ListenerRegistration([] {});
}

ListenerRegistration EngineDocumentStore::listenDocument(const QString&, QObject* context, DocumentCallback,
                                                         ErrorCallback onError) {
  return refuseListener(context, std::move(onError));
}

ListenerRegistration EngineDocumentStore::listenQuery(const Query&, QObject* context, QueryCallback, ErrorCallback onError) {
  return refuseListener(context, std::move(onError));
}

}  // namespace orv::server
