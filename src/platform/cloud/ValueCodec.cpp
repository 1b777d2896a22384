/*
 * Converts document maps to and from a compact binary form: a format byte, then a tagged root map
 * in which each value is a tag byte followed by its payload, with lengths and counts as varints.
 * encode() and Writer share the put functions and so produce the same layout. On the reading side,
 * Reader builds values and throws on damage, skipValue() uses it to check bytes without building
 * anything, and FieldScanner lets findField() reach one field without exceptions. A change to a
 * tag or payload has to be made in all of these together.
 */
#include "platform/cloud/ValueCodec.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/cloud/DocumentStore.h"

namespace orv::cloud::codec {

namespace {

constexpr char kFormat = 1;  // first byte of every encoded document

// These numbers are part of the stored bytes, so existing ones must not be renumbered. Booleans
// live in the tag itself and have no payload. The document {a: true} is the bytes 1, 9, 1, 1,
// 0x61, 2: format, Obj, one entry, key length, "a", True.
enum Tag : unsigned char { Null = 0, False, True, Int, Double, String, Time, Bytes, Arr, Obj };

void putVarint(QByteArray& out, quint64 v) {
  // Seven bits per byte, lowest first, with the high bit set while more follow. 300 becomes 0xAC
  // 0x02: its low bits 0x2C with the high bit set, then 300 >> 7 = 2.
  while (v >= 0x80) {
    out.append(char((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.append(char(v));
}

template <typename T>
void putRaw(QByteArray& out, T v) {
  // Writes the value's bytes as they lie in memory, with a fixed width; memcpy in the readers
  // restores them without needing aligned data.
  char buf[sizeof(T)];
  std::memcpy(buf, &v, sizeof(T));
  out.append(buf, sizeof(T));
}

void putText(QByteArray& out, const QString& s) {
  // ASCII text (keys, ids, most values) goes in byte by byte, without a UTF-8 copy.
  const QChar* c = s.constData();
  const qsizetype n = s.size();
  bool ascii = true;
  for (qsizetype i = 0; i < n && ascii; ++i) ascii = c[i].unicode() < 0x80;
  if (!ascii) {
    const QByteArray u = s.toUtf8();
    // The length counts UTF-8 bytes, not QChars: "é" is one QChar but is written with length 2. In
    // the ASCII branch the two counts are the same.
    putVarint(out, quint64(u.size()));
    out.append(u);
    return;
  }
  putVarint(out, quint64(n));
  const qsizetype at = out.size();
  out.resize(at + n);
  char* dst = out.data() + at;
  for (qsizetype i = 0; i < n; ++i) dst[i] = char(c[i].unicode());
}

void putValue(QByteArray& out, const Value& v);

void putMap(QByteArray& out, const Map& m) {
  // Entries go out in written order, so two maps that compare equal can still encode to different
  // bytes.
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
  // The next unread byte. Every read checks against end before moving it, and the buffer must
  // outlive the Reader.
  const char* p;
  const char* end;
  int depth = 0;

  [[noreturn]] static void bad() {
    throw CloudError(QStringLiteral("data-loss"), QStringLiteral("A stored document is damaged."));
  }
  void need(qsizetype n) {
    // Compares with the bytes left rather than computing p + n, which could point beyond the
    // buffer.
    if (n < 0 || end - p < n) bad();
  }
  unsigned char byte() {
    need(1);
    return static_cast<unsigned char>(*p++);
  }
  quint64 varint() {
    quint64 v = 0;
    // Allows at most ten bytes, for shifts 0 to 63. If the tenth still has its high bit set, the
    // number counts as damaged.
    for (int shift = 0; shift < 64; shift += 7) {
      const unsigned char b = byte();
      v |= quint64(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    bad();
  }
  qsizetype length() {
    const quint64 n = varint();
    // Serves for counts as well as byte lengths: an element takes at least one byte, so a count
    // above the remaining bytes cannot be right. It also ensures that the conversion to qsizetype
    // cannot overflow.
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
  // A key: the same few keys recur in every document of a collection, so
  // recent ones are kept (per thread) and shared instead of converted again.
  QString key() {
    const qsizetype n = length();
    struct Recent {
      QByteArray utf8;
      QString text;
    };
    // A ring of 32 keys that overwrites its oldest entry. Each thread has its own, so no lock is
    // needed, and a hit returns a QString that shares its data with the cached one.
    static thread_local std::array<Recent, 32> recent;
    static thread_local unsigned next = 0;
    // Longer keys bypass the cache, which bounds the memory it holds and the bytes compared per
    // lookup.
    const bool keep = n <= 40;
    if (keep)
      for (const Recent& r : recent)
        if (r.utf8.size() == n && std::memcmp(r.utf8.constData(), p, size_t(n)) == 0) {
          p += n;
          return r.text;
        }
    QString s = QString::fromUtf8(p, n);
    if (keep) recent[next++ % recent.size()] = Recent{QByteArray(p, n), s};
    p += n;
    return s;
  }
  Map map() {
    // Counts open maps and arrays together and is lowered again on leaving, so siblings do not add
    // up. The limit keeps deeply nested input from exhausting the stack through recursion.
    if (++depth > 100) bad();
    const qsizetype n = length();  // every entry takes at least one byte
    Map m;
    // Reserved up to a bound: the count is the sender's word until the entries are read.
    m.reserve(std::min<qsizetype>(n, 64));
    // A repeated key replaces the earlier value (Map::set); large maps find
    // repeats through a hash rather than a scan per key.
    QHash<QString, int> seen;
    for (qsizetype i = 0; i < n; ++i) {
      QString k = key();
      // Up to 16 entries, set() scans the few keys directly and the hash stays empty.
      if (n <= 16) {
        m.set(k, value());
        continue;
      }
      const auto it = seen.constFind(k);
      if (it == seen.constEnd()) {
        // Stores the position the entry is about to take, so size() must be read before the
        // append. A later repeat of the key overwrites that position through at(), which leaves
        // the order unchanged.
        seen.insert(k, m.size());
        m.append(std::move(k), value());
      } else {
        m.at(*it) = value();
      }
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
        a.reserve(size_t(std::min<qsizetype>(n, 1024)));  // the count is the sender's word
        for (qsizetype i = 0; i < n; ++i) a.push_back(value());
        --depth;
        return Value(std::move(a));
      }
      case Obj: return Value(map());
      default: bad();
    }
  }
};

// Walks one value without building it; false for bytes that are not one.
bool skipValue(Reader& r) {
  switch (r.byte()) {
    case Null:
    case False:
    case True: return true;
    case Int:
    // The fixed widths must match what putValue() writes: 8 bytes for a number, and 8 + 4 for the
    // seconds and nanos of a time.
    case Double: r.need(8); r.p += 8; return true;
    case Time: r.need(12); r.p += 12; return true;
    case String:
    // length() first moves p past the varint and the sum is applied afterwards; C++17 evaluates
    // the right side of += before the left.
    case Bytes: r.p += r.length(); return true;
    case Arr: {
      if (++r.depth > 100) return false;
      const qsizetype n = r.length();
      for (qsizetype i = 0; i < n; ++i)
        if (!skipValue(r)) return false;
      --r.depth;
      return true;
    }
    case Obj: {
      if (++r.depth > 100) return false;
      const qsizetype n = r.length();
      for (qsizetype i = 0; i < n; ++i) {
        // Steps over the key, which is stored as length and bytes without a tag.
        r.p += r.length();
        if (!skipValue(r)) return false;
      }
      --r.depth;
      return true;
    }
    default: return false;
  }
}

}  // namespace

bool isValid(const char* data, qsizetype size) {
  if (size < 2 || data[0] != kFormat || data[1] != char(Obj)) return false;
  // Starts at the Obj tag rather than after it, because skipValue() reads the tag itself.
  Reader r{data + 1, data + size};
  try {
    // The walk must end exactly at the last byte, so trailing bytes make the document invalid, as
    // in decode().
    return skipValue(r) && r.p == r.end;
  } catch (const CloudError&) {
    return false;  // ran past the end
  }
}

Writer::Writer(int entries) {
  out_.reserve(256);
  out_.append(kFormat);
  // Opens the root map. Counts are written ahead of the content, so the caller must then write
  // exactly that many key and value pairs, and likewise for each nested map() or array().
  map(entries);
}

void Writer::key(const QString& key) { putText(out_, key); }
void Writer::value(const Value& value) { putValue(out_, value); }

void Writer::array(int elements) {
  out_.append(char(Arr));
  putVarint(out_, quint64(elements));
}

void Writer::map(int entries) {
  out_.append(char(Obj));
  putVarint(out_, quint64(entries));
}

bool Writer::encodedMap(const QByteArray& document) {
  // Checked before anything is appended, so on false the output is unchanged and the caller can
  // still write another value in its place.
  if (!isValid(document.constData(), document.size())) return false;
  out_.append(document.constData() + 1, document.size() - 1);  // without the format byte
  return true;
}

QByteArray encode(const Map& doc) {
  QByteArray out;
  out.reserve(64);
  out.append(kFormat);
  putMap(out, doc);
  return out;
}

Map decode(const char* data, qsizetype size) {
  Reader r{data, data + size};
  // The two byte() calls consume the format byte and the root tag in this order; || guarantees the
  // sequence.
  if (r.byte() != static_cast<unsigned char>(kFormat) || r.byte() != Obj) Reader::bad();
  Map m = r.map();
  if (r.p != r.end) Reader::bad();
  return m;
}

}  // namespace orv::cloud::codec

namespace orv::cloud::codec {

namespace {

// Walks an encoding without building values; any damage ends the walk (ok = false).
struct FieldScanner {
  const unsigned char* p;
  const unsigned char* end;
  bool ok = true;

  bool need(quint64 n) {
    // A failure is sticky: once ok is false each later need() fails too, so callers may chain
    // reads and test the result at the end.
    if (!ok || quint64(end - p) < n) ok = false;
    return ok;
  }
  quint64 varint() {
    quint64 v = 0;
    for (int shift = 0; shift < 64 && need(1); shift += 7) {
      const unsigned char b = *p++;
      v |= quint64(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    ok = false;
    return 0;
  }
  // Skips one value whose tag was read; depth bounds nesting as decode() does.
  void skip(unsigned char tag, int depth) {
    if (depth > 100) {
      ok = false;
      return;
    }
    switch (tag) {
      case Null: case False: case True: return;
      case Int: case Double: if (need(8)) p += 8; return;
      case Time: if (need(12)) p += 12; return;
      case String: case Bytes: {
        const quint64 n = varint();
        if (need(n)) p += n;
        return;
      }
      case Arr: {
        const quint64 n = varint();
        // need(1) also stops the loop when a nested skip has failed, so an exaggerated count ends
        // with the data instead of running to n.
        for (quint64 i = 0; i < n && need(1); ++i) skip(*p++, depth + 1);
        return;
      }
      case Obj: {
        const quint64 n = varint();
        for (quint64 i = 0; i < n && ok; ++i) {
          const quint64 k = varint();
          if (!need(k)) return;
          p += k;
          if (need(1)) skip(*p++, depth + 1);
        }
        return;
      }
      default: ok = false;
    }
  }
};

}  // namespace

// Follows the path one map level per segment and skips over the other values. For {"a", "b"} it
// finds "a" in the root, then reads the map behind it and looks for "b". An empty path, a missing
// key or damage met on the way returns out as constructed. Bytes after the matched field are not
// examined.
RawField findField(const char* data, qsizetype size, const std::vector<QByteArray>& segs) {
  RawField out;
  if (segs.empty() || size < 2) return out;
  FieldScanner s{reinterpret_cast<const unsigned char*>(data), reinterpret_cast<const unsigned char*>(data) + size};
  if (*s.p++ != static_cast<unsigned char>(kFormat)) return out;
  unsigned char tag = *s.p++;
  for (size_t depth = 0; depth < segs.size(); ++depth) {
    if (tag != Obj) return out;  // a path through a value that is not a map
    const QByteArray& want = segs[depth];
    const quint64 n = s.varint();
    bool found = false;
    for (quint64 i = 0; i < n && s.ok; ++i) {
      const quint64 k = s.varint();
      if (!s.need(k)) return out;
      // Comparing lengths first keeps memcmp inside both buffers. Segments are matched byte for
      // byte against the stored UTF-8 keys.
      const bool match = k == quint64(want.size()) && std::memcmp(s.p, want.constData(), size_t(k)) == 0;
      s.p += k;
      if (!s.need(1)) return out;
      const unsigned char t = *s.p++;
      if (match) {
        // Keys are unique within a map (Map::set replaces), so the first match is the field.
        tag = t;
        found = true;
        break;
      }
      s.skip(t, int(depth) + 1);
    }
    if (!found || !s.ok) return out;
  }
  // Works for each fixed-width field, since the size comes from the target. The kind is set only
  // after a successful read, so a truncated number is not reported as a value.
  const auto readRaw = [&s](auto& v) {
    if (!s.need(sizeof v)) return false;
    std::memcpy(&v, s.p, sizeof v);
    s.p += sizeof v;
    return true;
  };
  switch (tag) {
    case Null: out.kind = RawField::Kind::Null; break;
    case False: case True: out.kind = RawField::Kind::Bool; out.boolean = tag == True; break;
    case Int: if (readRaw(out.integer)) out.kind = RawField::Kind::Int; break;
    case Double: if (readRaw(out.number)) out.kind = RawField::Kind::Double; break;
    case Time:
      // For a timestamp, integer holds the seconds. The && reads them in the stored order, seconds
      // before nanos.
      if (readRaw(out.integer) && readRaw(out.nanos)) out.kind = RawField::Kind::Timestamp;
      break;
    case String: case Bytes: {
      const quint64 n = s.varint();
      if (!s.need(n)) break;
      // Points into the caller's data without copying, so the result may be used only while that
      // buffer is alive and unchanged.
      out.bytes = reinterpret_cast<const char*>(s.p);
      out.size = qsizetype(n);
      out.kind = tag == String ? RawField::Kind::String : RawField::Kind::Bytes;
      break;
    }
    // For arrays and maps only the kind is reported; their contents need decode() or a longer
    // path.
    case Arr: out.kind = RawField::Kind::Array; break;
    case Obj: out.kind = RawField::Kind::Map; break;
    default: break;
  }
  return out;
}

}  // namespace orv::cloud::codec
