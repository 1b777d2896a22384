// The network store with an offline file: writes kept while the server
// cannot be reached and sent once when it is back, the server's memory of
// write ids, and reads and listeners answered from the documents last seen.
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

#include "platform/ErrorSink.h"
#include "platform/cloud/WireFormat.h"
#include "support/CloudFixture.h"
#include "support/ServerHarness.h"
#include "timer/TimerCloud.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::errorCode;
using orv::test::TestServer;

namespace {

// Starts a task that nobody awaits (a write made offline whose caller moves on).
template <typename T>
std::shared_ptr<QString> offlineStart(QCoro::Task<T> task) {
  // Shared between the caller and the running coroutine, so it stays valid whichever of them
  // finishes last.
  auto outcome = std::make_shared<QString>();  // "" while running, then "ok" or the error code
  // The lambda captures nothing and takes its state as parameters. Parameters are moved into the
  // coroutine frame, while captures would live in a temporary closure that is gone after this
  // statement, long before the task resumes.
  [](QCoro::Task<T> t, std::shared_ptr<QString> out) -> QCoro::Task<void> {
    try {
      co_await t;
      *out = QStringLiteral("ok");
    } catch (const CloudError& e) {
      *out = e.code();
    }
  }(std::move(task), outcome);
  // Returned while the task may still be suspended, so the caller has to let events run before
  // expecting a result.
  return outcome;
}

// A TCP relay between clients and the server that the test can cut (every
// connection through it dropped, new ones refused) and mend, while the
// server itself keeps running for other clients.
class OfflineRelay : public QObject {
 public:
  // Listens on a free local port and opens one connection to target for each client that arrives.
  // The sockets are forwarded by signals, so nothing moves unless the event loop runs.
  explicit OfflineRelay(quint16 target) : target_(target) {
    listener_.listen(QHostAddress::LocalHost);
    connect(&listener_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* in = listener_.nextPendingConnection()) {
        // The system has already accepted the connection at this point, so refusing it means
        // aborting it at once.
        if (cut_) {
          in->abort();
          in->deleteLater();
          continue;
        }
        auto* out = new QTcpSocket(this);
        // By default the socket belongs to the listener; this makes the relay the owner of both
        // ends.
        in->setParent(this);
        connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
        connect(out, &QTcpSocket::readyRead, in, [this, in, out] {
          // The bytes are taken out even when deaf, so they are lost for good and do not turn up
          // after mend(). The other direction keeps flowing, so the server still receives
          // requests.
          const QByteArray bytes = out->readAll();
          if (!deaf_) in->write(bytes);
        });
        // Passes on client bytes that were waiting before the link to the server was up.
        connect(out, &QTcpSocket::connected, out, [in, out] { out->write(in->readAll()); });
        for (auto [a, b] : {std::pair{in, out}, std::pair{out, in}})
          connect(a, &QTcpSocket::disconnected, b, [b] { b->disconnectFromHost(); });
        // Remembered before connecting, so that cut() also reaches a pair whose server side is not
        // up yet.
        pairs_.push_back({in, out});
        out->connectToHost(QHostAddress::LocalHost, target_);
      }
    });
  }
  QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(listener_.serverPort())); }
  // Sets the flag first, so a client that reconnects straight away is refused. abort() drops the
  // sockets without sending what is still buffered.
  void cut() {
    cut_ = true;
    for (auto& [in, out] : pairs_) {
      // The pairs hold QPointers, which turn null if a socket was destroyed in the meantime.
      if (in) in->abort();
      if (out) out->abort();
    }
    pairs_.clear();
  }
  // Lets new connections through and ends deafness too. Connections that were cut do not come
  // back; clients have to make new ones.
  void mend() { cut_ = deaf_ = false; }
  // What the server sends is lost from here on (answers that never arrive).
  void deafen() { deaf_ = true; }

 private:
  quint16 target_;
  QTcpServer listener_;
  bool cut_ = false;
  bool deaf_ = false;
  std::vector<std::pair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> pairs_;
};

