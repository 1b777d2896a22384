// What only a network shows: the server restarted under connected clients, a
// connection lost inside a transaction, a client that stops reading,
// messages the server must refuse, and the server's bounds (connections,
// listeners per connection, a user's write rate) and health answer.
#include <QTcpSocket>
#include <QWebSocket>

#include "platform/cloud/WireFormat.h"
#include "support/CloudFixture.h"
#include "support/ServerHarness.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::errorCode;
using orv::test::TestServer;

namespace {

// Each test starts one server with the options it needs and then opens connections to it with
// backEnd() or user(). The fixture keeps those connections alive until TearDown, so tests that
// count connections have to count them too.
class NetworkTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    ORV_REQUIRE_POSTGRES();
  }
  void TearDown() override {
    // Clients are closed while their server still exists.
    clients_.clear();
    server_.reset();
    ProfileTest::TearDown();
  }
  // Must run before backEnd() or user(), which dereference server_. The start is checked with
  // EXPECT because ASSERT returns without a value and cannot be used in a function that returns a
  // reference.
  TestServer& startServer(server::ServerOptions options = {}) {
    server_ = std::make_unique<TestServer>(paths_.storeFile, *clock_, std::move(options));
    EXPECT_TRUE(server_->start());
    return *server_;
  }
  // Opens another connection on each call, so calling it twice gives two independent clients and
  // raises the server's connection count by two.
  NetworkDocumentStore& backEnd() {
    clients_.push_back(server_->backEndClient());
    return *clients_.back();
  }
  NetworkDocumentStore& user(const QString& uid) {
    clients_.push_back(server_->client());
    test::signInAs(*clients_.back(), paths_.storeFile, uid);
    return *clients_.back();
  }
  std::unique_ptr<TestServer> server_;
  std::vector<std::unique_ptr<NetworkDocumentStore>> clients_;
};

// A WebSocket client under the test's control: sends what it is told, records how it was closed.
struct RawClient {
  QWebSocket socket;
  bool closed = false;
  // Decoded messages in the order they arrived, the answer to hello included.
  std::vector<Map> received;
  explicit RawClient(const QUrl& url) {
    QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
    QObject::connect(&socket, &QWebSocket::binaryMessageReceived,
                     [this](const QByteArray& f) { received.push_back(wire::decodeMessage(f)); });
    socket.open(url);
  }
  // Opening is asynchronous, so call this before sending anything.
  bool connected() { return test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000); }
  void send(const Map& m) { socket.sendBinaryMessage(wire::encodeMessage(m)); }
  // Introduces the client with an empty token and no service key. It does not wait for the answer,
  // so a following message goes out right behind it.
  void hello() { send(Map{{"op", "hello"}, {"id", 0}, {"v", wire::kProtocolVersion}, {"token", ""}}); }
};

// GET path on the health port; the whole answer.
QByteArray networkHttpGet(quint16 port, const QByteArray& path) {
  // Reads until the server closes the connection, which marks the end of the answer. A failed
  // connect gives an empty array and a timeout gives whatever had arrived, so the callers'
  // startsWith checks fail in the first case.
  QTcpSocket s;
  s.connectToHost(QHostAddress::LocalHost, port);
  if (!s.waitForConnected(5000)) return {};
  s.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  QByteArray answer;
  test::waitUntil([&] {
    answer += s.readAll();
    return s.state() == QAbstractSocket::UnconnectedState;
  }, 5000);
  // Picks up bytes that came in together with the close.
  return answer + s.readAll();
}

}  // namespace

