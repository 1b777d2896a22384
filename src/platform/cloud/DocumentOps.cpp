/*
 * Gives writes and queries their meaning on documents held in memory, without any storage access.
 * applyWrite turns a write and the stored document into the new document, resolving field
 * transforms on the way. For queries, validateQuery checks the shape, QueryMatcher filters, orders
 * and limits, and diffResults compares two result lists. Range filters and sorting share
 * compareValues, so a range and the order of its results agree. Bad input is reported by throwing
 * CloudError.
 */
#include "platform/cloud/DocumentOps.h"

#include <QRandomGenerator>

#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace orv::cloud::ops {

namespace {

[[noreturn]] void invalid(const QString& message) { throw CloudError(QStringLiteral("invalid-argument"), message); }

// Order between values of different types: every Bool (1) sorts before every String (4). Int and
// Double share a rank so that they compare as numbers, and range filters in matches use the rank
// to stay within one kind.
int typeRank(const Value& v) {
  switch (v.type()) {
    case Value::Type::Null: return 0;
    case Value::Type::Bool: return 1;
    case Value::Type::Int:
    case Value::Type::Double: return 2;
    case Value::Type::Timestamp: return 3;
    case Value::Type::String: return 4;
    case Value::Type::Bytes: return 5;
    case Value::Type::Array: return 6;
    case Value::Type::Map: return 7;
    case Value::Type::Transform: return 8;
  }
  return 8;
}

template <typename T>
int cmp(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int compareNumbers(const Value& a, const Value& b) {
  // Two integers are compared exactly; going through double would make large neighbours look
  // equal.
  if (a.isInt() && b.isInt()) return cmp(*a.asInt(), *b.asInt());
  const double x = *a.asNumber(), y = *b.asNumber();
  // NaN sorts before every other number and equals itself.
  const bool nx = std::isnan(x), ny = std::isnan(y);
  if (nx || ny) return nx && ny ? 0 : (nx ? -1 : 1);
  if (x != y) return x < y ? -1 : 1;
  // Equal as doubles: an integer beyond 2^53 may still differ from the double.
  if (a.isInt() != b.isInt()) {
    const qint64 i = a.isInt() ? *a.asInt() : *b.asInt();
    const double d = a.isInt() ? y : x;
    // At 2^63 or more the double does not fit a qint64 and the cast below would be undefined, but
    // every integer is smaller anyway. The largest integer, 2^63 - 1, gets here because it rounds
    // up to 2^63. No lower check is needed: d equals the converted integer, so it is at least
    // -2^63.
    if (d >= 9.2233720368547758e18) return a.isInt() ? -1 : 1;
    // d is a whole number here, so the cast is exact. With the integer 9007199254740993 and the
    // double 9007199254740992.0, both are equal as doubles, but cmp gives 1 and the integer sorts
    // after.
    const qint64 di = qint64(d);
    const int r = cmp(i, di);
    return a.isInt() ? r : -r;
  }
  return 0;
}

bool isInequality(FilterOp op) {
  return op == FilterOp::Less || op == FilterOp::LessOrEqual || op == FilterOp::Greater ||
         op == FilterOp::GreaterOrEqual || op == FilterOp::NotEqual;
}

// ---- writes ----

void checkKey(const QString& key) {
  if (key.isEmpty()) invalid(QStringLiteral("Field names must not be empty."));
}

void checkPlainValue(const Value& v, bool insideArray);

void checkArray(const Array& a) {
  for (const auto& e : a) {
    if (e.isArray()) invalid(QStringLiteral("Nested arrays are not supported."));
    checkPlainValue(e, true);
  }
}

// insideArray stays set on the way down through maps, so a transform in a map that is an array
// element is refused too. Only an array directly inside an array counts as nested: [[1]] is
// refused, [{a: [1]}] passes.
void checkPlainValue(const Value& v, bool insideArray) {
  if (v.isTransform()) {
    if (insideArray) invalid(QStringLiteral("Field transforms are not supported inside arrays."));
    return;
  }
  if (v.isArray()) checkArray(v.array());
  if (v.isMap())
    for (const auto& [k, e] : v.map()) {
      checkKey(k);
      checkPlainValue(e, insideArray);
    }
}

// current is the field's present value, or nullptr when it is absent or being written whole. A
// current value of the wrong type is treated like an absent one instead of failing.
Value applyTransform(const Transform& t, const Value* current, qint64 nowMs) {
  switch (t.kind) {
    case Transform::Kind::ServerTimestamp:
      return Value(Timestamp::fromMs(nowMs));
    case Transform::Kind::Increment: {
      const Value& by = t.operand ? *t.operand : Value(0);
      if (!by.isNumber()) invalid(QStringLiteral("increment() needs a number."));
      if (current && current->isInt() && by.isInt()) {
        qint64 r;
        // Integer increments stop at the ends of the range instead of wrapping: the largest value
        // plus 1 stays the largest. A sum can only overflow when both numbers have the same sign,
        // so the operand's sign tells which end was passed.
        if (__builtin_add_overflow(*current->asInt(), *by.asInt(), &r))
          r = *by.asInt() > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
        return Value(static_cast<long long>(r));
      }
      // As soon as one side is a double the sum is computed as double: 2 plus 0.5 gives 2.5.
      // Without a current number the operand itself becomes the value, as if counting from zero.
      if (current && current->isNumber()) return Value(*current->asNumber() + *by.asNumber());
      return by;
    }
    case Transform::Kind::ArrayUnion: {
      Array out = current && current->isArray() ? current->array() : Array{};
      if (t.operand) {
        checkArray(t.operand->array());
        // Each candidate is compared with the growing result, so a value repeated in the operand
        // is added once, while duplicates already stored remain: [1, 1] with [2, 2] gives [1, 1,
        // 2].
        for (const auto& e : t.operand->array())
          if (std::none_of(out.begin(), out.end(), [&](const Value& x) { return queryEquals(x, e); })) out.push_back(e);
      }
      return Value(std::move(out));
    }
    case Transform::Kind::ArrayRemove: {
      Array out = current && current->isArray() ? current->array() : Array{};
      if (t.operand) {
        checkArray(t.operand->array());
        const Array& drop = t.operand->array();
        // Removes every occurrence, not just the first: [1, 2, 1] without [1] gives [2]. A field
        // that was absent or not an array ends up as an empty array.
        std::erase_if(out, [&](const Value& x) {
          return std::any_of(drop.begin(), drop.end(), [&](const Value& d) { return queryEquals(x, d); });
        });
      }
      return Value(std::move(out));
    }
    // Deleting has no resulting value. The callers handle this kind before they get here, so
    // reaching it is an error.
    case Transform::Kind::Delete:
      break;
  }
  invalid(QStringLiteral("deleteField() is not allowed here."));
}

Value build(const Value& v, qint64 nowMs);

Map buildMap(const Map& data, qint64 nowMs) {
  Map out;
  for (const auto& [k, e] : data) {
    checkKey(k);
    out.set(k, build(e, nowMs));
  }
  return out;
}

// Builds a stored value from written data: transforms resolve against nothing
// (the field is written whole), deleteField is refused.
Value build(const Value& v, qint64 nowMs) {
  if (const Transform* t = v.transform()) {
    if (t->kind == Transform::Kind::Delete)
      invalid(QStringLiteral("deleteField() can only be used with update() and set() with merge."));
    return applyTransform(*t, nullptr, nowMs);
  }
  if (v.isMap()) return Value(buildMap(v.map(), nowMs));
  checkPlainValue(v, false);
  return v;
}

// Looks at one level only: a nested map counts as something to keep whatever it contains. An empty
// map gives false.
bool hasNonDelete(const Map& m) {
  for (const auto& [k, v] : m) {
    const Transform* t = v.transform();
    if (!t || t->kind != Transform::Kind::Delete) return true;
  }
  return false;
}

// Deep merge: nested maps key by key, everything else (arrays included) replaced.
void mergeInto(Map& target, const Map& data, qint64 nowMs) {
  for (const auto& [k, v] : data) {
    checkKey(k);
    if (const Transform* t = v.transform()) {
      if (t->kind == Transform::Kind::Delete)
        target.remove(k);
      else
        target.set(k, applyTransform(*t, target.find(k), nowMs));
    } else if (v.isMap() && !v.map().isEmpty()) {
      // Merging into the map already there keeps its other keys: {a: {x: 1}} with {a: {y: 2}}
      // gives {a: {x: 1, y: 2}}. If there is no map, one is created only when hasNonDelete finds
      // something to keep, so {a: {b: deleteField}} does not create a, nor replace a plain value
      // in it.
      Value* existing = target.find(k);
      if (existing && existing->isMap()) {
        mergeInto(*existing->mapPtr(), v.map(), nowMs);
      } else if (hasNonDelete(v.map())) {
        Map fresh;
        mergeInto(fresh, v.map(), nowMs);
        target.set(k, Value(std::move(fresh)));
      }
    } else {
      // An empty map also comes here and replaces the field, so merging {a: {}} over {a: {x: 1}}
      // empties a.
      checkPlainValue(v, false);
      target.set(k, v);
    }
  }
}

// The pointer leads into m and is good only until m changes. writeField keeps to this:
// applyTransform has finished reading the old value before setAt modifies the target.
Value* findAt(Map& m, const QStringList& segs) {
  Map* cur = &m;
  for (int i = 0; i < segs.size(); ++i) {
    Value* v = cur->find(segs[i]);
    if (!v) return nullptr;
    if (i == segs.size() - 1) return v;
    if (!v->isMap()) return nullptr;
    cur = v->mapPtr();
  }
  return nullptr;
}

void setAt(Map& m, const QStringList& segs, Value value) {
  Map* cur = &m;
  for (int i = 0; i < segs.size() - 1; ++i) {
    Value* v = cur->find(segs[i]);
    // A parent that is missing or not a map is replaced by an empty map: writing a.b = 1 over {a:
    // 5} gives {a: {b: 1}}. The second find is needed because v is null or refers to the value
    // just replaced.
    if (!v || !v->isMap()) {
      cur->set(segs[i], Value(Map{}));
      v = cur->find(segs[i]);
    }
    cur = v->mapPtr();
  }
  cur->set(segs.back(), std::move(value));
}

// Unlike setAt it creates no parents, so removing below a missing or non-map parent changes
// nothing. A parent that loses its last key stays as an empty map.
void removeAt(Map& m, const QStringList& segs) {
  Map* cur = &m;
  for (int i = 0; i < segs.size() - 1; ++i) {
    Value* v = cur->find(segs[i]);
    if (!v || !v->isMap()) return;
    cur = v->mapPtr();
  }
  cur->remove(segs.back());
}

// Writes value at a field path of target: a transform resolves against what is
// there, deleteField removes the field, anything else replaces it whole.
void writeField(Map& target, const QStringList& segs, const Value& value, qint64 nowMs) {
  if (const Transform* t = value.transform()) {
    if (t->kind == Transform::Kind::Delete)
      removeAt(target, segs);
    else
      setAt(target, segs, applyTransform(*t, findAt(target, segs), nowMs));
    return;
  }
  setAt(target, segs, build(value, nowMs));
}

}  // namespace

int compareText(QStringView a, QStringView b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x == y) continue;
    // UTF-16 order differs from code-point order only between surrogates and
    // U+E000..U+FFFF: lift the surrogates above that range.
    if (x >= 0xD800 && y >= 0xD800) {
      // Example: U+FFFD becomes 0xF7FD and the surrogate 0xD800, which starts U+10000, becomes
      // 0xF800, so U+FFFD sorts first as its code point demands. The raw units would give the
      // opposite.
      const auto lift = [](char16_t c) -> int { return c >= 0xE000 ? c - 0x800 : c + 0x2000; };
      return lift(x) < lift(y) ? -1 : 1;
    }
    return x < y ? -1 : 1;
  }
  return cmp(a.size(), b.size());
}

