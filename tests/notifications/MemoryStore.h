/*
 * Holds all documents in one map keyed by full path and answers reads, queries and listeners from
 * it. A write changes the map first and then runs the live listeners before it returns, so a test
 * sees their effect straight away. Create, update and add all go through set, which checks for
 * injected failures, counts the write and fills in server timestamps.
 */
#pragma once
// An in-memory document store for tests of the break log and the inbox: plain
// and merge sets, deletes, collection queries ordered by one field with a
// limit, live listeners, a gate that holds reads until released (to let a test
// change things while a read is under way) and injected failures.
#include <QAction>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <map>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <set>

#include "common/Clock.h"
#include "platform/cloud/DocumentStore.h"

namespace orv::test {

class MemoryStore final : public cloud::DocumentStore {
 public:
  using Map = cloud::Map;
  using Value = cloud::Value;

  // Held reads wait for release().
  void holdReads(bool on) { hold_ = on; }
  // Wakes the reads that are waiting now. Holding stays switched on, so later reads wait again
  // until holdReads(false), which by itself does not wake those already waiting.
  void release() { gate_.trigger(); }
  // Every call on a path starting with prefix fails with code "unavailable".
  void failPrefix(const QString& prefix) { failing_.insert(prefix); }
  void clearFailures() { failing_.clear(); }

  // Test access without the caller or failures.
  void put(const QString& path, Map data) {
    // Stores the values as given, without filling in server timestamps or counting a write, but
    // listeners are still told.
    docs_[path] = std::move(data);
    notify();
  }
  bool has(const QString& path) const { return docs_.count(path) > 0; }
  Map data(const QString& path) const { return has(path) ? docs_.at(path) : Map(); }
  int writes = 0;
  int deletes = 0;

  void setIdTokenSource(cloud::IdTokenSource) override {}
  cloud::Caller caller() const override { return caller_; }

  QCoro::Task<cloud::DocumentSnapshot> getDocument(QString path) override {
    // Waits before it checks and reads, so a held read returns the document as it is on release,
    // and a failure injected in the meantime applies to it too.
    co_await gate();
    check(path);
    co_return snapshot(path);
  }
  QCoro::Task<cloud::QuerySnapshot> getQuery(cloud::Query query) override {
    co_await gate();
    check(query.collection());
    co_return run(query);
  }
  QCoro::Task<qint64> count(cloud::Query query) override { co_return run(query).size(); }

  QCoro::Task<void> set(QString path, Map data, cloud::SetOptions options = {}) override {
    // Comes first, so a failing write is neither counted nor stored and listeners hear nothing.
    check(path);
    ++writes;
    // A merge starts from the stored fields, a plain set from nothing. With {a: 1, b: 2} stored,
    // writing {b: 3} leaves {a: 1, b: 3} when merged and {b: 3} otherwise.
    Map result = options.merge && has(path) ? docs_[path] : Map();
    for (const auto& [k, v] : data) result.set(k, resolve(v));
    docs_[path] = std::move(result);
    notify();
    co_return;
  }
  QCoro::Task<void> create(QString path, Map data) override { co_await set(std::move(path), std::move(data)); }
  // Being a merge, it keeps fields that are not named, and it creates the document if the path has
  // none.
  QCoro::Task<void> update(QString path, Map fields) override {
    co_await set(std::move(path), std::move(fields), cloud::SetOptions::Merge());
  }
  QCoro::Task<void> remove(QString path) override {
    check(path);
    // Counts and notifies even if there was no document at the path.
    ++deletes;
    docs_.erase(path);
    notify();
    co_return;
  }
  QCoro::Task<QString> add(QString collectionPath, Map data) override {
    QString path = collectionPath + QStringLiteral("/") + newDocId();
    co_await set(path, std::move(data));
    co_return path;
  }
  // Shares its counter with the listener ids, so generated ids are unique within one store but
  // need not be consecutive. The cast is there because the interface declares this method const.
  QString newDocId() const override { return QStringLiteral("auto%1").arg(++const_cast<MemoryStore*>(this)->ids_); }
  QCoro::Task<void> commit(cloud::WriteBatch) override { co_return; }
  QCoro::Task<void> runTransaction(std::function<QCoro::Task<void>(cloud::Transaction&)>, int) override { co_return; }