// Runs Alice's app, which has an offline file, beside a back-end client that shows what the server
// really holds. Closing the app is clients_.clear(), and opening it again is another aliceApp()
// call on the same file. When a test brings the server back up, it makes a new backEnd_ before
// using serverDoc().
class OfflineTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    ORV_REQUIRE_POSTGRES();
    server_ = std::make_unique<TestServer>(paths_.storeFile, *clock_);
    ASSERT_TRUE(server_->start());
    backEnd_ = server_->backEndClient();
    offlineFile_ = NetworkDocumentStore::offlineFileIn(path("databases"));  // a folder made when missing
  }
  void TearDown() override {
    // Clients go before the server they talk to, and before the profile folder that holds their
    // offline file.
    clients_.clear();
    backEnd_.reset();
    server_.reset();
    ProfileTest::TearDown();
  }
  // Alice's app: a client of url (the server's by default) with the profile's offline file.
  NetworkDocumentStore& aliceApp(QUrl url = {}) {
    // Passing an offline file is what makes this store queue writes, unlike the clients from
    // server_->client(). Each call adds a client without closing the earlier one.
    clients_.push_back(std::make_unique<NetworkDocumentStore>(url.isEmpty() ? server_->url() : url,
                                                              NetworkDocumentStore::Options{offlineFile_}, *clock_));
    test::signInAs(*clients_.back(), paths_.storeFile, "alice");
    return *clients_.back();
  }
  // Reads through the back end's own connection, so Alice's cache and pending writes do not show
  // in the result.
  Map serverDoc(const QString& p) { return await(backEnd_->getDocument(p)).data; }

  std::unique_ptr<TestServer> server_;
  std::unique_ptr<NetworkDocumentStore> backEnd_;
  std::vector<std::unique_ptr<NetworkDocumentStore>> clients_;
  QString offlineFile_;
};

}  // namespace

TEST_F(OfflineTest, TheServerDoesAWriteIdOnlyOnce) {
  // A bare socket lets the test choose the write ids, which the store would otherwise assign.
  QWebSocket raw;
  std::vector<Map> answers;
  QObject::connect(&raw, &QWebSocket::binaryMessageReceived, [&](const QByteArray& f) { answers.push_back(wire::decodeMessage(f)); });
  raw.open(server_->url());
  ASSERT_TRUE(test::waitUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }, 5000));
  const auto send = [&](const Map& m) { raw.sendBinaryMessage(wire::encodeMessage(m)); };
  send(Map{{"op", "hello"}, {"id", 0}, {"v", wire::kProtocolVersion}, {"service", TestServer::kServiceKey}});
  // An increment makes repeats visible: n goes up by one each time the server really applies the
  // commit.
  const Array bump = wire::encodeWrites({Write{Write::Kind::Set, "c/n", Map{{"n", Value::increment(1)}}, SetOptions::Merge()}});
  // Three requests with different ids but one write id, as when a client sends a write again.
  for (int id = 1; id <= 3; ++id) send(Map{{"op", "commit"}, {"id", id}, {"writes", bump}, {"wid", "w-1"}});
  send(Map{{"op", "commit"}, {"id", 4}, {"writes", bump}, {"wid", "w-2"}});
  // The 65-character write id is refused, and its increment must not show in the total.
  send(Map{{"op", "commit"}, {"id", 5}, {"writes", bump}, {"wid", QString(65, 'x')}});
  // Six answers: one for hello and five for the commits.
  ASSERT_TRUE(test::waitUntil([&] { return answers.size() >= 6; }, 5000));
  // Looked up by request id, so this part does not depend on the order of the answers.
  QHash<qint64, Map> byId;
  for (const Map& m : answers) byId.insert(wire::integer(m, "re"), m);
  EXPECT_TRUE(byId[1].value("ok").toBool());
  EXPECT_FALSE(byId[1].value("done").toBool());
  EXPECT_TRUE(byId[2].value("done").toBool()) << "a replay is answered as done";
  EXPECT_TRUE(byId[3].value("done").toBool());
  EXPECT_FALSE(byId[4].value("done").toBool());
  EXPECT_EQ(wire::text(byId[5], "code"), "invalid-argument");
  // A missing n counts as 0, so two applied commits give 2. Replays that were applied would have
  // made it 4.
  EXPECT_EQ(serverDoc("c/n").value("n"), Value(2)) << "w-1 once and w-2 once";

  // The ids outlive a server restart, and go after the window they are kept for.
  ASSERT_TRUE(server_->restart());
  backEnd_ = server_->backEndClient();
  answers.clear();
  raw.open(server_->url());
  ASSERT_TRUE(test::waitUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }, 5000));
  // The reopened socket is a new connection and must introduce itself again.
  send(Map{{"op", "hello"}, {"id", 0}, {"v", wire::kProtocolVersion}, {"service", TestServer::kServiceKey}});
  send(Map{{"op", "commit"}, {"id", 1}, {"writes", bump}, {"wid", "w-1"}});
  ASSERT_TRUE(test::waitUntil([&] { return answers.size() >= 2; }, 5000));
  EXPECT_TRUE(answers.back().value("done").toBool());
  // Two hours past the time ids are kept, so that w-1 is due to be forgotten.
  clock_->advance(server::PgDocumentEngine::kWriteIdKeptMs + 2 * 3600 * 1000);
  send(Map{{"op", "commit"}, {"id", 2}, {"writes", bump}, {"wid", "w-1"}});
  ASSERT_TRUE(test::waitUntil([&] { return answers.size() >= 3; }, 5000));
  EXPECT_TRUE(answers.back().value("ok").toBool());
  EXPECT_FALSE(answers.back().value("done").toBool()) << "pruned after its window";
  // With its id forgotten, w-1 counts as a new write and takes n from 2 to 3.
  EXPECT_EQ(serverDoc("c/n").value("n"), Value(3));
}

