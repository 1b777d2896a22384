#pragma once
// A libpq connection with parameterised statements and results that free
// themselves. Values travel as parameters, never inside the SQL text.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <initializer_list>
#include <optional>
#include <libpq-fe.h>
#include <vector>

namespace orv::server {

// A statement failed; sqlState is PostgreSQL's code ("23505", "40001", ...),
// empty when the connection itself is gone.
struct PgFailure {
  QByteArray sqlState;
  QString message;
};

struct PgParam {
  QByteArray value;
  bool binary = false;
  bool null = false;
  static PgParam text(const QString& s) { return {s.toUtf8(), false, false}; }
  static PgParam utf8(QByteArray s) { return {std::move(s), false, false}; }
  static PgParam bytes(QByteArray b) { return {std::move(b), true, false}; }
  static PgParam integer(qint64 v) { return {QByteArray::number(v), false, false}; }
  // A one-dimensional array in PostgreSQL's binary form; elementOid is the
  // type of its elements (25 text, 17 bytea); a missing element is NULL.
  static PgParam array(unsigned elementOid, const std::vector<std::optional<QByteArray>>& elements);
  static PgParam array(unsigned elementOid, const std::vector<QByteArray>& elements);
};

// One statement of a pipeline.
struct PgStatement {
  QByteArray sql;
  std::vector<PgParam> params;
};

class PgResult {
 public:
  explicit PgResult(PGresult* r = nullptr) : r_(r) {}
  PgResult(PgResult&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
  PgResult& operator=(PgResult&& o) noexcept {
    std::swap(r_, o.r_);
    return *this;
  }
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;
  ~PgResult() { PQclear(r_); }
  int rows() const { return PQntuples(r_); }
  bool isNull(int row, int col) const { return PQgetisnull(r_, row, col); }
  // Binary results: text columns are their UTF-8 bytes, bigint 8 bytes big-endian.
  QByteArray bytes(int row, int col) const {
    return QByteArray(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
  }
  // The value in place (valid while the result lives).
  QByteArrayView view(int row, int col) const { return QByteArrayView(PQgetvalue(r_, row, col), PQgetlength(r_, row, col)); }
  QString text(int row, int col) const {
    return QString::fromUtf8(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
  }
  qint64 int8(int row, int col) const;
  PGresult* raw() const { return r_; }

 private:
  PGresult* r_;
};

class PgConnection {
 public:
  explicit PgConnection(QByteArray conninfo) : conninfo_(std::move(conninfo)) {}
  ~PgConnection() { close(); }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  bool connect(QString* error);
  void close();
  // Whether the connection is up; reconnects once when it was lost.
  bool ensure();
  PGconn* raw() const { return conn_; }

  // Runs sql with params; results in binary unless textResult. Throws PgFailure.
  // Binary statements are prepared once per connection and kept (at most
  // kPreparedLimit of them; past that the connection forgets them all).
  PgResult exec(const char* sql, const std::vector<PgParam>& params = {}, bool textResult = false);
  PgResult exec(const QByteArray& sql, const std::vector<PgParam>& params = {}, bool textResult = false);
  // Runs the statements in one round trip (libpq's pipeline mode), binary
  // results in order. A failure stops the rest; the first one is thrown
  // once the pipeline has ended, so the connection stays usable.
  std::vector<PgResult> pipeline(const std::vector<PgStatement>& statements);
  static constexpr qsizetype kPreparedLimit = 256;

  // sql with every ' doubled, quoted: a literal for statements that cannot
  // take parameters (index definitions). Refuses text holding NUL.
  static QByteArray literal(const QString& text);
  // An identifier made of [a-z0-9_] (schemas, channels); false otherwise.
  static bool isPlainIdentifier(const QString& name);

 private:
  // The name of sql's prepared statement and whether it is still to be prepared.
  std::pair<QByteArray, bool> preparedName(const QByteArray& sql);
  PgFailure failureOf(PGresult* r) const;

  QByteArray conninfo_;
  PGconn* conn_ = nullptr;
  QHash<QByteArray, QByteArray> prepared_;  // sql → statement name
  quint64 nextStatement_ = 0;
};

}  // namespace orv::server
