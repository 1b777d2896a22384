#include "platform/cloud/ValueCodec.h"

#include <cstring>

#include "platform/cloud/DocumentStore.h"

namespace orv::cloud::codec {

namespace {

constexpr char kFormat = 1;  // first byte of every encoded document

enum Tag : unsigned char { Null = 0, False, True, Int, Double, String, Time, Bytes, Arr, Obj };

void putVarint(QByteArray& out, quint64 v) {
  while (v >= 0x80) {
    out.append(char((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.append(char(v));
}

template <typename T>
void putRaw(QByteArray& out, T v) {
  char buf[sizeof(T)];
  std::memcpy(buf, &v, sizeof(T));
  out.append(buf, sizeof(T));
}

void putText(QByteArray& out, const QString& s) {
  const QByteArray u = s.toUtf8();
  putVarint(out, quint64(u.size()));
  out.append(u);
}

void putValue(QByteArray& out, const Value& v);

void putMap(QByteArray& out, const Map& m) {
  out.append(char(Obj));
  putVarint(out, quint64(m.size()));
  for (const auto& [k, e] : m) {
    putText(out, k);
    putValue(out, e);
  }
}

void putValue(QByteArray& out, const Value& v) {
  switch (v.type()) {
    case Value::Type::Null:
    case Value::Type::Transform:  // resolved before storing; never written
      out.append(char(Null));
      break;
    case Value::Type::Bool:
      out.append(char(*v.asBool() ? True : False));
      break;
    case Value::Type::Int:
      out.append(char(Int));
      putRaw<qint64>(out, *v.asInt());
      break;
    case Value::Type::Double:
      out.append(char(Double));
      putRaw<double>(out, *v.asDouble());
      break;
    case Value::Type::String:
      out.append(char(String));
      putText(out, *v.asString());
      break;
    case Value::Type::Timestamp: {
      const Timestamp t = *v.asTimestamp();
      out.append(char(Time));
      putRaw<qint64>(out, t.seconds);
      putRaw<qint32>(out, t.nanos);
      break;
    }
    case Value::Type::Bytes:
      out.append(char(Bytes));
      putVarint(out, quint64(v.bytes()->size()));
      out.append(*v.bytes());
      break;
    case Value::Type::Array:
      out.append(char(Arr));
      putVarint(out, quint64(v.array().size()));
      for (const auto& e : v.array()) putValue(out, e);
      break;
    case Value::Type::Map:
      putMap(out, v.map());
      break;
  }
}

struct Reader {
  const char* p;
  const char* end;
  int depth = 0;

  [[noreturn]] static void bad() {
    throw CloudError(QStringLiteral("data-loss"), QStringLiteral("A stored document is damaged."));
  }
  void need(qsizetype n) {
    if (n < 0 || end - p < n) bad();
  }
  unsigned char byte() {
    need(1);
    return static_cast<unsigned char>(*p++);
  }
  quint64 varint() {
    quint64 v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const unsigned char b = byte();
      v |= quint64(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    bad();
  }
  qsizetype length() {
    const quint64 n = varint();
    if (n > quint64(end - p)) bad();
    return qsizetype(n);
  }
  template <typename T>
  T raw() {
    need(sizeof(T));
    T v;
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    return v;
  }
  QString text() {
    const qsizetype n = length();
    QString s = QString::fromUtf8(p, n);
    p += n;
    return s;
  }
  Map map() {
    if (++depth > 100) bad();
    const qsizetype n = length();  // every entry takes at least one byte
    Map m;
    for (qsizetype i = 0; i < n; ++i) {
      QString k = text();
      m.set(k, value());
    }
    --depth;
    return m;
  }
  Value value() {
    switch (byte()) {
      case Null: return Value();
      case False: return Value(false);
      case True: return Value(true);
      case Int: return Value(static_cast<long long>(raw<qint64>()));
      case Double: return Value(raw<double>());
      case String: return Value(text());
      case Time: {
        Timestamp t;
        t.seconds = raw<qint64>();
        t.nanos = raw<qint32>();
        return Value(t);
      }
      case Bytes: {
        const qsizetype n = length();
        QByteArray b(p, n);
        p += n;
        return Value(b);
      }
      case Arr: {
        if (++depth > 100) bad();
        const qsizetype n = length();
        Array a;
        a.reserve(size_t(n));
        for (qsizetype i = 0; i < n; ++i) a.push_back(value());
        --depth;
        return Value(std::move(a));
      }
      case Obj: return Value(map());
      default: bad();
    }
  }
};

}  // namespace

QByteArray encode(const Map& doc) {
  QByteArray out;
  out.reserve(64);
  out.append(kFormat);
  putMap(out, doc);
  return out;
}

Map decode(const char* data, qsizetype size) {
  Reader r{data, data + size};
  if (r.byte() != static_cast<unsigned char>(kFormat) || r.byte() != Obj) Reader::bad();
  Map m = r.map();
  if (r.p != r.end) Reader::bad();
  return m;
}

}  // namespace orv::cloud::codec
