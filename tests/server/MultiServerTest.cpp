// Several servers on one database, as several orvane-server processes: a
// change through one reaches listeners on every other (also a commit whose
// paths do not fit PostgreSQL's notification payloads), and a client behind
// a load balancer resumes on another server when its own one stops, also
// when it is an orvane-server process that is killed.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <libpq-fe.h>

#include "support/CloudFixture.h"
#include "support/ServerHarness.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::TestServerGroup;

namespace {

// A TCP load balancer on loopback: each connection goes to the port it is
// pointed at when the connection comes in.
class MultiServerBalancer : public QObject {
 public:
  quint16 target = 0;
  MultiServerBalancer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* down = server_.nextPendingConnection()) {
        auto* up = new QTcpSocket(down);
        connect(down, &QTcpSocket::readyRead, up, [down, up] { up->write(down->readAll()); });
        connect(up, &QTcpSocket::readyRead, down, [down, up] { down->write(up->readAll()); });
        connect(up, &QTcpSocket::disconnected, down, [down] { down->disconnectFromHost(); });
        connect(up, &QTcpSocket::errorOccurred, down, [down] { down->abort(); });
        connect(down, &QTcpSocket::disconnected, down, &QObject::deleteLater);
        up->connectToHost(QHostAddress::LocalHost, target);
      }
    });
  }
  QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server_.serverPort())); }

 private:
  QTcpServer server_;
};

// An orvane-server process on the test's database; url() once it listens.
struct MultiServerProcess {
  QProcess process;
  QUrl url;
  MultiServerProcess(const QString& schema, const QString& tokenKey, const QString& keyFile) {
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(ORVANE_SERVER_BINARY), {"--schema", schema, "--port", "0", "--token-key-file", tokenKey,
                                                         "--service-key-file", keyFile, "--database", "connect_timeout=5"});
  }
  ~MultiServerProcess() {
    process.kill();
    process.waitForFinished(5000);
  }
  bool started() {
    QByteArray out;
    const bool listening = test::waitUntil([&] {
      out += process.readAll();
      return out.contains("listening on ") && out.endsWith('\n');
    }, 20000);
    if (listening) url = QUrl(QString::fromUtf8(out.mid(out.indexOf("listening on ") + 13).trimmed()));
    return listening && url.port() > 0;
  }
};

class MultiServerTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    ORV_REQUIRE_POSTGRES();
  }
  void TearDown() override {
    first_.reset();
    second_.reset();
    if (!schema_.isEmpty()) {
      PGconn* c = PQconnectdb("connect_timeout=5");
      PQclear(PQexec(c, ("SET client_min_messages = warning; DROP SCHEMA IF EXISTS " + schema_.toUtf8() + " CASCADE").constData()));
      PQfinish(c);
    }
    ProfileTest::TearDown();
  }
  // Two orvane-server processes on a schema of their own (dropped afterwards).
  void startTwoProcesses() {
    schema_ = QStringLiteral("p%1_%2")
                  .arg(QCoreApplication::applicationPid())
                  .arg(QRandomGenerator::system()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    const QString keyFile = path("service.key");
    {
      QFile key(keyFile);
      ASSERT_TRUE(key.open(QIODevice::WriteOnly));
      key.write(test::TestServer::kServiceKey);
    }
    first_ = std::make_unique<MultiServerProcess>(schema_, path("token-key"), keyFile);
    ASSERT_TRUE(first_->started()) << first_->process.readAll().toStdString();
    second_ = std::make_unique<MultiServerProcess>(schema_, path("token-key"), keyFile);
    ASSERT_TRUE(second_->started()) << second_->process.readAll().toStdString();
  }
  QString schema_;
  std::unique_ptr<MultiServerProcess> first_, second_;
};

}  // namespace