TEST_F(OfflineTest, WritesMadeWhileTheServerIsStoppedArriveInOrderOnceAcrossAnAppRestart) {
  NetworkDocumentStore* app = &aliceApp();
  // Awaited while online, so the document exists on the server before updates to it are queued.
  await(app->set("users/alice/todos/list", Map{{"items", Array{}}, {"count", 0}}));
  server_->stop();
  ASSERT_TRUE(test::waitUntil([&] { return !app->isConnected(); }));

  std::vector<std::shared_ptr<QString>> firstRun;
  // Each field catches a different mistake. The array shows the order but hides repeats, since
  // arrayUnion skips values already present; the counter shows repeats; last shows which write
  // came at the end.
  const auto writeStep = [&](NetworkDocumentStore& s, int i) {
    return offlineStart(s.update("users/alice/todos/list",
                                 Map{{"items", Value::arrayUnion({QStringLiteral("step %1").arg(i)})}, {"count", Value::increment(1)}, {"last", i}}));
  };
  for (int i = 0; i < 5; ++i) firstRun.push_back(writeStep(*app, i));
  test::processEvents();
  EXPECT_EQ(app->pendingWrites(), 5);
  EXPECT_TRUE(*firstRun[0] == "") << "a write waits for the server";

  // The app is closed and opened again, still without a server.
  clients_.clear();
  test::processEvents();
  for (const auto& outcome : firstRun) EXPECT_EQ(*outcome, "unavailable") << "the caller hears that the app closed";
  // The mask is needed because QFile::permissions also reports flags for the current user, which
  // would break a plain comparison with the owner's two.
  const auto anyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther;
  EXPECT_EQ(QFile::permissions(offlineFile_) & anyone, QFileDevice::ReadOwner | QFileDevice::WriteOwner) << "private to the user";
  app = &aliceApp();
  // The five writes came from the file, as this store has not made any itself.
  EXPECT_EQ(app->pendingWrites(), 5);
  std::vector<std::shared_ptr<QString>> secondRun;
  // Steps 5 to 9 join the queue behind the five restored ones.
  for (int i = 5; i < 10; ++i) secondRun.push_back(writeStep(*app, i));

  ASSERT_TRUE(server_->start());
  backEnd_ = server_->backEndClient();
  ASSERT_TRUE(test::waitUntil([&] { return app->pendingWrites() == 0; }, 15000));
  // The first run's outcomes were settled as unavailable when the app closed, so they are not
  // checked again.
  for (const auto& outcome : secondRun) EXPECT_EQ(*outcome, "ok");
  Array expected;
  for (int i = 0; i < 10; ++i) expected.push_back(QStringLiteral("step %1").arg(i));
  const Map list = serverDoc("users/alice/todos/list");
  EXPECT_EQ(list.value("items"), Value(expected)) << "in the order they were made";
  // Five writes from before the app restart and five after it, on a counter that began at 0.
  EXPECT_EQ(list.value("count"), Value(10)) << "each once";
  EXPECT_EQ(list.value("last"), Value(9));

  // Another restart of both: nothing is sent again.
  ASSERT_TRUE(server_->restart());
  backEnd_ = server_->backEndClient();
  clients_.clear();
  app = &aliceApp();
  EXPECT_EQ(app->pendingWrites(), 0);
  await(app->update("users/alice/todos/list", Map{{"count", Value::increment(1)}}));
  // 10 + 1. A write sent again after this restart would have pushed the count higher.
  EXPECT_EQ(serverDoc("users/alice/todos/list").value("count"), Value(11));
}

