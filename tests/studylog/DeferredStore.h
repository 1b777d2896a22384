/*
 * Puts a short wait in front of each read and write of a document store and then lets the inner
 * store do the work. Every such call suspends first, so a test gets a gap in which to act, for
 * instance by changing the user, before the inner store sees the request. Results and errors come
 * from the inner store unchanged. Calls that return no task, such as those for the caller, new ids
 * and listeners, pass straight through.
 */
#pragma once
// A document store that answers every call one event-loop turn later, as a
// network would, by forwarding to another store. Lets tests change the user
// while a cloud step is still waiting for its answer.
#include <chrono>
#include <qcoro/qcorotimer.h>

#include "platform/cloud/DocumentStore.h"

namespace orv::test {

class DeferredStore final : public cloud::DocumentStore {
 public:
  explicit DeferredStore(cloud::DocumentStore& inner) : inner_(inner) {}

  void setIdTokenSource(cloud::IdTokenSource source) override { inner_.setIdTokenSource(std::move(source)); }
  cloud::Caller caller() const override { return inner_.caller(); }

  // As in the other delayed calls, the arguments are taken by value, so they live in the coroutine
  // while it waits, even if the caller's own copies are gone.
  QCoro::Task<cloud::DocumentSnapshot> getDocument(QString path) override {
    co_await later();
    co_return co_await inner_.getDocument(std::move(path));
  }
  QCoro::Task<cloud::QuerySnapshot> getQuery(cloud::Query query) override {
    co_await later();
    co_return co_await inner_.getQuery(std::move(query));
  }
  QCoro::Task<qint64> count(cloud::Query query) override {
    co_await later();
    co_return co_await inner_.count(std::move(query));
  }
  QCoro::Task<void> set(QString path, cloud::Map data, cloud::SetOptions options) override {
    co_await later();
    co_await inner_.set(std::move(path), std::move(data), std::move(options));
  }
  QCoro::Task<void> create(QString path, cloud::Map data) override {
    co_await later();
    co_await inner_.create(std::move(path), std::move(data));
  }
  QCoro::Task<void> update(QString path, cloud::Map fields) override {
    co_await later();
    co_await inner_.update(std::move(path), std::move(fields));
  }
  QCoro::Task<void> remove(QString path) override {
    co_await later();
    co_await inner_.remove(std::move(path));
  }
  QCoro::Task<QString> add(QString collectionPath, cloud::Map data) override {
    co_await later();
    co_return co_await inner_.add(std::move(collectionPath), std::move(data));
  }
  QString newDocId() const override { return inner_.newDocId(); }
  QCoro::Task<void> commit(cloud::WriteBatch batch) override {
    co_await later();
    co_await inner_.commit(std::move(batch));
  }
  // Only the start is delayed. The body then works on the inner store's own transaction, without a
  // wait per operation.
  QCoro::Task<void> runTransaction(std::function<QCoro::Task<void>(cloud::Transaction&)> body,
                                   int maxAttempts) override {
    co_await later();
    co_await inner_.runTransaction(std::move(body), maxAttempts);
  }
  // Registered at once, so no change is missed during a delay; callbacks arrive when the inner
  // store sends them.
  cloud::ListenerRegistration listenDocument(const QString& path, QObject* context, cloud::DocumentCallback onNext,
                                             cloud::ErrorCallback onError) override {
    return inner_.listenDocument(path, context, std::move(onNext), std::move(onError));
  }
  cloud::ListenerRegistration listenQuery(const cloud::Query& query, QObject* context, cloud::QueryCallback onNext,
                                          cloud::ErrorCallback onError) override {
    return inner_.listenQuery(query, context, std::move(onNext), std::move(onError));
  }

 private:
  // A timer cannot finish within the same call, so control does return to the event loop.
  static QCoro::Task<> later() { return QCoro::sleepFor(std::chrono::milliseconds(1)); }
  // Not owned: the inner store must outlive this object and any call still waiting.
  cloud::DocumentStore& inner_;
};

}  // namespace orv::test
