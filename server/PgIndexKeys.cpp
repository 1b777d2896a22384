#include "server/PgIndexKeys.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "platform/cloud/DocumentOps.h"

namespace orv::server::keys {

using cloud::Value;

namespace {

void keyPutBigEndian(QByteArray& out, quint64 v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += char(v >> (8 * i));
}

// Texts as their UTF-16 units, two bytes each, with the surrogates lifted
// above U+E000..U+FFFF: the order of code points, as the matcher compares.
void keyPutText(QByteArray& out, QStringView s) {
  out.reserve(out.size() + 2 * s.size());
  for (QChar c : s) {
    char16_t u = c.unicode();
    if (u >= 0xD800) u = u >= 0xE000 ? char16_t(u - 0x800) : char16_t(u + 0x2000);
    out += char(u >> 8);
    out += char(u & 0xFF);
  }
}

// A number: its double (IEEE bits made sortable), then how far an integer is
// from that double (integers beyond 2^53 are not all doubles).
void keyPutNumber(QByteArray& out, const Value& v) {
  double d = v.isInt() ? double(*v.asInt()) : *v.asDouble();
  if (d == 0) d = 0;  // -0 equals 0
  quint64 bits = std::bit_cast<quint64>(d);
  bits = (bits >> 63) ? ~bits : bits ^ (quint64(1) << 63);
  keyPutBigEndian(out, bits, 8);
  qint32 delta = 0;
  if (v.isInt()) {
    const qint64 i = *v.asInt();
    delta = d >= 9.2233720368547758e18 ? qint32((i - std::numeric_limits<qint64>::max()) - 1) : qint32(i - qint64(d));
  }
  keyPutBigEndian(out, quint32(delta) ^ (quint32(1) << 31), 4);
}

// Inside arrays and maps each part is escaped (0x00 → 0x00 0xFF) and ends
// with 0x00 0x01, and the whole ends with 0x00 0x00, so that a shorter
// array or map sorts first and a part never runs into the next.
void keyPutPart(QByteArray& out, const QByteArray& part) {
  for (char c : part) {
    out += c;
    if (c == 0) out += char(0xFF);
  }
  out += char(0);
  out += char(1);
}

void keyPut(QByteArray& out, const Value& v) {
  out += char(kindOf(v));
  switch (v.type()) {
    case Value::Type::Null:
    case Value::Type::Transform: return;
    case Value::Type::Bool: out += char(*v.asBool() ? 1 : 0); return;
    case Value::Type::Int:
    case Value::Type::Double:
      if (kindOf(v) == KindNumber) keyPutNumber(out, v);
      return;
    case Value::Type::Timestamp: {
      const cloud::Timestamp t = *v.asTimestamp();
      keyPutBigEndian(out, quint64(t.seconds) ^ (quint64(1) << 63), 8);
      keyPutBigEndian(out, quint32(t.nanos) ^ (quint32(1) << 31), 4);
      return;
    }
    case Value::Type::String: keyPutText(out, *v.stringPtr()); return;
    case Value::Type::Bytes: out += *v.bytes(); return;
    case Value::Type::Array:
      for (const Value& e : v.array()) keyPutPart(out, encode(e));
      out += QByteArray(2, char(0));
      return;
    case Value::Type::Map: {
      QStringList names = v.map().keys();
      std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return cloud::ops::compareText(a, b) < 0; });
      for (const QString& name : names) {
        QByteArray text;
        keyPutText(text, name);
        keyPutPart(out, text);
        keyPutPart(out, encode(v.map().value(name)));
      }
      out += QByteArray(2, char(0));
      return;
    }
  }
}

}  // namespace

Kind kindOf(const Value& v) {
  switch (v.type()) {
    case Value::Type::Null: return KindNull;
    case Value::Type::Bool: return KindBool;
    case Value::Type::Int: return KindNumber;
    case Value::Type::Double: return std::isnan(*v.asDouble()) ? KindNaN : KindNumber;
    case Value::Type::Timestamp: return KindTimestamp;
    case Value::Type::String: return KindString;
    case Value::Type::Bytes: return KindBytes;
    case Value::Type::Array: return KindArray;
    case Value::Type::Map:
    case Value::Type::Transform: return KindMap;
  }
  return KindMap;
}

QByteArray encode(const Value& v) {
  QByteArray out;
  keyPut(out, v);
  return out;
}

}  // namespace orv::server::keys
