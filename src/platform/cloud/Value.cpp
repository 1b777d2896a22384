/*
 * Implements the typed value tree that documents are built from, and the insertion-ordered map
 * inside it. A Value holds one alternative of a variant; on a type mismatch a read gives nullopt,
 * a fallback or a reference to a shared empty object, so nested reads can be chained without
 * checks. Map searches its entries linearly. Equality, toVariant() and debugString() recurse
 * through arrays and maps, and field transforms travel as ordinary values with an optional shared
 * operand.
 */
#include "platform/cloud/Value.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <cmath>
#include <limits>

namespace orv::cloud {

namespace {
// Static, so that Map::value() can return a reference on a miss that stays valid after the call.
// The two empty containers below serve array() and map() in the same way.
const Value& nullValue() {
  static const Value v;
  return v;
}
const Array& emptyArray() {
  static const Array a;
  return a;
}
const Map& emptyMap() {
  static const Map m;
  return m;
}

QString quoted(const QString& s) {
  // JSON string escaping through QJsonDocument keeps the rules in one place.
  QString out = QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact));
  // The text was wrapped in a one-element array, so the compact output is ["..."]; dropping the
  // first and last character leaves the quoted string.
  return out.mid(1, out.size() - 2);
}
}  // namespace

Timestamp Timestamp::fromMs(qint64 ms) {
  Timestamp t;
  t.seconds = ms / 1000;
  qint64 rest = ms % 1000;
  // C++ division truncates toward zero, so a negative remainder borrows one second to keep nanos
  // from 0 to 999999999. For -1500 ms, -1 s and -500 ms become -2 s and 500000000 ns, which toMs()
  // turns back into -1500.
  if (rest < 0) {
    rest += 1000;
    t.seconds -= 1;
  }
  t.nanos = qint32(rest * 1000000);
  return t;
}

// ---- Map ----

Map::Map(std::initializer_list<Entry> entries) {
  entries_.reserve(entries.size());
  // Going through set() keeps keys unique: {a:1, b:2, a:3} becomes a:3, b:2.
  for (const auto& e : entries) set(e.first, e.second);
}