// Compares segment by segment so that the slash itself takes no part. As plain text "a-b/x" would
// sort before "a/x", because '-' is below '/'; here "a" is a prefix of "a-b" and its path comes
// first.
int comparePaths(QStringView a, QStringView b) {
  qsizetype ia = 0, ib = 0;
  for (;;) {
    const bool endA = ia > a.size(), endB = ib > b.size();
    if (endA || endB) return endA == endB ? 0 : (endA ? -1 : 1);
    qsizetype ja = a.indexOf(u'/', ia), jb = b.indexOf(u'/', ib);
    if (ja < 0) ja = a.size();
    if (jb < 0) jb = b.size();
    if (int r = compareText(a.mid(ia, ja - ia), b.mid(ib, jb - ib))) return r;
    ia = ja + 1;
    ib = jb + 1;
  }
}

int compareValues(const Value& a, const Value& b) {
  const int ra = typeRank(a), rb = typeRank(b);
  if (ra != rb) return cmp(ra, rb);
  switch (a.type()) {
    case Value::Type::Null:
      return 0;
    case Value::Type::Bool:
      return cmp(*a.asBool(), *b.asBool());
    case Value::Type::Int:
    case Value::Type::Double:
      return compareNumbers(a, b);
    case Value::Type::Timestamp:
      return cmp(*a.asTimestamp(), *b.asTimestamp()) ;
    case Value::Type::String:
      return compareText(*a.stringPtr(), *b.stringPtr());
    case Value::Type::Bytes: {
      const QByteArray &x = *a.bytes(), &y = *b.bytes();
      const int r = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
      return r != 0 ? (r < 0 ? -1 : 1) : cmp(x.size(), y.size());
    }
    case Value::Type::Array: {
      const Array &x = a.array(), &y = b.array();
      // The first differing element decides and length only breaks a tie: [1, 2] sorts before [1,
      // 2, 0], which sorts before [1, 3].
      for (size_t i = 0; i < std::min(x.size(), y.size()); ++i)
        if (int r = compareValues(x[i], y[i])) return r;
      return cmp(x.size(), y.size());
    }
    case Value::Type::Map: {
      // Sorting the keys makes the result independent of the order in which keys() lists them.
      // Each key is compared before its value, and the size comes last: {a: 2} sorts after {a: 1,
      // b: 0} because 2 > 1 decides first.
      QStringList kx = a.map().keys(), ky = b.map().keys();
      const auto byText = [](const QString& p, const QString& q) { return compareText(p, q) < 0; };
      std::sort(kx.begin(), kx.end(), byText);
      std::sort(ky.begin(), ky.end(), byText);
      for (int i = 0; i < std::min(kx.size(), ky.size()); ++i) {
        if (int r = compareText(kx[i], ky[i])) return r;
        if (int r = compareValues(a.map().value(kx[i]), b.map().value(ky[i]))) return r;
      }
      return cmp(kx.size(), ky.size());
    }
    case Value::Type::Transform:
      return 0;
  }
  return 0;
}

