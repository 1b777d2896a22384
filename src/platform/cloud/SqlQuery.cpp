#include "platform/cloud/SqlQuery.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <QSet>
#include <sqlite3.h>

#include "platform/cloud/DocumentOps.h"
#include "platform/cloud/ValueCodec.h"

namespace orv::cloud::sql {

namespace {

// Kinds in the store's order of values. NaN sorts before every other number,
// so it has a kind of its own just below the numbers.
enum Rank : int { RankNull = 0, RankBool = 10, RankNaN = 19, RankNumber = 20, RankTimestamp = 30,
                  RankString = 40, RankBytes = 50, RankArray = 60, RankMap = 70 };

// 12 bytes whose byte order is the timestamps' order: seconds then nanos, big-endian, sign bits flipped.
QByteArray sortableTimestamp(qint64 seconds, qint32 nanos) {
  QByteArray out(12, Qt::Uninitialized);
  const quint64 s = quint64(seconds) ^ (quint64(1) << 63);
  const quint32 n = quint32(nanos) ^ (quint32(1) << 31);
  for (int i = 0; i < 8; ++i) out[i] = char(s >> (56 - 8 * i));
  for (int i = 0; i < 4; ++i) out[8 + i] = char(n >> (24 - 8 * i));
  return out;
}

// The split field path of argument 1, kept by SQLite between rows of one statement.
const std::vector<QByteArray>* fieldPath(sqlite3_context* ctx, sqlite3_value* arg, std::vector<QByteArray>** fresh) {
  if (auto* kept = static_cast<std::vector<QByteArray>*>(sqlite3_get_auxdata(ctx, 1))) return kept;
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arg));
  auto* segs = new std::vector<QByteArray>;
  if (text) {
    const QByteArray path(text, sqlite3_value_bytes(arg));
    for (const QByteArray& s : path.split('.')) segs->push_back(s);
  }
  *fresh = segs;
  return segs;
}

void keepFieldPath(sqlite3_context* ctx, std::vector<QByteArray>* fresh) {
  if (fresh) sqlite3_set_auxdata(ctx, 1, fresh, [](void* p) { delete static_cast<std::vector<QByteArray>*>(p); });
}

codec::RawField fieldOf(sqlite3_context* ctx, sqlite3_value** argv, std::vector<QByteArray>** fresh) {
  const std::vector<QByteArray>* segs = fieldPath(ctx, argv[1], fresh);
  if (sqlite3_value_type(argv[0]) != SQLITE_BLOB) return {};
  return codec::findField(static_cast<const char*>(sqlite3_value_blob(argv[0])), sqlite3_value_bytes(argv[0]), *segs);
}

void fieldRank(sqlite3_context* ctx, int, sqlite3_value** argv) {
  std::vector<QByteArray>* fresh = nullptr;
  const codec::RawField f = fieldOf(ctx, argv, &fresh);
  using K = codec::RawField::Kind;
  int rank = -1;
  switch (f.kind) {
    case K::Missing: break;
    case K::Null: rank = RankNull; break;
    case K::Bool: rank = RankBool; break;
    case K::Int: rank = RankNumber; break;
    case K::Double: rank = std::isnan(f.number) ? RankNaN : RankNumber; break;
    case K::Timestamp: rank = RankTimestamp; break;
    case K::String: rank = RankString; break;
    case K::Bytes: rank = RankBytes; break;
    case K::Array: rank = RankArray; break;
    case K::Map: rank = RankMap; break;
  }
  if (rank < 0)
    sqlite3_result_null(ctx);
  else
    sqlite3_result_int(ctx, rank);
  keepFieldPath(ctx, fresh);
}

