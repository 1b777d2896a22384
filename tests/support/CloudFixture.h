#pragma once
// Fixture for tests of code that reads and writes cloud documents.
//
//   class MyTest : public orv::test::CloudFixture {};
//   TEST_F(MyTest, Syncs) {
//     signIn("alice");                        // the store's caller is now uid "alice"
//     await(store().setMerge("users/alice", {{"score", 5}}));
//     auto& phone = secondClient("alice");    // another device on the same cloud
//     EXPECT_EQ(await(phone.getDocument("users/alice")).get("score"), cloud::Value(5));
//     auto& bob = clientFor("bob");           // bob, signed in at the same time
//     auto& admin = adminClient();            // a user with the admin claim
//   }
//
// store() is an EmbeddedDocumentStore on paths_.storeFile using the test's
// FakeClock (server timestamps follow clock_), installed as
// DocumentStore::instance() for the code under test. Every client is signed
// in as the app's are: with ID tokens signed by the accounts file beside the
// store, which the store verifies, under the back end's access rules. Data
// another user owns is written by that user's client; data only the back end
// writes goes through the back end's functions (an EmbeddedBackend).
// Listeners deliver from the event loop: use processEvents() or waitUntil()
// after a write.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/auth/AccountStore.h"
#include "platform/auth/AuthCrypto.h"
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

// The ID token source of a test user on the cloud of storeFile: tokens as the
// account service mints them (signed with the accounts file's secret, valid
// for an hour of Clock::instance()), renewed once they expire. A
// non-anonymous user has the verified e-mail "<uid>@example.com"; claims are
// custom claims such as {"admin": true}.
inline cloud::IdTokenSource idTokenSource(const QString& storeFile, const QString& uid, QVariantMap claims = {},
                                          bool anonymous = false) {
  const QByteArray secret = auth::AccountStore::openShared(auth::AccountStore::pathBesideStore(storeFile))->tokenSecret();
  struct Minted {
    QString token;
    qint64 expiresMs = 0;
  };
  auto minted = std::make_shared<Minted>();
  return [=](bool forceRefresh) {
    const qint64 now = Clock::instance().nowMs();
    if (forceRefresh || now >= minted->expiresMs) {
      QVariantMap payload = claims;
      payload.insert(QStringLiteral("sub"), uid);
      payload.insert(QStringLiteral("user_id"), uid);
      payload.insert(QStringLiteral("sign_in_provider"), anonymous ? QStringLiteral("anonymous") : QStringLiteral("password"));
      if (!anonymous) {  // verified unless the claims say otherwise
        payload.insert(QStringLiteral("email"), uid + QStringLiteral("@example.com"));
        if (!claims.contains(QStringLiteral("email_verified"))) payload.insert(QStringLiteral("email_verified"), true);
      }
      payload.insert(QStringLiteral("iat"), now / 1000);
      payload.insert(QStringLiteral("exp"), (now + auth::kIdTokenLifetimeMs) / 1000);
      minted->token = auth::signIdToken(payload, secret);
      minted->expiresMs = (now + auth::kIdTokenLifetimeMs) / 1000 * 1000;
    }
    return minted->token;
  };
}

// Signs store (a client of the cloud of storeFile) in as uid; an empty uid signs it out.
inline void signInAs(cloud::DocumentStore& store, const QString& storeFile, const QString& uid, QVariantMap claims = {},
                     bool anonymous = false) {
  store.setIdTokenSource(uid.isEmpty() ? cloud::IdTokenSource() : idTokenSource(storeFile, uid, std::move(claims), anonymous));
}

// Stores whose caller is the server, as the back end's functions have them:
// for tests of the store itself (values, queries, listeners, files), where
// the access rules are not what is tested. Tests of code that acts for a user
// sign that user in instead.
struct BackEndStores {
  static std::unique_ptr<cloud::EmbeddedDocumentStore> open(const QString& storeFile, Clock& clock) {
    return cloud::EmbeddedDocumentStore::openForBackEnd(storeFile, clock, cloud::BackEndKey());
  }
};

class CloudFixture : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    store_ = std::make_unique<cloud::EmbeddedDocumentStore>(paths_.storeFile, *clock_);
    cloud::DocumentStore::setInstance(store_.get());
  }
  void TearDown() override {
    cloud::DocumentStore::setInstance(nullptr);
    backEnd_.reset();
    users_.clear();
    clients_.clear();
    store_.reset();
    ProfileTest::TearDown();
  }

  cloud::EmbeddedDocumentStore& store() { return *store_; }

  // Signs the main store in as uid (empty uid: signed out), with custom claims when given.
  void signIn(const QString& uid, bool anonymous = false, QVariantMap claims = {}) {
    signInAs(*store_, paths_.storeFile, uid, std::move(claims), anonymous);
  }

  // Another client on the same store file (a second device or another user),
  // signed in as uid when given. Owned by the fixture.
  cloud::EmbeddedDocumentStore& secondClient(const QString& uid = QString(), QVariantMap claims = {}) {
    clients_.push_back(std::make_unique<cloud::EmbeddedDocumentStore>(paths_.storeFile, *clock_));
    if (!uid.isEmpty()) signInAs(*clients_.back(), paths_.storeFile, uid, std::move(claims));
    return *clients_.back();
  }

  // The one client of user uid (made signed in at the first call), so that a
  // test can act as several users at once on one store.
  cloud::EmbeddedDocumentStore& clientFor(const QString& uid, QVariantMap claims = {}) {
    auto it = users_.find(uid);
    if (it == users_.end()) it = users_.emplace(uid, &secondClient(uid, std::move(claims))).first;
    return *it->second;
  }

  // A client signed in as "admin", with the admin claim.
  cloud::EmbeddedDocumentStore& adminClient() {
    return clientFor(QStringLiteral("admin"), {{QStringLiteral("admin"), true}});
  }

  // The back end's own store of this cloud (its caller is the server): for
  // documents only the back end writes, and for tests of the store itself.
  cloud::EmbeddedDocumentStore& backEndStore() {
    if (!backEnd_) backEnd_ = BackEndStores::open(paths_.storeFile, *clock_);
    return *backEnd_;
  }

  std::unique_ptr<cloud::EmbeddedDocumentStore> store_;
  std::unique_ptr<cloud::EmbeddedDocumentStore> backEnd_;
  std::vector<std::unique_ptr<cloud::EmbeddedDocumentStore>> clients_;
  std::map<QString, cloud::EmbeddedDocumentStore*> users_;
};

}  // namespace orv::test
