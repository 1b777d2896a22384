/*
 * Turns queries, writes and snapshots into Maps that the value codec can put in one binary frame,
 * and turns them back. Encoding a write lifts its field transforms out of a copy of the data into
 * a list of key paths; decoding puts each one back where a null holds its place. Answers that
 * carry documents are not built as a Map first: they are streamed through codec::Writer, so rows
 * that are already encoded go in without being decoded.
 */
#include "platform/cloud/WireFormat.h"

#include <algorithm>

#include "platform/cloud/DocumentOps.h"
#include "platform/cloud/ValueCodec.h"

namespace orv::cloud::wire {

namespace {

CloudError wireInvalid(const QString& why) { return CloudError(QStringLiteral("invalid-argument"), why); }

// Replaces each transform in m by null and lists it with the keys that lead to it.
void wireExtractTransforms(Map& m, Array& keysSoFar, Array& out) {
  // For {a: {b: increment 2}, c: 1}, m becomes {a: {b: null}, c: 1} and out gains an entry with p
  // = [a, b] and o = 2. keysSoFar is one stack shared by the whole recursion: pushed before a
  // descent and popped after it, so siblings start from the same prefix.
  for (auto& [key, v] : m) {
    if (const Transform* t = v.transform()) {
      Array keys = keysSoFar;
      keys.push_back(key);
      Map entry{{QStringLiteral("p"), std::move(keys)}, {QStringLiteral("k"), int(t->kind)}};
      if (t->operand) entry.set(QStringLiteral("o"), *t->operand);
      out.push_back(std::move(entry));
      // Must come last, because it destroys the transform that t points to.
      v = Value();
    } else if (Map* inner = v.mapPtr()) {
      keysSoFar.push_back(key);
      wireExtractTransforms(*inner, keysSoFar, out);
      keysSoFar.pop_back();
    } else if (const Array* a = v.arrayPtr()) {
      for (const Value& e : *a)
        if (e.isTransform()) throw wireInvalid(QStringLiteral("Field transforms are not supported inside arrays."));
    }
  }
}

// Rebuilds one entry of the "t" list. A missing kind (-1) or an operand of the wrong type leaves
// the switch and ends in the throw. Int and double increments are kept apart.
Value wireTransform(const Map& entry) {
  const qint64 kind = integer(entry, QStringLiteral("k"), -1);
  const Value& operand = entry.value(QStringLiteral("o"));
  switch (Transform::Kind(kind)) {
    case Transform::Kind::ServerTimestamp: return Value::serverTimestamp();
    case Transform::Kind::Increment:
      if (operand.isInt()) return Value::increment(*operand.asInt());
      if (operand.isDouble()) return Value::increment(*operand.asDouble());
      break;
    case Transform::Kind::ArrayUnion:
      if (operand.isArray()) return Value::arrayUnion(operand.array());
      break;
    case Transform::Kind::ArrayRemove:
      if (operand.isArray()) return Value::arrayRemove(operand.array());
      break;
    case Transform::Kind::Delete: return Value::deleteField();
  }
  throw wireInvalid(QStringLiteral("Malformed field transform."));
}

void wirePutTransform(Map& data, const Array& keys, Value transform) {
  if (keys.empty()) throw wireInvalid(QStringLiteral("Malformed field transform."));
  Map* at = &data;
  // Stops one key short, so that at ends on the map that holds the last key: for [a, b] it takes a
  // single step, into a.
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    Value* next = at->find(keys[i].toString());
    if (!next || !next->isMap()) throw wireInvalid(QStringLiteral("Malformed field transform."));
    at = next->mapPtr();
  }
  const QString last = keys.back().toString();
  // The null left by wireExtractTransforms has to be there already; a transform may replace a key
  // of the data but not add one.
  if (!at->contains(last)) throw wireInvalid(QStringLiteral("Malformed field transform."));
  at->set(last, std::move(transform));
}

}  // namespace

QByteArray encodeMessage(const Map& message) { return codec::encode(message); }