TEST_F(NetworkTest, RestartLosesNoAcknowledgedWriteAndListenersResume) {
  startServer();
  NetworkDocumentStore& writer = backEnd();
  NetworkDocumentStore& watcher = backEnd();
  QObject context;
  std::vector<DocumentSnapshot> seen;
  auto reg = watcher.listenDocument("rooms/r1", &context, [&](const DocumentSnapshot& s) { seen.push_back(s); });
  // Nothing has been written to rooms/r1 yet, so this first snapshot is of a missing document.
  ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 1; }));
  // Awaiting each write means that all 50 were acknowledged before the restart.
  for (int i = 0; i < 50; ++i) await(writer.set(QStringLiteral("log/e%1").arg(i), Map{{"i", i}}));
  await(writer.set("rooms/r1", Map{{"n", 1}}));
  ASSERT_TRUE(test::waitUntil([&] { return !seen.empty() && seen.back().get("n") == Value(1); }));

  ASSERT_TRUE(server_->restart());
  // The loss has to be seen first. Otherwise the wait for a connection below could be satisfied by
  // the old one.
  ASSERT_TRUE(test::waitUntil([&] { return !writer.isConnected() && !watcher.isConnected(); }));
  ASSERT_TRUE(test::waitUntil([&] { return writer.isConnected() && watcher.isConnected(); }, 10000));
  EXPECT_EQ(await(writer.count(Query("log"))), 50) << "every acknowledged write is still there";
  // The listener registered again: it delivers the current state, then the next change.
  ASSERT_TRUE(test::waitUntil([&] { return seen.size() >= 3; }));
  // Index 0 is the missing document, 1 the write of n = 1, and 2 the state delivered after
  // reconnecting.
  EXPECT_EQ(seen[2].get("n"), Value(1));
  await(writer.set("rooms/r1", Map{{"n", 2}}));
  ASSERT_TRUE(test::waitUntil([&] { return seen.back().get("n") == Value(2); }));
}

TEST_F(NetworkTest, CallsWhileTheServerIsDownFailUnavailable) {
  startServer();
  NetworkDocumentStore& s = backEnd();
  await(s.set("a/b", Map{{"x", 1}}));
  server_->stop();
  ASSERT_TRUE(test::waitUntil([&] { return !s.isConnected(); }));
  // This client has no offline file, so the write fails instead of being queued. The final read
  // still finds x = 1, which shows it was not sent later either.
  EXPECT_EQ(errorCode(s.set("a/b", Map{{"x", 2}})), "unavailable");
  EXPECT_EQ(errorCode(s.getDocument("a/b")), "unavailable");
  ASSERT_TRUE(server_->start());
  ASSERT_TRUE(test::waitUntil([&] { return s.isConnected(); }, 10000));
  EXPECT_EQ(await(s.getDocument("a/b")).get("x"), Value(1));
}

TEST_F(NetworkTest, AListenerMadeBeforeTheFirstConnectionRegistersWhenTheServerComesUp) {
  startServer();
  server_->stop();
  // The server was started once and stopped again so that there is an address for the client to
  // keep trying.
  NetworkDocumentStore& s = *clients_.emplace_back(server_->backEndClient());
  QObject context;
  std::vector<DocumentSnapshot> seen;
  auto reg = s.listenDocument("rooms/early", &context, [&](const DocumentSnapshot& d) { seen.push_back(d); });
  test::processEvents(10);  // the first attempt fails
  ASSERT_TRUE(server_->start());
  // The first snapshot arrives without a second listenDocument call: the store kept the
  // registration while it had no connection.
  ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 1; }, 10000));
  await(backEnd().set("rooms/early", Map{{"n", 1}}));
  ASSERT_TRUE(test::waitUntil([&] { return seen.back().get("n") == Value(1); }));
}

TEST_F(NetworkTest, ConnectionLostInsideATransactionCommitsNothing) {
  startServer();
  NetworkDocumentStore& s = backEnd();
  await(s.set("rooms/r", Map{{"seats", 1}}));
  // The body reads, then the connection drops before its writes go out.
  auto body = [&](Transaction& tx) -> QCoro::Task<void> {
    // The lambda is a named local because a coroutine reads its captures from the closure object,
    // which must live until the transaction has ended.
    const DocumentSnapshot room = co_await tx.get("rooms/r");
    server_->restart();
    // With seats read as 1 this would store 0. Together with the membership below it makes two
    // writes, and the checks after the transaction look for a trace of either one.
    tx.update("rooms/r", Map{{"seats", room.get("seats").toInt() - 1}});
    tx.set("rooms/r/members/alice", Map{{"in", true}});
  };
  // The lost connection surfaces as an error to the caller and the transaction is not carried over
  // to the next connection.
  EXPECT_EQ(errorCode(s.runTransaction(body)), "unavailable");
  ASSERT_TRUE(test::waitUntil([&] { return s.isConnected(); }, 10000));
  EXPECT_EQ(await(s.getDocument("rooms/r")).get("seats"), Value(1));
  EXPECT_FALSE(await(s.getDocument("rooms/r/members/alice")).exists);
}