void fieldValue(sqlite3_context* ctx, int, sqlite3_value** argv) {
  std::vector<QByteArray>* fresh = nullptr;
  const codec::RawField f = fieldOf(ctx, argv, &fresh);
  using K = codec::RawField::Kind;
  switch (f.kind) {
    case K::Bool: sqlite3_result_int(ctx, f.boolean ? 1 : 0); break;
    case K::Int: sqlite3_result_int64(ctx, f.integer); break;
    case K::Double:
      if (std::isnan(f.number))
        sqlite3_result_null(ctx);
      else
        sqlite3_result_double(ctx, f.number);
      break;
    case K::Timestamp: {
      const QByteArray key = sortableTimestamp(f.integer, f.nanos);
      sqlite3_result_blob(ctx, key.constData(), int(key.size()), SQLITE_TRANSIENT);
      break;
    }
    case K::String: sqlite3_result_text(ctx, f.bytes, int(f.size), SQLITE_TRANSIENT); break;
    case K::Bytes: sqlite3_result_blob(ctx, f.bytes, int(f.size), SQLITE_TRANSIENT); break;
    default: sqlite3_result_null(ctx); break;
  }
  keepFieldPath(ctx, fresh);
}

// A field path as an SQL string literal; nullopt when it cannot be one (a NUL inside).
std::optional<QByteArray> literal(const QString& text) {
  QByteArray u = text.toUtf8();
  if (u.contains('\0')) return std::nullopt;
  u.replace('\'', "''");
  return '\'' + u + '\'';
}

bool isScalar(const Value& v) { return !v.isArray() && !v.isMap() && !v.isTransform(); }

bool isNaN(const Value& v) { return v.isDouble() && std::isnan(*v.asDouble()); }

int rankOf(const Value& v) {
  switch (v.type()) {
    case Value::Type::Null: return RankNull;
    case Value::Type::Bool: return RankBool;
    case Value::Type::Int: return RankNumber;
    case Value::Type::Double: return isNaN(v) ? RankNaN : RankNumber;
    case Value::Type::Timestamp: return RankTimestamp;
    case Value::Type::String: return RankString;
    case Value::Type::Bytes: return RankBytes;
    case Value::Type::Array: return RankArray;
    case Value::Type::Map:
    case Value::Type::Transform: return RankMap;
  }
  return RankMap;
}

// Builds the WHERE terms and their parameters.
class Builder {
 public:
  std::vector<Param> params;

  // ?N for a scalar value that is neither null nor NaN.
  QByteArray param(const Value& v) {
    Param p;
    switch (v.type()) {
      case Value::Type::Bool: p.kind = Param::Kind::Int; p.integer = *v.asBool() ? 1 : 0; break;
      case Value::Type::Int: p.kind = Param::Kind::Int; p.integer = *v.asInt(); break;
      case Value::Type::Double: p.kind = Param::Kind::Double; p.number = *v.asDouble(); break;
      case Value::Type::String: p.kind = Param::Kind::Text; p.bytes = v.stringPtr()->toUtf8(); break;
      case Value::Type::Timestamp: {
        const Timestamp t = *v.asTimestamp();
        p.kind = Param::Kind::Blob;
        p.bytes = sortableTimestamp(t.seconds, t.nanos);
        break;
      }
      case Value::Type::Bytes: p.kind = Param::Kind::Blob; p.bytes = *v.bytes(); break;
      default: break;
    }
    params.push_back(std::move(p));
    return '?' + QByteArray::number(qsizetype(params.size()));
  }

  // The condition "field equals v" (r, x: the rank and value expressions).
  QByteArray equal(const QByteArray& r, const QByteArray& x, const Value& v) {
    const int k = rankOf(v);
    if (k == RankNull || k == RankNaN) return r + '=' + QByteArray::number(k);
    return '(' + r + '=' + QByteArray::number(k) + " AND " + x + '=' + param(v) + ')';
  }