TEST_F(MultiServerTest, AChangeThroughOneServerReachesListenersOnEveryOther) {
  TestServerGroup group(paths_.storeFile, *clock_, 4);
  ASSERT_TRUE(group.start());
  auto writer = group.server(0).backEndClient();
  std::vector<std::unique_ptr<NetworkDocumentStore>> watchers;
  QObject context;
  std::vector<Value> doc(3);
  std::vector<int> listed(3, -1);
  std::vector<ListenerRegistration> regs;
  for (int i = 0; i < 3; ++i) {
    watchers.push_back(group.server(i + 1).backEndClient());
    regs.push_back(watchers.back()->listenDocument("rooms/r1", &context, [&doc, i](const DocumentSnapshot& s) { doc[size_t(i)] = s.get("n"); }));
    regs.push_back(watchers.back()->listenQuery(Query("rooms/r1/chat"), &context,
                                                [&listed, i](const QuerySnapshot& q) { listed[size_t(i)] = q.size(); }));
  }
  ASSERT_TRUE(test::waitUntil([&] { return std::count(listed.begin(), listed.end(), 0) == 3; }, 10000));

  await(writer->set("rooms/r1", Map{{"n", 1}}));
  await(writer->set("rooms/r1/chat/m1", Map{{"text", "hi"}}));
  EXPECT_TRUE(test::waitUntil([&] {
    return std::all_of(doc.begin(), doc.end(), [](const Value& v) { return v == Value(1); }) &&
           std::count(listed.begin(), listed.end(), 1) == 3;
  }, 10000)) << "every other server's listeners saw both changes";

  // A commit whose changed paths need more notification payloads than a
  // commit may send: the other servers are told to look at everything again.
  WriteBatch many;
  const QString longId(600, QLatin1Char('m'));
  for (int i = 0; i < 200; ++i) many.set(QStringLiteral("rooms/r1/chat/%1%2").arg(longId).arg(i), Map{{"text", "x"}});
  await(writer->commit(many));
  EXPECT_TRUE(test::waitUntil([&] { return std::count(listed.begin(), listed.end(), 201) == 3; }, 10000))
      << "a commit too large to name its paths still reaches every listener";
}

TEST_F(MultiServerTest, AClientResumesOnAnotherServerWhenItsServerStops) {
  TestServerGroup group(paths_.storeFile, *clock_, 2);
  ASSERT_TRUE(group.start());
  MultiServerBalancer balancer;
  balancer.target = group.server(0).server().port();
  auto client = NetworkDocumentStore::openForBackEnd(balancer.url(), test::TestServer::kServiceKey, *clock_);
  auto other = group.server(1).backEndClient();
  QObject context;
  std::vector<Value> seen;
  auto reg = client->listenDocument("timers/alice", &context, [&](const DocumentSnapshot& s) { seen.push_back(s.get("left")); });
  ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 1; }, 10000));
  for (int i = 0; i < 20; ++i) await(client->set(QStringLiteral("log/e%1").arg(i), Map{{"i", i}}));
  await(client->set("timers/alice", Map{{"left", 60}}));
  ASSERT_TRUE(test::waitUntil([&] { return seen.back() == Value(60); }));

  // The first server goes; the balancer sends new connections to the second.
  balancer.target = group.server(1).server().port();
  group.server(0).stop();
  ASSERT_TRUE(test::waitUntil([&] { return !client->isConnected(); }, 5000));
  ASSERT_TRUE(test::waitUntil([&] { return client->isConnected(); }, 10000)) << "the client came back through the balancer";
  EXPECT_EQ(await(client->count(Query("log"))), 20) << "every acknowledged write is there";
  // Its listener registered again on the second server: a change made there reaches it.
  await(other->set("timers/alice", Map{{"left", 59}}));
  EXPECT_TRUE(test::waitUntil([&] { return seen.back() == Value(59); }, 5000));
}

TEST_F(MultiServerTest, AKilledServerProcessLosesNoAcknowledgedWriteAndItsClientsResumeOnAnother) {
  ASSERT_NO_FATAL_FAILURE(startTwoProcesses());
  MultiServerBalancer balancer;
  balancer.target = quint16(first_->url.port());
  auto client = NetworkDocumentStore::openForBackEnd(balancer.url(), test::TestServer::kServiceKey, *clock_);
  auto watcher = NetworkDocumentStore::openForBackEnd(second_->url, test::TestServer::kServiceKey, *clock_);
  QObject context;
  Value seen;
  auto reg = watcher->listenDocument("timers/alice", &context, [&](const DocumentSnapshot& s) { seen = s.get("left"); });
  for (int i = 0; i < 50; ++i) await(client->set(QStringLiteral("log/e%1").arg(i), Map{{"i", i}}));
  await(client->set("timers/alice", Map{{"left", 60}}));
  ASSERT_TRUE(test::waitUntil([&] { return seen == Value(60); }, 5000)) << "a change through one process reached the other";

  balancer.target = quint16(second_->url.port());
  first_.reset();  // SIGKILL: no goodbye to anyone
  ASSERT_TRUE(test::waitUntil([&] { return !client->isConnected(); }, 5000));
  QElapsedTimer back;
  back.start();
  ASSERT_TRUE(test::waitUntil([&] { return client->isConnected(); }, 10000));
  EXPECT_LT(back.elapsed(), 5000) << "the client reached the other process within 5 s";
  EXPECT_EQ(await(client->count(Query("log"))), 50) << "every acknowledged write is there";
  await(client->set("timers/alice", Map{{"left", 59}}));
  EXPECT_TRUE(test::waitUntil([&] { return seen == Value(59); }, 5000));
}

