#include "platform/cloud/EmbeddedDocumentStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <sqlite3.h>

#include "common/Diagnostics.h"
#include "platform/ErrorSink.h"
#include "platform/PrivateFiles.h"
#include "platform/auth/AccountStore.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/backend/AccessRules.h"
#include "platform/backend/QueryIndexes.h"
#include "platform/cloud/AccessPolicy.h"
#include "platform/cloud/DocumentOps.h"
#include "platform/cloud/SqlQuery.h"
#include "platform/cloud/StoreChangeBell.h"
#include "platform/cloud/ValueCodec.h"

namespace orv::cloud {

namespace {

constexpr int kApplicationId = 0x4F525643;  // "ORVC": marks our store files
// 2: expression indexes over the SQL field functions (platform/cloud/SqlQuery.h),
// which earlier versions do not have: they refuse the file instead of failing its writes.
// 3: the indexes read the keys column (the indexed fields of a document of an
// indexed collection), so writes to other collections leave them alone; a
// version 2 file gets the column, its keys and the new indexes when it opens.
// 4: the documents are keyed by (collection id, parent, id), which serves
// collection-group reads without an index of their own, and the documents
// of indexed collections are copied into a table of their own (indexed_docs)
// that the query indexes are built on, so writing a document of any other
// collection updates one B-tree. Files of versions 1 to 3 are copied into it when they
// open, in one transaction.
constexpr int kSchemaVersion = 4;
// Cross-process change check while listeners exist: every 100 ms where the
// store's change bell cannot be watched; where it can, other processes' commits
// wake the listeners at once and a slow check remains for writers that do not ring.
constexpr int kPollIntervalMs = 100;
constexpr int kWatchedPollIntervalMs = 2000;
constexpr int kBusyTimeoutMs = 10000;
// Change rows kept for instances that fall behind. Only old rows are pruned, so
// the newest row stays and new sequence numbers keep growing.
constexpr qint64 kFeedKeep = 20000;
// A commit that changes more documents of one collection than this logs one
// change row for the collection (id "") instead of one per document.
constexpr int kFeedRowsPerCollection = 8;

// The documents table (after its name): keyed by collection id first, so that
// the documents of one collection, and of one collection id anywhere, are
// each a range of the primary key.
constexpr char kDocsTable[] =
    "(cid TEXT NOT NULL, parent TEXT NOT NULL, id TEXT NOT NULL, data BLOB NOT NULL,"
    " version INTEGER NOT NULL, PRIMARY KEY(cid, parent, id)) WITHOUT ROWID";

CloudError sqlError(sqlite3* db, int rc, const QString& what) {
  const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
  const int primary = rc & 0xFF;
  QString code = QStringLiteral("internal");
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_IOERR || primary == SQLITE_FULL ||
      primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY)
    code = QStringLiteral("unavailable");
  else if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
    code = QStringLiteral("data-loss");
  return CloudError(code, what + QStringLiteral(": ") + detail);
}

// A prepared statement, kept for the life of the connection.
class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  void prepare(sqlite3* db, const char* sql) {
    db_ = db;
    sql_ = sql;
  }
  // Binds in order and returns a cursor that resets the statement when done.
  sqlite3_stmt* get() {
    if (!stmt_) {
      const int rc = sqlite3_prepare_v3(db_, sql_, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
      if (rc != SQLITE_OK) throw sqlError(db_, rc, QStringLiteral("prepare"));
    }
    return stmt_;
  }
  void finalize() {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
  const char* sql_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

class Cursor {
 public:
  explicit Cursor(Statement& s) : stmt_(s.get()) {}
  ~Cursor() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Cursor& bind(int i, const QString& s) {
    const QByteArray u = s.toUtf8();
    sqlite3_bind_text(stmt_, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Cursor& bindUtf8(int i, const QByteArray& u) {
    sqlite3_bind_text(stmt_, i, u.constData(), int(u.size()), SQLITE_STATIC);
    return *this;
  }
  Cursor& bind(int i, qint64 v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Cursor& bindBlob(int i, const QByteArray& b) {
    sqlite3_bind_blob(stmt_, i, b.constData(), int(b.size()), SQLITE_STATIC);
    return *this;
  }
  // True while there is a row.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw sqlError(sqlite3_db_handle(stmt_), rc, QStringLiteral("query"));
  }
  qint64 integer(int col) const { return sqlite3_column_int64(stmt_, col); }
  QString text(int col) const {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col)), sqlite3_column_bytes(stmt_, col));
  }
  QByteArray blob(int col) const {
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, col)), sqlite3_column_bytes(stmt_, col));
  }
  Map document(int col) const {
    return codec::decode(static_cast<const char*>(sqlite3_column_blob(stmt_, col)), sqlite3_column_bytes(stmt_, col));
  }

 private:
  sqlite3_stmt* stmt_;
};

// The instances of this process, by store file, so a commit can wake its siblings at once.
QHash<QString, QList<EmbeddedDocumentStore*>>& siblings() {
  static QHash<QString, QList<EmbeddedDocumentStore*>> map;
  return map;
}

CloudError permissionDenied(const QString& message) {
  return CloudError(QStringLiteral("permission-denied"),
                    message.isEmpty() ? QStringLiteral("Missing or insufficient permissions.") : message);
}

// A transaction attempt lost a race: run the body again.
struct Contention {};

struct Listener {
  quint64 id = 0;
  bool active = true;
  bool isQuery = false;
  bool delivered = false;
  bool dirty = true;
  bool hasContext = false;
  QPointer<QObject> context;
  QString path;                   // document listeners
  Query query;                    // query listeners
  std::optional<CloudError> error;  // refused at registration: delivered once, then stopped
  DocumentCallback onDoc;
  QueryCallback onQuery;
  ErrorCallback onError;
  // What was delivered last.
  bool lastExists = false;
  Map lastData;
  std::vector<DocumentSnapshot> lastDocs;
};

}  // namespace

std::optional<DocumentSnapshot> listedAs(DocumentSnapshot doc, const AccessDecision& seen, const ops::QueryMatcher& matcher) {
  if (seen.visibleFields.isEmpty()) return doc;
  DocumentSnapshot shown{doc.path, doc.id, true, projectFields(doc.data, seen.visibleFields)};
  if (!matcher.matches(shown.data)) return std::nullopt;
  return shown;
}

Map projectFields(const Map& data, const QStringList& fields) {
  Map out;
  QHash<QString, QStringList> nested;  // "a.b" and "a.c" → a: [b, c]
  for (const QString& f : fields) {
    const qsizetype dot = f.indexOf(QLatin1Char('.'));
    if (dot < 0) {
      if (const Value* v = data.find(f)) out.set(f, *v);
    } else {
      nested[f.left(dot)] << f.mid(dot + 1);
    }
  }
  for (auto it = nested.begin(); it != nested.end(); ++it) {
    const Value* v = data.find(it.key());
    if (!v || !v->isMap() || out.contains(it.key())) continue;
    Map part = projectFields(v->map(), it.value());
    if (!part.isEmpty()) out.set(it.key(), std::move(part));
  }
  return out;
}

