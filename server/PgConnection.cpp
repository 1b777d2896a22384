/*
 * Turns statements and their parameters into libpq calls and the replies into PgResult objects or
 * a thrown PgFailure. A binary statement is prepared under a generated name the first time its SQL
 * is seen, and prepared_ maps the SQL to that name until the session ends or the names are
 * forgotten; text statements skip this. Both exec and pipeline need connect to have succeeded
 * first, and both go through the same helpers for parameters, names and errors. A batch that falls
 * out of step with the server costs the connection, which ensure can open again.
 */
#include "server/PgConnection.h"

#include <QtEndian>
#include <algorithm>

namespace orv::server {

// A NULL has length 0 and so reads as 0, as does any column that is not 8 bytes wide, such as a
// 4-byte integer.
qint64 PgResult::int8(int row, int col) const {
  if (PQgetlength(r_, row, col) != 8) return 0;
  return qFromBigEndian<qint64>(PQgetvalue(r_, row, col));
}

namespace {
void pgPutInt32(QByteArray& out, qint32 v) {
  const quint32 u = quint32(v);
  const char b[4] = {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
  out.append(b, 4);
}
}  // namespace

// Layout: dimension count, NULL flag and element type, then size and lower bound, then each
// element behind its length. The text array {"ab", NULL} takes 12 + 8 + (4 + 2) + 4 = 30 bytes; an
// empty one has zero dimensions and stops after 12.
PgParam PgParam::array(unsigned elementOid, const std::vector<std::optional<QByteArray>>& elements) {
  QByteArray out;
  const bool hasNull = std::any_of(elements.begin(), elements.end(), [](const auto& e) { return !e; });
  pgPutInt32(out, elements.empty() ? 0 : 1);
  pgPutInt32(out, hasNull ? 1 : 0);
  pgPutInt32(out, qint32(elementOid));
  if (!elements.empty()) {
    pgPutInt32(out, qint32(elements.size()));
    pgPutInt32(out, 1);
  }
  for (const auto& e : elements) {
    // Length -1 marks NULL, which keeps it apart from an empty element of length 0.
    pgPutInt32(out, e ? qint32(e->size()) : -1);
    if (e) out += *e;
  }
  return {std::move(out), true, false};
}

PgParam PgParam::array(unsigned elementOid, const std::vector<QByteArray>& elements) {
  std::vector<std::optional<QByteArray>> all(elements.begin(), elements.end());
  return array(elementOid, all);
}

bool PgConnection::connect(QString* error) {
  close();
  conn_ = PQconnectdb(conninfo_.constData());
  if (PQstatus(conn_) != CONNECTION_OK) {
    if (error) *error = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
    close();
    return false;
  }
  // Literals in index definitions rely on standard strings (a backslash is
  // itself); notices (e.g. "already exists, skipping") are not shown.
  // Prepared statements keep one generic plan: planning a commit's statements
  // again at each run (PostgreSQL's custom plans) cost more than running them.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  try {
    // Sent as a text result without parameters, because only that path accepts several statements
    // in one string.
    exec("SET standard_conforming_strings = on; SET client_min_messages = warning; SET plan_cache_mode = force_generic_plan", {}, true);
  } catch (const PgFailure& f) {
    if (error) *error = f.message;
    close();
    return false;
  }
  return true;
}

// Prepared statements live in the server's session, so their names must go with it; otherwise the
// next session would be asked to run names it never saw.
void PgConnection::close() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
  prepared_.clear();
}

// PQstatus is libpq's local view and asks the server nothing, so a drop shows only after a call
// has failed. A new session has lost settings such as search_path, which the caller must set
// again.
bool PgConnection::ensure() {
  if (conn_ && PQstatus(conn_) == CONNECTION_OK) return true;
  return connect(nullptr);
}

PgResult PgConnection::exec(const char* sql, const std::vector<PgParam>& params, bool textResult) {
  return exec(QByteArray(sql), params, textResult);
}

namespace {
// Holds pointers into params without copying, so params must outlive it and stay unchanged until
// the send call returns.
struct PgValues {
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  explicit PgValues(const std::vector<PgParam>& params) {
    values.reserve(params.size());
    lengths.reserve(params.size());
    formats.reserve(params.size());
    for (const PgParam& p : params) {
      values.push_back(p.null ? nullptr : p.value.constData());
      lengths.push_back(int(p.value.size()));
      formats.push_back(p.binary ? 1 : 0);
    }
  }
};
bool pgSucceeded(PGresult* r) {
  const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}
}  // namespace

// The code is kept only while the connection still stands; an empty one tells callers that the
// database is gone. Must run before close, since it reads conn_.
PgFailure PgConnection::failureOf(PGresult* r) const {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const QString message = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_)).trimmed();
  return PgFailure{state && PQstatus(conn_) == CONNECTION_OK ? QByteArray(state) : QByteArray(), message};
}

// Does not record a new name: the caller does so once the server has accepted the statement, so a
// failed prepare leaves no entry behind.
std::pair<QByteArray, bool> PgConnection::preparedName(const QByteArray& sql) {
  if (auto it = prepared_.constFind(sql); it != prepared_.constEnd()) return {*it, false};
  return {"orv" + QByteArray::number(nextStatement_++), true};
}

