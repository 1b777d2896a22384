#pragma once
// The cloud document store interface, with the semantics of the hosted document
// database the app was designed for. The embedded implementation (a SQLite file
// shared by every process on the machine) is the default; a network
// implementation can take its place later.
//
// Every call carries the caller of the signed-in user's verified ID token
// (setIdTokenSource); the back end checks access with it. Awaitable calls
// throw CloudError. Listener callbacks run on the
// thread that registered them (the UI thread); a removed listener never fires.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

#include "common/Errors.h"
#include "platform/cloud/Value.h"

namespace orv::cloud {

// Error with the service's code: "permission-denied", "not-found",
// "already-exists", "unavailable", "deadline-exceeded", "aborted",
// "invalid-argument", "failed-precondition", "internal".
class CloudError : public AppError {
 public:
  CloudError(QString code, QString message) : AppError(std::move(message), std::move(code)) {}
};

// Who is calling, as the store took it from a verified ID token.
struct Caller {
  QString uid;             // empty: signed out
  bool anonymous = false;
  QString email;
  bool emailVerified = false;
  QVariantMap claims;      // every claim of the token, custom claims ({"admin": true}) included
  bool server = false;     // the back end's own functions: access rules do not apply
  bool signedIn() const { return !uid.isEmpty(); }
  // Only a claim "admin" holding the boolean true (a text "true" is no admin).
  bool isAdmin() const {
    const QVariant v = claims.value(QStringLiteral("admin"));
    return v.typeId() == QMetaType::Bool && v.toBool();
  }
  bool operator==(const Caller&) const = default;
};

// The signed-in user's current ID token, "" when signed out. With forceRefresh
// (the store's copy expired) a fresh token is minted first. The account
// service supplies it; the store verifies what it returns.
using IdTokenSource = std::function<QString(bool forceRefresh)>;

struct DocumentSnapshot {
  QString path;   // "users/abc"
  QString id;     // "abc"
  bool exists = false;
  Map data;
  // Dotted-path field read; a null Value when missing.
  const Value& get(const QString& field) const;
  bool has(const QString& field) const { return data.findPath(field) != nullptr; }
};

struct DocumentChange {
  enum class Type { Added, Modified, Removed };
  Type type = Type::Added;
  DocumentSnapshot doc;
};

struct QuerySnapshot {
  std::vector<DocumentSnapshot> docs;     // in query order
  std::vector<DocumentChange> changes;    // against the previous delivery (all Added at first)
  int size() const { return int(docs.size()); }
  bool empty() const { return docs.empty(); }
};

enum class FilterOp { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, ArrayContains, In };

struct Filter {
  QString field;  // dotted path allowed
  FilterOp op = FilterOp::Equal;
  Value value;
};

struct OrderBy {
  QString field;
  bool descending = false;
};

class Query {
 public:
  Query() = default;
  explicit Query(QString collectionPath) : collection_(std::move(collectionPath)) {}
  // Queries every collection whose last segment is this id (collection group).
  static Query collectionGroup(const QString& collectionId);

  Query where(const QString& field, FilterOp op, Value value) const;
  Query whereEqual(const QString& field, Value value) const { return where(field, FilterOp::Equal, std::move(value)); }
  Query orderBy(const QString& field, bool descending = false) const;
  Query limit(int n) const;
  Query limitToLast(int n) const;

  const QString& collection() const { return collection_; }
  bool isCollectionGroup() const { return group_; }
  const std::vector<Filter>& filters() const { return filters_; }
  const std::vector<OrderBy>& orders() const { return orders_; }
  int limitCount() const { return limit_; }  // -1 = none
  bool isLimitToLast() const { return limitToLast_; }

 private:
  QString collection_;
  bool group_ = false;
  std::vector<Filter> filters_;
  std::vector<OrderBy> orders_;
  int limit_ = -1;
  bool limitToLast_ = false;
};

struct SetOptions {
  bool merge = false;
  // With merge: replace exactly these (dotted) field paths and leave the rest.
  QStringList mergeFields;
  static SetOptions Merge() { return {true, {}}; }
  static SetOptions MergeFields(QStringList fields) { return {true, std::move(fields)}; }
};

struct Write {
  enum class Kind { Set, Update, Delete, Create };
  Kind kind = Kind::Set;
  QString path;
  Map data;
  SetOptions options;
};

class WriteBatch {
 public:
  WriteBatch& set(const QString& path, Map data, SetOptions options = {});
  WriteBatch& update(const QString& path, Map fields);
  WriteBatch& remove(const QString& path);
  WriteBatch& create(const QString& path, Map data);  // fails "already-exists" when present
  const std::vector<Write>& writes() const { return writes_; }
  int size() const { return int(writes_.size()); }
  bool isEmpty() const { return writes_.empty(); }

