#pragma once
// Fixture for tests of code that reads and writes cloud documents.
//
//   class MyTest : public orv::test::CloudFixture {};
//   TEST_F(MyTest, Syncs) {
//     signIn("alice");                        // the store's caller is now uid "alice"
//     await(store().setMerge("users/alice", {{"score", 5}}));
//     auto& phone = secondClient("alice");    // another device on the same cloud
//     EXPECT_EQ(await(phone.getDocument("users/alice")).get("score"), cloud::Value(5));
//   }
//
// store() is an EmbeddedDocumentStore on paths_.storeFile using the test's
// FakeClock (server timestamps follow clock_), installed as
// DocumentStore::instance() for the code under test. Listeners deliver from the
// event loop: use processEvents() or waitUntil() after a write.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "platform/cloud/DocumentStore.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "support/TestSupport.h"

namespace orv::test {

// Runs task to completion (processing events while it waits) and returns its
// result; rethrows what it threw. Fails the test after timeoutMs.
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 30000) {
  struct State {
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  };
  auto state = std::make_shared<State>();
  [](QCoro::Task<T> t, std::shared_ptr<State> s) -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await t;
      } else {
        s->value.emplace(co_await t);
      }
    } catch (...) {
      s->error = std::current_exception();
    }
    s->done = true;
  }(std::move(task), state);
  QElapsedTimer timer;
  timer.start();
  while (!state->done && timer.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!state->done) QThread::msleep(1);
  }
  if (!state->done) {
    ADD_FAILURE() << "awaited task did not finish within " << timeoutMs << " ms";
    throw std::runtime_error("await timed out");
  }
  if (state->error) std::rethrow_exception(state->error);
  if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

// The error code a task fails with ("" when it succeeds).
template <typename T>
QString errorCode(QCoro::Task<T> task) {
  try {
    await(std::move(task));
  } catch (const cloud::CloudError& e) {
    return e.code();
  }
  return QString();
}

// A signed-in, non-anonymous caller (anonymous when asked).
inline cloud::Caller userCaller(const QString& uid, bool anonymous = false) {
  cloud::Caller c;
  c.uid = uid;
  c.anonymous = anonymous;
  if (!anonymous) c.email = uid + QStringLiteral("@example.com");
  return c;
}

class CloudFixture : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    store_ = std::make_unique<cloud::EmbeddedDocumentStore>(paths_.storeFile, *clock_);
    cloud::DocumentStore::setInstance(store_.get());
  }
  void TearDown() override {
    cloud::DocumentStore::setInstance(nullptr);
    clients_.clear();
    store_.reset();
    ProfileTest::TearDown();
  }

  cloud::EmbeddedDocumentStore& store() { return *store_; }

  // Sets the main store's caller to uid (empty uid: signed out).
  void signIn(const QString& uid, bool anonymous = false) {
    store_->setCaller(uid.isEmpty() ? cloud::Caller{} : userCaller(uid, anonymous));
  }

  // Another client on the same store file (a second device or another user),
  // signed in as uid when given. Owned by the fixture.
  cloud::EmbeddedDocumentStore& secondClient(const QString& uid = QString()) {
    clients_.push_back(std::make_unique<cloud::EmbeddedDocumentStore>(paths_.storeFile, *clock_));
    if (!uid.isEmpty()) clients_.back()->setCaller(userCaller(uid));
    return *clients_.back();
  }

  std::unique_ptr<cloud::EmbeddedDocumentStore> store_;
  std::vector<std::unique_ptr<cloud::EmbeddedDocumentStore>> clients_;
};

}  // namespace orv::test