// The same under load: forty clients behind the balancer keep one write each in
// flight when the process they reach is killed.
TEST_F(MultiServerTest, AServerKilledUnderLoadLosesNoAcknowledgedWriteAndEveryClientIsBackWithin5s) {
  ASSERT_NO_FATAL_FAILURE(startTwoProcesses());
  MultiServerBalancer balancer;
  balancer.target = quint16(first_->url.port());
  constexpr int kClients = 40;
  std::vector<std::vector<int>> acked(kClients);
  bool running = true;
  int inFlight = 0;
  std::function<void(int, int)> writeNext;
  std::vector<std::unique_ptr<NetworkDocumentStore>> clients;
  QObject timers;  // destroyed first: no write is started after the test
  writeNext = [&](int c, int n) {
    ++inFlight;
    QCoro::Task<void> write = clients[size_t(c)]->set(QStringLiteral("load/c%1n%2").arg(c).arg(n), Map{{"n", n}});
    [](QCoro::Task<void> w, int c, int n, std::vector<int>* ack, int* inFlight, bool* running, QObject* timers,
       std::function<void(int, int)>* next) -> QCoro::Task<void> {
      bool ok = false;
      try {
        co_await w;
        ok = true;
      } catch (const CloudError&) {
        // Not acknowledged: the client's connection was lost with its server.
      }
      --*inFlight;
      if (ok) ack->push_back(n);
      if (*running) QTimer::singleShot(ok ? 0 : 20, timers, [next, c, n] { (*next)(c, n + 1); });
    }(std::move(write), c, n, &acked[size_t(c)], &inFlight, &running, &timers, &writeNext);
  };
  for (int c = 0; c < kClients; ++c)
    clients.push_back(NetworkDocumentStore::openForBackEnd(balancer.url(), test::TestServer::kServiceKey, *clock_));
  for (int c = 0; c < kClients; ++c) writeNext(c, 0);
  const auto ackedCount = [&] {
    size_t n = 0;
    for (const auto& a : acked) n += a.size();
    return n;
  };
  ASSERT_TRUE(test::waitUntil([&] { return ackedCount() >= 400; }, 20000)) << "the load is on";

  balancer.target = quint16(second_->url.port());
  std::vector<size_t> before;
  for (const auto& a : acked) before.push_back(a.size());
  QElapsedTimer back;
  back.start();
  first_.reset();  // SIGKILL under load
  // Every client writes again through the other process.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        for (int c = 0; c < kClients; ++c)
          if (acked[size_t(c)].size() < before[size_t(c)] + 3) return false;
        return true;
      },
      15000));
  EXPECT_LT(back.elapsed(), 5000) << "every client was writing again within 5 s";
  running = false;
  ASSERT_TRUE(test::waitUntil([&] { return inFlight == 0; }, 10000));

  auto check = NetworkDocumentStore::openForBackEnd(second_->url, test::TestServer::kServiceKey, *clock_);
  QSet<QString> stored;
  for (const DocumentSnapshot& d : await(check->getQuery(Query("load"))).docs) stored.insert(d.id);
  size_t missing = 0;
  for (int c = 0; c < kClients; ++c)
    for (int n : acked[size_t(c)]) missing += stored.contains(QStringLiteral("c%1n%2").arg(c).arg(n)) ? 0 : 1;
  EXPECT_EQ(missing, 0u) << "of " << ackedCount() << " acknowledged writes";
}

TEST_F(MultiServerTest, AServerThatHasNotHeardOfAChangeYetWritesOntoTheStoredDocument) {
  TestServerGroup group(paths_.storeFile, *clock_, 2);
  ASSERT_TRUE(group.start());
  server::PgDocumentEngine& first = group.server(0).server().engine();
  server::PgDocumentEngine& second = group.server(1).server().engine();
  Caller backEnd;
  backEnd.server = true;
  const auto merge = [](const char* field, int n) { return WriteBatch().set("timers/alice", Map{{field, n}}, SetOptions{true, {}}).writes(); };
  first.commit(WriteBatch().set("timers/alice", Map{{"a", 1}, {"b", 1}}).writes(), backEnd);
  ASSERT_EQ(first.get("timers/alice", backEnd).get("a"), Value(1));  // the first server knows the document now
  // The second server changes it; the first has not read the notice yet (no
  // event loop in between) when it writes the same document.
  second.commit(merge("a", 2), backEnd);
  first.commit(merge("b", 2), backEnd);
  EXPECT_EQ(Value(second.get("timers/alice", backEnd).data).debugString(), Value(Map{{"a", 2}, {"b", 2}}).debugString());
  second.commit(merge("a", 3), backEnd);
  first.commit(WriteBatch().update("timers/alice", Map{{"b", Value::increment(1)}}).writes(), backEnd);
  EXPECT_EQ(Value(second.get("timers/alice", backEnd).data).debugString(), Value(Map{{"a", 3}, {"b", 3}}).debugString());
}

