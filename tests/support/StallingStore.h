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
#include <functional>
#include <qcoro/qcorosignal.h>

#include "platform/cloud/DocumentStore.h"

namespace orv::test {

class StallingStore final : public cloud::DocumentStore {
 public:
  explicit StallingStore(cloud::DocumentStore& inner) : inner_(inner) { gate_.setSingleShot(true); }

  bool holdWrites = false;
  std::function<bool(const QString& path)> holdReadsOf;
  int heldCalls() const { return held_; }
  // Lets every held call go on (to the inner store) and stops holding.
  void release() {
    holdWrites = false;
    holdReadsOf = nullptr;
    gate_.start(0);  // wakes every held call at the next turn of the event loop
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
  QCoro::Task<void> wait() {
    ++held_;
    co_await qCoro(&gate_, &QTimer::timeout);
  }
  cloud::DocumentStore& inner_;
  QTimer gate_;
  int held_ = 0;
};

}  // namespace orv::test