struct EmbeddedDocumentStore::Impl {
  EmbeddedDocumentStore* q = nullptr;
  QString file;
  QString canonical;
  Clock* clock = nullptr;
  OpenStatus status = OpenStatus::Failed;
  QString openError;
  QString movedTo;
  // Who calls: the server (the back end's own store), or the user of the
  // last verified ID token from tokenSource.
  bool server = false;
  Caller caller;
  IdTokenSource tokenSource;
  QString token;              // the verified token ("" when signed out)
  qint64 tokenExpiresMs = 0;
  qint64 tokenIssuedMs = 0;
  // True while the verified token's account is banned, deleted or has had
  // its sessions revoked: its requests are then those of a signed-out client.
  bool accountRefused = false;
  const Caller signedOut;
  std::shared_ptr<auth::AccountStore> accounts;  // the accounts file beside the store, once a caller is checked
  std::optional<QByteArray> tokenSecret;
  bool resolvingCaller = false;
  std::shared_ptr<const AccessPolicy> policy = backend::AccessRules::shared();
  std::vector<std::shared_ptr<const AccessPolicy>> restrictions;

  sqlite3* db = nullptr;
  Statement getDoc, hasDoc, countDocs, putDoc, updateDoc, delDoc, putIndexed, delIndexed, addChange, nextCid, scanBelow, feed, dataVersion, prune, maxSeq;
  // The indexes this store keeps (backend::queryIndexes), their collection
  // ids, and the prepared statements of the query shapes seen, by SQL text.
  std::vector<sql::IndexDefinition> indexes;
  QSet<QByteArray> indexedCids;
  QHash<QByteArray, sqlite3_stmt*> queryStatements;

  // Change feed position.
  qint64 seenSeq = 0;
  qint64 lastDataVersion = -1;
  bool feedDirty = false;

  std::vector<std::shared_ptr<Listener>> listeners;
  quint64 nextListenerId = 1;
  bool syncQueued = false;
  QTimer pollTimer;
  std::unique_ptr<StoreChangeBell> bell;  // rung at every commit, watched while listeners exist

  // ---- opening ----

