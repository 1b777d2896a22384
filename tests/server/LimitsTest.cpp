// The server's bounds: connections per server, listeners per connection,
// a user's write rate, and the health answer a load balancer asks for.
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

// One server and its clients per test. startServer() has to come first, because user() and
// backEnd() reach through server_.
class LimitsTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    ORV_REQUIRE_POSTGRES();
  }
  void TearDown() override {
    // Clients go before the server they are connected to, and the server before the base class,
    // whose paths_ and clock_ it was given.
    clients_.clear();
    server_.reset();
    ProfileTest::TearDown();
  }
  TestServer& startServer(server::ServerOptions options) {
    server_ = std::make_unique<TestServer>(paths_.storeFile, *clock_, std::move(options));
    // EXPECT and not ASSERT, which returns without a value and so does not compile in a function
    // that returns one.
    EXPECT_TRUE(server_->start());
    return *server_;
  }
  // The reference stays good when clients_ grows, as the vector moves the pointers and not the
  // stores.
  NetworkDocumentStore& user(const QString& uid) {
    clients_.push_back(server_->client());
    test::signInAs(*clients_.back(), paths_.storeFile, uid);
    return *clients_.back();
  }
  NetworkDocumentStore& backEnd() {
    clients_.push_back(server_->backEndClient());
    return *clients_.back();
  }
  std::unique_ptr<TestServer> server_;
  std::vector<std::unique_ptr<NetworkDocumentStore>> clients_;
};

// GET path on the health port; the whole answer.
QByteArray limitsHttpGet(quint16 port, const QByteArray& path) {
  QTcpSocket s;
  s.connectToHost(QHostAddress::LocalHost, port);
  if (!s.waitForConnected(5000)) return {};
  s.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  QByteArray answer;
  // The answer ends when the server closes the connection; no length header is read. If that takes
  // more than 5 s, whatever arrived is returned.
  test::waitUntil([&] {
    answer += s.readAll();
    return s.state() == QAbstractSocket::UnconnectedState;
  }, 5000);
  return answer + s.readAll();
}

}  // namespace

TEST_F(LimitsTest, ConnectionsPastTheLimitAreTurnedAwayUntilOneLeaves) {
  server::ServerOptions options;
  options.maxConnections = 2;
  startServer(options);
  NetworkDocumentStore& first = backEnd();
  await(first.set("a/b", Map{{"x", 1}}));
  auto second = server_->backEndClient();
  // The second client must hold its place before the third knocks, or the third could take it.
  ASSERT_TRUE(test::waitUntil([&] { return second->isConnected(); }, 5000));

  // A plain socket, because NetworkDocumentStore connects again by itself after a close.
  QWebSocket third;
  bool closed = false;
  QObject::connect(&third, &QWebSocket::disconnected, [&] { closed = true; });
  third.open(server_->url());
  EXPECT_TRUE(test::waitUntil([&] { return closed; }, 5000)) << "the third connection is closed";
  EXPECT_EQ(server_->server().connectionCount(), 2);

  second.reset();
  // The server counts a connection until it notices the close, so a client opened too early could
  // still be turned away.
  ASSERT_TRUE(test::waitUntil([&] { return server_->server().connectionCount() == 1; }, 5000));
  auto again = server_->backEndClient();
  EXPECT_EQ(await(again->getDocument("a/b")).get("x"), Value(1)) << "a place came free";
}

TEST_F(LimitsTest, AListenerPastTheLimitEndsWithAnErrorAndTheOthersKeepDelivering) {
  server::ServerOptions options;
  options.maxListenersPerConnection = 3;
  startServer(options);
  NetworkDocumentStore& watcher = backEnd();
  NetworkDocumentStore& writer = backEnd();
  QObject context;
  std::vector<int> deliveries(4, 0);
  QString refused;
  std::vector<ListenerRegistration> regs;
  // With a limit of 3, the listeners 0, 1 and 2 fill the connection and number 3 is refused.
  for (int i = 0; i < 4; ++i)
    regs.push_back(watcher.listenDocument(
        QStringLiteral("docs/d%1").arg(i), &context, [&deliveries, i](const DocumentSnapshot&) { ++deliveries[size_t(i)]; },
        [&refused](const CloudError& e) { refused = e.code(); }));
  ASSERT_TRUE(test::waitUntil([&] { return !refused.isEmpty(); }, 5000));
  EXPECT_EQ(refused, "resource-exhausted");
  EXPECT_EQ(deliveries[3], 0);
  await(writer.set("docs/d0", Map{{"n", 1}}));
  // The first delivery is the state at the start, with the document missing; the write makes the
  // second.
  EXPECT_TRUE(test::waitUntil([&] { return deliveries[0] == 2; }, 5000)) << "the first three still deliver";
  // A place comes free when a listener goes.
  regs[1].remove();
  auto more = watcher.listenDocument("docs/d9", &context, [&](const DocumentSnapshot&) { ++deliveries[3]; });
  EXPECT_TRUE(test::waitUntil([&] { return deliveries[3] == 1; }, 5000));
}

TEST_F(LimitsTest, AUserPastTheirWriteRateIsRefusedUntilTimePasses) {
  server::ServerOptions options;
  options.writesPerSecond = 2;
  options.writeBurst = 3;
  startServer(options);
  NetworkDocumentStore& alice = user("alice");
  NetworkDocumentStore& bob = user("bob");
  NetworkDocumentStore& service = backEnd();
  // The bucket starts at writeBurst: three writes take it from 3 to 0, and the fourth finds
  // nothing.
  for (int i = 0; i < 3; ++i) await(alice.set("users/alice", Map{{"username", "alice"}}));
  EXPECT_EQ(errorCode(alice.set("users/alice", Map{{"username", "alice"}})), "resource-exhausted");
  await(bob.set("users/bob", Map{{"username", "bob"}}));  // another user has a bucket of their own
  for (int i = 0; i < 10; ++i) await(service.set("log/x", Map{{"i", i}}));  // the back end is not limited
  // 1000 ms at 2 per second refill 2, so two writes pass and the third is refused. The earlier
  // refusal cost nothing, or fewer would pass.
  clock_->advance(1000);  // two more
  await(alice.set("users/alice", Map{{"username", "alice"}}));
  await(alice.set("users/alice", Map{{"username", "alice"}}));
  EXPECT_EQ(errorCode(alice.set("users/alice", Map{{"username", "alice"}})), "resource-exhausted");
}

TEST_F(LimitsTest, TheHealthPortAnswersALoadBalancer) {
  server::ServerOptions options;
  // Port 0 lets the system pick a free one, so the real number is asked of the server once it
  // runs.
  options.healthPort = 0;
  startServer(options);
  const quint16 port = server_->server().healthPort();
  ASSERT_NE(port, 0);
  const QByteArray ok = limitsHttpGet(port, "/health");
  EXPECT_TRUE(ok.startsWith("HTTP/1.1 200 OK")) << ok.toStdString();
  EXPECT_TRUE(ok.endsWith("\r\n\r\nok\n")) << ok.toStdString();
  EXPECT_TRUE(limitsHttpGet(port, "/other").startsWith("HTTP/1.1 404"));
  // A request that never ends is cut off.
  QTcpSocket idle;
  idle.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(idle.waitForConnected(5000));
  // 5000 bytes without a line end never complete a request, so the socket closes only if the
  // server gives up on it.
  idle.write(QByteArray(5000, 'x'));
  EXPECT_TRUE(test::waitUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }, 5000));
}
