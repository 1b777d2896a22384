#pragma once
// Compact binary encoding of documents for the embedded store: a tag byte per
// value, varint lengths, little-endian numbers. Keeps int vs double, explicit
// nulls and the order of map keys exactly.
#include <QByteArray>

#include "platform/cloud/Value.h"

namespace orv::cloud::codec {

QByteArray encode(const Map& doc);
// Throws CloudError("data-loss") when the bytes are not a valid encoding.
Map decode(const char* data, qsizetype size);
inline Map decode(const QByteArray& bytes) { return decode(bytes.constData(), bytes.size()); }

}  // namespace orv::cloud::codec
