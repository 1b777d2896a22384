/*
 * Builds the values a caller hands to a document store and checks the paths in them. Query methods
 * copy the query and return the changed copy, so a base query can be reused, while WriteBatch
 * methods append to the batch itself and return it for chaining. Both only record what was asked;
 * a store implementation evaluates or commits it later. Path checks all rest on one rule for a
 * single segment.
 */
#include "platform/cloud/DocumentStore.h"

#include <QStringTokenizer>

namespace orv::cloud {

namespace {
DocumentStore* g_store = nullptr;

bool storeIdValid(QStringView id) {
  if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..")) return false;
  if (id.contains(QLatin1Char('/'))) return false;
  // A UTF-16 unit takes at most 3 UTF-8 bytes: only long ids need counting.
  return id.size() <= 500 || id.toUtf8().size() <= 1500;
}

bool validSegments(const QString& path, bool wantEven) {
  if (path.isEmpty()) return false;
  qsizetype count = 0;
  // The tokenizer keeps empty parts, so "users//x" and "users/abc/" fail on their empty segment.
  for (const QStringView s : QStringTokenizer(path, QLatin1Char('/'))) {
    if (!storeIdValid(s)) return false;
    ++count;
  }
  // "users/abc" has two segments and passes as a document path; "users" has one and passes as a
  // collection path.
  return (count % 2 == 0) == wantEven;
}
}  // namespace

DocumentStore* DocumentStore::instance() { return g_store; }
void DocumentStore::setInstance(DocumentStore* store) { g_store = store; }

const Value& DocumentSnapshot::get(const QString& field) const {
  // Static, so the returned reference stays valid; a found value instead lives inside this
  // snapshot's data.
  static const Value null;
  const Value* v = data.findPath(field);
  return v ? *v : null;
}

Query Query::collectionGroup(const QString& collectionId) {
  Query q(collectionId);
  q.group_ = true;
  return q;
}

Query Query::where(const QString& field, FilterOp op, Value value) const {
  Query q = *this;
  q.filters_.push_back(Filter{field, op, std::move(value)});
  return q;
}

Query Query::orderBy(const QString& field, bool descending) const {
  Query q = *this;
  q.orders_.push_back(OrderBy{field, descending});
  return q;
}

Query Query::limit(int n) const {
  Query q = *this;
  // -1 already means no limit, so limit(-1) is stored as -2 to stay distinct.
  q.limit_ = n < 0 ? -2 : n;  // a negative limit is refused when the query runs
  q.limitToLast_ = false;
  return q;
}

Query Query::limitToLast(int n) const {
  Query q = limit(n);
  // Must follow limit(), which clears the flag; whichever of the two is called last wins.
  q.limitToLast_ = true;
  return q;
}

WriteBatch& WriteBatch::set(const QString& path, Map data, SetOptions options) {
  writes_.push_back(Write{Write::Kind::Set, path, std::move(data), std::move(options)});
  return *this;
}

WriteBatch& WriteBatch::update(const QString& path, Map fields) {
  writes_.push_back(Write{Write::Kind::Update, path, std::move(fields), {}});
  return *this;
}

WriteBatch& WriteBatch::remove(const QString& path) {
  writes_.push_back(Write{Write::Kind::Delete, path, {}, {}});
  return *this;
}

WriteBatch& WriteBatch::create(const QString& path, Map data) {
  writes_.push_back(Write{Write::Kind::Create, path, std::move(data), {}});
  return *this;
}

bool isValidDocumentPath(const QString& path) { return validSegments(path, true); }
bool isValidCollectionPath(const QString& path) { return validSegments(path, false); }

bool isValidDocumentId(const QString& id) { return storeIdValid(id); }

QString joinPath(std::initializer_list<QString> segments) {
  QStringList parts;
  for (const auto& s : segments) {
    // Each argument must be one segment: an id from outside input never reaches another document.
    if (!isValidDocumentId(s))
      throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("Invalid path segment \"%1\".").arg(s));
    parts.append(s);
  }
  return parts.join(QLatin1Char('/'));
}

QCoro::Task<QStringList> DocumentStore::documentsBelow(QString documentPath) {
  throw CloudError(QStringLiteral("unimplemented"),
                   QStringLiteral("This store cannot list the documents below %1.").arg(documentPath));
  // Never reached, but it makes this function a coroutine, so the error surfaces at co_await
  // rather than at the call.
  co_return {};
}

}  // namespace orv::cloud