// A dot always separates; there is no escape for a key that contains one. Paths such as "a..b" or
// ".a" yield an empty segment and are refused.
QStringList splitFieldPath(const QString& path) {
  if (path.isEmpty()) invalid(QStringLiteral("Field paths must not be empty."));
  QStringList segs = path.split(QLatin1Char('.'));
  for (const auto& s : segs)
    if (s.isEmpty()) invalid(QStringLiteral("Invalid field path \"%1\": empty segment.").arg(path));
  return segs;
}

void requireDocumentPath(const QString& path) {
  if (!isValidDocumentPath(path)) invalid(QStringLiteral("Invalid document path \"%1\".").arg(path));
}

void requireCollectionPath(const QString& path) {
  if (!isValidCollectionPath(path)) invalid(QStringLiteral("Invalid collection path \"%1\".").arg(path));
}

QString parentPath(const QString& documentPath) {
  const qsizetype slash = documentPath.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : documentPath.left(slash);
}

QString lastSegment(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? path : path.mid(slash + 1);
}

// True when the new content depends on the stored content. Create gives false, yet applyWrite
// still needs to know whether a document exists.
bool readsStoredDocument(const Write& write) {
  return write.kind == Write::Kind::Update || (write.kind == Write::Kind::Set && write.options.merge);
}