 private:
  std::vector<Write> writes_;
};

// Inside runTransaction: reads first, then buffered writes committed atomically.
class Transaction {
 public:
  virtual ~Transaction() = default;
  virtual QCoro::Task<DocumentSnapshot> get(const QString& path) = 0;
  Transaction& set(const QString& path, Map data, SetOptions options = {}) { batch_.set(path, std::move(data), std::move(options)); return *this; }
  Transaction& update(const QString& path, Map fields) { batch_.update(path, std::move(fields)); return *this; }
  Transaction& remove(const QString& path) { batch_.remove(path); return *this; }
  Transaction& create(const QString& path, Map data) { batch_.create(path, std::move(data)); return *this; }
  const WriteBatch& batch() const { return batch_; }

 protected:
  WriteBatch batch_;
};

// Keeps a listener alive; remove() or destruction stops it for good.
class ListenerRegistration {
 public:
  ListenerRegistration() = default;
  explicit ListenerRegistration(std::function<void()> remover) : remover_(std::move(remover)) {}
  ListenerRegistration(ListenerRegistration&& o) noexcept : remover_(std::exchange(o.remover_, {})) {}
  ListenerRegistration& operator=(ListenerRegistration&& o) noexcept {
    if (this != &o) {
      remove();
      remover_ = std::exchange(o.remover_, {});
    }
    return *this;
  }
  ListenerRegistration(const ListenerRegistration&) = delete;
  ListenerRegistration& operator=(const ListenerRegistration&) = delete;
  ~ListenerRegistration() { remove(); }
  void remove() {
    if (auto r = std::exchange(remover_, {})) r();
  }
  bool isActive() const { return bool(remover_); }

 private:
  std::function<void()> remover_;
};

using DocumentCallback = std::function<void(const DocumentSnapshot&)>;
using QueryCallback = std::function<void(const QuerySnapshot&)>;
using ErrorCallback = std::function<void(const CloudError&)>;

class DocumentStore : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~DocumentStore() override = default;

  // The app's store (set at start-up; tests install their own). Not owned.
  static DocumentStore* instance();
  static void setInstance(DocumentStore* store);

  // Where the store takes its caller from. Called again whenever the signed-in
  // user or their claims change; the store reads the token at once, verifies
  // it (signature and expiry) and refreshes it through source when it expires.
  // A token that does not verify leaves the store signed out.
  virtual void setIdTokenSource(IdTokenSource source) = 0;
  // The caller of the verified token (signed out when there is none).
  virtual Caller caller() const = 0;

  virtual QCoro::Task<DocumentSnapshot> getDocument(QString path) = 0;
  virtual QCoro::Task<QuerySnapshot> getQuery(Query query) = 0;
  virtual QCoro::Task<qint64> count(Query query) = 0;
  // The paths of every document in the collections below the document at
  // documentPath, at any depth (not that document itself); each is checked as
  // a listed read. Stores that cannot list fail with "unimplemented".
  virtual QCoro::Task<QStringList> documentsBelow(QString documentPath);

  virtual QCoro::Task<void> set(QString path, Map data, SetOptions options = {}) = 0;
  QCoro::Task<void> setMerge(QString path, Map data) { return set(std::move(path), std::move(data), SetOptions::Merge()); }
  virtual QCoro::Task<void> create(QString path, Map data) = 0;
  virtual QCoro::Task<void> update(QString path, Map fields) = 0;
  virtual QCoro::Task<void> remove(QString path) = 0;
  // Adds a document with an auto id; returns the new document's path.
  virtual QCoro::Task<QString> add(QString collectionPath, Map data) = 0;
  // A 20-character auto id, made locally without a write.
  virtual QString newDocId() const = 0;
  virtual QCoro::Task<void> commit(WriteBatch batch) = 0;
  // Runs body, retrying it on contention (up to maxAttempts), then commits its writes.
  // Note (GCC 12): inside a coroutine, do not write a lambda that captures by value
  // inline in the co_await expression (co_await s.runTransaction([id](auto& tx) {...}));
  // the compiler destroys that temporary twice. Name the lambda first, then co_await.
  virtual QCoro::Task<void> runTransaction(std::function<QCoro::Task<void>(Transaction&)> body, int maxAttempts = 5) = 0;

  // Delivers the first snapshot at once (a missing document: exists == false),
  // then once after each change that affects it, from any process.
  virtual ListenerRegistration listenDocument(const QString& path, QObject* context, DocumentCallback onNext,
                                              ErrorCallback onError = {}) = 0;
  virtual ListenerRegistration listenQuery(const Query& query, QObject* context, QueryCallback onNext,
                                           ErrorCallback onError = {}) = 0;
};

// Path helpers. A valid document path has an even number of non-empty segments,
// a collection path an odd number; no segment is "." or "..". Invalid paths
// throw CloudError("invalid-argument").
bool isValidDocumentPath(const QString& path);
bool isValidCollectionPath(const QString& path);
// True when id can be used as one path segment (non-empty, no '/', not "." or "..", ≤ 1500 bytes).
bool isValidDocumentId(const QString& id);
// Joins single segments with '/'; a segment that is not a valid id (holds '/',
// is empty, "." or "..") throws CloudError("invalid-argument").
QString joinPath(std::initializer_list<QString> segments);

}  // namespace orv::cloud