// The timer's score goes only where the server can check its gain against
// the stored one: written offline, the rest of the write waits in the queue,
// and the score goes with the next write once the server is back.
TEST_F(OfflineTest, AScoreWrittenOfflineGoesWithTheNextWriteTheServerSees) {
  NetworkDocumentStore& app = aliceApp();
  await(app.set("users/alice", Map{{"username", "alice"}}));
  StoreTimerCloud cloud(&app);
  auth::AuthUser alice;
  alice.uid = QStringLiteral("alice");
  // The score appears both at the top level and under preferences, together with the day it
  // belongs to. The test checks that these three are held back while the font goes through.
  const QVariantMap fields{{"synapseScore", 30},
                           {"preferences", QVariantMap{{"synapseScore", 30},
                                                       {"selectedFont", "Rajdhani"},
                                                       {"lastSynapseScoreDateStr", "2026-03-09"}}}};
  server_->stop();
  ASSERT_TRUE(test::waitUntil([&] { return !app.isConnected(); }));
  const auto outcome = offlineStart(cloud.mergeUserDocument(alice, fields));
  test::processEvents();
  // One write was queued, so the merge was not dropped for carrying a score.
  EXPECT_EQ(app.pendingWrites(), 1);
  ASSERT_TRUE(server_->start());
  backEnd_ = server_->backEndClient();
  ASSERT_TRUE(test::waitUntil([&] { return app.pendingWrites() == 0; }, 15000));
  // The caller hears success even though the score was left out of what was sent.
  EXPECT_EQ(*outcome, "ok");
  Map user = serverDoc("users/alice");
  EXPECT_EQ(user.value("preferences").map().value("selectedFont"), Value("Rajdhani"));
  EXPECT_FALSE(user.contains("synapseScore"));
  EXPECT_FALSE(user.value("preferences").map().contains("synapseScore"));
  EXPECT_FALSE(user.value("preferences").map().contains("lastSynapseScoreDateStr")) << "the day goes with its points";
  // The same fields again, now with a connection: this time the score and its day are stored.
  await(cloud.mergeUserDocument(alice, fields));
  user = serverDoc("users/alice");
  EXPECT_EQ(user.value("synapseScore"), Value(30));
  EXPECT_EQ(user.value("preferences").map().value("lastSynapseScoreDateStr"), Value("2026-03-09"));
  // This field is not among those passed in; it is added on the way when a score is written.
  EXPECT_TRUE(user.value("synapseScoreClock").isInt());
}