namespace {
// Checks data as buildMap does; false when it holds a transform (buildMap resolves those).
bool isPlainData(const Map& data) {
  for (const auto& [k, v] : data) {
    checkKey(k);
    // Stops at the first transform and leaves the remaining fields unchecked; buildMap checks them
    // when it builds the document.
    if (v.isTransform()) return false;
    if (v.isMap()) {
      if (!isPlainData(v.map())) return false;
    } else {
      checkPlainValue(v, false);
    }
  }
  return true;
}
}  // namespace

// True means applyWrite would produce exactly write.data, so building a copy can be skipped.
// Invalid data still throws here, as it would there.
bool storesDataAsWritten(const Write& write) {
  const bool whole = write.kind == Write::Kind::Create || (write.kind == Write::Kind::Set && !write.options.merge);
  return whole && isPlainData(write.data);
}

// The result is the document after the write, nullopt meaning that none is left. Changes are made
// to a local copy, so a throw halfway through leaves before as it was.
std::optional<Map> applyWrite(const Write& write, const std::optional<Map>& before, qint64 nowMs) {
  switch (write.kind) {
    case Write::Kind::Delete:
      return std::nullopt;
    case Write::Kind::Create:
      if (before) throw CloudError(QStringLiteral("already-exists"), QStringLiteral("Document already exists: %1").arg(write.path));
      [[fallthrough]];
    case Write::Kind::Set: {
      if (write.kind == Write::Kind::Create || !write.options.merge) return buildMap(write.data, nowMs);
      Map doc = before.value_or(Map{});
      if (write.options.mergeFields.isEmpty()) {
        mergeInto(doc, write.data, nowMs);
        return doc;
      }
      // Only the listed fields are written, and each is replaced whole, not deep merged: mask "a"
      // with data {a: {y: 2}} over {a: {x: 1}} gives {a: {y: 2}}. Data outside the mask is
      // ignored.
      for (const QString& field : write.options.mergeFields) {
        const QStringList segs = splitFieldPath(field);
        const Value* v = write.data.findPath(field);
        if (!v)
          invalid(QStringLiteral("Field '%1' is specified in your field mask but missing from your input data.").arg(field));
        writeField(doc, segs, *v, nowMs);
      }
      return doc;
    }
    case Write::Kind::Update: {
      if (!before) throw CloudError(QStringLiteral("not-found"), QStringLiteral("No document to update: %1").arg(write.path));
      Map doc = *before;
      // Keys are field paths here: "a.b" changes b and keeps the rest of a, whereas the key "a"
      // with a map replaces all of a.
      for (const auto& [field, v] : write.data) {
        const QStringList segs = splitFieldPath(field);
        if (v.isMap()) checkPlainValue(v, false);
        // Catches a map made up only of deletes. A mix such as {b: deleteField, c: 1} gets past
        // this test and is refused by build; an empty map is a valid value.
        if (v.isMap() && !hasNonDelete(v.map()) && !v.map().isEmpty())
          invalid(QStringLiteral("deleteField() can only appear at the top level of your update data."));
        writeField(doc, segs, v, nowMs);
      }
      return doc;
    }
  }
  return before;
}