// A linear scan that returns the first match. The pointer refers into the entries vector, so
// adding or removing entries can invalidate it.
const Value* Map::find(const QString& key) const {
  for (const auto& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

Value* Map::find(const QString& key) {
  for (auto& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

const Value& Map::value(const QString& key) const {
  const Value* v = find(key);
  return v ? *v : nullValue();
}

void Map::set(const QString& key, Value v) {
  if (Value* existing = find(key)) {
    *existing = std::move(v);
    return;
  }
  entries_.emplace_back(key, std::move(v));
}

// Skips the duplicate check of set(). A key appended twice would leave the second entry out of
// reach of find() and make size() count both.
void Map::append(QString key, Value v) { entries_.emplace_back(std::move(key), std::move(v)); }
void Map::reserve(qsizetype n) { entries_.reserve(size_t(n)); }
// The index is the entry's position in written order and is not checked; it must be from 0 to
// size() - 1.
Value& Map::at(int index) { return entries_[size_t(index)].second; }

bool Map::remove(const QString& key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) {
      // Erasing shifts the later entries down by one, so positions kept for at() no longer match.
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

QStringList Map::keys() const {
  QStringList out;
  out.reserve(int(entries_.size()));
  for (const auto& e : entries_) out.append(e.first);
  return out;
}

// Maps are equal when they hold the same keys with equal values; the order in
// which the keys were written does not matter for equality.
bool operator==(const Map& a, const Map& b) {
  // With equal sizes and unique keys, finding each key of a in b is enough; b cannot then hold an
  // extra one.
  if (a.size() != b.size()) return false;
  for (const auto& [k, v] : a.entries_) {
    const Value* other = b.find(k);
    if (!other || !(*other == v)) return false;
  }
  return true;
}

// Resolves one segment per round. For "a.b" the first round looks up "a" and moves start to 2; the
// second finds no further dot and returns the value at "b". Keys that contain a dot cannot be
// reached this way, and "a..b" looks for an empty key in the middle.
const Value* Map::findPath(const QString& dottedPath) const {
  if (dottedPath.isEmpty()) return nullptr;
  const Map* current = this;
  qsizetype start = 0;
  for (;;) {
    const qsizetype dot = dottedPath.indexOf(QLatin1Char('.'), start);
    const QString key = dottedPath.mid(start, dot < 0 ? -1 : dot - start);
    const Value* v = current->find(key);
    if (!v) return nullptr;
    if (dot < 0) return v;
    // Without this check map() would hand back the shared empty map; the result would still be
    // nullptr, but only after another lookup.
    if (!v->isMap()) return nullptr;
    current = &v->map();
    start = dot + 1;
  }
}

// ---- Value ----

Value Value::fromStringList(const QStringList& list) {
  Array a;
  a.reserve(list.size());
  for (const auto& s : list) a.emplace_back(s);
  return Value(std::move(a));
}

// The transforms that need no argument carry a null operand, which operator== and debugString()
// allow for.
Value Value::serverTimestamp() { return Value(Transform{Transform::Kind::ServerTimestamp, nullptr}); }
Value Value::increment(qint64 by) {
  // The operand keeps its number type, so an integer step stays distinct from a double one. It is
  // shared and const, so copies of the transform can point to the same operand.
  return Value(Transform{Transform::Kind::Increment, std::make_shared<const Value>(Value(static_cast<long long>(by)))});
}
Value Value::increment(double by) {
  return Value(Transform{Transform::Kind::Increment, std::make_shared<const Value>(Value(by))});
}
Value Value::arrayUnion(Array elements) {
  return Value(Transform{Transform::Kind::ArrayUnion, std::make_shared<const Value>(Value(std::move(elements)))});
}
Value Value::arrayRemove(Array elements) {
  return Value(Transform{Transform::Kind::ArrayRemove, std::make_shared<const Value>(Value(std::move(elements)))});
}
Value Value::deleteField() { return Value(Transform{Transform::Kind::Delete, nullptr}); }

std::optional<bool> Value::asBool() const {
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  return std::nullopt;
}
std::optional<qint64> Value::asInt() const {
  if (auto* i = std::get_if<qint64>(&v_)) return *i;
  return std::nullopt;
}
std::optional<double> Value::asDouble() const {
  if (auto* d = std::get_if<double>(&v_)) return *d;
  return std::nullopt;
}
std::optional<double> Value::asNumber() const {
  if (auto* i = std::get_if<qint64>(&v_)) return double(*i);
  if (auto* d = std::get_if<double>(&v_)) return *d;
  return std::nullopt;
}
std::optional<QString> Value::asString() const {
  if (auto* s = std::get_if<QString>(&v_)) return *s;
  return std::nullopt;
}
std::optional<Timestamp> Value::asTimestamp() const {
  if (auto* t = std::get_if<Timestamp>(&v_)) return *t;
  return std::nullopt;
}

qint64 Value::toInt(qint64 fallback) const {
  if (auto* i = std::get_if<qint64>(&v_)) return *i;
  if (auto* d = std::get_if<double>(&v_)) {
    // NaN and the infinities have no integer counterpart and give the fallback. Finite values are
    // cut toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (!std::isfinite(*d)) return fallback;
    // Casting a double outside the qint64 range is undefined behaviour, so values from 9.2e18 up,
    // just below the limit of about 9.22e18, saturate instead of being cast.
    if (*d >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (*d <= -9.2e18) return std::numeric_limits<qint64>::min();
    return qint64(*d);
  }
  return fallback;
}

QStringList Value::toStringList() const {
  QStringList out;
  if (auto* a = std::get_if<Array>(&v_)) {
    // Elements of other types are left out, so positions in the list can differ from those in the
    // array.
    for (const auto& e : *a)
      if (auto* s = std::get_if<QString>(&e.v_)) out.append(*s);
  }
  return out;
}

qint64 Value::toEpochMs(qint64 fallback) const {
  // Only timestamps and integers count as times here; a double gives the fallback, unlike in
  // toInt().
  if (auto* t = std::get_if<Timestamp>(&v_)) return t->toMs();
  if (auto* i = std::get_if<qint64>(&v_)) return *i;
  return fallback;
}

const Array& Value::array() const {
  if (auto* a = std::get_if<Array>(&v_)) return *a;
  return emptyArray();
}

const Map& Value::map() const {
  if (auto* m = std::get_if<Map>(&v_)) return *m;
  return emptyMap();
}

// Strict equality: the types must match (1 is not 1.0), maps compare by content.
bool operator==(const Value& a, const Value& b) {
  // type() is the variant's index, so the Type enumerators and the alternatives of v_ must keep
  // the same order for the std::get calls below to match.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Value::Type::Null:
      return true;
    case Value::Type::Bool:
      return *a.asBool() == *b.asBool();
    case Value::Type::Int:
      return *a.asInt() == *b.asInt();
    case Value::Type::Double: {
      const double x = *a.asDouble(), y = *b.asDouble();
      // NaN equals NaN here, unlike in plain IEEE comparison, so that a value holding NaN compares
      // equal to its own copy.
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    case Value::Type::String:
      return std::get<QString>(a.v_) == std::get<QString>(b.v_);
    case Value::Type::Timestamp:
      return std::get<Timestamp>(a.v_) == std::get<Timestamp>(b.v_);
    case Value::Type::Bytes:
      return std::get<QByteArray>(a.v_) == std::get<QByteArray>(b.v_);
    case Value::Type::Array:
      return std::get<Array>(a.v_) == std::get<Array>(b.v_);
    case Value::Type::Map:
      return std::get<Map>(a.v_) == std::get<Map>(b.v_);
    case Value::Type::Transform: {
      const auto& x = std::get<Transform>(a.v_);
      const auto& y = std::get<Transform>(b.v_);
      if (x.kind != y.kind) return false;
      // At least one operand is null at this point, so comparing the pointers gives true only when
      // both are. Operands that exist are compared by content in the next step.
      if (!x.operand || !y.operand) return x.operand == y.operand;
      return *x.operand == *y.operand;
    }
  }
  return false;
}

QVariant Value::toVariant() const {
  switch (type()) {
    case Type::Null:
      return QVariant();
    case Type::Bool:
      return *asBool();
    case Type::Int:
      return *asInt();
    case Type::Double:
      return *asDouble();
    case Type::String:
      return std::get<QString>(v_);
    case Type::Timestamp:
      // Goes through milliseconds, so any finer part of the timestamp is dropped.
      return QDateTime::fromMSecsSinceEpoch(std::get<Timestamp>(v_).toMs(), QTimeZone::utc());
    case Type::Bytes:
      return std::get<QByteArray>(v_);
    case Type::Array: {
      QVariantList list;
      for (const auto& e : std::get<Array>(v_)) list.append(e.toVariant());
      return list;
    }
    case Type::Map: {
      // QVariantMap sorts its keys; callers that need the written order read the Map.
      QVariantMap m;
      for (const auto& [k, v] : std::get<Map>(v_)) m.insert(k, v.toVariant());
      return m;
    }
    case Type::Transform:
      // A transform has no readable value, so it converts to the same invalid QVariant as null.
      return QVariant();
  }
  return QVariant();
}

QString Value::debugString() const {
  switch (type()) {
    case Type::Null:
      return QStringLiteral("null");
    case Type::Bool:
      return *asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Int:
      return QString::number(*asInt());
    case Type::Double: {
      const double d = *asDouble();
      // 17 significant digits are enough to tell any two doubles apart; the cost is output such as
      // 0.10000000000000001 for 0.1.
      QString s = QString::number(d, 'g', 17);
      // Keeps doubles distinguishable from integers in the text: 1.0 prints as "1" and gets ".0"
      // added, while 1e+20 is already marked by its exponent.
      if (std::isfinite(d) && !s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
      return s;
    }
    case Type::String:
      return quoted(std::get<QString>(v_));
    case Type::Timestamp: {
      const auto& t = std::get<Timestamp>(v_);
      return QStringLiteral("Timestamp(%1, %2)").arg(t.seconds).arg(t.nanos);
    }
    case Type::Bytes:
      return QStringLiteral("Bytes(%1)").arg(QString::fromLatin1(std::get<QByteArray>(v_).toBase64()));
    case Type::Array: {
      QStringList parts;
      for (const auto& e : std::get<Array>(v_)) parts.append(e.debugString());
      return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case Type::Map: {
      QStringList parts;
      for (const auto& [k, v] : std::get<Map>(v_)) parts.append(quoted(k) + QLatin1Char(':') + v.debugString());
      return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    case Type::Transform: {
      const auto& t = std::get<Transform>(v_);
      // Indexed by Transform::Kind, so the names must follow the order of its enumerators.
      static const char* names[] = {"serverTimestamp", "increment", "arrayUnion", "arrayRemove", "deleteField"};
      QString s = QString::fromLatin1(names[int(t.kind)]) + QLatin1Char('(');
      if (t.operand) s += t.operand->debugString();
      return s + QLatin1Char(')');
    }
  }
  return QString();
}

}  // namespace orv::cloud
