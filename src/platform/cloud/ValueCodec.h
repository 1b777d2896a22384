#pragma once
// Compact binary encoding of documents for the embedded store: a tag byte per
// value, varint lengths, little-endian numbers. Keeps int vs double, explicit
// nulls and the order of map keys exactly.
#include <QByteArray>
#include <vector>

#include "platform/cloud/Value.h"

namespace orv::cloud::codec {

QByteArray encode(const Map& doc);
// Throws CloudError("data-loss") when the bytes are not a valid encoding.
Map decode(const char* data, qsizetype size);
inline Map decode(const QByteArray& bytes) { return decode(bytes.constData(), bytes.size()); }

// Whether the bytes are a valid encoding of a document (walked without
// building its values).
bool isValid(const char* data, qsizetype size);

// An encoding written piece by piece, so that documents already encoded (a
// store's rows) go in as they are: the result is what encode() makes of the
// same map. Counts are given before the entries they announce.
class Writer {
 public:
  explicit Writer(int entries);  // the outer map and its number of entries
  void key(const QString& key);
  void value(const Value& value);
  void array(int elements);  // an array value; its elements follow as values
  void map(int entries);     // a map value; its entries follow
  // A map value given as a document's encoding (encode()'s output); false,
  // and nothing written, when the bytes are not a valid one.
  bool encodedMap(const QByteArray& document);
  QByteArray take() { return std::move(out_); }

 private:
  QByteArray out_;
};

}  // namespace orv::cloud::codec

namespace orv::cloud::codec {

// A field found in an encoded document without decoding it (for the store's
// SQL functions, which run once per indexed field of every written document).
struct RawField {
  enum class Kind { Missing, Null, Bool, Int, Double, String, Timestamp, Bytes, Array, Map };
  Kind kind = Kind::Missing;
  bool boolean = false;
  qint64 integer = 0;    // Int; Timestamp seconds
  double number = 0;     // Double
  qint32 nanos = 0;      // Timestamp
  const char* bytes = nullptr;  // String (UTF-8) and Bytes
  qsizetype size = 0;
};

// The value at the field path segs (a dotted path split at its dots) of an
// encoded document; Kind::Missing when absent or when the bytes are damaged.
RawField findField(const char* data, qsizetype size, const std::vector<QByteArray>& segs);

}  // namespace orv::cloud::codec