  // The condition of filter f, or nullopt when SQL cannot say it exactly.
  std::optional<QByteArray> condition(const Filter& f, const QByteArray& r, const QByteArray& x) {
    const Value& v = f.value;
    if (f.op == FilterOp::ArrayContains) return std::nullopt;
    if (f.op == FilterOp::In) {
      QByteArray any;
      for (const Value& e : v.array()) {
        if (!isScalar(e)) return std::nullopt;
        any += QByteArray(any.isEmpty() ? "(" : " OR ") + equal(r, x, e);
      }
      return any + ')';
    }
    if (!isScalar(v)) return std::nullopt;
    const int k = rankOf(v);
    switch (f.op) {
      case FilterOp::Equal: return equal(r, x, v);
      case FilterOp::NotEqual:
        // Present, not null, not equal.
        return '(' + r + ">0 AND NOT " + equal(r, x, v) + ')';
      case FilterOp::Less:
      case FilterOp::LessOrEqual:
      case FilterOp::Greater:
      case FilterOp::GreaterOrEqual: {
        const bool less = f.op == FilterOp::Less || f.op == FilterOp::LessOrEqual;
        const bool orEqual = f.op == FilterOp::LessOrEqual || f.op == FilterOp::GreaterOrEqual;
        // Ranges match values of the operand's kind only; NaN is a number below the others.
        if (k == RankNull) return orEqual ? r + "=0" : QByteArray("0");
        if (k == RankNaN) {
          if (less) return orEqual ? r + "=19" : QByteArray("0");
          return orEqual ? r + " BETWEEN 19 AND 20" : r + "=20";
        }
        const QByteArray cmp = QByteArray(less ? "<" : ">") + (orEqual ? "=" : "");
        if (k == RankNumber && less)
          return '(' + r + " BETWEEN 19 AND 20 AND (" + r + "=19 OR " + x + cmp + param(v) + "))";
        return '(' + r + '=' + QByteArray::number(k) + " AND " + x + cmp + param(v) + ')';
      }
      default: return std::nullopt;
    }
  }
};

}  // namespace

int registerFunctions(sqlite3* db) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  int rc = sqlite3_create_function_v2(db, "orv_field_rank", 2, flags, nullptr, fieldRank, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "orv_field_value", 2, flags, nullptr, fieldValue, nullptr, nullptr, nullptr);
  return rc;
}

QString indexName(const IndexDefinition& index) {
  QString name = QStringLiteral("docs_by_") + index.collectionId;
  for (const QString& f : index.fields) name += QStringLiteral("__") + f;
  for (QChar& c : name)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_')) c = QLatin1Char('_');
  return name;
}

QByteArray createIndexSql(const IndexDefinition& index) {
  QByteArray cols = "parent";
  for (const QString& f : index.fields) {
    const QByteArray lit = literal(f).value_or("''");
    cols += ", orv_field_rank(data, " + lit + "), orv_field_value(data, " + lit + ')';
  }
  // The id next, so that ties come in id order; the collection id and the
  // document make the index covering (a query reads its rows from the index).
  cols += ", id, cid, data";
  return "CREATE INDEX " + indexName(index).toUtf8() + " ON indexed_docs(" + cols + ") WHERE cid=" +
         literal(index.collectionId).value_or("''");
}

QStringList keyFields(const std::vector<IndexDefinition>& indexes, const QString& cid) {
  QStringList out;
  for (const auto& i : indexes)
    if (i.collectionId == cid)
      for (const QString& f : i.fields)
        if (!out.contains(f)) out << f;
  return out;
}