  void exec(const char* sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
      sqlite3_free(err);
      throw CloudError(rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT ? QStringLiteral("data-loss") : QStringLiteral("internal"), msg);
    }
  }

  // The first row's first columns (0 when there is no row).
  std::vector<qint64> pragmaInts(const char* sql, int columns) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc != SQLITE_OK) throw sqlError(db, rc, QStringLiteral("open"));
    rc = sqlite3_step(s);
    std::vector<qint64> v(size_t(columns), 0);
    if (rc == SQLITE_ROW)
      for (int i = 0; i < columns; ++i) v[size_t(i)] = sqlite3_column_int64(s, i);
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw sqlError(db, rc, QStringLiteral("open"));
    return v;
  }
  qint64 pragmaInt(const char* sql) { return pragmaInts(sql, 1)[0]; }

  void closeDb() {
    for (Statement* s : {&getDoc, &hasDoc, &countDocs, &putDoc, &updateDoc, &delDoc, &putIndexed, &delIndexed, &addChange, &nextCid, &scanBelow, &feed, &dataVersion, &prune,
                         &maxSeq})
      s->finalize();
    for (sqlite3_stmt* s : std::as_const(queryStatements)) sqlite3_finalize(s);
    queryStatements.clear();
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }

  // What brings the file's query indexes to this version's definitions.
  struct IndexChanges {
    QList<QByteArray> drops;    // indexes no longer defined so, or defined otherwise
    QList<QByteArray> creates;  // indexes missing
  };

  // The changes to make; nullopt when there is nothing to do.
  std::optional<IndexChanges> indexChanges() {
    QHash<QString, QByteArray> have;
    {
      sqlite3_stmt* s = nullptr;
      int rc = sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE type='index' AND name LIKE 'docs\\_by\\_%' ESCAPE '\\'",
                                  -1, &s, nullptr);
      if (rc != SQLITE_OK) throw sqlError(db, rc, QStringLiteral("open"));
      while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        have.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))),
                    QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))));
      sqlite3_finalize(s);
      if (rc != SQLITE_DONE) throw sqlError(db, rc, QStringLiteral("open"));
    }
    IndexChanges out;
    QSet<QString> wanted;
    for (const auto& i : indexes) {
      const QString name = sql::indexName(i);
      const QByteArray create = sql::createIndexSql(i);
      wanted.insert(name);
      auto it = have.constFind(name);
      if (it != have.constEnd() && *it == create) continue;
      if (it != have.constEnd()) out.drops << "DROP INDEX " + name.toUtf8();
      out.creates << create;
    }
    for (auto it = have.constBegin(); it != have.constEnd(); ++it)
      if (!wanted.contains(it.key())) out.drops << "DROP INDEX " + it.key().toUtf8();
    if (out.drops.isEmpty() && out.creates.isEmpty()) return std::nullopt;
    return out;
  }

  // Copies the documents of every indexed collection id into indexed_docs
  // again, for this version's index definitions (before the indexes over it
  // are created).
  void rebuildIndexedCopies() {
    exec("DELETE FROM indexed_docs");
    sqlite3_stmt* copy = nullptr;
    int rc = sqlite3_prepare_v2(db, "INSERT INTO indexed_docs(parent, id, cid, data) SELECT parent, id, cid, data FROM docs WHERE cid=?1",
                                -1, &copy, nullptr);
    if (rc != SQLITE_OK) throw sqlError(db, rc, QStringLiteral("open"));
    for (const QByteArray& cid : std::as_const(indexedCids)) {
      sqlite3_bind_text(copy, 1, cid.constData(), int(cid.size()), SQLITE_STATIC);
      rc = sqlite3_step(copy);
      sqlite3_reset(copy);
      if (rc != SQLITE_DONE) break;
    }
    sqlite3_finalize(copy);
    if (rc != SQLITE_DONE) throw sqlError(db, rc, QStringLiteral("open"));
  }

  // Copies the documents of a file of versions 1 to 3 (keyed by parent and
  // id, with an index on the collection id and, from version 2, the query
  // indexes on the same table) into this version's table. Run inside the
  // opening transaction: it commits as a whole or leaves the file as it was.
  void copyDocumentsFromEarlierVersion() {
    const qint64 before = pragmaInt("SELECT count(*) FROM docs");
    exec(QByteArray(QByteArrayLiteral("CREATE TABLE docs_v4") + kDocsTable).constData());
    exec("INSERT INTO docs_v4(cid, parent, id, data, version) SELECT cid, parent, id, data, version FROM docs");
    if (pragmaInt("SELECT count(*) FROM docs_v4") != before)
      throw CloudError(QStringLiteral("internal"), QStringLiteral("The store's documents could not be copied into the new format."));
    // Dropping the table drops its indexes (the collection-id index and the query indexes of versions 2 and 3).
    exec("DROP TABLE docs; ALTER TABLE docs_v4 RENAME TO docs;");
  }

  // What a file says of itself, read in one statement (each statement of a
  // fresh connection is prepared against the schema, which it reads first).
  struct Head {
    qint64 appId = 0, objects = 0, version = 0;
    bool wal = false;
    QByteArrayList indexSql;  // the query indexes' definitions, by name
  };

  Head readHead() {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db,
                                "SELECT (SELECT application_id FROM pragma_application_id), (SELECT count(*) FROM sqlite_master),"
                                " (SELECT user_version FROM pragma_user_version), (SELECT journal_mode FROM pragma_journal_mode),"
                                " (SELECT group_concat(sql, char(30)) FROM (SELECT sql FROM sqlite_master WHERE type='index'"
                                " AND name LIKE 'docs\\_by\\_%' ESCAPE '\\' ORDER BY name))",
                                -1, &s, nullptr);
    if (rc != SQLITE_OK) throw sqlError(db, rc, QStringLiteral("open"));
    Head h;
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      h.appId = sqlite3_column_int64(s, 0);
      h.objects = sqlite3_column_int64(s, 1);
      h.version = sqlite3_column_int64(s, 2);
      h.wal = qstricmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 3)), "wal") == 0;
      const QByteArray all(reinterpret_cast<const char*>(sqlite3_column_text(s, 4)), sqlite3_column_bytes(s, 4));
      if (!all.isEmpty()) h.indexSql = all.split('\x1e');
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw sqlError(db, rc, QStringLiteral("open"));
    std::sort(h.indexSql.begin(), h.indexSql.end());
    return h;
  }

  // The query indexes' definitions this version keeps, as readHead() lists them.
  QByteArrayList wantedIndexSql() const {
    QByteArrayList out;
    for (const auto& i : indexes) out << sql::createIndexSql(i);
    std::sort(out.begin(), out.end());
    return out;
  }

  // Opens file as a store; throws CloudError("data-loss") when it is not one.
  void openFile() {
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      CloudError e = sqlError(db, rc, QStringLiteral("open"));
      closeDb();
      throw e;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    if (const int frc = sql::registerFunctions(db); frc != SQLITE_OK) throw sqlError(db, frc, QStringLiteral("open"));
    const Head head = readHead();
    if (head.appId != kApplicationId && !(head.appId == 0 && head.objects == 0))
      throw CloudError(QStringLiteral("data-loss"), QStringLiteral("The file is not an Orvane cloud store."));
    if (head.version > kSchemaVersion)
      throw CloudError(QStringLiteral("failed-precondition"), QStringLiteral("The store was written by a newer version of Orvane."));
    exec("PRAGMA synchronous=NORMAL");
    indexes.clear();
    indexedCids.clear();
    for (const auto& i : backend::queryIndexes()) indexes.push_back(sql::IndexDefinition{i.collectionId, i.fields});
    for (const auto& i : indexes) indexedCids.insert(i.collectionId.toUtf8());
    // The schema is written only when it is not yet what this version keeps,
    // so that opening a current file takes no write lock.
    if (head.appId != kApplicationId || head.version != kSchemaVersion || !head.wal || head.indexSql != wantedIndexSql()) {
      exec("BEGIN IMMEDIATE");
      try {
        // Another process may have done it meanwhile: look again inside the transaction.
        const qint64 version = pragmaInt("PRAGMA user_version");
        if (version > kSchemaVersion)
          throw CloudError(QStringLiteral("failed-precondition"), QStringLiteral("The store was written by a newer version of Orvane."));
        if (version < kSchemaVersion && pragmaInt("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='docs'") > 0)
          copyDocumentsFromEarlierVersion();
        exec(QByteArray(QByteArrayLiteral("CREATE TABLE IF NOT EXISTS docs") + kDocsTable).constData());
        exec("CREATE TABLE IF NOT EXISTS indexed_docs("
             " parent TEXT NOT NULL, id TEXT NOT NULL, cid TEXT NOT NULL, data BLOB NOT NULL,"
             " PRIMARY KEY(parent, id)) WITHOUT ROWID;"
             "CREATE TABLE IF NOT EXISTS changes("
             " seq INTEGER PRIMARY KEY, parent TEXT NOT NULL, id TEXT NOT NULL);");
        if (const auto changes = indexChanges()) {
          for (const QByteArray& statement : changes->drops) exec(statement.constData());
          // Indexes defined otherwise may be of other collection ids: the copies are made again.
          rebuildIndexedCopies();
          for (const QByteArray& statement : changes->creates) exec(statement.constData());
        }
        exec(QStringLiteral("PRAGMA application_id=%1; PRAGMA user_version=%2").arg(kApplicationId).arg(kSchemaVersion).toUtf8().constData());
        exec("COMMIT");
      } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
      // After the schema, so that a file that cannot be upgraded is left as it was.
      if (!head.wal) exec("PRAGMA journal_mode=WAL");
    }

    // Parameters: ?1 parent, ?2 id, ?3 collection id (the parent's last segment).
    getDoc.prepare(db, "SELECT data, version FROM docs WHERE cid=?3 AND parent=?1 AND id=?2");
    hasDoc.prepare(db, "SELECT 1 FROM docs WHERE cid=?3 AND parent=?1 AND id=?2");
    countDocs.prepare(db, "SELECT count(*) FROM docs WHERE cid=?2 AND parent=?1");
    // The commit knows whether each document exists (it read it, inside the
    // write transaction): a new one is inserted, an existing one updated in
    // place. A failing commit rolls back as a whole, so its statements need
    // no rollback of their own (OR FAIL: SQLite keeps no statement journal).
    putDoc.prepare(db, "INSERT OR FAIL INTO docs(cid, parent, id, data, version) VALUES(?3, ?1, ?2, ?4, ?5)");
    updateDoc.prepare(db, "UPDATE OR FAIL docs SET data=?4, version=?5 WHERE cid=?3 AND parent=?1 AND id=?2");
    delDoc.prepare(db, "DELETE FROM docs WHERE cid=?3 AND parent=?1 AND id=?2");
    // Documents of indexed collections have a copy in indexed_docs, written with them.
    putIndexed.prepare(db, "INSERT OR FAIL INTO indexed_docs(parent, id, cid, data) VALUES(?1, ?2, ?3, ?4)"
                           " ON CONFLICT(parent, id) DO UPDATE SET data=excluded.data");
    delIndexed.prepare(db, "DELETE FROM indexed_docs WHERE parent=?1 AND id=?2");
    addChange.prepare(db, "INSERT OR FAIL INTO changes(parent, id) VALUES(?1, ?2)");
    // The documents below a path, collection id by collection id: parents
    // that start with "<path>/", from "<path>/" up to "<path>0" ('0' follows '/').
    nextCid.prepare(db, "SELECT cid FROM docs WHERE cid > ?1 ORDER BY cid LIMIT 1");
    scanBelow.prepare(db, "SELECT parent, id, data FROM docs WHERE cid=?1 AND parent >= ?2 AND parent < ?3");
    feed.prepare(db, "SELECT seq, parent, id FROM changes WHERE seq > ?1 ORDER BY seq");
    dataVersion.prepare(db, "PRAGMA data_version");
    prune.prepare(db, "DELETE FROM changes WHERE seq <= ?1");
    maxSeq.prepare(db, "SELECT coalesce(max(seq), 0) FROM changes");
    // Probe the documents so that a damaged table shows now rather than
    // mid-session. The change feed is read from its newest row once the
    // first listener comes (addListener).
    pragmaInt("SELECT count(*) FROM (SELECT 1 FROM docs LIMIT 1)");
  }

  void open() {
    ensurePrivateDir(QFileInfo(file).absolutePath());
    preparePrivateDatabase(file);
    try {
      openFile();
      status = OpenStatus::Open;
      return;
    } catch (const CloudError& e) {
      closeDb();
      if (e.code() != QLatin1String("data-loss")) {
        status = OpenStatus::Failed;
        openError = e.message();
        debugLine(QStringLiteral("EmbeddedDocumentStore open error: ") + e.message());
        reportPlatformError(e, QStringLiteral("Cloud store could not be opened"), {{QStringLiteral("storeFile"), file}});
        return;
      }
      openError = e.message();
    }
    // Damaged: keep the file (and its journal) aside, never overwrite it, start afresh.
    const QString stamp = QDateTime::fromMSecsSinceEpoch(clock->nowMs(), clock->timeZone()).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = file + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFile::exists(target); ++n) target = file + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);
    const bool moved = QFile::rename(file, target);
    if (moved) {
      for (const char* suffix : {"-wal", "-shm"})
        if (QFile::exists(file + QLatin1String(suffix))) QFile::rename(file + QLatin1String(suffix), target + QLatin1String(suffix));
    }
    const CloudError e(QStringLiteral("data-loss"), QStringLiteral("Cloud store file is damaged (%1)").arg(openError));
    debugLine(QStringLiteral("EmbeddedDocumentStore open error: ") + e.message());
    reportPlatformError(e, QStringLiteral("Cloud store file corrupt"),
                {{QStringLiteral("storeFile"), file}, {QStringLiteral("movedTo"), moved ? target : QString()}});
    if (!moved) {
      status = OpenStatus::Failed;
      openError += QStringLiteral(" (the file could not be moved aside)");
      return;
    }
    movedTo = target;
    try {
      openFile();
      status = OpenStatus::RecoveredFromCorrupt;
    } catch (const CloudError& again) {
      closeDb();
      status = OpenStatus::Failed;
      openError += QStringLiteral("; ") + again.message();
    }
  }

  void requireOpen() const {
    if (status == OpenStatus::Failed || !db)
      throw CloudError(QStringLiteral("unavailable"), QStringLiteral("The cloud store is not available: %1").arg(openError));
  }

  // ---- identity ----

  const QByteArray& secret() {
    if (!tokenSecret) {
      // The accounts file beside the store holds the key the account service signs tokens with.
      tokenSecret = auth::AccountStore::openShared(auth::AccountStore::pathBesideStore(file))->tokenSecret();
    }
    return *tokenSecret;
  }

  // Takes the caller from the token source's current token; forceRefresh asks
  // for a fresh one (the held one expired).
  void resolveCaller(bool forceRefresh) {
    if (server || resolvingCaller) return;  // a source that re-installs itself while asked is read once
    resolvingCaller = true;
    QString next;
    Caller verified;
    qint64 expires = 0;
    try {
      // A copy: the source may install itself again while it runs.
      const IdTokenSource source = tokenSource;
      if (source) next = source(forceRefresh);
      if (!next.isEmpty()) {
        QString why;
        const auto v = auth::verifyIdToken(next, secret(), clock->nowMs(), &why);
        if (v) {
          verified.uid = v->uid;
          verified.claims = v->claims;
          verified.email = v->claims.value(QStringLiteral("email")).toString();
          verified.emailVerified = v->claims.value(QStringLiteral("email_verified")).toBool();
          verified.anonymous = v->claims.value(QStringLiteral("sign_in_provider")).toString() == QLatin1String("anonymous");
          expires = v->expirationMs;
          tokenIssuedMs = v->issuedAtMs;
        } else {
          debugLine(QStringLiteral("Cloud store: the ID token was refused (%1); signed out").arg(why));
          next.clear();
        }
      }
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Cloud store: the ID token could not be checked; signed out: "), e);
      next.clear();
      verified = Caller();
    }
    resolvingCaller = false;
    token = next;
    tokenExpiresMs = expires;
    if (verified == caller) return;
    caller = std::move(verified);
    // What this client may see changes with the caller: look again.
    for (auto& l : listeners) l->dirty = true;
    if (!listeners.empty()) scheduleSync();
  }

  // The caller of this request; an expired token is refreshed first. The
  // account is looked at on every request, so that a ban, a deletion or a
  // revocation takes effect at once rather than when the token expires.
  const Caller& currentCaller() {
    if (!token.isEmpty() && clock->nowMs() >= tokenExpiresMs) resolveCaller(true);
    if (server || caller.uid.isEmpty()) return caller;
    bool refused = true;
    try {
      if (!accounts) accounts = auth::AccountStore::openShared(auth::AccountStore::pathBesideStore(file));
      if (const auto account = accounts->byUid(caller.uid))
        // (An account being deleted still removes its own documents with its session.)
        refused = account->isDisabledAt(clock->nowMs()) ||
                  tokenIssuedMs / 1000 < account->tokensValidAfterMs / 1000;  // whole seconds, as tokens carry them
      else
        refused = accounts->wasRemoved(caller.uid);
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Cloud store: the account could not be checked; signed out: "), e);
    }
    if (refused != accountRefused) {
      accountRefused = refused;
      for (auto& l : listeners) l->dirty = true;
      if (!listeners.empty()) scheduleSync();
    }
    return refused ? signedOut : caller;
  }

  // ---- access ----

  using Lookup = std::function<std::optional<Map>(const QString&)>;

  using BeforeLoader = std::function<const Map*()>;
  using Counter = std::function<qint64(const QString&)>;

  // The number of stored documents of a collection.
  qint64 countStored(const QString& collection) {
    if (!isValidCollectionPath(collection)) return 0;
    const QByteArray parent = collection.toUtf8();
    const QByteArray cid = cidOf(parent);  // bound without a copy: it must outlive the step
    Cursor c(countDocs);
    c.bindUtf8(1, parent).bindUtf8(2, cid);
    return c.step() ? c.integer(0) : 0;
  }

  // Throws "permission-denied" when the rules refuse; for reads, says which
  // fields the caller sees. A write may give its stored document as
  // loadBefore instead of before, to decode it only when a rule reads it.
  AccessDecision check(AccessRequest::Op op, const QString& path, const Map* before, const Map* after,
                       Lookup lookup = {}, const BeforeLoader* loadBefore = nullptr, Counter countAfter = {}) {
    const Caller& who = currentCaller();
    if (who.server) return AccessDecision::allow();
    AccessRequest req;
    req.op = op;
    req.path = path;
    req.before = before;
    if (loadBefore) req.loadBefore = *loadBefore;
    req.after = after;
    req.caller = who;
    // The commit's writes are stored only after every check, so load() reads the stored state.
    req.lookupStored = [this](const QString& p) -> std::optional<Map> {
      Stored s = load(p);
      return s.exists ? std::optional<Map>(std::move(s.data)) : std::nullopt;
    };
    req.lookup = lookup ? std::move(lookup) : req.lookupStored;
    req.countStored = [this](const QString& c) { return countStored(c); };
    req.countAfter = countAfter ? std::move(countAfter) : req.countStored;
    req.nowMs = clock->nowMs();
    AccessDecision decision = policy->decide(req);
    if (!decision.allowed) throw permissionDenied(decision.message);
    for (const auto& r : restrictions) {
      const AccessDecision extra = r->decide(req);
      if (!extra.allowed) throw permissionDenied(extra.message);
    }
    return decision;
  }

  // ---- reading ----

  struct Stored {
    bool exists = false;
    Map data;
    qint64 version = 0;
  };

  Stored load(const QString& path) { return load(ops::parentPath(path).toUtf8(), ops::lastSegment(path).toUtf8()); }

  // The collection id of a parent path: its last segment.
  static QByteArray cidOf(const QByteArray& parent) { return parent.mid(parent.lastIndexOf('/') + 1); }

  // The stored document, encoded; nullopt when absent.
  std::optional<QByteArray> loadEncoded(const QByteArray& parent, const QByteArray& id, const QByteArray& cid) {
    Cursor c(getDoc);
    c.bindUtf8(1, parent).bindUtf8(2, id).bindUtf8(3, cid);
    if (!c.step()) return std::nullopt;
    return c.blob(0);
  }

  Stored load(const QByteArray& parent, const QByteArray& id) {
    const QByteArray cid = cidOf(parent);
    Cursor c(getDoc);
    c.bindUtf8(1, parent).bindUtf8(2, id).bindUtf8(3, cid);
    Stored s;
    if (c.step()) {
      s.exists = true;
      s.data = c.document(0);
      s.version = c.integer(1);
    }
    return s;
  }

  struct FeedResult {
    bool all = false;
    QSet<QString> paths, parents, groups;
    QSet<QString> wholeParents;  // collections logged as a whole: every document in them may have changed
    bool any() const { return all || !parents.isEmpty(); }
  };

  // Reads the change feed since the last look (this process's commits and
  // others'), and says which documents changed.
  FeedResult syncFeed() {
    FeedResult r;
    // Without listeners the feed concerns no one (the next listener starts at its end).
    if (!db || listeners.empty()) return r;
    {
      Cursor c(dataVersion);
      const qint64 dv = c.step() ? c.integer(0) : 0;
      if (!feedDirty && dv == lastDataVersion) return r;
      lastDataVersion = dv;
    }
    feedDirty = false;
    std::vector<std::pair<QString, QString>> rows;
    {
      Cursor c(feed);
      c.bind(1, seenSeq);
      bool first = true;
      while (c.step()) {
        const qint64 seq = c.integer(0);
        if (first && seq != seenSeq + 1) r.all = true;  // rows we never saw were pruned
        first = false;
        seenSeq = seq;
        rows.emplace_back(c.text(1), c.text(2));
      }
    }
    if (!r.all) {
      for (const auto& [parent, id] : rows) {
        if (id.isEmpty())
          r.wholeParents.insert(parent);
        else
          r.paths.insert(parent + QLatin1Char('/') + id);
        r.parents.insert(parent);
        r.groups.insert(ops::lastSegment(parent));
      }
    }
    markAffected(r);
    return r;
  }

  // Marks the listeners that the changes affect, to be evaluated again.
  void markAffected(const FeedResult& f) {
    if (!f.any()) return;
    bool any = false;
    for (const auto& l : listeners) {
      if (affects(*l, f)) {
        l->dirty = true;
        any = true;
      }
    }
    if (any) scheduleSync();
  }

  // The prepared statement of one query shape (kept while the connection lives).
  sqlite3_stmt* queryStatement(const QByteArray& text) {
    if (sqlite3_stmt* s = queryStatements.value(text)) return s;
    if (queryStatements.size() >= 256) {  // bounded: shapes come from code, but stay safe
      for (sqlite3_stmt* s : std::as_const(queryStatements)) sqlite3_finalize(s);
      queryStatements.clear();
    }
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK) throw sqlError(db, rc, QStringLiteral("query"));
    queryStatements.insert(text, s);
    return s;
  }

  // The documents of a plan's rows, filtered, ordered and limited as the query says.
  std::vector<DocumentSnapshot> fetch(const Query& query, const sql::Plan& plan, const ops::QueryMatcher& matcher,
                                      bool* cutInsideUnorderedValues) {
    *cutInsideUnorderedValues = false;
    if (plan.none) return {};
    sqlite3_stmt* stmt = queryStatement(plan.sql);
    std::vector<DocumentSnapshot> rows;
    {
      sql::bind(stmt, plan);
      struct Reset {
        sqlite3_stmt* s;
        ~Reset() {
          sqlite3_reset(s);
          sqlite3_clear_bindings(s);
        }
      } reset{stmt};
      int rc;
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        DocumentSnapshot d;
        const auto text = [stmt](int col) {
          return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)), sqlite3_column_bytes(stmt, col));
        };
        d.id = text(1);
        d.path = text(0) + QLatin1Char('/') + d.id;
        d.exists = true;
        d.data = codec::decode(static_cast<const char*>(sqlite3_column_blob(stmt, 2)), sqlite3_column_bytes(stmt, 2));
        rows.push_back(std::move(d));
      }
      if (rc != SQLITE_DONE) throw sqlError(db, rc, QStringLiteral("query"));
    }
    // SQL orders arrays and maps only by kind: a limit that cut through such
    // values may have kept the wrong ones (the caller asks again without it).
    if (plan.limited && !rows.empty() && int(rows.size()) == query.limitCount()) {
      for (const OrderBy& o : ops::effectiveOrders(query)) {
        const Value* v = rows.back().data.findPath(o.field);
        if (v && !sql::orderedInSql(*v)) *cutInsideUnorderedValues = true;
      }
    }
    std::vector<const DocumentSnapshot*> hits;
    hits.reserve(rows.size());
    for (const auto& d : rows)
      if (matcher.matches(d.data)) hits.push_back(&d);
    matcher.orderAndLimit(hits);
    std::vector<DocumentSnapshot> out;
    out.reserve(hits.size());
    for (const auto* d : hits) out.push_back(std::move(*const_cast<DocumentSnapshot*>(d)));
    return out;
  }

  std::vector<DocumentSnapshot> runQuery(const Query& query) {
    ops::validateQuery(query);
    requireOpen();
    ops::QueryMatcher matcher(query);
    bool cut = false;
    std::vector<DocumentSnapshot> hits = fetch(query, sql::plan(query, indexes), matcher, &cut);
    if (cut) hits = fetch(query, sql::plan(query, indexes, true), matcher, &cut);
    std::vector<DocumentSnapshot> out;
    out.reserve(hits.size());
    for (auto& d : hits) {
      const AccessDecision seen = check(AccessRequest::Op::List, d.path, &d.data, nullptr);
      if (auto shown = listedAs(std::move(d), seen, matcher)) out.push_back(std::move(*shown));
    }
    return out;
  }

  DocumentSnapshot readDocument(const QString& path, qint64* version = nullptr) {
    ops::requireDocumentPath(path);
    requireOpen();
    Stored s = load(path);
    const AccessDecision seen = check(AccessRequest::Op::Get, path, s.exists ? &s.data : nullptr, nullptr);
    if (s.exists && !seen.visibleFields.isEmpty()) s.data = projectFields(s.data, seen.visibleFields);
    if (version) *version = s.version;
    return DocumentSnapshot{path, ops::lastSegment(path), s.exists, std::move(s.data)};
  }

  QStringList documentsBelow(const QString& path) {
    ops::requireDocumentPath(path);
    requireOpen();
    const QByteArray from = (path + QLatin1Char('/')).toUtf8(), to = (path + QLatin1Char('0')).toUtf8();
    // (parent, id) pairs, in the order of the paths' bytes.
    std::vector<std::pair<QByteArray, QByteArray>> found;
    QByteArray cid;
    for (;;) {
      {
        Cursor next(nextCid);
        next.bindUtf8(1, cid);
        if (!next.step()) break;
        cid = next.blob(0);
      }
      Cursor c(scanBelow);
      c.bindUtf8(1, cid).bindUtf8(2, from).bindUtf8(3, to);
      while (c.step()) {
        const QString at = c.text(0) + QLatin1Char('/') + c.text(1);
        const Map data = c.document(2);
        check(AccessRequest::Op::List, at, &data, nullptr);
        found.emplace_back(c.blob(0), c.blob(1));
      }
    }
    std::sort(found.begin(), found.end());
    QStringList out;
    out.reserve(qsizetype(found.size()));
    for (const auto& [parent, id] : found) out.append(QString::fromUtf8(parent) + QLatin1Char('/') + QString::fromUtf8(id));
    return out;
  }

  // ---- writing ----

  // Applies writes atomically. With reads (a transaction), fails with
  // Contention when any document read changed since.
  void commitWrites(const std::vector<Write>& writes, const QHash<QString, qint64>* reads = nullptr) {
    for (const auto& w : writes) ops::requireDocumentPath(w.path);
    requireOpen();
    if (writes.empty()) return;
    const qint64 now = clock->nowMs();
    struct Pending {
      QByteArray path;  // UTF-8: parent "/" id, the collection id the parent's last segment
      qsizetype idAt = 0, cidAt = 0;
      bool indexed = false;  // a document of a collection with query indexes
      bool existed = false;
      // As the writes so far leave it. A stored document is decoded only when
      // a write or a rule reads it: until then it is kept encoded in stored.
      // A document written whole is the write's own data (borrowed) until a
      // later write or a rule needs a copy.
      std::optional<Map> after;
      const Map* borrowed = nullptr;
      bool decoded = true;
      bool unread = false;  // stored, not read yet (a write that replaces it needs only to know it is there)
      QByteArray stored;
      QByteArray encoded;

      // Views of path (valid while the Pending lives).
      QByteArray parent() const { return QByteArray::fromRawData(path.constData(), idAt - 1); }
      QByteArray id() const { return QByteArray::fromRawData(path.constData() + idAt, path.size() - idAt); }
      QByteArray cid() const { return QByteArray::fromRawData(path.constData() + cidAt, idAt - 1 - cidAt); }
      bool exists() const { return !decoded || borrowed || after.has_value(); }

    };
    // A pending document as the writes so far leave it, decoded (and read) when first needed.
    const auto stateOf = [this](Pending& p) -> const std::optional<Map>& {
      if (p.borrowed) {
        p.after = *p.borrowed;
        p.borrowed = nullptr;
      } else if (!p.decoded) {
        if (p.unread) {
          p.stored = loadEncoded(p.parent(), p.id(), p.cid()).value_or(QByteArray());
          p.unread = false;
        }
        p.after = codec::decode(p.stored.constData(), p.stored.size());
        p.decoded = true;
        p.stored.clear();
      }
      return p.after;
    };
    std::vector<Pending> pending;
    QHash<QString, size_t> index;

    exec("BEGIN IMMEDIATE");
    try {
      if (reads) {
        for (auto it = reads->begin(); it != reads->end(); ++it) {
          if (load(it.key()).version != it.value()) throw Contention{};
        }
      }
      for (const auto& w : writes) {
        auto found = index.constFind(w.path);
        if (found == index.constEnd()) {
          Pending p;
          p.path = w.path.toUtf8();
          p.idAt = p.path.lastIndexOf('/') + 1;
          p.cidAt = p.path.lastIndexOf('/', p.idAt - 2) + 1;
          p.indexed = indexedCids.contains(p.cid());
          if (!ops::readsStoredDocument(w)) {
            Cursor c(hasDoc);
            c.bindUtf8(1, p.parent()).bindUtf8(2, p.id()).bindUtf8(3, p.cid());
            p.existed = p.unread = c.step();
            p.decoded = !p.existed;
          } else if (std::optional<QByteArray> blob = loadEncoded(p.parent(), p.id(), p.cid())) {
            p.existed = true;
            p.decoded = false;
            p.stored = std::move(*blob);
          }
          found = index.insert(w.path, pending.size());
          pending.push_back(std::move(p));
        }
        Pending& p = pending[*found];
        const bool exists = p.exists();
        // A document written whole is stored as the write gives it (no copy);
        // anything else is built from the stored document as the write says.
        std::optional<Map> built;
        const Map* next = nullptr;
        if (!(exists && w.kind == Write::Kind::Create) && ops::storesDataAsWritten(w)) {
          next = &w.data;
        } else {
          // A write that replaces or deletes the document needs only to know that it is there.
          static const std::optional<Map> kThere = Map();
          static const std::optional<Map> kAbsent;
          const std::optional<Map>& current = ops::readsStoredDocument(w) ? stateOf(p) : (exists ? kThere : kAbsent);
          built = ops::applyWrite(w, current, now);
          if (built) next = &*built;
        }
        QByteArray encoded;
        if (next) {
          encoded = codec::encode(*next);
          if (encoded.size() + w.path.size() > ops::kMaxDocumentBytes)
            throw CloudError(QStringLiteral("invalid-argument"),
                             QStringLiteral("Document %1 exceeds the maximum size of 1,048,576 bytes.").arg(w.path));
        }
        // The writes so far: next.
        p.decoded = true;
        p.unread = false;
        p.stored.clear();
        p.borrowed = built ? nullptr : next;
        if (built)
          p.after = std::move(built);
        else
          p.after.reset();
        p.encoded = std::move(encoded);
      }
      // The rules see each document once, as stored before the commit and as
      // the whole commit leaves it, and every other document as the commit
      // leaves it, so that the order of a batch's writes does not matter.
      const auto finalState = [](const Pending& p) -> const Map* { return p.borrowed ? p.borrowed : (p.after ? &*p.after : nullptr); };
      const auto lookupAfterCommit = [&](const QString& other) -> std::optional<Map> {
        if (auto it = index.constFind(other); it != index.constEnd()) {
          const Map* m = finalState(pending[*it]);
          return m ? std::optional<Map>(*m) : std::nullopt;
        }
        Stored s = load(other);
        return s.exists ? std::optional<Map>(std::move(s.data)) : std::nullopt;
      };
      const auto countAfterCommit = [&](const QString& collection) -> qint64 {
        qint64 n = countStored(collection);
        const QByteArray parent = collection.toUtf8();
        for (const Pending& p : pending)
          if (p.parent() == parent) n += (finalState(p) ? 1 : 0) - (p.existed ? 1 : 0);
        return n;
      };
      const Lookup afterCommit = [f = &lookupAfterCommit](const QString& other) { return (*f)(other); };
      const Counter counted = [f = &countAfterCommit](const QString& collection) { return (*f)(collection); };
      const bool checked = !currentCaller().server;
      for (const Pending& p : pending) {
        if (!checked) break;
        const Map* after = finalState(p);
        const AccessRequest::Op op = !after ? AccessRequest::Op::Delete
                                            : (p.existed ? AccessRequest::Op::Update : AccessRequest::Op::Create);
        const QString path = QString::fromUtf8(p.path);
        std::optional<Map> stored;
        const BeforeLoader before = [&]() -> const Map* {
          if (!stored) stored = load(path).data;
          return &*stored;
        };
        check(op, path, nullptr, after, afterCommit, p.existed ? &before : nullptr, counted);
      }
      qint64 lastSeq = 0;
      qint64 added = 0;
      QHash<QByteArray, int> perParent;  // keys view the pendings' paths, which stay put from here on
      for (const auto& p : pending)
        if (p.existed || p.exists()) ++perParent[p.parent()];
      const auto logChange = [&](const QByteArray& parent, const QByteArray& id) {
        Cursor c(addChange);
        c.bindUtf8(1, parent).bindUtf8(2, id).step();
        lastSeq = sqlite3_last_insert_rowid(db);
        ++added;
      };
      for (auto it = perParent.constBegin(); it != perParent.constEnd(); ++it)
        if (it.value() > kFeedRowsPerCollection) logChange(it.key(), QByteArray(""));
      for (const auto& p : pending) {
        const bool present = p.exists();
        if (!p.existed && !present) continue;  // deleting what is not there changes nothing
        const QByteArray parent = p.parent(), id = p.id(), cid = p.cid();
        if (perParent.value(parent) <= kFeedRowsPerCollection) logChange(parent, id);
        {
          Cursor c(!present ? delDoc : p.existed ? updateDoc : putDoc);
          c.bindUtf8(1, parent).bindUtf8(2, id).bindUtf8(3, cid);
          if (present) c.bindBlob(4, p.encoded).bind(5, lastSeq);
          c.step();
        }
        if (p.indexed && present) {
          Cursor c(putIndexed);
          c.bindUtf8(1, parent).bindUtf8(2, id).bindUtf8(3, cid).bindBlob(4, p.encoded).step();
        } else if (p.indexed) {
          Cursor c(delIndexed);
          c.bindUtf8(1, parent).bindUtf8(2, id).step();
        }
      }
      if (lastSeq > kFeedKeep && lastSeq / 512 != (lastSeq - added) / 512) {
        Cursor c(prune);
        c.bind(1, lastSeq - kFeedKeep).step();
      }
      exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    feedDirty = true;
    if (bell) bell->ring();  // other processes' listeners
    wakeAll();
  }

  // ---- listeners ----

  // Wakes the listening instances of this process on the same file.
  void wakeAll() {
    for (EmbeddedDocumentStore* s : siblings().value(canonical))
      if (!s->d_->listeners.empty()) s->d_->scheduleSync();
  }

  void scheduleSync() {
    if (syncQueued) return;
    syncQueued = true;
    QMetaObject::invokeMethod(
        q, [this] {
          syncQueued = false;
          deliver();
        },
        Qt::QueuedConnection);
  }

  void updatePolling() {
    const bool want = !listeners.empty() && db;
    if (!want) {
      pollTimer.stop();
      if (bell) bell->unwatch();
      return;
    }
    if (bell && !bell->isWatching()) bell->watch([this] { scheduleSync(); });
    const int interval = bell && bell->isWatching() ? kWatchedPollIntervalMs : kPollIntervalMs;
    if (!pollTimer.isActive() || pollTimer.interval() != interval) pollTimer.start(interval);
  }

  void detach(quint64 id) {
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
      if ((*it)->id != id) continue;
      (*it)->active = false;
      listeners.erase(it);
      break;
    }
    updatePolling();
  }

  void fail(const std::shared_ptr<Listener>& l, const CloudError& e) {
    const ErrorCallback cb = l->onError;
    detach(l->id);
    if (cb)
      cb(e);
    else
      debugLine(QStringLiteral("Cloud listener error: ") + e.code() + QStringLiteral(" ") + e.message());
  }

  void evaluate(const std::shared_ptr<Listener>& l) {
    l->dirty = false;
    if (l->error) {
      fail(l, *l->error);
      return;
    }
    if (!l->isQuery) {
      DocumentSnapshot snap = readDocument(l->path);
      if (l->delivered && snap.exists == l->lastExists && snap.data == l->lastData) return;
      l->delivered = true;
      l->lastExists = snap.exists;
      l->lastData = snap.data;
      if (l->onDoc) l->onDoc(snap);
      return;
    }
    QuerySnapshot snap;
    snap.docs = runQuery(l->query);
    std::vector<DocumentChange> changes = ops::diffResults(l->lastDocs, snap.docs);
    bool reordered = false;
    if (changes.empty() && l->delivered) {
      for (size_t i = 0; i < snap.docs.size() && !reordered; ++i) reordered = snap.docs[i].path != l->lastDocs[i].path;
      if (!reordered) return;
    }
    l->delivered = true;
    snap.changes = std::move(changes);
    l->lastDocs = snap.docs;
    if (l->onQuery) l->onQuery(snap);
  }

  bool affects(const Listener& l, const FeedResult& f) const {
    if (f.all) return true;
    if (!l.isQuery) return f.paths.contains(l.path) || f.wholeParents.contains(ops::parentPath(l.path));
    if (l.query.isCollectionGroup()) return f.groups.contains(l.query.collection());
    return f.parents.contains(l.query.collection());
  }

  void deliver() {
    try {
      syncFeed();
    } catch (const CloudError& e) {
      debugError(QStringLiteral("Cloud change feed error: "), e);
      return;
    }
    // Callbacks may add or remove listeners: work on a copy, check each before use.
    const auto current = listeners;
    for (const auto& l : current) {
      if (!l->active || !l->dirty) continue;
      if (l->hasContext && !l->context) {
        detach(l->id);
        continue;
      }
      try {
        evaluate(l);
      } catch (const CloudError& e) {
        if (l->active) fail(l, e);
      } catch (const std::exception& e) {
        if (l->active) fail(l, CloudError(QStringLiteral("internal"), errorText(e)));
      }
    }
  }

  ListenerRegistration addListener(std::shared_ptr<Listener> l, QObject* context) {
    l->id = nextListenerId++;
    l->hasContext = context != nullptr;
    l->context = context;
    if (listeners.empty() && db) {
      // Nobody listened: the feed so far concerns no one (the new listener reads everything once).
      try {
        Cursor c(maxSeq);
        if (c.step()) seenSeq = std::max(seenSeq, c.integer(0));
      } catch (const CloudError& e) {
        debugError(QStringLiteral("Cloud change feed error: "), e);
      }
    }
    listeners.push_back(l);
    updatePolling();
    scheduleSync();
    QPointer<EmbeddedDocumentStore> store(q);
    const quint64 id = l->id;
    std::weak_ptr<Listener> weak = l;
    return ListenerRegistration([store, id, weak] {
      if (auto l = weak.lock()) l->active = false;
      if (store) store->d_->detach(id);
    });
  }
};