// Gives the codec's failure the code that callers of this format expect for a bad frame.
Map decodeMessage(const QByteArray& frame) {
  try {
    return codec::decode(frame);
  } catch (const CloudError&) {
    throw wireInvalid(QStringLiteral("Malformed message."));
  }
}

QString text(const Map& m, const QString& key) { return m.value(key).toString(); }

// The type must match exactly: a double 3.0 gives fallback, not 3.
qint64 integer(const Map& m, const QString& key, qint64 fallback) {
  const Value& v = m.value(key);
  return v.isInt() ? *v.asInt() : fallback;
}

Map encodeQuery(const Query& query) {
  Array filters, orders;
  for (const Filter& f : query.filters())
    filters.push_back(Map{{QStringLiteral("f"), f.field}, {QStringLiteral("o"), int(f.op)}, {QStringLiteral("v"), f.value}});
  for (const OrderBy& o : query.orders()) orders.push_back(Map{{QStringLiteral("f"), o.field}, {QStringLiteral("d"), o.descending}});
  return Map{{QStringLiteral("c"), query.collection()},   {QStringLiteral("g"), query.isCollectionGroup()},
             {QStringLiteral("f"), std::move(filters)},   {QStringLiteral("o"), std::move(orders)},
             {QStringLiteral("l"), query.limitCount()},   {QStringLiteral("ll"), query.isLimitToLast()}};
}

Query decodeQuery(const Map& m) {
  const QString collection = text(m, QStringLiteral("c"));
  Query q = m.value(QStringLiteral("g")).toBool() ? Query::collectionGroup(collection) : Query(collection);
  for (const Value& f : m.value(QStringLiteral("f")).array()) {
    const qint64 op = integer(f.map(), QStringLiteral("o"), -1);
    // Checked before the cast, so a missing or out-of-range number never becomes a FilterOp. An
    // operator added after In needs this bound raised.
    if (op < 0 || op > qint64(FilterOp::In)) throw wireInvalid(QStringLiteral("Malformed query filter."));
    q = q.where(text(f.map(), QStringLiteral("f")), FilterOp(op), f.map().value(QStringLiteral("v")));
  }
  for (const Value& o : m.value(QStringLiteral("o")).array())
    q = q.orderBy(text(o.map(), QStringLiteral("f")), o.map().value(QStringLiteral("d")).toBool());
  const qint64 limit = integer(m, QStringLiteral("l"), -1);
  // -1, also the result of a missing "l", means that no limit is set on the query.
  if (limit != -1) {
    // Brings the number into the range of int without ever producing -1: 5000000000 becomes
    // 1073741824, and -7 becomes -2.
    const int n = int(std::clamp<qint64>(limit, -2, qint64(1) << 30));
    q = m.value(QStringLiteral("ll")).toBool() ? q.limitToLast(n) : q.limit(n);
  }
  return q;
}