PgResult PgConnection::exec(const QByteArray& sql, const std::vector<PgParam>& params, bool textResult) {
  if (!conn_) throw PgFailure{QByteArray(), QStringLiteral("not connected to the database")};
  const PgValues v(params);
  if (textResult) {
    PgResult r(params.empty() ? PQexec(conn_, sql.constData())
                              : PQexecParams(conn_, sql.constData(), int(params.size()), nullptr, v.values.data(),
                                             v.lengths.data(), v.formats.data(), 0));
    if (!pgSucceeded(r.raw())) throw failureOf(r.raw());
    return r;
  }
  // Done only outside a transaction, so a long one can take the map past the limit until a later
  // call finds the connection idle.
  if (prepared_.size() >= kPreparedLimit && PQtransactionStatus(conn_) == PQTRANS_IDLE) {
    PQclear(PQexec(conn_, "DEALLOCATE ALL"));
    prepared_.clear();
  }
  const auto [name, fresh] = preparedName(sql);
  if (fresh) {
    PgResult prep(PQprepare(conn_, name.constData(), sql.constData(), int(params.size()), nullptr));
    if (!pgSucceeded(prep.raw())) throw failureOf(prep.raw());
    prepared_.insert(sql, name);
  }
  PgResult r(PQexecPrepared(conn_, name.constData(), int(params.size()), v.values.data(), v.lengths.data(),
                            v.formats.data(), 1));
  if (!pgSucceeded(r.raw())) throw failureOf(r.raw());
  return r;
}

std::vector<PgResult> PgConnection::pipeline(const std::vector<PgStatement>& statements) {
  if (!conn_) throw PgFailure{QByteArray(), QStringLiteral("not connected to the database")};
  // Counts the whole batch as if it were new: with 250 names kept, 7 statements make 257 and clear
  // the map, even if all 7 were already prepared.
  if (prepared_.size() + qsizetype(statements.size()) > kPreparedLimit && PQtransactionStatus(conn_) == PQTRANS_IDLE) {
    PQclear(PQexec(conn_, "DEALLOCATE ALL"));
    prepared_.clear();
  }
  if (!PQenterPipelineMode(conn_)) throw failureOf(nullptr);
  // What was sent, in order: a statement to prepare (its SQL and name) or one to run.
  struct Sent {
    bool prepare;
    QByteArray sql, name;
  };
  std::vector<Sent> sent;
  // Names sent for preparation in this batch. prepared_ is filled only when the replies are read,
  // so without this a repeated SQL text would be prepared twice.
  QHash<QByteArray, QByteArray> preparing;
  bool ok = true;
  for (const PgStatement& st : statements) {
    QByteArray name;
    if (auto it = preparing.constFind(st.sql); it != preparing.constEnd()) {
      name = *it;
    } else {
      auto [n, fresh] = preparedName(st.sql);
      name = n;
      if (fresh) {
        ok = ok && PQsendPrepare(conn_, name.constData(), st.sql.constData(), int(st.params.size()), nullptr);
        sent.push_back({true, st.sql, name});
        preparing.insert(st.sql, name);
      }
    }
    const PgValues v(st.params);
    ok = ok && PQsendQueryPrepared(conn_, name.constData(), int(st.params.size()), v.values.data(), v.lengths.data(),
                                   v.formats.data(), 1);
    sent.push_back({false, {}, {}});
  }
  // The sync point ends the batch: after a failure the server skips everything up to it. A
  // transaction begun by an explicit BEGIN then stays open in its failed state until the caller
  // rolls back.
  ok = ok && PQpipelineSync(conn_);
  std::vector<PgResult> results;
  std::optional<PgFailure> first;
  if (!ok) first = failureOf(nullptr);
  for (size_t i = 0; ok && i < sent.size(); ++i) {
    PgResult r(PQgetResult(conn_));
    if (!r.raw()) {
      ok = false;
      break;
    }
    while (PGresult* more = PQgetResult(conn_)) PQclear(more);  // up to the end of this statement
    const ExecStatusType status = PQresultStatus(r.raw());
    const bool succeeded = pgSucceeded(r.raw());
    // Statements skipped after a failure report PIPELINE_ABORTED; passing over them keeps the real
    // cause as the one thrown.
    if (!succeeded && status != PGRES_PIPELINE_ABORTED && !first) first = failureOf(r.raw());
    if (sent[i].prepare) {
      // Recorded even if a later statement fails, because a rollback does not undo a prepare.
      if (succeeded) prepared_.insert(sent[i].sql, sent[i].name);
    } else {
      results.push_back(succeeded ? std::move(r) : PgResult());
    }
  }
  if (ok) {
    PgResult sync(PQgetResult(conn_));
    ok = sync.raw() && PQresultStatus(sync.raw()) == PGRES_PIPELINE_SYNC;
  }
  if (!ok || !PQexitPipelineMode(conn_)) {
    // Out of step with the server: start afresh with the next statement.
    PgFailure f = first.value_or(failureOf(nullptr));
    // With no code, callers treat this as a lost connection, whatever the first error was. The
    // failure is built before close, which discards libpq's message.
    f.sqlState.clear();
    close();
    throw f;
  }
  // Here the code survives, so a commit can still tell a race such as "23505" from other faults.
  if (first) throw *first;
  return results;
}

// A NUL would end the C string handed to libpq early, cutting the statement short. O'Neil becomes
// 'O''Neil'.
QByteArray PgConnection::literal(const QString& text) {
  if (text.contains(QChar(0))) throw PgFailure{"22021", QStringLiteral("text holds a NUL character")};
  QByteArray out = text.toUtf8();
  out.replace('\'', "''");
  return '\'' + out + '\'';
}

// Names that pass are put into SQL unquoted, hence no capitals, which PostgreSQL would fold, and
// no leading digit. At 50 characters a schema still fits behind the 12 of "orvane_docs_": 62,
// within PostgreSQL's 63-byte limit on names.
bool PgConnection::isPlainIdentifier(const QString& name) {
  if (name.isEmpty() || name.size() > 50 || name[0].isDigit()) return false;
  for (QChar c : name)
    if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_')) return false;
  return true;
}

}  // namespace orv::server