namespace {

// A plain libpq session listening on a server's channel: what NOTIFY sends.
struct MultiServerEar {
  PGconn* conn = PQconnectdb("connect_timeout=5");
  explicit MultiServerEar(const QString& channel) {
    PQclear(PQexec(conn, ("LISTEN " + channel.toUtf8()).constData()));
  }
  ~MultiServerEar() { PQfinish(conn); }
  // The payloads heard within ms (or until the first when untilFirst).
  QStringList heard(int ms = 300, bool untilFirst = false) {
    QStringList out;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !(untilFirst && !out.isEmpty())) {
      PQconsumeInput(conn);
      while (PGnotify* n = PQnotifies(conn)) {
        out << QString::fromUtf8(n->extra);
        PQfreemem(n);
      }
      test::processEvents();
    }
    return out;
  }
};

}  // namespace

// A server alone on its database sends no notices; once a second one
// listens, every commit tells it its paths; once it is gone, silence again,
// also when it died without a word (its database session is gone).
TEST_F(MultiServerTest, CommitsNotifyOnlyWhileAnotherServerListens) {
  test::TestServer first(paths_.storeFile, *clock_);
  ASSERT_TRUE(first.start());
  MultiServerEar ear(first.server().engine().channel());
  auto writer = first.backEndClient();
  await(writer->set("timers/alice", Map{{"n", 1}}));
  EXPECT_EQ(ear.heard(), QStringList());
  {
    test::TestServer second(paths_.storeFile, *clock_);
    second.shareDatabaseWith(first);
    ASSERT_TRUE(second.start());
    await(writer->set("timers/alice", Map{{"n", 2}}));
    EXPECT_EQ(ear.heard(5000, true), QStringList{"timers/alice"});
  }
  await(writer->set("timers/alice", Map{{"n", 3}}));
  EXPECT_EQ(ear.heard(), QStringList());

  // A process that was killed leaves its row; the next server that starts clears it.
  PGconn* c = PQconnectdb("connect_timeout=5");
  PQclear(PQexec(c, ("INSERT INTO " + first.schema().toUtf8() +
                     ".listeners VALUES ('gone', 999999, now())").constData()));
  PQfinish(c);
  await(writer->set("timers/alice", Map{{"n", 4}}));
  EXPECT_EQ(ear.heard(5000, true), QStringList{"timers/alice"}) << "a row of a process may still be alive";
  test::TestServer third(paths_.storeFile, *clock_);
  third.shareDatabaseWith(first);
  ASSERT_TRUE(third.start());
  third.stop();
  await(writer->set("timers/alice", Map{{"n", 5}}));
  EXPECT_EQ(ear.heard(), QStringList());
}

// A server that starts while another commits without notices hears of every
// change from then on: its listener ends at the last write.
TEST_F(MultiServerTest, AServerStartingUnderWritesMissesNoChangeAfterItStarted) {
  test::TestServer first(paths_.storeFile, *clock_);
  ASSERT_TRUE(first.start());
  auto writer = first.backEndClient();
  int written = 0;
  bool writing = true;
  // Writes back to back, through the first server's commit worker, while the second starts.
  std::function<void()> next = [&] {
    if (!writing) return;
    writer->set("timers/alice", Map{{"n", ++written}}).then([&] { next(); });
  };
  next();
  ASSERT_TRUE(test::waitUntil([&] { return written > 20; }, 10000));
  test::TestServer second(paths_.storeFile, *clock_);
  second.shareDatabaseWith(first);
  ASSERT_TRUE(second.start());
  auto watcher = second.backEndClient();
  QObject context;
  Value seen;
  auto reg = watcher->listenDocument("timers/alice", &context, [&](const DocumentSnapshot& s) { seen = s.get("n"); });
  ASSERT_TRUE(test::waitUntil([&] { return written > 200; }, 20000));
  writing = false;  // the write in flight is the last
  EXPECT_TRUE(test::waitUntil([&] { return seen == Value(written); }, 5000))
      << "last seen " << seen.debugString().toStdString() << " of " << written;
}