Plan plan(const Query& query, const std::vector<IndexDefinition>& indexes, bool unlimited) {
  Plan out;
  const QString cid = query.isCollectionGroup() ? query.collection() : ops::lastSegment(query.collection());
  const QStringList indexedFields = keyFields(indexes, cid);
  const std::vector<OrderBy> orders = ops::effectiveOrders(query);

  // Which filters SQL can say (the column they read does not change that).
  QSet<QString> equalInSql, rangeInSql;
  {
    Builder dry;
    for (const Filter& f : query.filters()) {
      if (!literal(f.field)) continue;
      const auto cond = dry.condition(f, "r", "x");
      if (cond && *cond != "0") (f.op == FilterOp::Equal ? equalInSql : rangeInSql).insert(f.field);
    }
  }
  // The index that serves the query best: most leading fields held equal,
  // then one ranged or ordered on. SQLite's planner, without statistics,
  // would rather scan the collection, so the choice is made here.
  const IndexDefinition* best = nullptr;
  int bestScore = 0;
  if (!indexedFields.isEmpty() && !query.isCollectionGroup()) {
    for (const auto& i : indexes) {
      if (i.collectionId != cid) continue;
      qsizetype held = 0;
      while (held < i.fields.size() && equalInSql.contains(i.fields[held])) ++held;
      int score = int(2 * held);
      if (held < i.fields.size()) {
        const QString& next = i.fields[held];
        if (rangeInSql.contains(next) || (!orders.empty() && orders.front().field == next)) ++score;
      }
      if (score > bestScore) {
        best = &i;
        bestScore = score;
      }
    }
  }
  // With an index, the rows come from the index over the copies of the
  // collection's documents (k), in index order; without one, from the
  // documents (d) of the collection (or collection group), by the primary
  // key's prefix.
  const bool viaIndex = best != nullptr;
  const QByteArray doc = viaIndex ? "k.data, " : "d.data, ";
  const auto rank = [&doc](const QString&, const QByteArray& lit) { return "orv_field_rank(" + doc + lit + ')'; };
  const auto value = [&doc](const QString&, const QByteArray& lit) { return "orv_field_value(" + doc + lit + ')'; };

  Builder b;
  QByteArray where;
  const auto add = [&where](const QByteArray& term) { where += QByteArray(where.isEmpty() ? "" : " AND ") + term; };
  if (viaIndex) {
    // A literal collection id lets SQLite use the partial index of that id.
    add("k.cid=" + literal(cid).value_or("''"));
    add("k.parent=" + b.param(Value(query.collection())));
  } else {
    add("d.cid=" + b.param(Value(cid)));
    if (!query.isCollectionGroup()) add("d.parent=" + b.param(Value(query.collection())));
  }

  bool exact = true;
  for (const Filter& f : query.filters()) {
    const auto lit = literal(f.field);
    if (!lit) {
      exact = false;
      continue;
    }
    const auto cond = b.condition(f, rank(f.field, *lit), value(f.field, *lit));
    if (cond && *cond == "0")
      out.none = true;
    else if (cond)
      add(*cond);
    else
      exact = false;
  }
  QByteArray orderBy;
  bool orderable = !query.isCollectionGroup();
  for (const OrderBy& o : orders) {
    const auto lit = literal(o.field);
    if (!lit) {
      exact = false;
      orderable = false;
      continue;
    }
    // Ordering by a field leaves out documents without it.
    add(rank(o.field, *lit) + " IS NOT NULL");
    const bool desc = o.descending != query.isLimitToLast();
    const QByteArray dir = desc ? " DESC" : "";
    orderBy += QByteArray(orderBy.isEmpty() ? "" : ", ") + rank(o.field, *lit) + dir + ", " + value(o.field, *lit) + dir;
  }
  out.exact = exact;
  out.limited = exact && orderable && !unlimited && query.limitCount() >= 0;
  out.sql = viaIndex ? "SELECT k.parent, k.id, k.data FROM indexed_docs k INDEXED BY " + indexName(*best).toUtf8()
                     : QByteArray("SELECT d.parent, d.id, d.data FROM docs d");
  out.sql += " WHERE " + where;
  if (out.limited) {
    // Ties go by document id, in the direction of the last order.
    const bool lastDesc = (!orders.empty() && orders.back().descending) != query.isLimitToLast();
    orderBy += QByteArray(orderBy.isEmpty() ? "" : ", ") + (viaIndex ? "k.id" : "d.id") + (lastDesc ? " DESC" : "");
    Param n;
    n.integer = query.limitCount();
    b.params.push_back(n);
    out.sql += " ORDER BY " + orderBy + " LIMIT ?" + QByteArray::number(qsizetype(b.params.size()));
  }
  out.params = std::move(b.params);
  return out;
}

void bind(sqlite3_stmt* stmt, const Plan& plan) {
  for (size_t i = 0; i < plan.params.size(); ++i) {
    const Param& p = plan.params[i];
    const int at = int(i) + 1;
    switch (p.kind) {
      case Param::Kind::Int: sqlite3_bind_int64(stmt, at, p.integer); break;
      case Param::Kind::Double: sqlite3_bind_double(stmt, at, p.number); break;
      case Param::Kind::Text: sqlite3_bind_text(stmt, at, p.bytes.constData(), int(p.bytes.size()), SQLITE_STATIC); break;
      case Param::Kind::Blob: sqlite3_bind_blob(stmt, at, p.bytes.constData(), int(p.bytes.size()), SQLITE_STATIC); break;
    }
  }
}

bool orderedInSql(const Value& v) { return !v.isArray() && !v.isMap(); }

}  // namespace orv::cloud::sql
