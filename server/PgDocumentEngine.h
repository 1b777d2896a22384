#pragma once
// The cloud's documents in PostgreSQL. One table holds every document, keyed
// by (collection id, parent path, id) in byte order (COLLATE "C"), with its
// data in the store's own value encoding (bytea; exact types and key order,
// what reads return), as JSONB (for operators' SQL and equality filters on
// fields without an index) and, for the fields that backend::queryIndexes()
// names for its collection id, as index keys (columns k1..kN, PgIndexKeys.h:
// byte order is the store's order of values). One partial index per entry
// over (parent, its key columns, id) lets PostgreSQL filter, order and limit
// a query over an index, so that a query's cost follows its result.
//
// Every read and write is checked against the back end's access rules for
// the caller it is given. A commit runs in one database transaction: it locks
// the rows it touches (one statement for all of them), applies the writes (transforms and server timestamps,
// from this process's clock, included) and announces the changed paths with
// NOTIFY on the schema's channel; other server processes on the same database
// hear them through LISTEN (remoteChange).
//
// A commit notifies only while another process listens: each listening
// engine registers its process in the schema's listeners table, and a commit
// decides in its own transaction, under a shared advisory lock, whether a
// process other than its own is there. A process that starts registers, then
// takes that lock exclusively once (so every commit that decided before it
// was there has ended) before it serves anyone: from then on every commit of
// the others notifies it. A process that ends removes its row; one that died
// is removed when its database session is gone.
#include <QCache>
#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/Clock.h"
#include "platform/cloud/AccessPolicy.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/cloud/WireFormat.h"

typedef struct pg_conn PGconn;

namespace orv::server {

class PgConnection;
struct PgStatement;

// A document as stored, with its version and row (ctid, binary).
struct PgStoredDoc {
  bool exists = false;
  cloud::Map data;
  qint64 version = 0;
  QByteArray row;
  // Set for a document remembered from a read that did not decode it: data
  // is then empty until a commit first needs it.
  QByteArray encoded;
};

// Documents the engines of one process read or wrote lately, as stored then,
// shared by them (the commit workers' threads included). A commit of updates
// to documents all known here skips the locking read: its update checks in
// the database that each is still that version (else the commit runs again
// the usual way), so a stale entry costs a round trip, never a wrong write.
class PgKnownDocuments {
 public:
  // Every one of paths, decoded, or nothing when one is not known.
  std::optional<std::vector<PgStoredDoc>> all(const QStringList& paths);
  // Keeps doc unless a newer version of path is known already.
  void remember(const QString& path, const PgStoredDoc& doc, qsizetype bytes);
  void forget(const QString& path);
  void forgetAll();

 private:
  mutable std::mutex mutex_;
  QCache<QString, PgStoredDoc> docs_{32 * 1024};  // KiB of encoded documents
};

class PgDocumentEngine : public QObject {
  Q_OBJECT
 public:
  struct Options {
    QByteArray conninfo;                // libpq connection string ("" reads the PG* environment)
    QString schema = QStringLiteral("public");  // [a-z0-9_] only
    // false: an engine beside the process's main one, on the schema that one
    // made: no LISTEN, no changes to the tables.
    bool listen = true;
    // This server process among those on the database (shared by its engines):
    // commits notify only while a process with another id listens. Empty: a
    // listening engine makes one of its own; other engines always notify.
    QString processId;
    // Shared with the process's other engines (null: one of its own).
    std::shared_ptr<PgKnownDocuments> known;
  };
  PgDocumentEngine(Options options, Clock& clock, QObject* parent = nullptr);
  ~PgDocumentEngine() override;

  // Connects, creates the schema's tables and indexes when missing and starts
  // listening for other processes' changes. False with *error when it cannot.
  bool open(QString* error);
  // Drops the schema with every document (tests' throwaway schemas).
  void dropSchema();
  const QString& channel() const { return channel_; }
  // The database process of the engine's connection (0: none).
  int backendPid() const;
  // Notices from database processes this says are the process's own are not remote changes.
  void setOwnBackends(std::function<bool(int pid)> own) { ownBackend_ = std::move(own); }
  // The engine's database connection, up and in the schema (reconnected when
  // it was lost), for the server's other tables. Throws CloudError("unavailable").
  PgConnection& connection() {
    requireConnection();
    return *db_;
  }
  // Whether the database answers and other processes' changes are heard.
  bool healthy();

  cloud::DocumentSnapshot get(const QString& path, const cloud::Caller& caller, qint64* version = nullptr);
  // The same for an answer on the wire, as queryEncoded gives documents:
  // exists says whether the document is there.
  cloud::wire::EncodedDocument getEncoded(const QString& path, const cloud::Caller& caller, bool* exists,
                                          qint64* version = nullptr);
  std::vector<cloud::DocumentSnapshot> query(const cloud::Query& query, const cloud::Caller& caller);
  // The same for an answer on the wire: a document the caller sees whole
  // keeps its stored encoding (the back end's are not even decoded), one
  // the rules show in part comes as the fields shown.
  std::vector<cloud::wire::EncodedDocument> queryEncoded(const cloud::Query& query, const cloud::Caller& caller);
  QStringList below(const QString& documentPath, const cloud::Caller& caller);