TEST_F(NetworkTest, ASlowClientIsDroppedWithoutHoldingUpOthers) {
  server::ServerOptions options;
  // 512 KiB is room for about two of the 256 KiB documents written below.
  options.maxQueuedBytes = 512 * 1024;
  startServer(options);
  NetworkDocumentStore& writer = backEnd();
  NetworkDocumentStore& reader = backEnd();

  // A client that completes the handshake, listens, and then reads nothing.
  QTcpSocket slow;
  // A small read buffer makes Qt stop taking bytes from the kernel, so unread data backs up to the
  // server. A QWebSocket would keep reading from the event loop, which is why the handshake and
  // frames are written by hand here.
  slow.setReadBufferSize(1024);
  slow.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
  slow.connectToHost(QHostAddress::LocalHost, server_->url().port());
  ASSERT_TRUE(slow.waitForConnected(5000));
  // Asked for again because there may have been no native socket to apply it to before connecting.
  slow.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
  slow.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  // Either condition will do: the answer may already be buffered, or it may need a short blocking
  // wait.
  ASSERT_TRUE(test::waitUntil([&] { return slow.bytesAvailable() > 0 || slow.waitForReadyRead(10); }, 5000));
  ASSERT_TRUE(slow.readAll().startsWith("HTTP/1.1 101")) << "the handshake is answered";
  const auto frame = [](const QByteArray& payload) {
    QByteArray f;
    f.append(char(0x82));  // final binary frame
    f.append(char(0x80 | 126));
    f.append(char(payload.size() >> 8)).append(char(payload.size() & 0xFF));
    // WebSocket frames from a client must be masked. The four mask bytes go out in front and are
    // reused in turn, so payload byte 4 is combined with mask[0] again.
    const char mask[4] = {1, 2, 3, 4};
    f.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i) f.append(char(payload[i] ^ mask[i % 4]));
    return f;
  };
  slow.write(frame(wire::encodeMessage(Map{{"op", "hello"}, {"id", 0}, {"v", wire::kProtocolVersion}, {"service", TestServer::kServiceKey}})));
  slow.write(frame(wire::encodeMessage(Map{{"op", "listen"}, {"id", 1}, {"lid", 1}, {"path", "big/doc"}})));
  slow.flush();
  // The three are the writer, the reader and the slow client.
  ASSERT_TRUE(test::waitUntil([&] { return server_->server().connectionCount() == 3; }, 5000));

  QObject context;
  int delivered = 0;
  auto reg = reader.listenDocument("big/doc", &context, [&](const DocumentSnapshot&) { ++delivered; });
  // Bounded: at most 80 writes of 256 KiB, far more than the kernel's socket buffers and the queue limit.
  const QString filler(256 * 1024, QLatin1Char('x'));
  // The loop ends as soon as the count falls, so the number of writes depends on how much the
  // kernel buffers.
  for (int i = 0; i < 80 && server_->server().connectionCount() == 3; ++i) {
    await(writer.set("big/doc", Map{{"i", i}, {"s", filler}}));
    test::processEvents(2);
  }
  EXPECT_TRUE(test::waitUntil([&] { return server_->server().connectionCount() == 2; }, 5000)) << "the slow client was dropped";
  // The loop counts up from 0, so -1 cannot be mistaken for one of its writes.
  await(writer.set("big/doc", Map{{"i", -1}}));
  // More than one delivery means the reader got changes as well as its initial snapshot while the
  // slow client was stuck.
  EXPECT_TRUE(test::waitUntil([&] { return delivered > 1 && await(reader.getDocument("big/doc")).get("i") == Value(-1); }));
}

