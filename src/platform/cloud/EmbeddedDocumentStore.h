#pragma once
// The embedded cloud: every document lives in one SQLite file (WAL) that every
// app process on the machine may open. Several instances (one per "client",
// each with its own Caller) can share a file in one process or across
// processes; each sees the others' writes, and its listeners hear of them
// through a change feed table: in-process at once, other processes when the
// committing one rings the store's change bell (StoreChangeBell, a file beside
// the store that listening processes watch), or by polling the file's data
// version every 100 ms where the bell cannot be watched.
//
// Operations complete at once (the tasks are ready when returned). Opening a
// store installs the back end's access rules (backend::AccessRules), checked
// for every read and write; the caller is taken from the signed-in user's ID
// token, verified with the signing secret of the accounts file beside the
// store. The file (and its WAL) is created with mode 0600, a folder it makes
// with 0700.
//
// A file that is not a readable store is moved aside under a timestamped name,
// reported through reportPlatformError, and a fresh store is started; hadCorruptFile()
// and openError() tell the app so it can inform the user.
#include <QString>
#include <memory>

#include "common/Clock.h"
#include "platform/cloud/DocumentStore.h"

namespace orv::backend {
class EmbeddedBackend;
}
namespace orv::test {
struct BackEndStores;  // tests of the store's semantics, not of access (tests/support/CloudFixture.h)
}

namespace orv::cloud {

class AccessPolicy;

// Proof that the back end itself opens a store: only EmbeddedBackend can make one.
class BackEndKey {
  BackEndKey() = default;
  friend class backend::EmbeddedBackend;
  friend struct test::BackEndStores;
};

class EmbeddedDocumentStore final : public DocumentStore {
  Q_OBJECT
 public:
  enum class OpenStatus {
    Open,               // the file opened (or was created) normally
    RecoveredFromCorrupt,  // the file was damaged: kept aside, a fresh store is in use
    Failed,             // no store could be opened: every call fails with "unavailable"
  };

  explicit EmbeddedDocumentStore(QString storeFile, Clock& clock = Clock::instance(), QObject* parent = nullptr);
  ~EmbeddedDocumentStore() override;

  const QString& storeFile() const;
  OpenStatus openStatus() const;
  bool isOpen() const { return openStatus() != OpenStatus::Failed; }
  bool hadCorruptFile() const { return openStatus() == OpenStatus::RecoveredFromCorrupt; }
  // Where the damaged file was moved (empty unless hadCorruptFile()).
  QString corruptFileMovedTo() const;
  // What went wrong while opening (empty when the file opened normally).
  QString openError() const;

  // A store whose caller is the server: the back end's own functions, which
  // the access rules let through.
  static std::unique_ptr<EmbeddedDocumentStore> openForBackEnd(QString storeFile, Clock& clock, BackEndKey key);

  // Extra rules checked after the back end's own, for every caller but the
  // server: they can refuse more, never allow more.
  void addRestriction(std::shared_ptr<const AccessPolicy> restriction);

  // Looks for changes from other processes now instead of at the next poll.
  void pollNow();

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

  // Synchronous forms of the calls above (the tasks wrap these); they throw CloudError.
  DocumentSnapshot getDocumentNow(const QString& path);
  QuerySnapshot getQueryNow(const Query& query);
  QStringList documentsBelowNow(const QString& documentPath);
  void commitNow(const std::vector<Write>& writes);

  struct Impl;

 private:
  std::unique_ptr<Impl> d_;
};

}  // namespace orv::cloud
