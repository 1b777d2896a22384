#include "server/PgDocumentEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "common/Diagnostics.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/backend/AccessRules.h"
#include "platform/backend/QueryIndexes.h"
#include "platform/cloud/AccessPolicy.h"
#include "platform/cloud/DocumentOps.h"
#include "platform/cloud/ValueCodec.h"
#include "server/PgConnection.h"

namespace orv::server {

using namespace orv::cloud;

namespace {

// NOTIFY payloads stay under PostgreSQL's 8000 bytes.
constexpr qsizetype kNotifyChunkBytes = 7000;
constexpr int kCommitAttempts = 5;

// A commit lost a race with another (a row it meant to insert appeared, or
// PostgreSQL saw a serialisation conflict): run it again.
struct PgRetry {};
// A transaction's read changed before its commit.
struct PgContention {};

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

// "(fields #> ARRAY['a','b'])": the JSONB at a dotted field path, as index and query write it.
QByteArray pgFieldExpr(const QString& dotted) {
  QByteArray out = "(fields #> ARRAY[";
  const QStringList segs = ops::splitFieldPath(dotted);
  for (qsizetype i = 0; i < segs.size(); ++i) {
    if (i) out += ',';
    out += PgConnection::literal(segs[i]);
  }
  return out + "]::text[])";
}

// The JSONB text an equality filter can match in SQL exactly (strings and
// booleans; numbers compare across int and double, left to the matcher).
std::optional<QByteArray> pgEqualityJson(const Value& v) {
  if (v.isBool()) return QByteArray(*v.asBool() ? "true" : "false");
  if (const QString* s = v.stringPtr(); s && !s->contains(QChar(0)))
    return QJsonDocument(QJsonArray{*s}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
  return std::nullopt;
}

struct PgPathParts {
  QByteArray cid, parent, id;
};

PgPathParts pgSplit(const QString& path) {
  const QString parent = ops::parentPath(path);
  return {ops::lastSegment(parent).toUtf8(), parent.toUtf8(), ops::lastSegment(path).toUtf8()};
}

}  // namespace

PgDocumentEngine::PgDocumentEngine(Options options, Clock& clock, QObject* parent)
    : QObject(parent), options_(std::move(options)), clock_(&clock) {
  channel_ = QStringLiteral("orvane_docs_") + options_.schema;
}

PgDocumentEngine::~PgDocumentEngine() = default;

bool PgDocumentEngine::open(QString* error) {
  if (!PgConnection::isPlainIdentifier(options_.schema)) {
    if (error) *error = QStringLiteral("The schema name must be lower-case letters, digits and '_'.");
    return false;
  }
  db_ = std::make_unique<PgConnection>(options_.conninfo);
  if (!db_->connect(error)) return false;
  const QByteArray schema = options_.schema.toUtf8();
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
              "CREATE INDEX IF NOT EXISTS write_ids_by_age ON write_ids (at_ms);",
              {}, true);
    indexExpressions_.clear();
    for (const auto& index : backend::queryIndexes()) {
      QByteArray columns = "parent";
      QByteArray definition = index.collectionId.toUtf8();
      for (const QString& f : index.fields) {
        columns += ", " + pgFieldExpr(f);
        indexExpressions_[index.collectionId] << f;
        definition += '|' + f.toUtf8();
      }
      const QByteArray name = "docs_by_" + auth::sha256(definition).toHex().left(20);
      db_->exec("CREATE INDEX IF NOT EXISTS " + name + " ON docs (" + columns + ") WHERE cid = " +
                    PgConnection::literal(index.collectionId),
                {}, true);
    }
    db_->exec("COMMIT", {}, true);
    db_->exec("SET search_path = " + schema, {}, true);
  } catch (const PgFailure& f) {
    if (error) *error = f.message;
    db_->close();
    return false;
  }
  pruneWriteIds();
  return startListening(error);
}

void PgDocumentEngine::pruneWriteIds() {
  const qint64 now = clock_->nowMs();
  writeIdsPrunedMs_ = now;
  try {
    db_->exec("DELETE FROM write_ids WHERE at_ms < $1", {PgParam::integer(now - kWriteIdKeptMs)});
  } catch (const PgFailure& f) {
    debugLine(QStringLiteral("orvane-server: could not prune write ids: ") + f.message);
  }
}

bool PgDocumentEngine::startListening(QString* error) {
  notifier_.reset();
  listen_ = std::make_unique<PgConnection>(options_.conninfo);
  if (!listen_->connect(error)) return false;
  try {
    listen_->exec("LISTEN " + channel_.toUtf8(), {}, true);
  } catch (const PgFailure& f) {
    if (error) *error = f.message;
    return false;
  }
  notifier_ = std::make_unique<QSocketNotifier>(PQsocket(listen_->raw()), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readNotifications(); });
  return true;
}