TEST_F(OfflineTest, AWriteTheServerRefusesOnReplayIsReported) {
  struct Case {
    const char* name;
    bool restartApp;  // the write's caller is gone: only the store can tell
  };
  for (const Case& c : {Case{"caller waiting", false}, Case{"after an app restart", true}}) {
    SCOPED_TRACE(c.name);
    // Closes the client of the previous round, so that the new one has the offline file to itself.
    clients_.clear();
    NetworkDocumentStore* app = &aliceApp();
    ASSERT_TRUE(test::waitUntil([&] { return app->isConnected(); }, 5000));
    server_->stop();
    ASSERT_TRUE(test::waitUntil([&] { return !app->isConnected(); }));
    // Alice may write her own documents; the server refuses her write to Bob's.
    auto refused = offlineStart(app->set("users/bob/todos/t", Map{{"by", "alice"}}));
    // Queued behind the write that will be refused, to show that a refusal does not block the
    // queue. The flag becomes 0 or 1 in the path, so the second round cannot pass on the first
    // round's document.
    auto kept = offlineStart(app->set(QStringLiteral("users/alice/todos/%1").arg(c.restartApp), Map{{"ok", true}}));
    if (c.restartApp) {
      clients_.clear();
      app = &aliceApp();
    }
    std::vector<std::pair<QStringList, QString>> reported;
    // Connected before the server starts, since the refusal is reported as soon as the queue is
    // sent.
    QObject::connect(app, &NetworkDocumentStore::writeRefused,
                     [&](const QStringList& paths, const QString& code, const QString&) { reported.emplace_back(paths, code); });
    ASSERT_TRUE(server_->start());
    backEnd_ = server_->backEndClient();
    ASSERT_TRUE(test::waitUntil([&] { return app->pendingWrites() == 0; }, 15000));
    // One report in both rounds, so the write that succeeded is not reported.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, QStringList{"users/bob/todos/t"});
    EXPECT_EQ(reported[0].second, "permission-denied");
    // After an app restart both outcomes already hold the error from closing, so there is nothing
    // to compare.
    if (!c.restartApp) {
      EXPECT_EQ(*refused, "permission-denied") << "the caller's own error line hears it";
      EXPECT_EQ(*kept, "ok");
    }
    EXPECT_FALSE(await(backEnd_->getDocument("users/bob/todos/t")).exists);
    EXPECT_TRUE(serverDoc(QStringLiteral("users/alice/todos/%1").arg(c.restartApp)).value("ok").toBool()) << "the next write still went";
  }
}

TEST_F(OfflineTest, OfflineReadsAndListenersAnswerFromTheCacheWithPendingWrites) {
  await(backEnd_->set("users/alice/todos/a", Map{{"title", "read"}, {"done", false}}));
  await(backEnd_->set("users/alice/todos/b", Map{{"title", "write"}, {"done", true}}));
  NetworkDocumentStore& app = aliceApp();
  QObject context;
  std::vector<QuerySnapshot> open;
  // At the start this matches a alone, because b is done.
  const Query openTodos = Query("users/alice/todos").whereEqual("done", false);
  auto reg = app.listenQuery(openTodos, &context, [&](const QuerySnapshot& s) { open.push_back(s); });
  // b is outside the query, so this read is what brings it into the cache.
  EXPECT_EQ(await(app.getDocument("users/alice/todos/b")).get("title"), Value("write"));
  ASSERT_TRUE(test::waitUntil([&] { return open.size() == 1; }, 5000));

  server_->stop();
  ASSERT_TRUE(test::waitUntil([&] { return !app.isConnected(); }));
  test::processEvents();
  EXPECT_EQ(open.size(), 1u) << "the listener keeps its last snapshot";

  // Reads: what this client saw, with its own writes laid over.
  auto pending = offlineStart(app.update("users/alice/todos/b", Map{{"done", false}}));
  auto added = offlineStart(app.set("users/alice/todos/c", Map{{"title", "new"}, {"done", false}}));
  EXPECT_EQ(await(app.getDocument("users/alice/todos/a")).get("title"), Value("read"));
  EXPECT_EQ(await(app.getDocument("users/alice/todos/b")).get("done"), Value(false));
  const QuerySnapshot q = await(app.getQuery(openTodos.orderBy("title")));
  ASSERT_EQ(q.size(), 3);
  // Sorted by title the order is new, read, write, which are c, a and b.
  EXPECT_EQ(q.docs[0].get("title"), Value("new"));
  EXPECT_EQ(await(app.count(openTodos)), 3);
  // The cache cannot tell whether a document it has not seen exists, so the read is an error and
  // not an empty snapshot.
  EXPECT_EQ(errorCode(app.getDocument("users/alice/todos/never-seen")), "unavailable");
  auto tx = [](Transaction& t) -> QCoro::Task<void> {
    co_await t.get("users/alice/todos/a");
    t.update("users/alice/todos/a", Map{{"done", true}});
  };
  EXPECT_EQ(errorCode(app.runTransaction(tx)), "unavailable") << "transactions need the server";

  // Listeners: the registered one sees the pending writes; a new one starts from the cache.
  ASSERT_TRUE(test::waitUntil([&] { return !open.empty() && open.back().size() == 3; }));
  std::vector<DocumentSnapshot> docSeen;
  auto docReg = app.listenDocument("users/alice/todos/a", &context, [&](const DocumentSnapshot& d) { docSeen.push_back(d); });
  ASSERT_TRUE(test::waitUntil([&] { return docSeen.size() == 1; }));
  EXPECT_EQ(docSeen[0].get("title"), Value("read"));

  // Another account on the same profile sees none of it.
  NetworkDocumentStore other(server_->url(), NetworkDocumentStore::Options{offlineFile_}, *clock_);
  test::signInAs(other, paths_.storeFile, "bob");
  EXPECT_EQ(errorCode(other.getDocument("users/alice/todos/a")), "unavailable");
  // A query offline returns the matches this account has cached, which here is none, whereas the
  // single read above is an error.
  EXPECT_EQ(await(other.getQuery(openTodos)).size(), 0);

  ASSERT_TRUE(server_->start());
  backEnd_ = server_->backEndClient();
  ASSERT_TRUE(test::waitUntil([&] { return *pending == "ok" && *added == "ok"; }, 15000));
}