TEST_F(NetworkTest, BadMessagesCloseTheConnectionAndTheServerKeepsServing) {
  server::ServerOptions options;
  // 64 KiB is below the 100 KiB string in the oversized case and well above the other messages.
  options.maxMessageBytes = 64 * 1024;
  startServer(options);
  NetworkDocumentStore& good = backEnd();
  await(good.set("a/b", Map{{"x", 1}}));

  struct Case {
    const char* name;
    std::function<void(RawClient&)> send;
  };
  const std::vector<Case> cases = {
      {"request before hello", [](RawClient& c) { c.send(Map{{"op", "get"}, {"id", 1}, {"path", "a/b"}}); }},
      {"malformed bytes", [](RawClient& c) {
         // hello goes first, so it is the bytes that get refused and not a missing introduction.
         c.hello();
         c.socket.sendBinaryMessage(QByteArray("\x01\x09\xff\xff\xff", 5));
       }},
      {"text frame", [](RawClient& c) { c.socket.sendTextMessage("{\"op\":\"hello\"}"); }},
      {"oversized", [](RawClient& c) {
         c.hello();
         c.send(Map{{"op", "commit"}, {"id", 1}, {"writes", Array{Map{{"k", 0}, {"p", "a/c"}, {"d", Map{{"s", QString(100 * 1024, 'x')}}}}}}});
       }},
      {"wrong service key", [](RawClient& c) {
         // The commit follows without waiting for the answer, so it may already be on its way when
         // the key is rejected.
         c.send(Map{{"op", "hello"}, {"id", 0}, {"v", wire::kProtocolVersion}, {"service", QByteArray("guess")}});
         c.send(Map{{"op", "commit"}, {"id", 1}, {"writes", Array{Map{{"k", 0}, {"p", "a/c"}, {"d", Map{}}}}}});
       }},
  };
  for (const auto& c : cases) {
    // A new connection per case, since the previous one has been closed.
    RawClient raw(server_->url());
    ASSERT_TRUE(raw.connected()) << c.name;
    c.send(raw);
    EXPECT_TRUE(test::waitUntil([&] { return raw.closed; }, 5000)) << c.name << ": the connection is closed";
    // Answers to hello carry re = 0 and may be ok. A successful answer to request 1 would mean the
    // bad client was served.
    for (const Map& m : raw.received) EXPECT_FALSE(m.value("ok").toBool() && wire::integer(m, "re") == 1) << c.name;
  }
  // Both the oversized commit and the one behind the wrong key were aimed at a/c.
  EXPECT_FALSE(await(good.getDocument("a/c")).exists);
  EXPECT_EQ(await(good.getDocument("a/b")).get("x"), Value(1)) << "the server is unharmed";
}

TEST_F(NetworkTest, TheCallerComesFromTheVerifiedTokenOnly) {
  startServer();
  NetworkDocumentStore& alice = user("alice");
  await(alice.set("users/alice", Map{{"username", "alice"}}));
  EXPECT_EQ(alice.caller().uid, "alice");
  // A token signed with another key is refused: the connection is signed out.
  NetworkDocumentStore& forger = *clients_.emplace_back(server_->client());
  forger.setIdTokenSource([](bool) {
    // The claims name alice and the expiry lies far ahead, which leaves the signature as the
    // reason for the refusal.
    return auth::signIdToken({{"sub", "alice"}, {"user_id", "alice"}, {"exp", 4102444800LL}}, QByteArray(32, 'k'));
  });
  // The error is permission-denied and not unavailable: the connection stays up but has no user.
  EXPECT_EQ(errorCode(forger.set("users/alice", Map{{"username", "mallory"}})), "permission-denied");
  EXPECT_TRUE(forger.caller().uid.isEmpty());
  EXPECT_EQ(await(alice.getDocument("users/alice")).get("username"), Value("alice"));
}