void validateQuery(const Query& query) {
  if (query.isCollectionGroup()) {
    if (!isValidDocumentId(query.collection()))
      invalid(QStringLiteral("Invalid collection id \"%1\".").arg(query.collection()));
  } else {
    requireCollectionPath(query.collection());
  }
  for (const auto& f : query.filters()) {
    splitFieldPath(f.field);
    if (f.value.isTransform()) invalid(QStringLiteral("Field transforms cannot be used in a query."));
    if (f.op == FilterOp::In) {
      if (!f.value.isArray() || f.value.array().empty())
        invalid(QStringLiteral("An 'in' filter needs a non-empty array."));
      if (f.value.array().size() > 30) invalid(QStringLiteral("An 'in' filter supports up to 30 values."));
    }
  }
  for (const auto& o : query.orders()) splitFieldPath(o.field);
  // -1 stands for no limit, while 0 is valid and gives an empty result.
  if (query.limitCount() < -1) invalid(QStringLiteral("A query limit must not be negative."));
  if (query.isLimitToLast() && query.orders().empty())
    invalid(QStringLiteral("limitToLast() needs at least one orderBy() clause."));
}

// nullptr means the field is absent, which differs from a stored null. The pointer leads into
// data, so data must outlive it unchanged.
const Value* lookup(const Map& data, const QStringList& segs) {
  const Map* cur = &data;
  for (qsizetype i = 0; i < segs.size(); ++i) {
    const Value* v = cur->find(segs[i]);
    if (!v) return nullptr;
    if (i == segs.size() - 1) return v;
    if (!v->isMap()) return nullptr;
    cur = &v->map();
  }
  return nullptr;
}