TEST_F(OfflineTest, OnReconnectTheServersStateWinsExceptPendingWrites) {
  await(backEnd_->set("users/alice/todos/x", Map{{"a", 1}}));
  await(backEnd_->set("users/alice/todos/y", Map{{"a", 1}}));
  // The relay cuts Alice off while the back end stays connected and can go on changing documents.
  OfflineRelay relay(server_->url().port());
  NetworkDocumentStore& app = aliceApp(relay.url());
  QObject context;
  std::vector<DocumentSnapshot> xs, ys;
  auto rx = app.listenDocument("users/alice/todos/x", &context, [&](const DocumentSnapshot& d) { xs.push_back(d); });
  auto ry = app.listenDocument("users/alice/todos/y", &context, [&](const DocumentSnapshot& d) { ys.push_back(d); });
  ASSERT_TRUE(test::waitUntil([&] { return xs.size() == 1 && ys.size() == 1; }, 5000));

  // Alice's connection is lost; meanwhile the server's documents change.
  relay.cut();
  ASSERT_TRUE(test::waitUntil([&] { return !app.isConnected(); }));
  // set replaces the whole document on the server, so b is new and a is 2, neither of which Alice
  // can see yet.
  await(backEnd_->set("users/alice/todos/x", Map{{"a", 2}, {"b", 1}}));
  await(backEnd_->remove("users/alice/todos/y"));
  auto first = offlineStart(app.update("users/alice/todos/x", Map{{"c", 3}, {"n", Value::increment(1)}}));
  auto second = offlineStart(app.update("users/alice/todos/x", Map{{"c", 4}, {"n", Value::increment(1)}}));
  ASSERT_TRUE(test::waitUntil([&] { return xs.back().get("c") == Value(4); }));
  // a stays at the 1 she last saw, the later c wins, and n goes from missing to 1 to 2.
  EXPECT_EQ(xs.back().data, (Map{{"a", 1}, {"c", 4}, {"n", 2}})) << "what alice saw, with her writes";
  // The removal happened while she was cut off, so y still exists for her.
  EXPECT_TRUE(ys.back().exists);

  relay.mend();
  ASSERT_TRUE(test::waitUntil([&] { return app.isConnected(); }, 15000));
  EXPECT_EQ(await(app.getDocument("users/alice/todos/x")).get("c"), Value(4)) << "a read right after reconnecting follows the pending writes";
  ASSERT_TRUE(test::waitUntil([&] { return *first == "ok" && *second == "ok" && !ys.back().exists; }, 15000));
  // b was set by the back end, so its arrival shows that the server's version has reached the
  // listener.
  ASSERT_TRUE(test::waitUntil([&] { return xs.back().get("b") == Value(1); }));
  // a and b come from the server. c and n come from her two updates, applied on top of it once
  // each.
  EXPECT_EQ(xs.back().data, (Map{{"a", 2}, {"b", 1}, {"c", 4}, {"n", 2}})) << "the server's state, her writes applied in order";
  EXPECT_EQ(serverDoc("users/alice/todos/x"), xs.back().data);
  // The cache holds the server's state now.
  relay.cut();
  ASSERT_TRUE(test::waitUntil([&] { return !app.isConnected(); }));
  // A removal is remembered as well: the answer is that y does not exist, not that the server is
  // unavailable.
  EXPECT_FALSE(await(app.getDocument("users/alice/todos/y")).exists);
  EXPECT_EQ(await(app.getDocument("users/alice/todos/x")).data, xs.back().data);
}

