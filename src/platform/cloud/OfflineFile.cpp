/*
 * Keeps a client's unsent writes and last seen documents in one SQLite connection, which the
 * constructor opens, checks and sets up before other methods use it. Writes enter the queue table
 * as encoded blobs, come back in insertion order and leave by their id. Documents go into the
 * cache table under owner and path, with the parent path and collection id beside them so that a
 * query can find its candidates. SQL work runs through a short-lived statement wrapper or exec(),
 * and both turn SQLite failures into CloudError.
 */
#include "platform/cloud/OfflineFile.h"

#include <QFileInfo>
#include <QSet>
#include <sqlite3.h>

#include "platform/PrivateFiles.h"
#include "platform/cloud/DocumentOps.h"
#include "platform/cloud/ValueCodec.h"
#include "platform/cloud/WireFormat.h"

namespace orv::cloud {

namespace {

constexpr int kOfflineApplicationId = 0x4F52564F;  // "ORVO": marks our offline files
constexpr int kOfflineSchemaVersion = 1;

// Reads the connection's latest error, so call it before anything else uses or closes db. A null
// db means SQLite could not allocate the handle.
CloudError offlineError(sqlite3* db, const QString& what) {
  return CloudError(QStringLiteral("internal"),
                    QStringLiteral("Offline file (%1): %2").arg(what, QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory")));
}

// One prepared statement, bound by position, finalised when it goes.
class OfflineStatement {
 public:
  OfflineStatement(sqlite3* db, const char* sql) : db_(db) {
    // A throw here skips the destructor, but nothing leaks: SQLite leaves stmt_ null when
    // preparing fails.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) throw offlineError(db, QStringLiteral("prepare"));
  }
  ~OfflineStatement() { sqlite3_finalize(stmt_); }
  OfflineStatement(const OfflineStatement&) = delete;
  OfflineStatement& operator=(const OfflineStatement&) = delete;

  OfflineStatement& text(int i, const QString& v) {
    const QByteArray u = v.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since u dies on return while the statement
    // runs later. Bind positions start at 1, column positions at 0.
    sqlite3_bind_text(stmt_, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    return *this;
  }
  OfflineStatement& blob(int i, const QByteArray& v) {
    sqlite3_bind_blob(stmt_, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  OfflineStatement& integer(int i, qint64 v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  // True while there is a row.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw offlineError(db_, QStringLiteral("step"));
  }
  QString columnText(int i) const {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)), sqlite3_column_bytes(stmt_, i));
  }
  QByteArray columnBlob(int i) const {
    // The copy is needed because SQLite's pointer is valid only until the next step or finalise.
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, i)), sqlite3_column_bytes(stmt_, i));
  }
  qint64 columnInt(int i) const { return sqlite3_column_int64(stmt_, i); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

DocumentSnapshot offlineSnapshot(const QString& path, bool exists, const QByteArray& data) {
  return DocumentSnapshot{path, ops::lastSegment(path), exists, exists ? codec::decode(data) : Map()};
}

}  // namespace

OfflineFile::OfflineFile(const QString& path) : path_(path) {
  ensurePrivateDir(QFileInfo(path).absolutePath());
  // Runs before the open, so the file is prepared before SQLite writes to it.
  preparePrivateDatabase(path);
  // NOMUTEX leaves out SQLite's lock on the connection, so callers must not use one object from
  // two threads at once.
  if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // A failed open can still return a handle: its message must be read before the close, and the
    // close is still required.
    const CloudError e = offlineError(db_, QStringLiteral("open"));
    sqlite3_close(db_);
    db_ = nullptr;
    throw e;
  }
  sqlite3_busy_timeout(db_, 2000);
  try {
    // Each statement is done before the next (an unfinished one holds a read transaction).
    const auto number = [this](const char* sql) {
      OfflineStatement st(db_, sql);
      return st.step() ? st.columnInt(0) : 0;
    };
    const qint64 appId = number("PRAGMA application_id");
    // 0 is SQLite's default id, so it is accepted only with an empty schema. A file with id 0 and
    // one table gives a count of 1 and is refused before any statement changes it.
    if (appId != kOfflineApplicationId && !(appId == 0 && number("SELECT count(*) FROM sqlite_master") == 0))
      throw CloudError(QStringLiteral("data-loss"), QStringLiteral("The file is not an Orvane offline file."));
    if (number("PRAGMA user_version") > kOfflineSchemaVersion)
      throw CloudError(QStringLiteral("failed-precondition"), QStringLiteral("The offline file was written by a newer version of Orvane."));
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    if (appId != kOfflineApplicationId) {
      // Takes the write lock at once, so a second opener waits for the first and then finds the
      // tables there; IF NOT EXISTS makes its own pass harmless.
      exec("BEGIN IMMEDIATE");
      // AUTOINCREMENT never reuses a number: after rows 1 and 2 are dequeued the next is 3, so seq
      // stays the order of insertion.
      exec("CREATE TABLE IF NOT EXISTS queue (seq INTEGER PRIMARY KEY AUTOINCREMENT, wid TEXT NOT NULL UNIQUE,"
           " owner TEXT NOT NULL, writes BLOB NOT NULL);"
           "CREATE TABLE IF NOT EXISTS cache (owner TEXT NOT NULL, path TEXT NOT NULL, cid TEXT NOT NULL,"
           " parent TEXT NOT NULL, present INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY (owner, path)) WITHOUT ROWID;"
           "CREATE INDEX IF NOT EXISTS cache_by_parent ON cache (owner, parent);"
           "CREATE INDEX IF NOT EXISTS cache_by_cid ON cache (owner, cid);");
      exec(QByteArray("PRAGMA application_id = " + QByteArray::number(kOfflineApplicationId)).constData());
      exec(QByteArray("PRAGMA user_version = " + QByteArray::number(kOfflineSchemaVersion)).constData());
      exec("COMMIT");
    }
    makeFilePrivate(path + QStringLiteral("-wal"));
    makeFilePrivate(path + QStringLiteral("-shm"));
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the handle is closed
    // here.
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

OfflineFile::~OfflineFile() { sqlite3_close(db_); }

void OfflineFile::exec(const char* sql) const {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const QString why = QString::fromUtf8(message ? message : "unknown error");
    sqlite3_free(message);
    // Ends a transaction the failed statement may have left open; without one this fails
    // harmlessly, so its result is ignored.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw CloudError(QStringLiteral("internal"), QStringLiteral("Offline file: ") + why);
  }
}

void OfflineFile::enqueue(const QueuedWrite& write) {
  OfflineStatement s(db_, "INSERT INTO queue (wid, owner, writes) VALUES (?, ?, ?)");
  // The codec stores a map, so the encoded writes are wrapped under "w", the key queued() reads
  // back. A wid already queued breaks UNIQUE and step() throws.
  s.text(1, write.wid).text(2, write.owner).blob(3, codec::encode(Map{{QStringLiteral("w"), wire::encodeWrites(write.writes)}}));
  s.step();
}

void OfflineFile::dequeue(const QString& wid) {
  OfflineStatement s(db_, "DELETE FROM queue WHERE wid = ?");
  s.text(1, wid).step();
}

std::vector<OfflineFile::QueuedWrite> OfflineFile::queued() const {
  std::vector<QueuedWrite> out;
  OfflineStatement s(db_, "SELECT wid, owner, writes FROM queue ORDER BY seq");
  while (s.step())
    out.push_back(QueuedWrite{s.columnText(0), s.columnText(1), wire::decodeWrites(codec::decode(s.columnBlob(2)).value(QStringLiteral("w")).array())});
  return out;
}

void OfflineFile::put(const QString& owner, const DocumentSnapshot& doc) {
  const QString parent = ops::parentPath(doc.path);
  OfflineStatement s(db_, "INSERT OR REPLACE INTO cache (owner, path, cid, parent, present, data) VALUES (?, ?, ?, ?, ?, ?)");
  s.text(1, owner).text(2, doc.path).text(3, ops::lastSegment(parent)).text(4, parent).integer(5, doc.exists ? 1 : 0);
  // A missing document gets a zero-length blob, which satisfies NOT NULL; offlineSnapshot() does
  // not decode it.
  s.blob(6, doc.exists ? codec::encode(doc.data) : QByteArray());
  s.step();
}

void OfflineFile::remember(const QString& owner, const DocumentSnapshot& doc) {
  if (isValidDocumentPath(doc.path)) put(owner, doc);
}

void OfflineFile::rememberAnswer(const QString& owner, const Query& query, const std::vector<DocumentSnapshot>& docs) {
  // One transaction covers removals and additions, so a failure leaves the cache as it was.
  exec("BEGIN");
  try {
    // A negative count means no limit. If the cache holds matching a, b and c and the answer is a
    // and c, b is forgotten; under a limit of 2, b might merely lie beyond it.
    if (query.limitCount() < 0) {
      QSet<QString> answered;
      for (const DocumentSnapshot& d : docs) answered.insert(d.path);
      for (const DocumentSnapshot& d : cachedFor(owner, query))
        if (!answered.contains(d.path) && ops::matches(query, d.data)) forget(owner, d.path);
    }
    for (const DocumentSnapshot& d : docs) remember(owner, d);
    exec("COMMIT");
  } catch (...) {
    // Calls SQLite directly, because exec() could throw and replace the original error.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void OfflineFile::forget(const QString& owner, const QString& path) {
  OfflineStatement s(db_, "DELETE FROM cache WHERE owner = ? AND path = ?");
  s.text(1, owner).text(2, path).step();
}

std::optional<DocumentSnapshot> OfflineFile::cached(const QString& owner, const QString& path) const {
  OfflineStatement s(db_, "SELECT present, data FROM cache WHERE owner = ? AND path = ?");
  s.text(1, owner).text(2, path);
  // No row means nothing is known of the document, unlike a snapshot with exists false, which
  // records that it was absent.
  if (!s.step()) return std::nullopt;
  return offlineSnapshot(path, s.columnInt(0) != 0, s.columnBlob(1));
}

std::vector<DocumentSnapshot> OfflineFile::cachedFor(const QString& owner, const Query& query) const {
  std::vector<DocumentSnapshot> out;
  // Only the collection is matched here; callers apply the query's filters, order and limit
  // themselves. The second parameter is a bare collection id for a group, otherwise the full
  // parent path.
  OfflineStatement s(db_, query.isCollectionGroup() ? "SELECT path, data FROM cache WHERE owner = ? AND cid = ? AND present = 1"
                                                    : "SELECT path, data FROM cache WHERE owner = ? AND parent = ? AND present = 1");
  s.text(1, owner).text(2, query.collection());
  while (s.step()) out.push_back(offlineSnapshot(s.columnText(0), true, s.columnBlob(1)));
  return out;
}

}  // namespace orv::cloud
