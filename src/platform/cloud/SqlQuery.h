#pragma once
// Queries of the embedded store as SQL over its docs and indexed_docs tables. Two SQL functions
// read one field of a stored document without decoding it:
//   orv_field_rank(data, 'a.b')  the kind of the value, in the order of kinds
//                                (null 0, bool 10, NaN 19, number 20,
//                                timestamp 30, string 40, bytes 50, array 60,
//                                map 70); NULL when the field is missing
//   orv_field_value(data, 'a.b') the value, ordered as the store orders it
//                                within its kind (numbers, texts by code
//                                point, timestamps and bytes as sortable
//                                blobs); NULL for null, NaN, arrays and maps
// Expression indexes over these (one per QueryIndex, partial on the collection
// id) let SQLite answer an equality / range / order query from the index range
// of its result. They are built on the indexed_docs table, not on docs: it
// holds a copy of each document of an indexed collection id, so that writing
// a document of any other collection leaves the indexes alone. The indexes
// end with the document itself: a query served by one reads its rows from the
// index range alone. The functions are part of the file format: every connection that
// writes the store must register them, and what they return for a stored
// document must never change.
#include <QByteArray>
#include <QString>
#include <vector>

#include "platform/cloud/DocumentStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orv::cloud::sql {

// Registers the field functions on db; returns an SQLite result code.
int registerFunctions(sqlite3* db);

struct IndexDefinition {
  QString collectionId;
  QStringList fields;
};

// The index's name ("docs_by_...") and the statement that creates it, exactly
// as SQLite keeps it in sqlite_master (so a changed definition is noticed).
QString indexName(const IndexDefinition& index);
QByteArray createIndexSql(const IndexDefinition& index);

// The fields the indexes of collection id cid hold: those
// of every index of cid, in definition order (empty: cid has no index).
QStringList keyFields(const std::vector<IndexDefinition>& indexes, const QString& cid);

// A value bound into a query.
struct Param {
  enum class Kind { Int, Double, Text, Blob } kind = Kind::Int;
  qint64 integer = 0;
  double number = 0;
  QByteArray bytes;  // Text (UTF-8) and Blob
};

// A query as one SELECT of (parent, id, data) rows.
struct Plan {
  QByteArray sql;
  std::vector<Param> params;
  // Every filter is in the SQL (else the rows are candidates, filtered after).
  bool exact = false;
  // The SQL orders the rows and applies the query's limit (limitToLast: in
  // reverse query order). Only for exact queries of one collection.
  bool limited = false;
  // A filter that no value passes (x < null): the result is empty.
  bool none = false;
};

// Plans query; indexes are the store's definitions (their collection id lets
// the planner use a partial index). unlimited: never push the limit down.
Plan plan(const Query& query, const std::vector<IndexDefinition>& indexes, bool unlimited = false);

// Binds plan's parameters to stmt (from ?1).
void bind(sqlite3_stmt* stmt, const Plan& plan);

// False for values the SQL cannot order among themselves (arrays and maps).
bool orderedInSql(const Value& v);

}  // namespace orv::cloud::sql