  // What get and query are made of, for answering many callers from one read
  // (a change's listeners): the stored state as the back end sees it, and
  // that state as one caller may see it (throws CloudError as get and query do).
  std::optional<cloud::Map> stored(const QString& path);
  cloud::DocumentSnapshot shownTo(const QString& path, std::optional<cloud::Map> data, const cloud::Caller& caller);
  // The documents a query matches, filtered, ordered and limited.
  // encoded: also each document's stored encoding, in the same order;
  // decode false: data is left empty where the query needs no field of it.
  std::vector<cloud::DocumentSnapshot> matching(const cloud::Query& query, std::vector<QByteArray>* encoded = nullptr,
                                                bool decode = true);
  std::vector<cloud::DocumentSnapshot> listedTo(const cloud::Query& query, std::vector<cloud::DocumentSnapshot> docs,
                                                const cloud::Caller& caller);
  // While one lives, the documents and counts that stored() and the access
  // rules read are read once and remembered: many callers' views of one
  // instant cost one read of each. (Commits do not use it.)
  class SharedReads {
   public:
    explicit SharedReads(PgDocumentEngine& engine);
    ~SharedReads();
    SharedReads(const SharedReads&) = delete;
    SharedReads& operator=(const SharedReads&) = delete;

   private:
    friend class PgDocumentEngine;
    PgDocumentEngine& engine_;
    SharedReads* outer_;
    QHash<QString, std::optional<cloud::Map>> docs_;
    QHash<QString, qint64> counts_;
  };
  // Applies writes atomically and returns the paths that changed. With reads
  // (a transaction's: path → version read, 0 for missing), fails with
  // CloudError("aborted") and *contention set when one of them changed since.
  // A writeId (the client's id of a write it may send again) is kept with the
  // commit, in its transaction; a commit whose id is already kept for this
  // caller changes nothing and sets *duplicate: it was done before.
  QStringList commit(const std::vector<cloud::Write>& writes, const cloud::Caller& caller,
                     const QHash<QString, qint64>* reads = nullptr, bool* contention = nullptr,
                     const QString& writeId = {}, bool* duplicate = nullptr);
  // How long a write's id is kept: a client that comes back later than this
  // may have its write applied twice.
  static constexpr qint64 kWriteIdKeptMs = 30LL * 24 * 3600 * 1000;
  // Removes the ids kept longer than kWriteIdKeptMs.
  void pruneWriteIds();

 signals:
  // Another process on the database changed these paths (all: a change may
  // have been missed, every listener should look again).
  void remoteChange(const QStringList& paths, bool all);

 private:
  using Stored = PgStoredDoc;
  // decode false: the document is left in s.encoded (and remembered so).
  Stored load(const QString& path, bool lock, bool decode = true);
  // load's data, remembered while SharedReads lives.
  std::optional<cloud::Map> loadShared(const QString& path);
  // The stored state of each path (distinct paths), locked for the current transaction.
  std::vector<Stored> loadForUpdate(const QStringList& paths);
  // The index keys of a document of collection id cid (one per key column; none unindexed).
  std::vector<std::optional<QByteArray>> keysOf(const QString& cid, const cloud::Map& data) const;
  // The key columns of each collection id, from the index list.
  void readKeyLayout();
  // Brings the schema's key columns and indexes to the current index list.
  void prepareKeyColumns();
  struct Plan;
  Plan plan(const cloud::Query& query) const;
  cloud::AccessDecision check(int op, const QString& path, const cloud::Map* before, const cloud::Map* after,
                              const cloud::Caller& caller,
                              std::function<std::optional<cloud::Map>(const QString&)> lookup = {},
                              std::function<qint64(const QString&)> countAfter = {});
  // The number of stored documents of a collection.
  qint64 countStored(const QString& collection);
  // known: write documents this process knows without reading them first
  // (throws PgStale when one changed meanwhile, for the commit to run again).
  QStringList commitOnce(const std::vector<cloud::Write>& writes, const cloud::Caller& caller,
                         const QHash<QString, qint64>* reads, bool known, const QString& writeId, bool* duplicate);
  void remember(const QString& path, const Stored& s, qsizetype bytes);
  void requireConnection();
  void configureSession();
  bool startListening(QString* error);
  // Enters this process into the listeners table and waits for the commits
  // that decided without it (see above).
  void registerListener();
  // A commit's first statements: BEGIN, and the lock that a starting process waits on.
  std::vector<PgStatement> beginCommit() const;
  // Removes the rows of processes whose database session is gone.
  void pruneListeners(PgConnection& db);
  void readNotifications();

  Options options_;
  Clock* clock_;
  QString channel_;
  std::unique_ptr<PgConnection> db_;
  std::unique_ptr<PgConnection> listen_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer* pruneTimer_ = nullptr;
  // What this process knows of documents; paths other processes announce are forgotten.
  std::shared_ptr<PgKnownDocuments> known_;
  QHash<QString, QStringList> keyFields_;  // collection id → its indexed fields, in key column order (k1, k2, ...)
  int keyColumns_ = 0;
  qint64 writeIdsPrunedMs_ = 0;
  SharedReads* sharedReads_ = nullptr;
  std::function<bool(int)> ownBackend_;
};

}  // namespace orv::server
