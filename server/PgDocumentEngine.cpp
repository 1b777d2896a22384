#include "server/PgDocumentEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtEndian>

#include "common/Diagnostics.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/backend/AccessRules.h"
#include "platform/backend/QueryIndexes.h"
#include "platform/cloud/AccessPolicy.h"
#include "platform/cloud/DocumentOps.h"
#include "platform/cloud/ValueCodec.h"
#include "server/PgConnection.h"
#include "server/PgIndexKeys.h"

namespace orv::server {

using namespace orv::cloud;

namespace {

// NOTIFY payloads stay under PostgreSQL's 8000 bytes. A commit whose paths
// need more than kPgNotifyChunksMax of them (or a path that fits none) is
// announced as "*": every listener of every process looks again.
constexpr qsizetype kNotifyChunkBytes = 7000;
constexpr qsizetype kPgNotifyChunksMax = 16;
const QByteArray kPgNotifyEverything = QByteArrayLiteral("*");
constexpr int kCommitAttempts = 5;

// A commit lost a race with another (a row it meant to insert appeared, or
// PostgreSQL saw a serialisation conflict): run it again.
struct PgRetry {};
// A transaction's read changed before its commit.
struct PgContention {};
// A document known to this process changed before a commit that relied on it.
struct PgStale {};

CloudError pgCloudError(const PgFailure& f) {
  if (f.sqlState.isEmpty() || f.sqlState.startsWith("08") || f.sqlState.startsWith("57"))
    return CloudError(QStringLiteral("unavailable"), QStringLiteral("The database is not available: ") + f.message);
  return CloudError(QStringLiteral("internal"), QStringLiteral("Database error: ") + f.message);
}

bool pgIsRace(const PgFailure& f) { return f.sqlState == "23505" || f.sqlState == "40001" || f.sqlState == "40P01"; }

// The JSONB form of a value: what SQL filters and indexes see. Strings,
// booleans and finite numbers are themselves; the kinds JSON lacks become
// tagged objects, so that they never equal a string or a boolean.
QJsonValue pgJson(const Value& v) {
  switch (v.type()) {
    case Value::Type::Null:
    case Value::Type::Transform: return QJsonValue();
    case Value::Type::Bool: return *v.asBool();
    case Value::Type::Int: return QJsonValue(*v.asInt());
    case Value::Type::Double: {
      const double d = *v.asDouble();
      return std::isfinite(d) ? QJsonValue(d) : QJsonValue();
    }
    case Value::Type::String: {
      const QString* s = v.stringPtr();
      return s->contains(QChar(0)) ? QJsonValue() : QJsonValue(*s);  // JSONB holds no NUL
    }
    case Value::Type::Timestamp: {
      const Timestamp t = *v.asTimestamp();
      return QJsonObject{{QStringLiteral("$ts"), t.seconds}, {QStringLiteral("$ns"), t.nanos}};
    }
    case Value::Type::Bytes:
      return QJsonObject{{QStringLiteral("$bytes"), QString::fromLatin1(v.bytes()->toBase64())}};
    case Value::Type::Array: {
      QJsonArray a;
      for (const Value& e : v.array()) a.append(pgJson(e));
      return a;
    }
    case Value::Type::Map: {
      QJsonObject o;
      for (const auto& [k, e] : v.map())
        if (!k.contains(QChar(0))) o.insert(k, pgJson(e));
      return o;
    }
  }
  return QJsonValue();
}

QByteArray pgJsonText(const Map& m) { return QJsonDocument(pgJson(Value(m)).toObject()).toJson(QJsonDocument::Compact); }

// The JSONB text an equality filter can match in SQL exactly (strings and
// booleans; numbers compare across int and double, left to the matcher).
std::optional<QByteArray> pgEqualityJson(const Value& v) {
  if (v.isBool()) return QByteArray(*v.asBool() ? "true" : "false");
  if (const QString* s = v.stringPtr(); s && !s->contains(QChar(0)))
    return QJsonDocument(QJsonArray{*s}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
  return std::nullopt;
}

QByteArray pgKeyColumn(int position) { return "k" + QByteArray::number(position + 1); }

// A bytea literal of a one-byte key bound ("'\\x40'::bytea").
QByteArray pgKindBound(unsigned kind) { return "'\\x" + QByteArray(1, char(kind)).toHex() + "'::bytea"; }

constexpr unsigned kPgTextOid = 25;
constexpr unsigned kPgByteaOid = 17;
constexpr unsigned kPgTidOid = 27;
constexpr unsigned kPgInt8Oid = 20;

std::vector<QByteArray> pgNotifyPayloads(const QStringList& changed) {
  std::vector<QByteArray> out;
  QByteArray chunk;
  for (const QString& p : changed) {
    const QByteArray u = p.toUtf8();
    if (u.size() > kNotifyChunkBytes) return {kPgNotifyEverything};
    if (chunk.size() + u.size() + 1 > kNotifyChunkBytes) {
      out.push_back(std::exchange(chunk, {}));
      if (qsizetype(out.size()) >= kPgNotifyChunksMax) return {kPgNotifyEverything};
    }
    if (!chunk.isEmpty()) chunk += '\n';
    chunk += u;
  }
  if (!chunk.isEmpty()) out.push_back(chunk);
  return out;
}

struct PgPathParts {
  QByteArray cid, parent, id;
};

// A stored value, decoded from the result's bytes in place.
Map pgDecode(QByteArrayView bytes) { return codec::decode(bytes.data(), bytes.size()); }

PgPathParts pgSplit(const QString& path) {
  const QString parent = ops::parentPath(path);
  return {ops::lastSegment(parent).toUtf8(), parent.toUtf8(), ops::lastSegment(path).toUtf8()};
}

}  // namespace

std::optional<std::vector<PgStoredDoc>> PgKnownDocuments::all(const QStringList& paths) {
  std::vector<PgStoredDoc> out;
  out.reserve(size_t(paths.size()));
  std::lock_guard lock(mutex_);
  for (const QString& p : paths) {
    PgStoredDoc* d = docs_.object(p);
    if (!d) return std::nullopt;
    if (!d->encoded.isEmpty()) {
      try {
        d->data = pgDecode(d->encoded);
      } catch (const CloudError&) {
        // A damaged encoding is not known: the commit reads the document itself.
        docs_.remove(p);
        return std::nullopt;
      }
      d->encoded.clear();
    }
    out.push_back(*d);
  }
  return out;
}

void PgKnownDocuments::remember(const QString& path, const PgStoredDoc& doc, qsizetype bytes) {
  std::lock_guard lock(mutex_);
  if (!doc.exists) {
    docs_.remove(path);
    return;
  }
  if (const PgStoredDoc* had = docs_.object(path); had && had->version > doc.version) return;
  docs_.insert(path, new PgStoredDoc(doc), std::max<qsizetype>(1, bytes / 1024));
}

void PgKnownDocuments::forget(const QString& path) {
  std::lock_guard lock(mutex_);
  docs_.remove(path);
}

void PgKnownDocuments::forgetAll() {
  std::lock_guard lock(mutex_);
  docs_.clear();
}

PgDocumentEngine::PgDocumentEngine(Options options, Clock& clock, QObject* parent)
    : QObject(parent), options_(std::move(options)), clock_(&clock), known_(options_.known) {
  if (!known_) known_ = std::make_shared<PgKnownDocuments>();
  channel_ = QStringLiteral("orvane_docs_") + options_.schema;
  if (options_.listen && options_.processId.isEmpty()) options_.processId = QString::fromLatin1(auth::randomBytes(12).toHex());
}

PgDocumentEngine::~PgDocumentEngine() {
  // Other processes stop notifying this one.
  if (!listen_ || PQstatus(listen_->raw()) != CONNECTION_OK) return;
  try {
    listen_->exec("DELETE FROM " + options_.schema.toUtf8() + ".listeners WHERE process = $1", {PgParam::text(options_.processId)});
  } catch (const PgFailure& f) {
    if (f.sqlState != "42P01" && f.sqlState != "3F000")  // (a schema dropped already, as tests drop theirs)
      debugLine(QStringLiteral("orvane-server: could not leave the listeners: ") + f.message);
  }
}

bool PgDocumentEngine::open(QString* error) {
  if (!PgConnection::isPlainIdentifier(options_.schema)) {
    if (error) *error = QStringLiteral("The schema name must be lower-case letters, digits and '_'.");
    return false;
  }
  db_ = std::make_unique<PgConnection>(options_.conninfo);
  if (!db_->connect(error)) return false;
  const QByteArray schema = options_.schema.toUtf8();
  if (!options_.listen) {
    // Beside the process's main engine, which made the schema.
    readKeyLayout();
    try {
      db_->exec("SET search_path = " + schema, {}, true);
    } catch (const PgFailure& f) {
      if (error) *error = f.message;
      db_->close();
      return false;
    }
    return true;
  }
  try {
    db_->exec("BEGIN", {}, true);
    // Server processes starting together create the tables once.
    db_->exec("SELECT pg_advisory_xact_lock(hashtext('orvane-schema'))");
    db_->exec("CREATE SCHEMA IF NOT EXISTS " + schema, {}, true);
    db_->exec("SET LOCAL search_path = " + schema, {}, true);
    db_->exec("CREATE TABLE IF NOT EXISTS docs ("
              " cid text COLLATE \"C\" NOT NULL, parent text COLLATE \"C\" NOT NULL, id text COLLATE \"C\" NOT NULL,"
              " data bytea NOT NULL, fields jsonb NOT NULL, version bigint NOT NULL,"
              " PRIMARY KEY (cid, parent, id));"
              "CREATE SEQUENCE IF NOT EXISTS doc_versions;"
              // The ids of committed writes that a client may send again (after
              // a lost answer, a reconnect or a restart), per caller.
              "CREATE TABLE IF NOT EXISTS write_ids ("
              " uid text COLLATE \"C\" NOT NULL, wid text COLLATE \"C\" NOT NULL, at_ms bigint NOT NULL,"
              " PRIMARY KEY (uid, wid));"
              "CREATE INDEX IF NOT EXISTS write_ids_by_age ON write_ids (at_ms);"
              "CREATE TABLE IF NOT EXISTS meta (name text PRIMARY KEY, value text NOT NULL);"
              // The server processes listening for changes (their LISTEN sessions).
              "CREATE TABLE IF NOT EXISTS listeners ("
              " process text PRIMARY KEY, pid integer NOT NULL, started timestamptz NOT NULL);",
              {}, true);
    // Room in each page for a row's next version: an update that leaves its
    // index keys as they were then writes no index entry (a HOT update).
    const PgResult fill = db_->exec("SELECT 1 FROM pg_class WHERE oid = 'docs'::regclass AND 'fillfactor=80' = ANY(reloptions)", {}, true);
    if (fill.rows() == 0) db_->exec("ALTER TABLE docs SET (fillfactor = 80)", {}, true);
    prepareKeyColumns();
    db_->exec("COMMIT", {}, true);
    db_->exec("SET search_path = " + schema, {}, true);
  } catch (const PgFailure& f) {
    if (error) *error = f.message;
    db_->close();
    return false;
  }
  pruneWriteIds();
  return !options_.listen || startListening(error);
}

int PgDocumentEngine::backendPid() const { return db_ && db_->raw() ? PQbackendPID(db_->raw()) : 0; }

void PgDocumentEngine::pruneWriteIds() {
  const qint64 now = clock_->nowMs();
  writeIdsPrunedMs_ = now;
  try {
    db_->exec("DELETE FROM write_ids WHERE at_ms < $1", {PgParam::integer(now - kWriteIdKeptMs)});
  } catch (const PgFailure& f) {
    debugLine(QStringLiteral("orvane-server: could not prune write ids: ") + f.message);
  }
}

void PgDocumentEngine::readKeyLayout() {
  keyFields_.clear();
  keyColumns_ = 0;
  for (const auto& index : backend::queryIndexes()) {
    QStringList& fields = keyFields_[index.collectionId];
    for (const QString& f : index.fields)
      if (!fields.contains(f)) fields << f;
    keyColumns_ = std::max(keyColumns_, int(fields.size()));
  }
}

void PgDocumentEngine::prepareKeyColumns() {
  readKeyLayout();
  for (int i = 0; i < keyColumns_; ++i)
    db_->exec("ALTER TABLE docs ADD COLUMN IF NOT EXISTS " + pgKeyColumn(i) + " bytea", {}, true);

  // Keys follow the index list: when it changed, every document's keys are made again.
  QStringList ids = keyFields_.keys();
  std::sort(ids.begin(), ids.end());
  QString layout = QStringLiteral("keys-1");
  for (const QString& id : std::as_const(ids)) layout += QLatin1Char(';') + id + QLatin1Char(':') + keyFields_[id].join(QLatin1Char(','));
  const PgResult stored = db_->exec("SELECT value FROM meta WHERE name = 'key_layout'", {}, true);
  if (stored.rows() == 0 || stored.text(0, 0) != layout) {
    const PgResult existing = db_->exec("SELECT count(*) FROM pg_attribute WHERE attrelid = 'docs'::regclass AND attname ~ '^k[0-9]+$' AND NOT attisdropped", {}, true);
    QByteArray clear;
    for (int i = 0; i < existing.text(0, 0).toInt(); ++i) clear += QByteArray(clear.isEmpty() ? "" : ", ") + pgKeyColumn(i) + " = NULL";
    if (!clear.isEmpty()) db_->exec("UPDATE docs SET " + clear, {}, true);
    QByteArray set, columns;
    for (int i = 0; i < keyColumns_; ++i) {
      set += ", " + pgKeyColumn(i) + " = u.a" + QByteArray::number(i);
      columns += ", $" + QByteArray::number(i + 4) + "::bytea[]";
    }
    QByteArray names;
    for (int i = 0; i < keyColumns_; ++i) names += ", a" + QByteArray::number(i);
    const QByteArray update = "UPDATE docs d SET version = d.version" + set + " FROM unnest($2::text[], $3::text[]" + columns +
                              ") AS u(p, i" + names + ") WHERE d.cid = $1 AND d.parent = u.p AND d.id = u.i";
    for (const QString& id : std::as_const(ids)) {
      const PgResult rows = db_->exec("SELECT parent, id, data FROM docs WHERE cid = $1", {PgParam::text(id)});
      for (int from = 0; from < rows.rows(); from += 1000) {
        std::vector<QByteArray> parents, docIds;
        std::vector<std::vector<std::optional<QByteArray>>> keyed(static_cast<size_t>(keyColumns_));
        for (int r = from; r < std::min(rows.rows(), from + 1000); ++r) {
          parents.push_back(rows.bytes(r, 0));
          docIds.push_back(rows.bytes(r, 1));
          const auto k = keysOf(id, codec::decode(rows.bytes(r, 2)));
          for (int c = 0; c < keyColumns_; ++c) keyed[size_t(c)].push_back(k[size_t(c)]);
        }
        std::vector<PgParam> params{PgParam::text(id), PgParam::array(kPgTextOid, parents), PgParam::array(kPgTextOid, docIds)};
        for (const auto& column : keyed) params.push_back(PgParam::array(kPgByteaOid, column));
        db_->exec(update, params);
      }
    }
    db_->exec("INSERT INTO meta (name, value) VALUES ('key_layout', $1) ON CONFLICT (name) DO UPDATE SET value = excluded.value",
              {PgParam::text(layout)}, true);
  }

  // One partial index per entry: (parent, its fields' key columns, id), so
  // that ties come in id order straight from the index.
  QSet<QByteArray> wanted;
  for (const auto& index : backend::queryIndexes()) {
    QByteArray columns = "parent";
    QByteArray definition = "keys|" + index.collectionId.toUtf8();
    for (const QString& f : index.fields) {
      columns += ", " + pgKeyColumn(int(keyFields_[index.collectionId].indexOf(f)));
      definition += '|' + f.toUtf8();
    }
    const QByteArray name = "docs_by_" + auth::sha256(definition).toHex().left(20);
    wanted.insert(name);
    db_->exec("CREATE INDEX IF NOT EXISTS " + name + " ON docs (" + columns + ", id) WHERE cid = " +
                  PgConnection::literal(index.collectionId),
              {}, true);
  }
  const PgResult indexes = db_->exec(
      "SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() AND tablename = 'docs' AND indexname LIKE 'docs\\_by\\_%'",
      {}, true);
  for (int i = 0; i < indexes.rows(); ++i) {
    const QString name = indexes.text(i, 0);
    if (!wanted.contains(name.toUtf8()) && PgConnection::isPlainIdentifier(name))
      db_->exec("DROP INDEX IF EXISTS " + name.toUtf8(), {}, true);
  }
}

std::vector<std::optional<QByteArray>> PgDocumentEngine::keysOf(const QString& cid, const Map& data) const {
  std::vector<std::optional<QByteArray>> out(static_cast<size_t>(keyColumns_));
  const auto it = keyFields_.constFind(cid);
  if (it == keyFields_.constEnd()) return out;
  for (qsizetype i = 0; i < it->size(); ++i)
    if (const Value* v = data.findPath(it->at(i))) out[size_t(i)] = keys::encode(*v);
  return out;
}

bool PgDocumentEngine::startListening(QString* error) {
  notifier_.reset();
  listen_ = std::make_unique<PgConnection>(options_.conninfo);
  if (!listen_->connect(error)) return false;
  try {
    listen_->exec("LISTEN " + channel_.toUtf8(), {}, true);
    registerListener();
  } catch (const PgFailure& f) {
    if (error) *error = f.message;
    return false;
  }
  notifier_ = std::make_unique<QSocketNotifier>(PQsocket(listen_->raw()), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readNotifications(); });
  if (!pruneTimer_) {
    // A process that died leaves its row; the others stop notifying it once its session is gone.
    pruneTimer_ = new QTimer(this);
    pruneTimer_->start(5 * 60 * 1000);
    connect(pruneTimer_, &QTimer::timeout, this, [this] {
      try {
        if (listen_ && PQstatus(listen_->raw()) == CONNECTION_OK) pruneListeners(*listen_);
      } catch (const PgFailure& f) {
        debugLine(QStringLiteral("orvane-server: could not prune the listeners: ") + f.message);
      }
    });
  }
  return true;
}

std::vector<PgStatement> PgDocumentEngine::beginCommit() const {
  std::vector<PgStatement> out{{"BEGIN", {}}};
  // Held shared until the commit ends, taken before any row lock (so that a
  // process starting meanwhile waits for this commit, never in a cycle with it).
  if (!options_.processId.isEmpty())
    out.push_back({"SELECT pg_advisory_xact_lock_shared(hashtext($1))", {PgParam::text(channel_)}});
  return out;
}

void PgDocumentEngine::pruneListeners(PgConnection& db) {
  db.exec("DELETE FROM " + options_.schema.toUtf8() +
              ".listeners l WHERE NOT EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.pid = l.pid AND (a.backend_start = l.started OR a.backend_start IS NULL))",
          {}, true);
}

void PgDocumentEngine::registerListener() {
  const QByteArray table = options_.schema.toUtf8() + ".listeners";
  pruneListeners(*listen_);
  // The LISTEN session itself is the row: it is gone when this process is.
  listen_->exec("INSERT INTO " + table +
                    " (process, pid, started) SELECT $1, pid, backend_start FROM pg_stat_activity WHERE pid = pg_backend_pid()"
                    " ON CONFLICT (process) DO UPDATE SET pid = excluded.pid, started = excluded.started",
                {PgParam::text(options_.processId)});
  // Commits that decided before the row was there hold the lock shared until
  // they end; once it is ours, every later commit sees the row.
  listen_->exec("SELECT pg_advisory_lock(hashtext($1))", {PgParam::text(channel_)});
  listen_->exec("SELECT pg_advisory_unlock(hashtext($1))", {PgParam::text(channel_)});
}

void PgDocumentEngine::readNotifications() {
  PGconn* c = listen_ ? listen_->raw() : nullptr;
  if (!c) return;
  if (!PQconsumeInput(c) || PQstatus(c) != CONNECTION_OK) {
    // The database went away: listen again once it is back; meanwhile changes may be missed.
    notifier_.reset();
    debugLine(QStringLiteral("orvane-server: lost the LISTEN connection; retrying"));
    QString why;
    known_->forgetAll();
    if (startListening(&why)) emit remoteChange({}, true);
    return;
  }
  const int ownPid = db_ && db_->raw() ? PQbackendPID(db_->raw()) : 0;
  QStringList paths;
  bool everything = false;
  while (PGnotify* n = PQnotifies(c)) {
    if (n->be_pid != ownPid && !(ownBackend_ && ownBackend_(n->be_pid))) {
      if (kPgNotifyEverything == n->extra)
        everything = true;
      else
        paths += QString::fromUtf8(n->extra).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    PQfreemem(n);
  }
  if (everything) {
    known_->forgetAll();
    emit remoteChange({}, true);
  } else if (!paths.isEmpty()) {
    for (const QString& p : std::as_const(paths)) known_->forget(p);
    emit remoteChange(paths, false);
  }
}

void PgDocumentEngine::dropSchema() {
  if (!db_ || !db_->ensure()) return;
  try {
    db_->exec("DROP SCHEMA IF EXISTS " + options_.schema.toUtf8() + " CASCADE", {}, true);
  } catch (const PgFailure& f) {
    debugLine(QStringLiteral("orvane-server: could not drop schema: ") + f.message);
  }
}

bool PgDocumentEngine::healthy() {
  if (!listen_ || PQstatus(listen_->raw()) != CONNECTION_OK) return false;
  try {
    requireConnection();
    db_->exec("SELECT 1", {}, true);
    return true;
  } catch (...) {
    return false;
  }
}

void PgDocumentEngine::requireConnection() {
  if (!db_) throw CloudError(QStringLiteral("unavailable"), QStringLiteral("The database is not open."));
  if (PQstatus(db_->raw()) == CONNECTION_OK) return;
  if (!db_->ensure()) throw CloudError(QStringLiteral("unavailable"), QStringLiteral("The database is not available."));
  db_->exec("SET search_path = " + options_.schema.toUtf8(), {}, true);
}

PgDocumentEngine::Stored PgDocumentEngine::load(const QString& path, bool lock, bool decode) {
  const PgPathParts k = pgSplit(path);
  const PgResult r = db_->exec(lock ? "SELECT data, version, ctid FROM docs WHERE cid = $1 AND parent = $2 AND id = $3 FOR UPDATE"
                                    : "SELECT data, version, ctid FROM docs WHERE cid = $1 AND parent = $2 AND id = $3",
                               {PgParam::utf8(k.cid), PgParam::utf8(k.parent), PgParam::utf8(k.id)});
  Stored s;
  if (r.rows() > 0) {
    s.exists = true;
    if (decode)
      s.data = pgDecode(r.view(0, 0));
    else
      s.encoded = r.bytes(0, 0);
    s.version = r.int8(0, 1);
    s.row = r.bytes(0, 2);
  }
  remember(path, s, r.rows() > 0 ? PQgetlength(r.raw(), 0, 0) : 0);
  return s;
}

void PgDocumentEngine::remember(const QString& path, const Stored& s, qsizetype bytes) {
  known_->remember(path, s, bytes);
}

std::vector<PgDocumentEngine::Stored> PgDocumentEngine::loadForUpdate(const QStringList& paths) {
  std::vector<QByteArray> cids, parents, ids;
  for (const QString& p : paths) {
    PgPathParts k = pgSplit(p);
    cids.push_back(std::move(k.cid));
    parents.push_back(std::move(k.parent));
    ids.push_back(std::move(k.id));
  }
  // The transaction begins in the same round trip.
  std::vector<PgStatement> statements = beginCommit();
  // The lateral lock keeps PostgreSQL on the primary key for each path
  // (a join of the unnested paths could scan the table instead).
  statements.push_back(
      {"SELECT u.n, x.data, x.version, x.ctid FROM unnest($1::text[], $2::text[], $3::text[]) WITH ORDINALITY AS u(c, p, i, n)"
       " CROSS JOIN LATERAL (SELECT d.data, d.version, d.ctid FROM docs d"
       " WHERE d.cid = u.c AND d.parent = u.p AND d.id = u.i FOR UPDATE) x",
       {PgParam::array(kPgTextOid, cids), PgParam::array(kPgTextOid, parents), PgParam::array(kPgTextOid, ids)}});
  std::vector<PgResult> results = db_->pipeline(statements);
  const PgResult& r = results.back();
  std::vector<Stored> out(size_t(paths.size()));
  std::vector<qsizetype> sizes(out.size(), 0);
  for (int i = 0; i < r.rows(); ++i) {
    const qint64 n = r.int8(i, 0) - 1;
    if (n < 0 || n >= qint64(out.size())) continue;
    sizes[size_t(n)] = PQgetlength(r.raw(), i, 1);
    Stored& s = out[size_t(n)];
    s.exists = true;
    s.data = pgDecode(r.view(i, 1));
    s.version = r.int8(i, 2);
    s.row = r.bytes(i, 3);
  }
  for (size_t i = 0; i < out.size(); ++i) remember(paths[qsizetype(i)], out[i], sizes[i]);
  return out;
}

qint64 PgDocumentEngine::countStored(const QString& collection) {
  if (!isValidCollectionPath(collection)) return 0;
  const QByteArray parent = collection.toUtf8();
  const PgResult r = db_->exec("SELECT count(*) FROM docs WHERE cid = $1 AND parent = $2",
                               {PgParam::utf8(ops::lastSegment(collection).toUtf8()), PgParam::utf8(parent)});
  return r.rows() ? r.int8(0, 0) : 0;
}

AccessDecision PgDocumentEngine::check(int op, const QString& path, const Map* before, const Map* after, const Caller& caller,
                                       std::function<std::optional<Map>(const QString&)> lookup,
                                       std::function<qint64(const QString&)> countAfter) {
  if (caller.server) return AccessDecision::allow();
  AccessRequest req;
  req.op = AccessRequest::Op(op);
  req.path = path;
  req.before = before;
  req.after = after;
  req.caller = caller;
  req.lookupStored = [this](const QString& p) { return loadShared(p); };
  req.lookup = lookup ? std::move(lookup) : req.lookupStored;
  req.countStored = [this](const QString& c) {
    if (!sharedReads_) return countStored(c);
    const auto known = sharedReads_->counts_.constFind(c);
    return known != sharedReads_->counts_.constEnd() ? *known : *sharedReads_->counts_.insert(c, countStored(c));
  };
  req.countAfter = countAfter ? std::move(countAfter) : req.countStored;
  req.nowMs = clock_->nowMs();
  AccessDecision decision = backend::AccessRules::shared()->decide(req);
  if (!decision.allowed)
    throw CloudError(QStringLiteral("permission-denied"),
                     decision.message.isEmpty() ? QStringLiteral("Missing or insufficient permissions.") : decision.message);
  return decision;
}

DocumentSnapshot PgDocumentEngine::get(const QString& path, const Caller& caller, qint64* version) {
  ops::requireDocumentPath(path);
  requireConnection();
  try {
    Stored s = load(path, false);
    if (version) *version = s.version;
    return shownTo(path, s.exists ? std::optional<Map>(std::move(s.data)) : std::nullopt, caller);
  } catch (const PgFailure& f) {
    throw pgCloudError(f);
  }
}

wire::EncodedDocument PgDocumentEngine::getEncoded(const QString& path, const Caller& caller, bool* exists, qint64* version) {
  ops::requireDocumentPath(path);
  requireConnection();
  try {
    // Remembered undecoded: a commit that needs it decodes it then.
    Stored s = load(path, false, false);
    if (version) *version = s.version;
    *exists = s.exists;
    wire::EncodedDocument out{path, {}, {}};
    // The back end sees every document whole: it goes out as stored.
    if (caller.server) {
      out.encoded = std::move(s.encoded);
      return out;
    }
    const std::optional<Map> data = s.exists ? std::optional<Map>(pgDecode(s.encoded)) : std::nullopt;
    const AccessDecision seen = check(int(AccessRequest::Op::Get), path, data ? &*data : nullptr, nullptr, caller);
    if (!data) return out;
    if (seen.visibleFields.isEmpty())
      out.encoded = std::move(s.encoded);
    else
      out.data = projectFields(*data, seen.visibleFields);
    return out;
  } catch (const PgFailure& f) {
    throw pgCloudError(f);
  }
}

std::optional<Map> PgDocumentEngine::stored(const QString& path) {
  requireConnection();
  try {
    return loadShared(path);
  } catch (const PgFailure& f) {
    throw pgCloudError(f);
  }
}

std::optional<Map> PgDocumentEngine::loadShared(const QString& path) {
  if (sharedReads_)
    if (const auto known = sharedReads_->docs_.constFind(path); known != sharedReads_->docs_.constEnd()) return *known;
  Stored s = load(path, false);
  std::optional<Map> out = s.exists ? std::optional<Map>(std::move(s.data)) : std::nullopt;
  if (sharedReads_) sharedReads_->docs_.insert(path, out);
  return out;
}

DocumentSnapshot PgDocumentEngine::shownTo(const QString& path, std::optional<Map> data, const Caller& caller) {
  try {
    const AccessDecision seen = check(int(AccessRequest::Op::Get), path, data ? &*data : nullptr, nullptr, caller);
    if (data && !seen.visibleFields.isEmpty()) data = projectFields(*data, seen.visibleFields);
    return DocumentSnapshot{path, ops::lastSegment(path), data.has_value(), data ? std::move(*data) : Map()};
  } catch (const PgFailure& f) {
    throw pgCloudError(f);
  }
}

PgDocumentEngine::SharedReads::SharedReads(PgDocumentEngine& engine) : engine_(engine), outer_(engine.sharedReads_) {
  if (!outer_) engine_.sharedReads_ = this;
}

PgDocumentEngine::SharedReads::~SharedReads() {
  if (engine_.sharedReads_ == this) engine_.sharedReads_ = outer_;
}

struct PgDocumentEngine::Plan {
  QByteArray sql;
  std::vector<PgParam> params;
  bool none = false;  // a filter no value passes
  bool ordered = false;  // SQL said every filter and gives the result in its order (limitToLast: reversed)
};

// One statement for a query. Filters and orders on fields of the collection
// id's key columns are said in SQL exactly (over the index keys); when every
// filter is, SQL also orders and limits the rows. Other filters leave the
// rows candidates, which the matcher filters, orders and limits as every
// store does.
PgDocumentEngine::Plan PgDocumentEngine::plan(const Query& query) const {
  Plan out;
  const bool group = query.isCollectionGroup();
  const QString cid = group ? query.collection() : ops::lastSegment(query.collection());
  const QStringList keyed = keyFields_.value(cid);
  const auto param = [&out](PgParam p) {
    out.params.push_back(std::move(p));
    return "$" + QByteArray::number(qsizetype(out.params.size()));
  };
  const auto key = [&](const Value& v) { return param(PgParam::bytes(keys::encode(v))); };
  QByteArray where;
  const auto add = [&where](const QByteArray& term) { where += QByteArray(where.isEmpty() ? "" : " AND ") + term; };
  // A literal collection id lets PostgreSQL use the partial indexes of that id.
  add(keyed.isEmpty() ? "cid = " + param(PgParam::text(cid)) : "cid = " + PgConnection::literal(cid));
  if (!group) add("parent = " + param(PgParam::text(query.collection())));

  bool exact = true;
  for (const Filter& f : query.filters()) {
    const qsizetype position = keyed.indexOf(f.field);
    if (position < 0) {
      exact = false;
      // Without a key column, SQL narrows by the equalities JSONB decides exactly.
      if (f.op != FilterOp::Equal || f.field.contains(QChar(0))) continue;
      if (const std::optional<QByteArray> json = pgEqualityJson(f.value)) {
        std::vector<QByteArray> segs;
        for (const QString& seg : ops::splitFieldPath(f.field)) segs.push_back(seg.toUtf8());
        add("fields #> " + param(PgParam::array(kPgTextOid, segs)) + "::text[] = " + param(PgParam::utf8(*json)) + "::jsonb");
      }
      continue;
    }
    const QByteArray c = pgKeyColumn(int(position));
    const Value& v = f.value;
    const unsigned kind = keys::kindOf(v);
    switch (f.op) {
      case FilterOp::Equal: add(c + " = " + key(v)); break;
      case FilterOp::NotEqual: add("(" + c + " > " + pgKindBound(keys::KindNull) + " AND " + c + " <> " + key(v) + ")"); break;
      case FilterOp::In: {
        std::vector<QByteArray> any;
        for (const Value& e : v.array()) any.push_back(keys::encode(e));
        add(c + " = ANY(" + param(PgParam::array(kPgByteaOid, any)) + "::bytea[])");
        break;
      }
      case FilterOp::Less:
      case FilterOp::LessOrEqual:
      case FilterOp::Greater:
      case FilterOp::GreaterOrEqual: {
        const bool less = f.op == FilterOp::Less || f.op == FilterOp::LessOrEqual;
        const bool orEqual = f.op == FilterOp::LessOrEqual || f.op == FilterOp::GreaterOrEqual;
        // Ranges match values of the operand's kind only; NaN is a number below the others.
        if (kind == keys::KindNull) {
          if (orEqual)
            add(c + " = " + pgKindBound(keys::KindNull));
          else
            out.none = true;
          break;
        }
        const unsigned low = kind == keys::KindNumber || kind == keys::KindNaN ? unsigned(keys::KindNaN) : kind;
        const unsigned high = kind == keys::KindNaN ? unsigned(keys::KindNumber) + 1 : kind + 1;
        const QByteArray cmp = QByteArray(less ? "<" : ">") + (orEqual ? "=" : "");
        if (kind == keys::KindNaN) {
          if (less && !orEqual) out.none = true;
          else if (less) add(c + " = " + pgKindBound(keys::KindNaN));
          else add("(" + c + " >= " + pgKindBound(orEqual ? keys::KindNaN : keys::KindNumber) + " AND " + c + " < " + pgKindBound(high) + ")");
        } else if (less) {
          add("(" + c + " >= " + pgKindBound(low) + " AND " + c + " " + cmp + " " + key(v) + ")");
        } else {
          add("(" + c + " " + cmp + " " + key(v) + " AND " + c + " < " + pgKindBound(high) + ")");
        }
        break;
      }
      case FilterOp::ArrayContains: exact = false; break;
    }
  }
  const std::vector<OrderBy> orders = ops::effectiveOrders(query);
  QByteArray orderBy;
  bool orderable = !group;  // a collection group's paths do not order by one column
  for (const OrderBy& o : orders) {
    const qsizetype position = keyed.indexOf(o.field);
    if (position < 0) {
      orderable = false;
      continue;
    }
    const QByteArray c = pgKeyColumn(int(position));
    add(c + " IS NOT NULL");  // ordering by a field leaves out documents without it
    orderBy += QByteArray(orderBy.isEmpty() ? "" : ", ") + c + (o.descending != query.isLimitToLast() ? " DESC" : "");
  }
  out.sql = "SELECT parent, id, data FROM docs WHERE " + where;
  if (exact && orderable && query.limitCount() >= 0) {
    // Ties go by document id, in the direction of the last order (limitToLast: the query's order reversed).
    const bool lastDesc = (!orders.empty() && orders.back().descending) != query.isLimitToLast();
    orderBy += QByteArray(orderBy.isEmpty() ? "" : ", ") + (lastDesc ? "id DESC" : "id");
    // The limit as a number in the statement (an int, never text): the
    // statement's generic plan then knows how few rows it wants.
    out.sql += " ORDER BY " + orderBy + " LIMIT " + QByteArray::number(query.limitCount());
    out.ordered = true;
  }
  return out;
}

std::vector<DocumentSnapshot> PgDocumentEngine::query(const Query& query, const Caller& caller) {
  return listedTo(query, matching(query), caller);
}

std::vector<DocumentSnapshot> PgDocumentEngine::matching(const Query& query, std::vector<QByteArray>* encoded, bool decode) {
  ops::validateQuery(query);
  requireConnection();
  const Plan p = plan(query);
  if (p.none) return {};
  // The matcher needs the fields unless SQL said the whole query.
  decode = decode || !p.ordered;
  std::vector<DocumentSnapshot> rows;
  std::vector<QByteArray> rowBytes;
  try {
    const PgResult r = db_->exec(p.sql, p.params);
    rows.reserve(size_t(r.rows()));
    if (encoded) rowBytes.reserve(size_t(r.rows()));
    QByteArray path;  // parent/id in UTF-8, converted once a row
    for (int i = 0; i < r.rows(); ++i) {
      path.resize(0);
      path.append(r.view(i, 0)).append('/').append(r.view(i, 1));
      DocumentSnapshot d;
      d.path = QString::fromUtf8(path);
      d.id = d.path.sliced(d.path.lastIndexOf(QLatin1Char('/')) + 1);
      d.exists = true;
      if (decode) d.data = pgDecode(r.view(i, 2));
      if (encoded) rowBytes.push_back(r.bytes(i, 2));
      rows.push_back(std::move(d));
    }
  } catch (const PgFailure& f) {
    throw pgCloudError(f);
  }
  const ops::QueryMatcher matcher(query);
  std::vector<const DocumentSnapshot*> hits;
  hits.reserve(rows.size());
  if (p.ordered) {
    // SQL's rows are the result already.
    for (const auto& d : rows) hits.push_back(&d);
    if (query.isLimitToLast()) std::reverse(hits.begin(), hits.end());
  } else {
    for (const auto& d : rows)
      if (matcher.matches(d.data)) hits.push_back(&d);
    matcher.orderAndLimit(hits);
  }
  std::vector<DocumentSnapshot> out;
  out.reserve(hits.size());
  if (encoded) {
    encoded->clear();
    encoded->reserve(hits.size());
  }
  for (const DocumentSnapshot* hit : hits) {
    if (encoded) encoded->push_back(std::move(rowBytes[size_t(hit - rows.data())]));
    out.push_back(std::move(*const_cast<DocumentSnapshot*>(hit)));
  }
  return out;
}

std::vector<wire::EncodedDocument> PgDocumentEngine::queryEncoded(const Query& query, const Caller& caller) {
  std::vector<QByteArray> encoded;
  // The back end passes every rule and sees every field.
  std::vector<DocumentSnapshot> docs = matching(query, &encoded, !caller.server);
  std::vector<wire::EncodedDocument> out;
  out.reserve(docs.size());
  if (caller.server) {
    for (size_t i = 0; i < docs.size(); ++i) out.push_back({std::move(docs[i].path), std::move(encoded[i]), {}});
    return out;
  }
  const ops::QueryMatcher matcher(query);
  try {
    for (size_t i = 0; i < docs.size(); ++i) {
      DocumentSnapshot& d = docs[i];
      const AccessDecision seen = check(int(AccessRequest::Op::List), d.path, &d.data, nullptr, caller);
      if (seen.visibleFields.isEmpty()) {
        out.push_back({std::move(d.path), std::move(encoded[i]), {}});
      } else if (auto shown = listedAs(std::move(d), seen, matcher)) {
        out.push_back({std::move(shown->path), {}, std::move(shown->data)});
      }
    }
  } catch (const PgFailure& f) {
    throw pgCloudError(f);
  }
  return out;
}

std::vector<DocumentSnapshot> PgDocumentEngine::listedTo(const Query& query, std::vector<DocumentSnapshot> docs, const Caller& caller) {
  const ops::QueryMatcher matcher(query);
  std::vector<DocumentSnapshot> out;
  out.reserve(docs.size());
  try {
    for (DocumentSnapshot& d : docs) {
      const AccessDecision seen = check(int(AccessRequest::Op::List), d.path, &d.data, nullptr, caller);
      if (auto shown = listedAs(std::move(d), seen, matcher)) out.push_back(std::move(*shown));
    }
  } catch (const PgFailure& f) {
    throw pgCloudError(f);
  }
  return out;
}

QStringList PgDocumentEngine::below(const QString& path, const Caller& caller) {
  ops::requireDocumentPath(path);
  requireConnection();
  std::vector<std::pair<QByteArray, QByteArray>> found;
  try {
    // Parents from "<path>/" up to "<path>0" ('0' follows '/'), in byte order.
    const PgResult r = db_->exec("SELECT parent, id, data FROM docs WHERE parent >= $1 AND parent < $2",
                                 {PgParam::text(path + QLatin1Char('/')), PgParam::text(path + QLatin1Char('0'))});
    for (int i = 0; i < r.rows(); ++i) {
      const Map data = pgDecode(r.view(i, 2));
      check(int(AccessRequest::Op::List), r.text(i, 0) + QLatin1Char('/') + r.text(i, 1), &data, nullptr, caller);
      found.emplace_back(r.bytes(i, 0), r.bytes(i, 1));
    }
  } catch (const PgFailure& f) {
    throw pgCloudError(f);
  }
  std::sort(found.begin(), found.end());
  QStringList out;
  for (const auto& [parent, id] : found) out.append(QString::fromUtf8(parent) + QLatin1Char('/') + QString::fromUtf8(id));
  return out;
}

QStringList PgDocumentEngine::commit(const std::vector<Write>& writes, const Caller& caller, const QHash<QString, qint64>* reads,
                                     bool* contention, const QString& writeId, bool* duplicate) {
  for (const Write& w : writes) ops::requireDocumentPath(w.path);
  if (contention) *contention = false;
  if (duplicate) *duplicate = false;
  if (writeId.size() > 64) throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("A write id is at most 64 characters."));
  if (writes.empty()) return {};
  requireConnection();
  if (!writeId.isEmpty() && clock_->nowMs() - writeIdsPrunedMs_ > 3600 * 1000) pruneWriteIds();
  bool known = reads == nullptr;
  for (int attempt = 1;; ++attempt) {
    try {
      return commitOnce(writes, caller, reads, known, writeId, duplicate);
    } catch (const PgStale&) {
      for (const Write& w : writes) known_->forget(w.path);
      known = false;
      --attempt;
    } catch (const PgContention&) {
      if (contention) *contention = true;
      throw CloudError(QStringLiteral("aborted"), QStringLiteral("A document the transaction read has changed."));
    } catch (const PgRetry&) {
      if (reads || attempt >= kCommitAttempts) {
        if (contention) *contention = reads != nullptr;
        throw CloudError(QStringLiteral("aborted"), QStringLiteral("The commit lost a race with another client."));
      }
      known = false;  // the next attempt reads what it writes (and sees a write id sent before)
    } catch (const PgFailure& f) {
      throw pgCloudError(f);
    }
  }
}

QStringList PgDocumentEngine::commitOnce(const std::vector<Write>& writes, const Caller& caller, const QHash<QString, qint64>* reads,
                                         bool known, const QString& writeId, bool* duplicate) {
  const qint64 now = clock_->nowMs();
  struct Pending {
    QString path;
    bool existed = false;
    std::optional<Map> state;  // as the writes so far leave it
    Map before;                // as stored before the commit
    QByteArray row;            // its ctid, when stored
  };
  std::vector<Pending> pending;
  QHash<QString, size_t> index;
  // Every document the commit writes or the transaction read, locked in one statement.
  QStringList touched;
  for (const Write& w : writes)
    if (!index.contains(w.path)) {
      index.insert(w.path, size_t(touched.size()));
      touched << w.path;
    }
  const qsizetype written = touched.size();
  if (reads)
    for (auto it = reads->begin(); it != reads->end(); ++it)
      if (!index.contains(it.key())) touched << it.key();
  std::optional<std::vector<Stored>> knownDocs;
  if (known) knownDocs = known_->all(touched);
  known = knownDocs.has_value();
  // The back end's own clients share one key space of write ids.
  const QByteArray writer = caller.server ? QByteArray("#server") : caller.uid.toUtf8();
  try {
    std::vector<Stored> stored;
    if (known) {
      // A write id sent before fails this commit's insert of it below; the
      // retry comes back here unknown and finds the id.
      stored = std::move(*knownDocs);
    } else {
      stored = loadForUpdate(touched);
      if (!writeId.isEmpty()) {
        const PgResult seen = db_->exec("SELECT 1 FROM write_ids WHERE uid = $1 AND wid = $2",
                                        {PgParam::utf8(writer), PgParam::text(writeId)});
        if (seen.rows() > 0) {
          db_->exec("ROLLBACK", {}, true);
          if (duplicate) *duplicate = true;
          return {};
        }
      }
    }
    if (reads) {
      for (auto it = reads->begin(); it != reads->end(); ++it)
        if (stored[size_t(touched.indexOf(it.key()))].version != it.value()) throw PgContention{};
    }
    pending.reserve(size_t(written));
    for (qsizetype i = 0; i < written; ++i) {
      Stored& s = stored[size_t(i)];
      pending.push_back(Pending{touched[i], s.exists, s.exists ? std::optional<Map>(s.data) : std::nullopt, std::move(s.data),
                                std::move(s.row)});
    }
    for (const Write& w : writes) {
      Pending& p = pending[index.value(w.path)];
      std::optional<Map> next = ops::applyWrite(w, p.state, now);
      if (next && codec::encode(*next).size() + w.path.size() > ops::kMaxDocumentBytes)
        throw CloudError(QStringLiteral("invalid-argument"),
                         QStringLiteral("Document %1 exceeds the maximum size of 1,048,576 bytes.").arg(w.path));
      p.state = std::move(next);
    }
    // The rules see each document once, as stored before the commit and as the
    // whole commit leaves it, and every other document as the commit leaves it,
    // so that the order of a batch's writes does not matter.
    const auto afterCommit = [&](const QString& other) -> std::optional<Map> {
      if (auto it = index.constFind(other); it != index.constEnd()) return pending[*it].state;
      Stored s = load(other, false);
      return s.exists ? std::optional<Map>(std::move(s.data)) : std::nullopt;
    };
    const auto countAfterCommit = [&](const QString& collection) -> qint64 {
      qint64 n = countStored(collection);
      for (const Pending& p : pending)
        if (ops::parentPath(p.path) == collection) n += (p.state ? 1 : 0) - (p.existed ? 1 : 0);
      return n;
    };
    if (!caller.server) {
      for (const Pending& p : pending) {
        const AccessRequest::Op op = !p.state ? AccessRequest::Op::Delete
                                              : (p.existed ? AccessRequest::Op::Update : AccessRequest::Op::Create);
        check(int(op), p.path, p.existed ? &p.before : nullptr, p.state ? &*p.state : nullptr, caller, afterCommit,
              countAfterCommit);
      }
    }
    // The rows, column by column: new ones inserted (a row that appeared
    // meanwhile fails the insert and the commit runs again), locked ones
    // updated and deleted by their row ids; then the notice and the commit,
    // all in one round trip.
    std::vector<QByteArray> insCid, insParent, insId, insData, insFields, updRow, updData, updFields, updVersion, delRow;
    std::vector<std::vector<std::optional<QByteArray>>> insKeys(static_cast<size_t>(keyColumns_)),
        updKeys(static_cast<size_t>(keyColumns_));
    QStringList changed;
    QHash<QString, qsizetype> encodedSize;
    for (const Pending& p : pending) {
      if (!p.existed && !p.state) continue;  // deleting what is not there changes nothing
      changed << p.path;
      if (!p.state) {
        if (known) throw PgStale{};  // deletions take the usual way
        delRow.push_back(p.row);
        continue;
      }
      PgPathParts k = pgSplit(p.path);
      const auto keyed = keysOf(QString::fromUtf8(k.cid), *p.state);
      auto& keys = p.existed ? updKeys : insKeys;
      for (int c = 0; c < keyColumns_; ++c) keys[size_t(c)].push_back(keyed[size_t(c)]);
      (p.existed ? updData : insData).push_back(codec::encode(*p.state));
      encodedSize.insert(p.path, (p.existed ? updData : insData).back().size());
      (p.existed ? updFields : insFields).push_back(pgJsonText(*p.state));
      if (p.existed) {
        updRow.push_back(p.row);
        updVersion.push_back(QByteArray(8, Qt::Uninitialized));
        qToBigEndian<qint64>(stored[size_t(index.value(p.path))].version, updVersion.back().data());
      } else {
        insCid.push_back(std::move(k.cid));
        insParent.push_back(std::move(k.parent));
        insId.push_back(std::move(k.id));
      }
    }
    const auto keyColumns = [this](int firstParam, const char* form) {
      QByteArray out;
      for (int c = 0; c < keyColumns_; ++c)
        out += QByteArray(form).replace("%c", pgKeyColumn(c)).replace("%a", "a" + QByteArray::number(c))
                   .replace("%p", QByteArray::number(firstParam + c));
      return out;
    };
    const auto withKeys = [](std::vector<PgParam> params, const std::vector<std::vector<std::optional<QByteArray>>>& keys) {
      for (const auto& column : keys) params.push_back(PgParam::array(kPgByteaOid, column));
      return params;
    };
    std::vector<PgStatement> statements;
    if (!insCid.empty())
      statements.push_back(
          {"INSERT INTO docs (cid, parent, id, data, fields" + keyColumns(0, ", %c") + ", version) SELECT c, p, i, d, f::jsonb" +
               keyColumns(0, ", %a") + ", nextval('doc_versions') FROM unnest($1::text[], $2::text[], $3::text[], $4::bytea[], $5::text[]" +
               keyColumns(6, ", $%p::bytea[]") + ") AS u(c, p, i, d, f" + keyColumns(0, ", %a") + ")" +
               " RETURNING parent, id, ctid, version",
           withKeys({PgParam::array(kPgTextOid, insCid), PgParam::array(kPgTextOid, insParent), PgParam::array(kPgTextOid, insId),
                     PgParam::array(kPgByteaOid, insData), PgParam::array(kPgTextOid, insFields)},
                    insKeys)});
    if (!updRow.empty()) {
      // Known documents: only rows still at the version known here; one
      // missing fails the statement (a division by zero; the column is
      // selected so that it is computed), so nothing of the commit stays and
      // it runs again the usual way.
      const QByteArray v = QByteArray::number(keyColumns_ + 4);
      std::vector<PgParam> params = withKeys(
          {PgParam::array(kPgTidOid, updRow), PgParam::array(kPgByteaOid, updData), PgParam::array(kPgTextOid, updFields)}, updKeys);
      const QByteArray update = "UPDATE docs SET data = u.d, fields = u.f::jsonb" + keyColumns(0, ", %c = u.%a") +
                                ", version = nextval('doc_versions') FROM unnest($1::tid[], $2::bytea[], $3::text[]" +
                                keyColumns(4, ", $%p::bytea[]") + (known ? ", $" + v + "::int8[]" : QByteArray()) + ") AS u(t, d, f" +
                                keyColumns(0, ", %a") + (known ? ", v" : "") + ") WHERE docs.ctid = u.t" +
                                (known ? " AND docs.version = u.v" : "") + " RETURNING docs.parent, docs.id, docs.ctid, docs.version";
      if (!known) {
        statements.push_back({update, std::move(params)});
      } else {
        params.push_back(PgParam::array(kPgInt8Oid, updVersion));
        params.push_back(PgParam::integer(qint64(updRow.size())));
        statements.push_back({"WITH w AS (" + update + ") SELECT w.parent, w.id, w.ctid, w.version, checked.ok FROM w RIGHT JOIN"
                              " (SELECT 1 / CASE WHEN count(*) = $" + QByteArray::number(keyColumns_ + 5) +
                              " THEN 1 ELSE 0 END AS ok FROM w) checked ON true",
                              std::move(params)});
      }
    }
    if (!delRow.empty())
      statements.push_back({"DELETE FROM docs WHERE ctid = ANY($1::tid[])", {PgParam::array(kPgTidOid, delRow)}});
    // The changed paths, for the listeners of every other server process on
    // this database, while there is one (the check runs after the
    // transaction's first statement took the lock, so it sees a process that
    // registered meanwhile).
    for (const QByteArray& payload : pgNotifyPayloads(changed))
      statements.push_back(options_.processId.isEmpty()
                               ? PgStatement{"SELECT pg_notify($1, $2)", {PgParam::text(channel_), PgParam::utf8(payload)}}
                               : PgStatement{"SELECT pg_notify($1, $2) FROM listeners WHERE process <> $3 LIMIT 1",
                                             {PgParam::text(channel_), PgParam::utf8(payload), PgParam::text(options_.processId)}});
    // Two connections sending the same write at once: the second one's insert
    // conflicts, and its retry finds the id.
    if (!writeId.isEmpty())
      statements.push_back({"INSERT INTO write_ids (uid, wid, at_ms) VALUES ($1, $2, $3)",
                            {PgParam::utf8(writer), PgParam::text(writeId), PgParam::integer(now)}});
    statements.push_back({"COMMIT", {}});
    size_t lead = 0;  // statements before the rows' own
    if (known) {
      std::vector<PgStatement> begin = beginCommit();
      lead = begin.size();
      statements.insert(statements.begin(), std::make_move_iterator(begin.begin()), std::make_move_iterator(begin.end()));
    }
    const std::vector<PgResult> results = db_->pipeline(statements);
    // What the commit left, for the next commit of these documents.
    for (const Pending& p : pending)
      if (!p.state) known_->forget(p.path);
    for (size_t r = lead, n = (insCid.empty() ? 0 : 1) + (updRow.empty() ? 0 : 1) + r; r < n; ++r)
      for (int i = 0; i < results[r].rows(); ++i) {
        if (results[r].isNull(i, 0)) continue;
        const QString path = results[r].text(i, 0) + QLatin1Char('/') + results[r].text(i, 1);
        if (auto it = index.constFind(path); it != index.constEnd() && pending[*it].state)
          remember(path, Stored{true, *pending[*it].state, results[r].int8(i, 3), results[r].bytes(i, 2)}, encodedSize.value(path));
      }
    return changed;
  } catch (const PgFailure& f) {
    if (db_->raw()) PQclear(PQexec(db_->raw(), "ROLLBACK"));
    if (known && f.sqlState == "22012") throw PgStale{};
    if (pgIsRace(f)) throw PgRetry{};
    throw;
  } catch (const CloudError&) {
    if (db_->raw()) PQclear(PQexec(db_->raw(), "ROLLBACK"));
    if (known) throw PgStale{};  // decided on what this process knew: decide again on what is stored
    throw;
  } catch (...) {
    if (db_->raw()) PQclear(PQexec(db_->raw(), "ROLLBACK"));
    throw;
  }
}

}  // namespace orv::server