  cloud::ListenerRegistration listenDocument(const QString& path, QObject* context, cloud::DocumentCallback onNext,
                                             cloud::ErrorCallback = {}) override {
    const int id = ++ids_;
    docListeners_[id] = {path, QPointer<QObject>(context), std::move(onNext)};
    // The first snapshot is delivered inside this call, before the caller holds the registration,
    // so a callback must not count on having it yet.
    docListeners_[id].cb(snapshot(path));
    // The registration refers back to this store, so the store has to outlive a registration that
    // is still to be removed.
    return cloud::ListenerRegistration([this, id] { docListeners_.erase(id); });
  }
  cloud::ListenerRegistration listenQuery(const cloud::Query& query, QObject* context, cloud::QueryCallback onNext,
                                          cloud::ErrorCallback onError = {}) override {
    const int id = ++ids_;
    queryListeners_[id] = {query, QPointer<QObject>(context), std::move(onNext), std::move(onError)};
    // Goes through deliver, so a collection set to fail reports to onError instead of throwing at
    // the caller.
    deliver(queryListeners_[id]);
    return cloud::ListenerRegistration([this, id] { queryListeners_.erase(id); });
  }

 private:
  struct DocListener {
    QString path;
    // Turns null when the context object is destroyed; notify then skips the listener.
    QPointer<QObject> context;
    cloud::DocumentCallback cb;
  };
  struct QueryListener {
    cloud::Query query;
    QPointer<QObject> context;
    cloud::QueryCallback cb;
    cloud::ErrorCallback onError;
  };

  QCoro::Task<void> gate() {
    // An action's public signal: QCoro cannot await signals with a private tag.
    if (hold_) co_await qCoro(&gate_, &QAction::triggered);
  }
  // Compares plain text, not path segments: "users/u1" also matches "users/u1/inbox" and
  // "users/u10".
  void check(const QString& path) const {
    for (const auto& p : failing_)
      if (path.startsWith(p)) throw cloud::CloudError(QStringLiteral("unavailable"), QStringLiteral("store offline"));
  }
  Value resolve(const Value& v) const {
    // A server timestamp becomes the present time of the shared clock, so tests that control that
    // clock control the stored time. set calls this for top-level fields; a placeholder nested
    // inside a value stays as it is.
    if (const auto* t = v.transform(); t && t->kind == cloud::Transform::Kind::ServerTimestamp)
      return cloud::Timestamp::fromMs(Clock::instance().nowMs());
    return v;
  }
  cloud::DocumentSnapshot snapshot(const QString& path) const {
    cloud::DocumentSnapshot s;
    s.path = path;
    s.id = path.section(QLatin1Char('/'), -1);
    s.exists = has(path);
    if (s.exists) s.data = docs_.at(path);
    return s;
  }
  static int compare(const Value& a, const Value& b) {
    // Two timestamps compare by time; any other pair is compared as numbers.
    if (a.isTimestamp() && b.isTimestamp()) return a.asTimestamp() < b.asTimestamp() ? -1 : (a == b ? 0 : 1);
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  cloud::QuerySnapshot run(const cloud::Query& q) const {
    cloud::QuerySnapshot out;
    for (const auto& [path, data] : docs_) {
      // Dropping the last segment gives the document's collection. "users/u1/inbox/p2" therefore
      // belongs to "users/u1/inbox" and is not found by a query on "users".
      if (path.section(QLatin1Char('/'), 0, -2) != q.collection()) continue;
      // Ordered queries leave out documents without the field, as the real store does.
      bool ok = true;
      for (const auto& o : q.orders()) ok = ok && data.findPath(o.field);
      if (ok) out.docs.push_back(snapshot(path));
    }
    if (!q.orders().empty()) {
      // Sorts by the first ordering alone. The map is ordered by path and the sort is stable, so
      // documents with equal values stay in path order, also when descending.
      const auto o = q.orders().front();
      std::stable_sort(out.docs.begin(), out.docs.end(), [&](const auto& a, const auto& b) {
        const int c = compare(a.get(o.field), b.get(o.field));
        return o.descending ? c > 0 : c < 0;
      });
    }
    // A negative limit means no limit. The cut has to follow the sort, or it would keep the first
    // documents by path instead of the first by value.
    if (q.limitCount() >= 0 && out.size() > q.limitCount()) out.docs.resize(q.limitCount());
    return out;
  }
  void deliver(QueryListener& l) {
    try {
      check(l.query.collection());
      l.cb(run(l.query));
    } catch (const cloud::CloudError& e) {
      if (l.onError) l.onError(e);
    }
  }
  void notify() {
    // Loops over a copy, because a callback may add or remove listeners and so change the real
    // map. The lookup by id skips those removed during this round; those added have already had
    // their first delivery on registering.
    for (auto& [id, l] : std::map<int, DocListener>(docListeners_))
      if (docListeners_.count(id) && l.context) l.cb(snapshot(l.path));
    for (auto& [id, l] : std::map<int, QueryListener>(queryListeners_))
      if (queryListeners_.count(id) && l.context) deliver(l);
  }

  cloud::Caller caller_;
  std::map<QString, Map> docs_;
  std::map<int, DocListener> docListeners_;
  std::map<int, QueryListener> queryListeners_;
  std::set<QString> failing_;
  QAction gate_;
  bool hold_ = false;
  int ids_ = 0;
};

}  // namespace orv::test