void PgDocumentEngine::readNotifications() {
  PGconn* c = listen_ ? listen_->raw() : nullptr;
  if (!c) return;
  if (!PQconsumeInput(c) || PQstatus(c) != CONNECTION_OK) {
    // The database went away: listen again once it is back; meanwhile changes may be missed.
    notifier_.reset();
    debugLine(QStringLiteral("orvane-server: lost the LISTEN connection; retrying"));
    QString why;
    if (startListening(&why)) emit remoteChange({}, true);
    return;
  }
  const int ownPid = db_ && db_->raw() ? PQbackendPID(db_->raw()) : 0;
  QStringList paths;
  while (PGnotify* n = PQnotifies(c)) {
    if (n->be_pid != ownPid) paths += QString::fromUtf8(n->extra).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    PQfreemem(n);
  }
  if (!paths.isEmpty()) emit remoteChange(paths, false);
}

void PgDocumentEngine::dropSchema() {
  if (!db_ || !db_->ensure()) return;
  try {
    db_->exec("DROP SCHEMA IF EXISTS " + options_.schema.toUtf8() + " CASCADE", {}, true);
  } catch (const PgFailure& f) {
    debugLine(QStringLiteral("orvane-server: could not drop schema: ") + f.message);
  }
}

void PgDocumentEngine::requireConnection() {
  if (!db_) throw CloudError(QStringLiteral("unavailable"), QStringLiteral("The database is not open."));
  if (PQstatus(db_->raw()) == CONNECTION_OK) return;
  if (!db_->ensure()) throw CloudError(QStringLiteral("unavailable"), QStringLiteral("The database is not available."));
  db_->exec("SET search_path = " + options_.schema.toUtf8(), {}, true);
}

PgDocumentEngine::Stored PgDocumentEngine::load(const QString& path, bool lock) {
  const PgPathParts k = pgSplit(path);
  const PgResult r = db_->exec(lock ? "SELECT data, version FROM docs WHERE cid = $1 AND parent = $2 AND id = $3 FOR UPDATE"
                                    : "SELECT data, version FROM docs WHERE cid = $1 AND parent = $2 AND id = $3",
                               {PgParam::utf8(k.cid), PgParam::utf8(k.parent), PgParam::utf8(k.id)});
  Stored s;
  if (r.rows() == 0) return s;
  s.exists = true;
  s.data = codec::decode(r.bytes(0, 0));
  s.version = r.int8(0, 1);
  return s;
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
  req.lookupStored = [this](const QString& p) -> std::optional<Map> {
    Stored s = load(p, false);
    return s.exists ? std::optional<Map>(std::move(s.data)) : std::nullopt;
  };
  req.lookup = lookup ? std::move(lookup) : req.lookupStored;
  req.countStored = [this](const QString& c) { return countStored(c); };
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
    const AccessDecision seen = check(int(AccessRequest::Op::Get), path, s.exists ? &s.data : nullptr, nullptr, caller);
    if (s.exists && !seen.visibleFields.isEmpty()) s.data = projectFields(s.data, seen.visibleFields);
    if (version) *version = s.version;
    return DocumentSnapshot{path, ops::lastSegment(path), s.exists, std::move(s.data)};
  } catch (const PgFailure& f) {
    throw pgCloudError(f);
  }
}

