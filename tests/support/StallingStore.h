#pragma once
// A store client that passes every call to another one, except the calls a
// test holds: those wait (without blocking the event loop) until release(),
// the way a request to an unreachable back end hangs. Time-outs are then
// driven with the FakeClock, with no real waiting.
//
//   StallingStore slow(ana.store());
//   slow.holdWrites = true;                       // commit/set/update/... hang
//   slow.holdReadsOf = [](const QString& p) { return p.startsWith("rooms/"); };
//   RoomServices services{&slow, ...};
//   ... clock_->advance(10000); ...               // the caller's time-out fires
//   slow.release();                               // the held calls go on
#include <QTimer>
#include <algorithm>
#include <coroutine>
#include <functional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "platform/cloud/DocumentStore.h"

namespace orv::test {

class StallingStore final : public cloud::DocumentStore {
 public:
  explicit StallingStore(cloud::DocumentStore& inner) : inner_(inner) {}
  // Calls still held stay suspended for good, as against a back end that
  // never answers; their waits no longer point here.
  ~StallingStore() override {
    for (Waiter* w : waiting_) w->store = nullptr;
  }

  bool holdWrites = false;
  std::function<bool(const QString& path)> holdReadsOf;
  int heldCalls() const { return held_; }
  // Lets every held call go on (to the inner store) and stops holding.
  void release() {
    holdWrites = false;
    holdReadsOf = nullptr;
    // Every call held until now goes on at the next turn of the event loop
    // (not within the test's own call); the wake is dropped with the store.
    releasedBefore_ = nextSerial_;
    QTimer::singleShot(0, this, [this] { wakeReleased(); });
  }

  void setIdTokenSource(cloud::IdTokenSource source) override { inner_.setIdTokenSource(std::move(source)); }
  cloud::Caller caller() const override { return inner_.caller(); }
  QCoro::Task<cloud::DocumentSnapshot> getDocument(QString path) override {
    if (holdReadsOf && holdReadsOf(path)) co_await wait();
    co_return co_await inner_.getDocument(std::move(path));
  }
  QCoro::Task<cloud::QuerySnapshot> getQuery(cloud::Query query) override {
    if (holdReadsOf && holdReadsOf(query.collection())) co_await wait();
    co_return co_await inner_.getQuery(std::move(query));
  }
  QCoro::Task<qint64> count(cloud::Query query) override { return inner_.count(std::move(query)); }
  QCoro::Task<void> set(QString path, cloud::Map data, cloud::SetOptions options = {}) override {
    if (holdWrites) co_await wait();
    co_await inner_.set(std::move(path), std::move(data), std::move(options));
  }
  QCoro::Task<void> create(QString path, cloud::Map data) override {
    if (holdWrites) co_await wait();
    co_await inner_.create(std::move(path), std::move(data));
  }
  QCoro::Task<void> update(QString path, cloud::Map fields) override {
    if (holdWrites) co_await wait();
    co_await inner_.update(std::move(path), std::move(fields));
  }
  QCoro::Task<void> remove(QString path) override {
    if (holdWrites) co_await wait();
    co_await inner_.remove(std::move(path));
  }
  QCoro::Task<QString> add(QString collectionPath, cloud::Map data) override {
    if (holdWrites) co_await wait();
    co_return co_await inner_.add(std::move(collectionPath), std::move(data));
  }
  QString newDocId() const override { return inner_.newDocId(); }
  QCoro::Task<void> commit(cloud::WriteBatch batch) override {
    if (holdWrites) co_await wait();
    co_await inner_.commit(std::move(batch));
  }
  QCoro::Task<void> runTransaction(std::function<QCoro::Task<void>(cloud::Transaction&)> body,
                                   int maxAttempts = 5) override {
    if (holdWrites) co_await wait();
    co_await inner_.runTransaction(std::move(body), maxAttempts);
  }
  cloud::ListenerRegistration listenDocument(const QString& path, QObject* context, cloud::DocumentCallback onNext,
                                             cloud::ErrorCallback onError = {}) override {
    return inner_.listenDocument(path, context, std::move(onNext), std::move(onError));
  }
  cloud::ListenerRegistration listenQuery(const cloud::Query& query, QObject* context, cloud::QueryCallback onNext,
                                          cloud::ErrorCallback onError = {}) override {
    return inner_.listenQuery(query, context, std::move(onNext), std::move(onError));
  }

 private:
  // A held call's wait, kept in the frame of the coroutine that waits: when
  // that frame is destroyed unresumed, the wait leaves the store's list, so
  // a release never resumes a coroutine that is gone.
  struct Waiter {
    StallingStore* store;
    quint64 serial;
    std::coroutine_handle<> handle;
    Waiter(StallingStore* s, quint64 n) : store(s), serial(n) {}
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;
    ~Waiter() {
      if (store) std::erase(store->waiting_, this);
    }
  };
  // What co_await takes (copied at will): suspends and puts the wait in the list.
  struct Suspend {
    Waiter* waiter;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
      waiter->handle = h;
      waiter->store->waiting_.push_back(waiter);
    }
    void await_resume() const noexcept {}
  };
  QCoro::Task<void> wait() {
    ++held_;
    Waiter waiter(this, nextSerial_++);
    co_await Suspend{&waiter};
  }
  // Resumes the calls held before the last release, one at a time: a resumed
  // call may end (and take out of the list) other waits, or be held again.
  void wakeReleased() {
    for (;;) {
      const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                                   [this](const Waiter* w) { return w->serial < releasedBefore_; });
      if (it == waiting_.end()) return;
      Waiter* w = *it;
      waiting_.erase(it);
      w->store = nullptr;
      w->handle.resume();
    }
  }
  cloud::DocumentStore& inner_;
  std::vector<Waiter*> waiting_;
  quint64 nextSerial_ = 0;
  quint64 releasedBefore_ = 0;
  int held_ = 0;
};

}  // namespace orv::test