TEST_F(NetworkTest, AClientsMessagesAreAnsweredInOrderAndSeeItsEarlierCommits) {
  startServer();
  RawClient c(server_->url());
  ASSERT_TRUE(c.connected());
  c.send(Map{{"op", "hello"}, {"id", 0}, {"v", wire::kProtocolVersion}, {"service", TestServer::kServiceKey}});
  // Commits run beside the event loop: a get sent right behind one (not
  // waiting for its answer) still reads what it wrote.
  constexpr int kRounds = 20;
  for (int i = 1; i <= kRounds; ++i) {
    Write w;
    w.path = QStringLiteral("order/doc");
    w.data = Map{{"n", qint64(i)}};
    // Round i uses id 2i - 1 for the commit and 2i for the get, so round 3 sends 5 and 6.
    c.send(Map{{"op", "commit"}, {"id", qint64(2 * i - 1)}, {"writes", wire::encodeWrites({w})}});
    c.send(Map{{"op", "get"}, {"id", qint64(2 * i)}, {"path", "order/doc"}});
  }
  // 41 messages: the answer to hello and two for each of the 20 rounds.
  ASSERT_TRUE(test::waitUntil([&] { return c.received.size() >= size_t(1 + 2 * kRounds); }, 10000));
  for (int i = 1; i <= 2 * kRounds; ++i) {
    // Index 0 is the answer to hello, so the answer to id i sits at index i when order is kept.
    const Map& reply = c.received[size_t(i)];
    ASSERT_EQ(wire::integer(reply, "re"), i);
    ASSERT_TRUE(reply.value("ok").toBool()) << i;
    if (i % 2 == 0) {
      // Even ids are gets. Id 6 must read n = 3; a get that overtook its commit would still read
      // 2.
      EXPECT_EQ(wire::decodeSnapshot(reply.value("doc").map()).data.value("n"), Value(qint64(i / 2)));
    }
  }
}

TEST_F(NetworkTest, ConnectionsPastTheLimitAreTurnedAwayUntilOneLeaves) {
  server::ServerOptions options;
  options.maxConnections = 2;
  startServer(options);
  NetworkDocumentStore& first = backEnd();
  // Awaiting a write makes sure the first client holds its place before the second one connects.
  await(first.set("a/b", Map{{"x", 1}}));
  // Kept outside clients_ so that it can be closed in the middle of the test.
  auto second = server_->backEndClient();
  // Without this wait the third connection could take the second place.
  ASSERT_TRUE(test::waitUntil([&] { return second->isConnected(); }, 5000));

  // A plain socket stays closed once turned away, whereas the store would keep reconnecting.
  QWebSocket third;
  bool closed = false;
  QObject::connect(&third, &QWebSocket::disconnected, [&] { closed = true; });
  third.open(server_->url());
  EXPECT_TRUE(test::waitUntil([&] { return closed; }, 5000)) << "the third connection is closed";
  EXPECT_EQ(server_->server().connectionCount(), 2);

  second.reset();
  // The server learns of the close through its own socket, so the count has to be waited for.
  ASSERT_TRUE(test::waitUntil([&] { return server_->server().connectionCount() == 1; }, 5000));
  auto again = server_->backEndClient();
  EXPECT_EQ(await(again->getDocument("a/b")).get("x"), Value(1)) << "a place came free";
}

TEST_F(NetworkTest, AListenerPastTheLimitEndsWithAnErrorAndTheOthersKeepDelivering) {
  server::ServerOptions options;
  options.maxListenersPerConnection = 3;
  startServer(options);
  NetworkDocumentStore& watcher = backEnd();
  NetworkDocumentStore& writer = backEnd();
  QObject context;
  std::vector<int> deliveries(4, 0);
  QString refused;
  std::vector<ListenerRegistration> regs;
  // Four listeners against a limit of three. i is captured by value so that each callback counts
  // in its own slot.
  for (int i = 0; i < 4; ++i)
    regs.push_back(watcher.listenDocument(
        QStringLiteral("docs/d%1").arg(i), &context, [&deliveries, i](const DocumentSnapshot&) { ++deliveries[size_t(i)]; },
        [&refused](const CloudError& e) { refused = e.code(); }));
  ASSERT_TRUE(test::waitUntil([&] { return !refused.isEmpty(); }, 5000));
  EXPECT_EQ(refused, "resource-exhausted");
  EXPECT_EQ(deliveries[3], 0);
  await(writer.set("docs/d0", Map{{"n", 1}}));
  // One delivery for the initial state and one for this write.
  EXPECT_TRUE(test::waitUntil([&] { return deliveries[0] == 2; }, 5000)) << "the first three still deliver";
  // A place comes free when a listener goes.
  regs[1].remove();
  // Slot 3 is still 0 because d3 was refused, so it can be used again. The new listener is
  // requested right behind the removal, without a wait in between.
  auto more = watcher.listenDocument("docs/d9", &context, [&](const DocumentSnapshot&) { ++deliveries[3]; });
  EXPECT_TRUE(test::waitUntil([&] { return deliveries[3] == 1; }, 5000));
}