EmbeddedDocumentStore::EmbeddedDocumentStore(QString storeFile, Clock& clock, QObject* parent)
    : DocumentStore(parent), d_(std::make_unique<Impl>()) {
  d_->q = this;
  d_->file = QFileInfo(storeFile).absoluteFilePath();
  d_->clock = &clock;
  d_->open();
  d_->canonical = QFileInfo(d_->file).canonicalFilePath();
  if (d_->canonical.isEmpty()) d_->canonical = d_->file;
  siblings()[d_->canonical].append(this);
  if (d_->db) d_->bell = std::make_unique<StoreChangeBell>(d_->canonical);
  // Other processes' commits show up through the file's data version; polling
  // it is a single cheap read, done only while listeners exist. This is I/O
  // wake-up, not app time, so it uses a real timer rather than the Clock.
  d_->pollTimer.setTimerType(Qt::CoarseTimer);
  QObject::connect(&d_->pollTimer, &QTimer::timeout, this, [this] {
    Impl* d = d_.get();
    if (!d->db) return;
    try {
      Cursor c(d->dataVersion);
      const qint64 dv = c.step() ? c.integer(0) : 0;
      if (dv != d->lastDataVersion) d->scheduleSync();
    } catch (const CloudError& e) {
      debugError(QStringLiteral("Cloud change feed error: "), e);
    }
  });
}