TEST_F(OfflineTest, AWriteWhoseAnswerWasLostIsSentAgainAndDoneOnce) {
  await(backEnd_->set("users/alice/todos/n", Map{{"n", 0}}));
  OfflineRelay relay(server_->url().port());
  NetworkDocumentStore& app = aliceApp(relay.url());
  // Awaiting a read makes sure the connection is up before the relay goes deaf; otherwise the
  // introduction itself would go unanswered.
  EXPECT_EQ(await(app.getDocument("users/alice/todos/n")).get("n"), Value(0));
  relay.deafen();
  auto bump = offlineStart(app.update("users/alice/todos/n", Map{{"n", Value::increment(1)}}));
  // The server has applied the increment, which the back end can see although Alice was not told.
  ASSERT_TRUE(test::waitUntil([&] { return serverDoc("users/alice/todos/n").value("n") == Value(1); }, 5000));
  EXPECT_EQ(*bump, "") << "the answer is lost";
  // The connection looked healthy to the client, so it has to be dropped to make it send again.
  // mend() also ends the deafness, so the next answer gets through.
  relay.cut();
  relay.mend();
  ASSERT_TRUE(test::waitUntil([&] { return *bump == "ok"; }, 15000)) << "sent again on the next connection";
  EXPECT_EQ(app.pendingWrites(), 0);
  // The write reached the server twice and n is still 1, because the second arrival was recognised
  // by its write id.
  EXPECT_EQ(serverDoc("users/alice/todos/n").value("n"), Value(1)) << "and done once";
}

TEST_F(OfflineTest, AnOfflineFileThatIsNotOursIsReportedAndLeftAsItIs) {
  // The folder is made by hand because the junk file has to be there before the first store opens
  // it.
  QDir().mkpath(path("databases"));
  QFile junk(offlineFile_);
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  const QByteArray bytes(4096, 'j');
  junk.write(bytes);
  junk.close();
  std::vector<QString> reasons;
  // The sink holds a reference to a local vector, so it is removed right after the store has been
  // constructed.
  setPlatformErrorSink([&](const std::exception&, const QString& reason, const ErrorKeys&) { reasons.push_back(reason); });
  NetworkDocumentStore& app = aliceApp();
  setPlatformErrorSink({});
  EXPECT_FALSE(app.worksOffline());
  // One report, which came while the store was being opened.
  EXPECT_EQ(reasons, std::vector<QString>{"Offline file unusable"});
  await(app.set("users/alice/todos/t", Map{{"ok", true}}));  // online work goes on
  QFile again(offlineFile_);
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  // Compared byte for byte with what was written before the store saw the file.
  EXPECT_EQ(again.readAll(), bytes) << "nothing in it is replaced";
}

TEST_F(OfflineTest, WritesTheServerHoldsBackForItsWriteRateAreSentAgainNotDropped) {
  // A server that lets a user commit three times at once, then twice a second (on the test's clock).
  server_.reset();
  server::ServerOptions limited;
  // Eight writes against a burst of three, so at least five have to wait for time to pass.
  limited.writeBurst = 3;
  limited.writesPerSecond = 2;
  server_ = std::make_unique<TestServer>(paths_.storeFile, *clock_, limited);
  ASSERT_TRUE(server_->start());
  backEnd_ = server_->backEndClient();
  NetworkDocumentStore& app = aliceApp();
  std::vector<std::shared_ptr<QString>> outcomes;
  for (int i = 0; i < 8; ++i) outcomes.push_back(offlineStart(app.set(QStringLiteral("users/alice/todos/n%1").arg(i), Map{{"i", i}})));
  ASSERT_TRUE(test::waitUntil(
      [&] {
        // Each poll moves the clock by 500 ms, which at 2 per second allows one more write. The
        // five left over need at least 2500 ms of test time, and without this step the queue would
        // not drain.
        clock_->setNow(clock_->nowMs() + 500);
        return app.pendingWrites() == 0;
      },
      30000));
  for (const auto& outcome : outcomes) EXPECT_EQ(*outcome, "ok") << "held back, then sent again";
  // Each write has its own document, so a count of 8 shows that none was lost.
  EXPECT_EQ(await(backEnd_->count(Query("users/alice/todos"))), 8);
}
