#pragma once
// Typed document values: null, bool, int64, double, string, timestamp, bytes,
// array, map, plus the write-only field transforms. int and double stay apart
// through every round trip; map keys keep the order they were written in.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace orv::cloud {

struct Timestamp {
  qint64 seconds = 0;
  qint32 nanos = 0;
  qint64 toMs() const { return seconds * 1000 + nanos / 1000000; }
  static Timestamp fromMs(qint64 ms);
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
  friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

class Value;
using Array = std::vector<Value>;

// Ordered string-keyed map.
class Map {
 public:
  using Entry = std::pair<QString, Value>;
  Map() = default;
  Map(std::initializer_list<Entry> entries);

  bool contains(const QString& key) const { return find(key) != nullptr; }
  const Value* find(const QString& key) const;
  Value* find(const QString& key);
  // The value at key, or a null Value when absent (use contains/find to tell).
  const Value& value(const QString& key) const;
  const Value& operator[](const QString& key) const { return value(key); }
  // Replaces in place (keeping the key's position) or appends.
  void set(const QString& key, Value v);
  // Appends without looking for the key (the caller knows it is new).
  void append(QString key, Value v);
  void reserve(qsizetype n);
  Value& at(int index);
  bool remove(const QString& key);
  QStringList keys() const;
  int size() const { return int(entries_.size()); }
  bool isEmpty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  friend bool operator==(const Map& a, const Map& b);

  // Dotted-path read ("usernameChanges.2026-12"); nullptr when any step is missing.
  const Value* findPath(const QString& dottedPath) const;

 private:
  std::vector<Entry> entries_;
};

struct Transform {
  enum class Kind { ServerTimestamp, Increment, ArrayUnion, ArrayRemove, Delete };
  Kind kind = Kind::ServerTimestamp;
  std::shared_ptr<const Value> operand;  // number for Increment, array for the array transforms
};

class Value {
 public:
  enum class Type { Null, Bool, Int, Double, String, Timestamp, Bytes, Array, Map, Transform };

  Value() = default;  // null
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(qint64(i)) {}
  Value(long i) : v_(qint64(i)) {}
  Value(long long i) : v_(qint64(i)) {}
  Value(unsigned int i) : v_(qint64(i)) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(QString::fromUtf8(s)) {}
  Value(const QString& s) : v_(s) {}
  Value(QString&& s) : v_(std::move(s)) {}
  Value(Timestamp t) : v_(t) {}
  Value(const QByteArray& b) : v_(b) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Map m) : v_(std::move(m)) {}
  Value(Transform t) : v_(std::move(t)) {}
  // A text list as an array of strings.
  static Value fromStringList(const QStringList& list);

  // Write-only sentinels.
  static Value serverTimestamp();
  static Value increment(qint64 by);
  static Value increment(int by) { return increment(qint64(by)); }  // increment(1) is an integer step
  static Value increment(double by);
  static Value arrayUnion(Array elements);
  static Value arrayRemove(Array elements);
  static Value deleteField();

  Type type() const { return Type(v_.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isInt() const { return type() == Type::Int; }
  bool isDouble() const { return type() == Type::Double; }
  bool isNumber() const { return isInt() || isDouble(); }
  bool isString() const { return type() == Type::String; }
  bool isTimestamp() const { return type() == Type::Timestamp; }
  bool isBytes() const { return type() == Type::Bytes; }
  bool isArray() const { return type() == Type::Array; }
  bool isMap() const { return type() == Type::Map; }
  bool isTransform() const { return type() == Type::Transform; }

  // Strict reads: nullopt when the value is of another type.
  std::optional<bool> asBool() const;
  std::optional<qint64> asInt() const;
  std::optional<double> asDouble() const;   // only a double
  std::optional<double> asNumber() const;   // an int or a double
  std::optional<QString> asString() const;
  std::optional<Timestamp> asTimestamp() const;

  // Reads with a fallback for missing or wrongly typed values.
  bool toBool(bool fallback = false) const { return asBool().value_or(fallback); }
  qint64 toInt(qint64 fallback = 0) const;   // an int, or a double truncated
  double toDouble(double fallback = 0) const { return asNumber().value_or(fallback); }
  QString toString(const QString& fallback = QString()) const { return asString().value_or(fallback); }
  QStringList toStringList() const;         // the string elements of an array
  // Milliseconds of a timestamp or of an integer (epoch ms); fallback otherwise.
  qint64 toEpochMs(qint64 fallback = 0) const;

  const Array& array() const;  // empty array unless isArray()
  const Map& map() const;      // empty map unless isMap()
  Array* arrayPtr() { return std::get_if<Array>(&v_); }
  Map* mapPtr() { return std::get_if<Map>(&v_); }
  const Transform* transform() const { return std::get_if<Transform>(&v_); }
  const QByteArray* bytes() const { return std::get_if<QByteArray>(&v_); }
  const QString* stringPtr() const { return std::get_if<QString>(&v_); }  // no copy (hot paths)

  friend bool operator==(const Value& a, const Value& b);

  // Loose conversion for UI code and logging (timestamps become QDateTime).
  QVariant toVariant() const;
  // Readable JSON-like text (debugging, diagnostics).
  QString debugString() const;

 private:
  std::variant<std::monostate, bool, qint64, double, QString, Timestamp, QByteArray, Array, Map, Transform> v_;
};

}  // namespace orv::cloud
