#pragma once
// The indexes of the embedded store: for each collection id, the fields the
// app's queries filter and order on, equality fields first. The store keeps
// one SQLite index per entry over every collection of that id (a user's
// sub-collections included), so such a query reads only the index range of
// its result.
//
// How to add one: when a query filters or orders a collection on fields that
// no entry below covers, add {collection id, {equality fields..., the order
// or range field}}. A query without an index still gives the same results
// (SQLite scans its collection), only slower in large collections.
#include <QString>
#include <QStringList>
#include <vector>

namespace orv::backend {

struct QueryIndex {
  QString collectionId;
  QStringList fields;  // dotted paths allowed
};

const std::vector<QueryIndex>& queryIndexes();

}  // namespace orv::backend