Array encodeWrites(const std::vector<Write>& writes) {
  Array out;
  out.reserve(writes.size());
  for (const Write& w : writes) {
    // A copy, since the extraction overwrites transforms in place and the caller's writes are
    // const.
    Map data = w.data;
    Array transforms, keys;
    wireExtractTransforms(data, keys, transforms);
    Map e{{QStringLiteral("k"), int(w.kind)}, {QStringLiteral("p"), w.path}, {QStringLiteral("d"), std::move(data)}};
    // The optional entries are left out when they hold nothing; decodeWrites reads their absence
    // as no transforms, no merge and no merge fields.
    if (!transforms.empty()) e.set(QStringLiteral("t"), std::move(transforms));
    if (w.options.merge) e.set(QStringLiteral("m"), true);
    if (!w.options.mergeFields.isEmpty()) e.set(QStringLiteral("mf"), Value::fromStringList(w.options.mergeFields));
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<Write> decodeWrites(const Array& encoded) {
  std::vector<Write> out;
  out.reserve(encoded.size());
  for (const Value& v : encoded) {
    const Map& e = v.map();
    const qint64 kind = integer(e, QStringLiteral("k"), -1);
    if (kind < 0 || kind > qint64(Write::Kind::Create)) throw wireInvalid(QStringLiteral("Malformed write."));
    Write w;
    w.kind = Write::Kind(kind);
    w.path = text(e, QStringLiteral("p"));
    w.data = e.value(QStringLiteral("d")).map();
    // Runs after w.data is set, as each key path is looked up in that data.
    for (const Value& t : e.value(QStringLiteral("t")).array())
      wirePutTransform(w.data, t.map().value(QStringLiteral("p")).array(), wireTransform(t.map()));
    w.options.merge = e.value(QStringLiteral("m")).toBool();
    w.options.mergeFields = e.value(QStringLiteral("mf")).toStringList();
    out.push_back(std::move(w));
  }
  return out;
}

Map encodeSnapshot(const DocumentSnapshot& doc) { return encodeSnapshot(DocumentSnapshot(doc)); }

Map encodeSnapshot(DocumentSnapshot&& doc) {
  Map m{{QStringLiteral("p"), std::move(doc.path)}, {QStringLiteral("e"), doc.exists}};
  // A missing document has no "d" entry at all. putSnapshot has to keep to the same keys, order
  // and rule.
  if (doc.exists) m.set(QStringLiteral("d"), std::move(doc.data));
  return m;
}

DocumentSnapshot decodeSnapshot(Map&& m) {
  DocumentSnapshot s;
  s.path = text(m, QStringLiteral("p"));
  // The id does not travel; it is derived from the path.
  s.id = ops::lastSegment(s.path);
  s.exists = m.value(QStringLiteral("e")).toBool();
  // Moves the data out of m, which is why this overload takes an rvalue. Without a map under "d"
  // the snapshot's data stays empty.
  if (Value* d = m.find(QStringLiteral("d")))
    if (Map* data = d->mapPtr()) s.data = std::move(*data);
  return s;
}

namespace {
// An answer's head entries, then key, whose value the caller writes.
codec::Writer answerWriter(const Map& head, const QString& key) {
  // The count goes first and includes key: a head of 2 entries announces 3. The caller must
  // therefore write exactly one value afterwards.
  codec::Writer w(head.size() + 1);
  for (const auto& [k, value] : head) {
    w.key(k);
    w.value(value);
  }
  w.key(key);
  return w;
}

// A snapshot as encodeSnapshot writes it.
void putSnapshot(codec::Writer& w, const EncodedDocument& d, bool exists) {
  // Has to match the keys written below: p, e and d, or only p and e for a missing document.
  w.map(exists ? 3 : 2);
  w.key(QStringLiteral("p"));
  w.value(d.path);
  w.key(QStringLiteral("e"));
  w.value(exists);
  if (!exists) return;
  w.key(QStringLiteral("d"));
  // An empty encoding selects data. When encodedMap refuses the bytes, the count and the key "d"
  // are already written, so the half-made answer has to be abandoned by throwing.
  if (d.encoded.isEmpty())
    w.value(d.data);
  else if (!w.encodedMap(d.encoded))
    throw CloudError(QStringLiteral("data-loss"), QStringLiteral("A stored document is damaged."));
}
}  // namespace

QByteArray encodeDocumentsAnswer(const Map& head, const std::vector<EncodedDocument>& docs) {
  codec::Writer w = answerWriter(head, QStringLiteral("docs"));
  w.array(int(docs.size()));
  for (const EncodedDocument& d : docs) putSnapshot(w, d, true);
  return w.take();
}

QByteArray encodeDocumentAnswer(const Map& head, const EncodedDocument& doc, bool exists) {
  codec::Writer w = answerWriter(head, QStringLiteral("doc"));
  putSnapshot(w, doc, exists);
  return w.take();
}

DocumentSnapshot decodeSnapshot(const Map& m) { return decodeSnapshot(Map(m)); }

}  // namespace orv::cloud::wire