EmbeddedDocumentStore::~EmbeddedDocumentStore() {
  auto& list = siblings()[d_->canonical];
  list.removeAll(this);
  if (list.isEmpty()) siblings().remove(d_->canonical);
  for (auto& l : d_->listeners) l->active = false;
  d_->listeners.clear();
  d_->pollTimer.stop();
  d_->bell.reset();
  d_->closeDb();
  if (DocumentStore::instance() == this) DocumentStore::setInstance(nullptr);
}

const QString& EmbeddedDocumentStore::storeFile() const { return d_->file; }
EmbeddedDocumentStore::OpenStatus EmbeddedDocumentStore::openStatus() const { return d_->status; }
QString EmbeddedDocumentStore::corruptFileMovedTo() const { return d_->movedTo; }
QString EmbeddedDocumentStore::openError() const { return d_->openError; }

std::unique_ptr<EmbeddedDocumentStore> EmbeddedDocumentStore::openForBackEnd(QString storeFile, Clock& clock, BackEndKey) {
  auto store = std::make_unique<EmbeddedDocumentStore>(std::move(storeFile), clock);
  store->d_->server = true;
  store->d_->caller = Caller();
  store->d_->caller.server = true;
  return store;
}

void EmbeddedDocumentStore::addRestriction(std::shared_ptr<const AccessPolicy> restriction) {
  if (restriction) d_->restrictions.push_back(std::move(restriction));
}