TEST_F(NetworkTest, AUserPastTheirWriteRateIsRefusedUntilTimePasses) {
  server::ServerOptions options;
  options.writesPerSecond = 2;
  options.writeBurst = 3;
  startServer(options);
  NetworkDocumentStore& alice = user("alice");
  NetworkDocumentStore& bob = user("bob");
  NetworkDocumentStore& service = backEnd();
  // These three empty alice's burst. Time stands still on the test's clock, so nothing is refilled
  // before the fourth write.
  for (int i = 0; i < 3; ++i) await(alice.set("users/alice", Map{{"username", "alice"}}));
  EXPECT_EQ(errorCode(alice.set("users/alice", Map{{"username", "alice"}})), "resource-exhausted");
  await(bob.set("users/bob", Map{{"username", "bob"}}));  // another user has a bucket of their own
  for (int i = 0; i < 10; ++i) await(service.set("log/x", Map{{"i", i}}));  // the back end is not limited
  // 1000 ms at 2 per second gives two writes. Both succeed, so the refused attempt above did not
  // cost anything, and the third is refused again.
  clock_->advance(1000);  // two more
  await(alice.set("users/alice", Map{{"username", "alice"}}));
  await(alice.set("users/alice", Map{{"username", "alice"}}));
  EXPECT_EQ(errorCode(alice.set("users/alice", Map{{"username", "alice"}})), "resource-exhausted");
}

TEST_F(NetworkTest, TheHealthPortAnswersALoadBalancer) {
  server::ServerOptions options;
  // Port 0 lets the system pick a free port, which is read back from the running server below.
  options.healthPort = 0;
  startServer(options);
  const quint16 port = server_->server().healthPort();
  ASSERT_NE(port, 0);
  const QByteArray ok = networkHttpGet(port, "/health");
  EXPECT_TRUE(ok.startsWith("HTTP/1.1 200 OK")) << ok.toStdString();
  // The blank line ends the headers, so this pins the body to exactly "ok" and a newline.
  EXPECT_TRUE(ok.endsWith("\r\n\r\nok\n")) << ok.toStdString();
  EXPECT_TRUE(networkHttpGet(port, "/other").startsWith("HTTP/1.1 404"));
  // A request that never ends is cut off.
  QTcpSocket idle;
  idle.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(idle.waitForConnected(5000));
  // 5000 bytes without a line end never become a complete request, so the server has to give up on
  // its own.
  idle.write(QByteArray(5000, 'x'));
  EXPECT_TRUE(test::waitUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }, 5000));
}

TEST_F(NetworkTest, AMergeRightAfterAReadBuildsOnTheDocumentAsRead) {
  // The back end's read is answered from the stored bytes and remembered
  // undecoded; the merge behind it takes that memory as its base.
  startServer();
  NetworkDocumentStore& store = backEnd();
  // Nested and list values are included so that the comparisons cover more than flat fields.
  const Map first{{"a", 1}, {"nested", Map{{"x", "y"}}}, {"list", Array{1, "two"}}};
  await(store.set("m/doc", first));
  // This read must come before the merge: it is what puts the document into the server's memory.
  EXPECT_EQ(await(store.getDocument("m/doc")).data, first);
  await(store.setMerge("m/doc", Map{{"b", 2}}));
  // The expected result is the first document with b added and the rest untouched.
  Map merged = first;
  merged.set("b", 2);
  EXPECT_EQ(await(store.getDocument("m/doc")).data, merged);
  // A missing document is an ordinary answer with exists = false, not an error.
  EXPECT_FALSE(await(store.getDocument("m/missing")).exists);
}