std::vector<DocumentSnapshot> PgDocumentEngine::query(const Query& query, const Caller& caller) {
  ops::validateQuery(query);
  requireConnection();
  // One statement: the collection (or collection id), narrowed by the
  // equalities SQL can decide exactly; the matcher applies every filter,
  // the order and the limit, as every store does.
  QByteArray sql = "SELECT parent, id, data FROM docs WHERE cid = $1";
  std::vector<PgParam> params{PgParam::text(query.isCollectionGroup() ? query.collection() : ops::lastSegment(query.collection()))};
  if (!query.isCollectionGroup()) {
    sql += " AND parent = $2";
    params.push_back(PgParam::text(query.collection()));
  }
  for (const Filter& f : query.filters()) {
    if (f.op != FilterOp::Equal || f.field.contains(QChar(0))) continue;
    const std::optional<QByteArray> json = pgEqualityJson(f.value);
    if (!json) continue;
    params.push_back(PgParam::utf8(*json));
    sql += " AND " + pgFieldExpr(f.field) + " = $" + QByteArray::number(params.size()) + "::jsonb";
  }
  std::vector<DocumentSnapshot> rows;
  try {
    const PgResult r = db_->exec(sql, params);
    rows.reserve(size_t(r.rows()));
    for (int i = 0; i < r.rows(); ++i) {
      DocumentSnapshot d;
      d.id = r.text(i, 1);
      d.path = r.text(i, 0) + QLatin1Char('/') + d.id;
      d.exists = true;
      d.data = codec::decode(r.bytes(i, 2));
      rows.push_back(std::move(d));
    }
  } catch (const PgFailure& f) {
    throw pgCloudError(f);
  }
  const ops::QueryMatcher matcher(query);
  std::vector<const DocumentSnapshot*> hits;
  hits.reserve(rows.size());
  for (const auto& d : rows)
    if (matcher.matches(d.data)) hits.push_back(&d);
  matcher.orderAndLimit(hits);
  std::vector<DocumentSnapshot> out;
  out.reserve(hits.size());
  for (const DocumentSnapshot* hit : hits) {
    DocumentSnapshot& d = *const_cast<DocumentSnapshot*>(hit);
    const AccessDecision seen = check(int(AccessRequest::Op::List), d.path, &d.data, nullptr, caller);
    if (auto shown = listedAs(std::move(d), seen, matcher)) out.push_back(std::move(*shown));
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
      const Map data = codec::decode(r.bytes(i, 2));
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
  for (int attempt = 1;; ++attempt) {
    try {
      return commitOnce(writes, caller, reads, writeId, duplicate);
    } catch (const PgContention&) {
      if (contention) *contention = true;
      throw CloudError(QStringLiteral("aborted"), QStringLiteral("A document the transaction read has changed."));
    } catch (const PgRetry&) {
      if (reads || attempt >= kCommitAttempts) {
        if (contention) *contention = reads != nullptr;
        throw CloudError(QStringLiteral("aborted"), QStringLiteral("The commit lost a race with another client."));
      }
    } catch (const PgFailure& f) {
      throw pgCloudError(f);
    }
  }
}

QStringList PgDocumentEngine::commitOnce(const std::vector<Write>& writes, const Caller& caller, const QHash<QString, qint64>* reads,
                                         const QString& writeId, bool* duplicate) {
  const qint64 now = clock_->nowMs();
  struct Pending {
    QString path;
    bool existed = false;
    std::optional<Map> state;  // as the writes so far leave it
    Map before;                // as stored before the commit
  };
  std::vector<Pending> pending;
  QHash<QString, size_t> index;
  db_->exec("BEGIN", {}, true);
  // The back end's own clients share one key space of write ids.
  const QByteArray writer = caller.server ? QByteArray("#server") : caller.uid.toUtf8();
  try {
    if (!writeId.isEmpty()) {
      const PgResult known = db_->exec("SELECT 1 FROM write_ids WHERE uid = $1 AND wid = $2",
                                       {PgParam::utf8(writer), PgParam::text(writeId)});
      if (known.rows() > 0) {
        db_->exec("ROLLBACK", {}, true);
        if (duplicate) *duplicate = true;
        return {};
      }
    }
    if (reads) {
      for (auto it = reads->begin(); it != reads->end(); ++it)
        if (load(it.key(), true).version != it.value()) throw PgContention{};
    }
    for (const Write& w : writes) {
      auto found = index.constFind(w.path);
      if (found == index.constEnd()) {
        Stored s = load(w.path, true);
        Pending p{w.path, s.exists, s.exists ? std::optional<Map>(s.data) : std::nullopt, std::move(s.data)};
        found = index.insert(w.path, pending.size());
        pending.push_back(std::move(p));
      }
      Pending& p = pending[*found];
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
    QStringList changed;
    for (const Pending& p : pending) {
      if (!p.existed && !p.state) continue;  // deleting what is not there changes nothing
      const PgPathParts k = pgSplit(p.path);
      std::vector<PgParam> params{PgParam::utf8(k.cid), PgParam::utf8(k.parent), PgParam::utf8(k.id)};
      if (!p.state) {
        db_->exec("DELETE FROM docs WHERE cid = $1 AND parent = $2 AND id = $3", params);
      } else {
        params.push_back(PgParam::bytes(codec::encode(*p.state)));
        params.push_back(PgParam::utf8(pgJsonText(*p.state)));
        db_->exec(p.existed ? "UPDATE docs SET data = $4, fields = $5::jsonb, version = nextval('doc_versions')"
                              " WHERE cid = $1 AND parent = $2 AND id = $3"
                            : "INSERT INTO docs (cid, parent, id, data, fields, version)"
                              " VALUES ($1, $2, $3, $4, $5::jsonb, nextval('doc_versions'))",
                  params);
      }
      changed << p.path;
    }
    // The changed paths, for the listeners of every server process on this database.
    QByteArray chunk;
    const auto flush = [&] {
      if (chunk.isEmpty()) return;
      db_->exec("SELECT pg_notify($1, $2)", {PgParam::text(channel_), PgParam::utf8(chunk)});
      chunk.clear();
    };
    for (const QString& p : std::as_const(changed)) {
      const QByteArray u = p.toUtf8();
      if (chunk.size() + u.size() + 1 > kNotifyChunkBytes) flush();
      if (!chunk.isEmpty()) chunk += '\n';
      chunk += u;
    }
    flush();
    // Two connections sending the same write at once: the second one's insert
    // conflicts, and its retry finds the id.
    if (!writeId.isEmpty())
      db_->exec("INSERT INTO write_ids (uid, wid, at_ms) VALUES ($1, $2, $3)",
                {PgParam::utf8(writer), PgParam::text(writeId), PgParam::integer(now)});
    db_->exec("COMMIT", {}, true);
    return changed;
  } catch (const PgFailure& f) {
    PQclear(PQexec(db_->raw(), "ROLLBACK"));
    if (pgIsRace(f)) throw PgRetry{};
    throw;
  } catch (...) {
    PQclear(PQexec(db_->raw(), "ROLLBACK"));
    throw;
  }
}

}  // namespace orv::server