// Without an explicit order, the first inequality filter sets it: a filter age > 18 sorts by age
// ascending. With neither, only the document path orders the results.
std::vector<OrderBy> effectiveOrders(const Query& query) {
  if (!query.orders().empty()) return query.orders();
  for (const auto& f : query.filters())
    if (isInequality(f.op)) return {OrderBy{f.field, false}};
  return {};
}

QueryMatcher::QueryMatcher(const Query& query) : query_(query) {
  // Paths are split once here instead of for every document. The filter is kept by address, so the
  // query must outlive the matcher.
  for (const auto& f : query.filters()) filters_.push_back(Field{f.field.split(QLatin1Char('.')), &f, false});
  for (const auto& o : effectiveOrders(query)) orders_.push_back(Field{o.field.split(QLatin1Char('.')), nullptr, o.descending});
}

bool QueryMatcher::matches(const Map& data) const {
  for (const auto& field : filters_) {
    const Filter& f = *field.filter;
    const Value* v = lookup(data, field.segs);
    if (!v) return false;  // missing fields never match
    switch (f.op) {
      case FilterOp::Equal:
        if (!queryEquals(*v, f.value)) return false;
        break;
      case FilterOp::NotEqual:
        // A stored null never satisfies "not equal", just as a missing field does not.
        if (v->isNull() || queryEquals(*v, f.value)) return false;
        break;
      case FilterOp::Less:
      case FilterOp::LessOrEqual:
      case FilterOp::Greater:
      case FilterOp::GreaterOrEqual: {
        // Ranges only match values of the operand's kind (numbers with numbers, texts with texts).
        if (typeRank(*v) != typeRank(f.value)) return false;
        const int r = compareValues(*v, f.value);
        if (f.op == FilterOp::Less && !(r < 0)) return false;
        if (f.op == FilterOp::LessOrEqual && !(r <= 0)) return false;
        if (f.op == FilterOp::Greater && !(r > 0)) return false;
        if (f.op == FilterOp::GreaterOrEqual && !(r >= 0)) return false;
        break;
      }
      case FilterOp::ArrayContains: {
        if (!v->isArray()) return false;
        const Array& a = v->array();
        if (std::none_of(a.begin(), a.end(), [&](const Value& e) { return queryEquals(e, f.value); })) return false;
        break;
      }
      case FilterOp::In: {
        const Array& a = f.value.array();
        // Compares the stored value as a whole with each listed one; a stored array is not
        // searched by element as ArrayContains does.
        if (std::none_of(a.begin(), a.end(), [&](const Value& e) { return queryEquals(*v, e); })) return false;
        break;
      }
    }
  }
  for (const auto& o : orders_)
    if (!lookup(data, o.segs)) return false;  // ordering by a field leaves out documents without it
  return true;
}