void EmbeddedDocumentStore::pollNow() { d_->deliver(); }

void EmbeddedDocumentStore::setIdTokenSource(IdTokenSource source) {
  if (d_->server) return;
  d_->tokenSource = std::move(source);
  d_->resolveCaller(false);
}

Caller EmbeddedDocumentStore::caller() const { return d_->caller; }

DocumentSnapshot EmbeddedDocumentStore::getDocumentNow(const QString& path) { return d_->readDocument(path); }

QuerySnapshot EmbeddedDocumentStore::getQueryNow(const Query& query) {
  QuerySnapshot snap;
  snap.docs = d_->runQuery(query);
  snap.changes.reserve(snap.docs.size());
  for (const auto& d : snap.docs) snap.changes.push_back({DocumentChange::Type::Added, d});
  return snap;
}

void EmbeddedDocumentStore::commitNow(const std::vector<Write>& writes) { d_->commitWrites(writes); }

QCoro::Task<DocumentSnapshot> EmbeddedDocumentStore::getDocument(QString path) { co_return getDocumentNow(path); }

QCoro::Task<QuerySnapshot> EmbeddedDocumentStore::getQuery(Query query) { co_return getQueryNow(query); }

QStringList EmbeddedDocumentStore::documentsBelowNow(const QString& documentPath) {
  return d_->documentsBelow(documentPath);
}

