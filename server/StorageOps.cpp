/*
 * Keeps objects as rows of one table in the document engine's database and answers clients'
 * storage requests from them. Once open has made the table and registered the handlers, each
 * request arrives as a Map with the path under p and is answered with a Map. Path and access
 * checks come before any SQL, except that a fetch is admitted by the object's token instead of the
 * caller's rights. An upload runs in a transaction on the connection the engine uses too, so every
 * way out of it has to end that transaction. Database failures reach the client as StorageError.
 */
#include "server/StorageOps.h"

#include "platform/auth/AuthCrypto.h"
#include "platform/backend/StorageRules.h"
#include "platform/cloud/WireFormat.h"
#include "platform/storage/StorageService.h"
#include "server/PgConnection.h"

namespace orv::server {

using cloud::Map;
using storage::StorageError;

namespace {

StorageError storageOpsNotFound(const QString& path) {
  return StorageError(QStringLiteral("object-not-found"), QStringLiteral("Object '%1' does not exist.").arg(path));
}

StorageError storageOpsDatabase(const PgFailure& f) {
  return StorageError(QStringLiteral("unknown"), QStringLiteral("The storage database failed: ") + f.message);
}

// Goes through every byte even after a difference, so the time taken does not tell how much of a
// presented token was right. Only a different length returns early.
bool storageOpsSameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Reads columns by position: path, content type, size and update time must come first, in this
// order, in the upload's RETURNING list and in both SELECTs of read.
Map storageOpsMeta(const PgResult& r) {
  return Map{{QStringLiteral("p"), r.text(0, 0)},
             {QStringLiteral("t"), r.text(0, 1)},
             {QStringLiteral("s"), r.int8(0, 2)},
             {QStringLiteral("u"), r.int8(0, 3)}};
}

}  // namespace

StorageOps::StorageOps(DocumentServer& server, StorageLimits limits, Clock& clock)
    : server_(&server), limits_(limits), clock_(&clock) {}

StorageOps::~StorageOps() = default;

bool StorageOps::open(QString* error) {
  try {
    PgConnection& c = db();
    c.exec("BEGIN", {}, true);
    // Held until COMMIT, so that processes starting together create the table one after another;
    // IF NOT EXISTS alone can still fail when two sessions create the same table at once.
    c.exec("SELECT pg_advisory_xact_lock(hashtext('orvane-schema'))");
    c.exec("CREATE TABLE IF NOT EXISTS storage_objects ("
           " path text COLLATE \"C\" PRIMARY KEY, owner text COLLATE \"C\" NOT NULL, content_type text NOT NULL,"
           " size bigint NOT NULL, updated_ms bigint NOT NULL, token text NOT NULL, data bytea NOT NULL);"
           "CREATE INDEX IF NOT EXISTS storage_objects_by_owner ON storage_objects (owner)",
           {}, true);
    c.exec("COMMIT", {}, true);
  } catch (const PgFailure& f) {
    if (error) *error = f.message;
    return false;
  } catch (const AppError& e) {
    if (error) *error = e.text();
    return false;
  }
  // Handlers are added only after the table is committed, so a failed open leaves none behind.
  // They hold a bare this: the object must live as long as the server may call them.
  server_->addHandler(QStringLiteral("storage.put"), [this](DocumentServer::OpCall call, Map m) -> QCoro::Task<Map> {
    co_return put(call.caller, m);
  });
  for (const char* what : {"url", "get", "meta", "delete", "fetch"}) {
    const QString op = QString::fromLatin1(what);
    server_->addHandler(QStringLiteral("storage.") + op, [this, op](DocumentServer::OpCall call, Map m) -> QCoro::Task<Map> {
      co_return read(op, call.caller, m);
    });
  }
  return true;
}

// Asks the engine again for each request, because the engine reconnects after a loss; don't keep
// the reference between requests.
PgConnection& StorageOps::db() {
  try {
    return server_->engine().connection();
  } catch (const AppError& e) {
    throw StorageError(QStringLiteral("unavailable"), e.text());
  }
}

Map StorageOps::put(const cloud::Caller& caller, const Map& m) {
  const QString path = cloud::wire::text(m, QStringLiteral("p"));
  if (!storage::isValidObjectPath(path))
    throw StorageError(QStringLiteral("invalid-argument"), QStringLiteral("Invalid object path '%1'.").arg(path));
  backend::checkObjectAccess(caller, path);
  // A request whose d gives no bytes is stored as an empty object, not refused.
  const QByteArray* given = m.value(QStringLiteral("d")).bytes();
  const QByteArray data = given ? *given : QByteArray();
  if (data.size() > limits_.maxObjectBytes)
    throw StorageError(QStringLiteral("invalid-argument"),
                       QStringLiteral("The object is larger than %1 bytes.").arg(limits_.maxObjectBytes));
  QString type = cloud::wire::text(m, QStringLiteral("t"));
  // Sees the type as the client sent it; the default for an empty one is filled in afterwards.
  backend::checkUploadContent(type, data);
  if (type.isEmpty()) type = QStringLiteral("application/octet-stream");
  const QString owner = backend::objectOwner(path);
  const qint64 now = clock_->nowMs();

  PgConnection& c = db();
  try {
    c.exec("BEGIN", {}, true);
    // One owner's uploads queue here, so that two at once cannot both pass the limit.
    c.exec("SELECT pg_advisory_xact_lock(hashtext($1))", {PgParam::text(QStringLiteral("storage:") + owner)});
    // An object without an owner counts toward no user's limit.
    if (!owner.isEmpty()) {
      // Leaves out the row about to be replaced. With a limit of 100, 60 bytes in other objects
      // and an old version of 30, a new version of 40 fits: 60 + 40 is not above 100.
      const PgResult used = c.exec(
          "SELECT coalesce(sum(size), 0)::bigint FROM storage_objects WHERE owner = $1 AND path <> $2",
          {PgParam::text(owner), PgParam::text(path)});
      if (used.int8(0, 0) + data.size() > limits_.maxUserBytes) {
        // The catch below takes only PgFailure, so the transaction and its lock must end here
        // before the throw.
        c.exec("ROLLBACK", {}, true);
        throw StorageError(QStringLiteral("quota-exceeded"),
                           QStringLiteral("The objects of %1 would take more than %2 bytes.").arg(owner).arg(limits_.maxUserBytes));
      }
    }
    // A replaced object keeps its token, so URLs handed out stay valid.
    const PgResult r = c.exec(
        "INSERT INTO storage_objects (path, owner, content_type, size, updated_ms, token, data)"
        " VALUES ($1, $2, $3, $4, $5, $6, $7)"
        " ON CONFLICT (path) DO UPDATE SET content_type = excluded.content_type, size = excluded.size,"
        " updated_ms = excluded.updated_ms, data = excluded.data"
        " RETURNING path, content_type, size, updated_ms",
        {PgParam::text(path), PgParam::text(owner), PgParam::text(type), PgParam::integer(data.size()), PgParam::integer(now),
         PgParam::text(auth::randomToken(24)), PgParam::bytes(data)});
    c.exec("COMMIT", {}, true);
    return storageOpsMeta(r);
  } catch (const PgFailure& f) {
    // ROLLBACK fails too when the connection is gone; that second failure is dropped so that the
    // first one is reported.
    try {
      c.exec("ROLLBACK", {}, true);
    } catch (const PgFailure&) {
    }
    throw storageOpsDatabase(f);
  }
}

Map StorageOps::read(const QString& what, const cloud::Caller& caller, const Map& m) {
  const QString path = cloud::wire::text(m, QStringLiteral("p"));
  if (!storage::isValidObjectPath(path))
    throw StorageError(QStringLiteral("invalid-argument"), QStringLiteral("Invalid object path '%1'.").arg(path));
  const bool byToken = what == QLatin1String("fetch");
  if (!byToken) backend::checkObjectAccess(caller, path);
  PgConnection& c = db();
  try {
    if (what == QLatin1String("delete")) {
      // RETURNING gives a row only when something was deleted, which tells a missing object from a
      // removed one.
      const PgResult r = c.exec("DELETE FROM storage_objects WHERE path = $1 RETURNING path", {PgParam::text(path)});
      if (r.rows() == 0) throw storageOpsNotFound(path);
      return Map();
    }
    // url and meta leave the data in the database. Both SELECTs share their first five columns, so
    // the token is column 4 either way and the data, when read, column 5.
    const bool withData = byToken || what == QLatin1String("get");
    const PgResult r = c.exec(withData ? "SELECT path, content_type, size, updated_ms, token, data FROM storage_objects WHERE path = $1"
                                          : "SELECT path, content_type, size, updated_ms, token FROM storage_objects WHERE path = $1",
                                 {PgParam::text(path)});
    if (r.rows() == 0) throw storageOpsNotFound(path);
    const QByteArray token = r.bytes(0, 4);
    if (byToken && !storageOpsSameBytes(token, cloud::wire::text(m, QStringLiteral("k")).toUtf8()))
      throw StorageError(QStringLiteral("unauthorized"), QStringLiteral("The download token of '%1' is not valid.").arg(path));
    if (what == QLatin1String("url")) return Map{{QStringLiteral("k"), QString::fromUtf8(token)}};
    if (withData) return Map{{QStringLiteral("d"), r.bytes(0, 5)}};
    return storageOpsMeta(r);
  } catch (const PgFailure& f) {
    throw storageOpsDatabase(f);
  }
}

}  // namespace orv::server