void QueryMatcher::orderAndLimit(std::vector<const DocumentSnapshot*>& docs) const {
  const bool lastDesc = !orders_.empty() && orders_.back().descending;
  // Sort keys looked up once per document, in one flat array.
  static const Value null;
  const size_t width = orders_.size();
  std::vector<const Value*> keys;
  keys.reserve(docs.size() * width);
  struct Keyed {
    const DocumentSnapshot* doc;
    const Value* const* keys;
  };
  for (const auto* d : docs)
    for (const auto& o : orders_) {
      const Value* v = lookup(d->data, o.segs);
      keys.push_back(v ? v : &null);
    }
  std::vector<Keyed> keyed;
  keyed.reserve(docs.size());
  // Document i's keys start at i * width, so with two orders document 3 starts at slot 6. The
  // addresses are taken only once keys is complete, since growing it could move them.
  for (size_t i = 0; i < docs.size(); ++i) keyed.push_back(Keyed{docs[i], keys.data() + i * width});
  const auto less = [&](const Keyed& a, const Keyed& b) {
    for (size_t i = 0; i < width; ++i) {
      const int r = compareValues(*a.keys[i], *b.keys[i]);
      if (r) return orders_[i].descending ? r > 0 : r < 0;
    }
    // Paths break ties, so the order does not depend on the input order. They follow the direction
    // of the last order: with score descending, equal scores list their paths descending.
    const int r = comparePaths(a.doc->path, b.doc->path);
    return lastDesc ? r > 0 : r < 0;
  };
  const int n = query_.limitCount();
  if (n >= 0 && size_t(n) < keyed.size()) {
    if (query_.isLimitToLast()) {
      // The last n in query order: the first n of the reversed order, turned back.
      const auto greater = [&](const Keyed& a, const Keyed& b) { return less(b, a); };
      // For scores 1 to 5 and a limit of 2, the reversed order starts 5, 4, and turning it back
      // gives 4, 5. A partial sort is enough because the rest is dropped.
      std::partial_sort(keyed.begin(), keyed.begin() + n, keyed.end(), greater);
      keyed.resize(size_t(n));
      std::reverse(keyed.begin(), keyed.end());
    } else {
      std::partial_sort(keyed.begin(), keyed.begin() + n, keyed.end(), less);
      keyed.resize(size_t(n));
    }
  } else {
    std::sort(keyed.begin(), keyed.end(), less);
  }
  docs.clear();
  for (const auto& k : keyed) docs.push_back(k.doc);
}

// Splits the query's paths on each call; to test many documents, build one QueryMatcher and reuse
// it.
bool matches(const Query& query, const Map& data) { return QueryMatcher(query).matches(data); }

void orderAndLimit(const Query& query, std::vector<DocumentSnapshot>& docs) {
  std::vector<const DocumentSnapshot*> ptrs;
  ptrs.reserve(docs.size());
  for (const auto& d : docs) ptrs.push_back(&d);
  QueryMatcher(query).orderAndLimit(ptrs);
  std::vector<DocumentSnapshot> out;
  out.reserve(ptrs.size());
  // The pointers lead into docs, so the snapshots are copied out before docs is replaced.
  for (const auto* p : ptrs) out.push_back(*p);
  docs = std::move(out);
}

// Documents are paired by path and compared by data, so one that merely changed position is not
// reported. From [A, B] to a changed B and a new C the result is Modified B, Added C, Removed A:
// current's order first, removals last.
std::vector<DocumentChange> diffResults(const std::vector<DocumentSnapshot>& previous,
                                        const std::vector<DocumentSnapshot>& current) {
  std::vector<DocumentChange> out;
  QHash<QString, const DocumentSnapshot*> before;
  before.reserve(qsizetype(previous.size()));
  for (const auto& d : previous) before.insert(d.path, &d);
  QHash<QString, bool> seen;
  for (const auto& d : current) {
    seen.insert(d.path, true);
    auto it = before.constFind(d.path);
    if (it == before.constEnd())
      out.push_back({DocumentChange::Type::Added, d});
    else if (!((*it)->data == d.data))
      out.push_back({DocumentChange::Type::Modified, d});
  }
  for (const auto& d : previous)
    if (!seen.contains(d.path)) out.push_back({DocumentChange::Type::Removed, d});
  return out;
}

QString autoDocumentId() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString id(20, Qt::Uninitialized);
  auto* rng = QRandomGenerator::system();
  // bounded(62) gives 0 to 61, which covers the alphabet without its terminating zero. Twenty such
  // characters carry about 119 random bits, so uniqueness rests on chance and is not checked here.
  for (int i = 0; i < 20; ++i) id[i] = QLatin1Char(alphabet[rng->bounded(62)]);
  return id;
}

}  // namespace orv::cloud::ops