QCoro::Task<QStringList> EmbeddedDocumentStore::documentsBelow(QString documentPath) {
  co_return documentsBelowNow(documentPath);
}

QCoro::Task<qint64> EmbeddedDocumentStore::count(Query query) { co_return qint64(d_->runQuery(query).size()); }

QCoro::Task<void> EmbeddedDocumentStore::set(QString path, Map data, SetOptions options) {
  commitNow({Write{Write::Kind::Set, std::move(path), std::move(data), std::move(options)}});
  co_return;
}

QCoro::Task<void> EmbeddedDocumentStore::create(QString path, Map data) {
  commitNow({Write{Write::Kind::Create, std::move(path), std::move(data), {}}});
  co_return;
}

QCoro::Task<void> EmbeddedDocumentStore::update(QString path, Map fields) {
  commitNow({Write{Write::Kind::Update, std::move(path), std::move(fields), {}}});
  co_return;
}

QCoro::Task<void> EmbeddedDocumentStore::remove(QString path) {
  commitNow({Write{Write::Kind::Delete, std::move(path), {}, {}}});
  co_return;
}

QCoro::Task<QString> EmbeddedDocumentStore::add(QString collectionPath, Map data) {
  ops::requireCollectionPath(collectionPath);
  const QString path = collectionPath + QLatin1Char('/') + newDocId();
  commitNow({Write{Write::Kind::Set, path, std::move(data), {}}});
  co_return path;
}

