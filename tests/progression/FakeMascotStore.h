/*
 * Stands in for the document store with no documents behind it: a recorded write never reaches a
 * listener, and a listener hears only what a test delivers. Both listen methods build an entry and
 * pass it to one helper, which files it in a map under a fresh id and returns a registration that
 * erases that id. The deliver and fail methods pick entries by path, copy them, then run their
 * callbacks. Operations outside merge writes, listening, the caller and new ids throw.
 */
#pragma once
// A scripted document store for the mascot holder's tests: it records merge
// writes (optionally failing them) and lets a test deliver listener snapshots
// and errors by hand, including documents a real back end would hold but that
// the app must survive (wrong field types).
#include <map>
#include <optional>
#include <vector>

#include "platform/cloud/DocumentStore.h"

namespace orv::test {

class FakeMascotStore final : public cloud::DocumentStore {
 public:
  // One registered callback set. Only one of onDoc and onQuery is filled, as isQuery says, so
  // check the flag before calling either. For a query, path holds the collection name.
  struct Listener {
    bool isQuery = false;
    QString path;
    cloud::Query query;
    cloud::DocumentCallback onDoc;
    cloud::QueryCallback onQuery;
    cloud::ErrorCallback onError;
  };
  struct MergeWrite {
    QString path;
    cloud::Map data;
  };

  std::map<int, Listener> listeners;
  std::vector<MergeWrite> merges;
  // While this holds a code, every set() fails with it; it stays in force until the test resets
  // it.
  std::optional<QString> failWritesWith;  // an error code

  void setIdTokenSource(cloud::IdTokenSource) override {}
  cloud::Caller caller() const override { return caller_; }

  // These overrides contain no co_await or co_return, so they are plain functions: the exception
  // leaves the call itself, before a task exists. In set() below it is stored in the task and
  // surfaces when the task is awaited.
  QCoro::Task<cloud::DocumentSnapshot> getDocument(QString) override { throw unsupported(); }
  QCoro::Task<cloud::QuerySnapshot> getQuery(cloud::Query) override { throw unsupported(); }
  QCoro::Task<qint64> count(cloud::Query) override { throw unsupported(); }
  QCoro::Task<void> set(QString path, cloud::Map data, cloud::SetOptions options) override {
    // Checked first, so a failed write leaves no trace in merges.
    if (failWritesWith) throw cloud::CloudError(*failWritesWith, QStringLiteral("scripted failure"));
    if (!options.merge) throw unsupported();
    merges.push_back({path, std::move(data)});
    co_return;
  }
  QCoro::Task<void> create(QString, cloud::Map) override { throw unsupported(); }
  QCoro::Task<void> update(QString, cloud::Map) override { throw unsupported(); }
  QCoro::Task<void> remove(QString) override { throw unsupported(); }
  QCoro::Task<QString> add(QString, cloud::Map) override { throw unsupported(); }
  QString newDocId() const override { return QStringLiteral("fakeid"); }
  QCoro::Task<void> commit(cloud::WriteBatch) override { throw unsupported(); }
  QCoro::Task<void> runTransaction(std::function<QCoro::Task<void>(cloud::Transaction&)>, int) override {
    throw unsupported();
  }

  // The QObject argument is ignored, so destroying that object does not remove the entry; the
  // returned registration does. Nothing is delivered on registration either: the first snapshot
  // comes when the test sends one.
  cloud::ListenerRegistration listenDocument(const QString& path, QObject*, cloud::DocumentCallback onNext,
                                             cloud::ErrorCallback onError) override {
    Listener l;
    l.path = path;
    l.onDoc = std::move(onNext);
    l.onError = std::move(onError);
    return track(std::move(l));
  }
  cloud::ListenerRegistration listenQuery(const cloud::Query& query, QObject*, cloud::QueryCallback onNext,
                                          cloud::ErrorCallback onError) override {
    Listener l;
    l.isQuery = true;
    l.path = query.collection();
    l.query = query;
    l.onQuery = std::move(onNext);
    l.onError = std::move(onError);
    return track(std::move(l));
  }

  // Counts document and query listeners alike, which lets a test check that a listener was
  // replaced and not doubled.
  int listenerCount(const QString& path) const {
    int n = 0;
    for (const auto& [id, l] : listeners) n += l.path == path ? 1 : 0;
    return n;
  }
  // Returns the listener with the lowest id, thus the oldest on that path. The pointer aims into
  // the map: adding others leaves it valid, erasing that entry does not.
  const Listener* find(const QString& path) const {
    for (const auto& [id, l] : listeners)
      if (l.path == path) return &l;
    return nullptr;
  }
  // Delivers to every listener on path (copies first: a callback may re-listen).
  void deliverDoc(const QString& path, std::optional<cloud::Map> data) {
    cloud::DocumentSnapshot snap;
    snap.path = path;
    // The id is the last path segment: "users/u1" gives "u1".
    snap.id = path.section(QLatin1Char('/'), -1);
    // nullopt means a missing document; an empty map means one that exists without fields.
    snap.exists = data.has_value();
    if (data) snap.data = *data;
    for (const Listener& l : snapshotOf(path))
      if (!l.isQuery) l.onDoc(snap);
  }
  // Hands over the documents in the given order. The filters, order and limit of the listener's
  // query are not applied, so the test must pass the result it wants seen.
  void deliverQuery(const QString& collection, const std::vector<std::pair<QString, cloud::Map>>& docs) {
    cloud::QuerySnapshot snap;
    for (const auto& [id, data] : docs) {
      cloud::DocumentSnapshot d;
      d.path = collection + QLatin1Char('/') + id;
      d.id = id;
      d.exists = true;
      d.data = data;
      snap.docs.push_back(d);
    }
    // Because the loop runs over copies, a listener removed by an earlier callback in this round
    // is still called once.
    for (const Listener& l : snapshotOf(collection))
      if (l.isQuery) l.onQuery(snap);
  }
  // Reaches both kinds of listener and leaves them registered, so a later delivery still arrives.
  void failListener(const QString& path, const QString& code) {
    for (const Listener& l : snapshotOf(path))
      if (l.onError) l.onError(cloud::CloudError(code, QStringLiteral("scripted listener failure")));
  }

 private:
  static cloud::CloudError unsupported() {
    return cloud::CloudError(QStringLiteral("internal"), QStringLiteral("not used by these tests"));
  }
  cloud::ListenerRegistration track(Listener l) {
    // Ids are not reused, so a late registration cannot erase a newer listener.
    const int id = nextId_++;
    listeners.emplace(id, std::move(l));
    // Captures this, so the store must outlive any registration that may still run it. Erasing an
    // id that is already gone does nothing.
    return cloud::ListenerRegistration([this, id] { listeners.erase(id); });
  }
  std::vector<Listener> snapshotOf(const QString& path) const {
    std::vector<Listener> out;
    for (const auto& [id, l] : listeners)
      if (l.path == path) out.push_back(l);
    return out;
  }

  cloud::Caller caller_;
  int nextId_ = 0;
};

}  // namespace orv::test
