#include "server/PgConnection.h"

#include <QtEndian>

namespace orv::server {

qint64 PgResult::int8(int row, int col) const {
  if (PQgetlength(r_, row, col) != 8) return 0;
  return qFromBigEndian<qint64>(PQgetvalue(r_, row, col));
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
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  try {
    exec("SET standard_conforming_strings = on; SET client_min_messages = warning", {}, true);
  } catch (const PgFailure& f) {
    if (error) *error = f.message;
    close();
    return false;
  }
  return true;
}

void PgConnection::close() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
}

bool PgConnection::ensure() {
  if (conn_ && PQstatus(conn_) == CONNECTION_OK) return true;
  return connect(nullptr);
}

PgResult PgConnection::exec(const char* sql, const std::vector<PgParam>& params, bool textResult) {
  if (!conn_) throw PgFailure{QByteArray(), QStringLiteral("not connected to the database")};
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  values.reserve(params.size());
  for (const PgParam& p : params) {
    values.push_back(p.null ? nullptr : p.value.constData());
    lengths.push_back(int(p.value.size()));
    formats.push_back(p.binary ? 1 : 0);
  }
  PgResult r(params.empty() && textResult
                 ? PQexec(conn_, sql)
                 : PQexecParams(conn_, sql, int(params.size()), nullptr, values.data(), lengths.data(), formats.data(),
                                textResult ? 0 : 1));
  const ExecStatusType status = r.raw() ? PQresultStatus(r.raw()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
  const char* state = r.raw() ? PQresultErrorField(r.raw(), PG_DIAG_SQLSTATE) : nullptr;
  const QString message = QString::fromUtf8(r.raw() ? PQresultErrorMessage(r.raw()) : PQerrorMessage(conn_)).trimmed();
  throw PgFailure{state && PQstatus(conn_) == CONNECTION_OK ? QByteArray(state) : QByteArray(), message};
}

QByteArray PgConnection::literal(const QString& text) {
  if (text.contains(QChar(0))) throw PgFailure{"22021", QStringLiteral("text holds a NUL character")};
  QByteArray out = text.toUtf8();
  out.replace('\'', "''");
  return '\'' + out + '\'';
}

bool PgConnection::isPlainIdentifier(const QString& name) {
  if (name.isEmpty() || name.size() > 50 || name[0].isDigit()) return false;
  for (QChar c : name)
    if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_')) return false;
  return true;
}

}  // namespace orv::server