QString EmbeddedDocumentStore::newDocId() const {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString id(20, Qt::Uninitialized);
  auto* rng = QRandomGenerator::system();
  for (int i = 0; i < 20; ++i) id[i] = QLatin1Char(alphabet[rng->bounded(62)]);
  return id;
}

QCoro::Task<void> EmbeddedDocumentStore::commit(WriteBatch batch) {
  commitNow(batch.writes());
  co_return;
}

namespace {
class EmbeddedTransaction final : public Transaction {
 public:
  explicit EmbeddedTransaction(EmbeddedDocumentStore::Impl* d) : d_(d) {}
  QCoro::Task<DocumentSnapshot> get(const QString& path) override;
  QHash<QString, qint64> reads;

 private:
  EmbeddedDocumentStore::Impl* d_;
};
}  // namespace

QCoro::Task<DocumentSnapshot> EmbeddedTransaction::get(const QString& path) {
  if (!batch_.isEmpty())
    throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("A transaction must do all its reads before its writes."));
  qint64 version = 0;
  DocumentSnapshot snap = d_->readDocument(path, &version);
  if (!reads.contains(path)) reads.insert(path, version);
  co_return snap;
}

QCoro::Task<void> EmbeddedDocumentStore::runTransaction(std::function<QCoro::Task<void>(Transaction&)> body, int maxAttempts) {
  QPointer<EmbeddedDocumentStore> self(this);
  for (int attempt = 1; attempt <= std::max(1, maxAttempts); ++attempt) {
    EmbeddedTransaction tx(d_.get());
    co_await body(tx);
    if (!self) throw CloudError(QStringLiteral("unavailable"), QStringLiteral("The cloud store was closed."));
    try {
      d_->commitWrites(tx.batch().writes(), &tx.reads);
      co_return;
    } catch (const Contention&) {
      // Another client changed what the body read: run it again on fresh data.
    }
  }
  throw CloudError(QStringLiteral("aborted"), QStringLiteral("Transaction failed after %1 attempts because of contention.").arg(maxAttempts));
}

ListenerRegistration EmbeddedDocumentStore::listenDocument(const QString& path, QObject* context, DocumentCallback onNext,
                                                           ErrorCallback onError) {
  auto l = std::make_shared<Listener>();
  l->path = path;
  l->onDoc = std::move(onNext);
  l->onError = std::move(onError);
  if (!isValidDocumentPath(path))
    l->error = CloudError(QStringLiteral("invalid-argument"), QStringLiteral("Invalid document path \"%1\".").arg(path));
  return d_->addListener(std::move(l), context);
}

ListenerRegistration EmbeddedDocumentStore::listenQuery(const Query& query, QObject* context, QueryCallback onNext,
                                                        ErrorCallback onError) {
  auto l = std::make_shared<Listener>();
  l->isQuery = true;
  l->query = query;
  l->onQuery = std::move(onNext);
  l->onError = std::move(onError);
  try {
    ops::validateQuery(query);
  } catch (const CloudError& e) {
    l->error = e;
  }
  return d_->addListener(std::move(l), context);
}

}  // namespace orv::cloud
