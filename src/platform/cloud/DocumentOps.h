#pragma once
// The document semantics every store implementation shares: the service's total
// order of values, field paths, applying a write (merge, field-path update,
// transforms) to a stored document, and evaluating a query over documents.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/cloud/DocumentStore.h"

namespace orv::cloud::ops {

// Largest document accepted, as the hosted service: 1 MiB.
inline constexpr qsizetype kMaxDocumentBytes = 1024 * 1024;

// Total order: null < bool < number < timestamp < string < bytes < array < map.
// Integers and doubles compare by numeric value (1 == 1.0 in queries); strings
// in code-point order; arrays element by element; maps key by key in sorted order.
int compareValues(const Value& a, const Value& b);
inline bool queryEquals(const Value& a, const Value& b) { return compareValues(a, b) == 0; }
// Code-point order of two texts (the order of their UTF-8 bytes).
int compareText(QStringView a, QStringView b);
// Order of document paths: segment by segment.
int comparePaths(QStringView a, QStringView b);

// Splits a dotted field path; throws CloudError("invalid-argument") for an empty path or segment.
QStringList splitFieldPath(const QString& path);

// Throws "invalid-argument" for a malformed document or collection path.
void requireDocumentPath(const QString& path);
void requireCollectionPath(const QString& path);
// A 20-character auto id of letters and digits (a new document's id).
QString autoDocumentId();
// "users/abc/x" -> "users/abc"; "users/abc" -> "users".
QString parentPath(const QString& documentPath);
QString lastSegment(const QString& path);

// The document after write is applied to before (nullopt: absent). nowMs
// resolves server timestamps. Throws CloudError: "not-found" (update of a
// missing document), "already-exists" (create of an existing one),
// "invalid-argument" (malformed data or field paths).
std::optional<Map> applyWrite(const Write& write, const std::optional<Map>& before, qint64 nowMs);
// Whether applyWrite reads before's content; when not (deletes, creates,
// sets without merge) it needs only to know whether the document exists.
bool readsStoredDocument(const Write& write);
// Whether applyWrite would store write's data exactly as given (a create, or
// a set without merge, holding no transforms); the data is checked as
// applyWrite checks it. When true the caller may store write.data itself.
bool storesDataAsWritten(const Write& write);

// Throws "invalid-argument" for a query the service would refuse.
void validateQuery(const Query& query);
// The effective sort: explicit orders, or the first inequality field when there
// are none; the document path breaks ties in the direction of the last order.
std::vector<OrderBy> effectiveOrders(const Query& query);

// Evaluates one query over many documents (field paths split once).
class QueryMatcher {
 public:
  explicit QueryMatcher(const Query& query);
  // True when data passes every filter and holds every order field.
  bool matches(const Map& data) const;
  // Sorts matching documents into query order and applies limit / limitToLast.
  void orderAndLimit(std::vector<const DocumentSnapshot*>& docs) const;

 private:
  struct Field {
    QStringList segs;
    const Filter* filter = nullptr;
    bool descending = false;
  };
  const Query& query_;
  std::vector<Field> filters_;
  std::vector<Field> orders_;
};

bool matches(const Query& query, const Map& data);
void orderAndLimit(const Query& query, std::vector<DocumentSnapshot>& docs);
// The value at pre-split field path segs; nullptr when missing.
const Value* lookup(const Map& data, const QStringList& segs);
// The changes from previous to current results (both in query order).
std::vector<DocumentChange> diffResults(const std::vector<DocumentSnapshot>& previous,
                                        const std::vector<DocumentSnapshot>& current);

}  // namespace orv::cloud::ops
