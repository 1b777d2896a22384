#pragma once
// Index keys of document fields: bytes whose byte order (bytea's, memcmp) is
// the store's order of values (kinds first: null, booleans, NaN, numbers,
// timestamps, texts, bytes, arrays, maps; within a kind as the query matcher
// compares), and which are equal exactly when the values are equal in a
// query. The server keeps one per indexed field in the documents' key
// columns, so that PostgreSQL filters, orders and limits a query over an
// index with the same result as the matcher.
#include <QByteArray>

#include "platform/cloud/Value.h"

namespace orv::server::keys {

// The first byte of every key: its kind. A kind's keys lie in [kind, kind + 1).
enum Kind : unsigned char {
  KindNull = 0x05,
  KindBool = 0x10,
  KindNaN = 0x19,
  KindNumber = 0x20,
  KindTimestamp = 0x30,
  KindString = 0x40,
  KindBytes = 0x50,
  KindArray = 0x60,
  KindMap = 0x70,
};

QByteArray encode(const cloud::Value& value);
Kind kindOf(const cloud::Value& value);
// The one-byte key that starts kind k (its lower bound).
inline QByteArray kindStart(unsigned k) { return QByteArray(1, char(k)); }

}  // namespace orv::server::keys
