#pragma once
// An orvane-server inside the test process, on a throwaway schema of the
// PostgreSQL that the PG* environment names (scripts/test runs the tests
// under pg_virtualenv, which makes a cluster for the run). Without a
// database the tests that need one are skipped, unless
// ORVANE_REQUIRE_POSTGRES=1 (CI) makes that a failure.
//
//   TestServer server(paths_.storeFile, *clock_);   // tokens of the accounts beside storeFile verify
//   ASSERT_TRUE(server.start());
//   auto alice = server.client();  signInAs(*alice, paths_.storeFile, "alice");
//   auto backEnd = server.backEndClient();           // acts as the back end (service key)
//   server.restart();                                // same port, same documents
//   TestServerGroup group(paths_.storeFile, *clock_, 4);  // four servers on one database
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>

#include "platform/auth/AccountStore.h"
#include "platform/cloud/NetworkDocumentStore.h"
#include "server/DocumentServer.h"
#include "server/FunctionOps.h"
#include "server/StorageOps.h"
#include "support/TestSupport.h"

namespace orv::test {

// Whether the PG* environment reaches a database; *why says why not.
inline bool postgresAvailable(QString* why = nullptr) {
  static int known = -1;
  static QString reason;
  if (known < 0) {
    PGconn* c = PQconnectdb("connect_timeout=5");
    known = PQstatus(c) == CONNECTION_OK ? 1 : 0;
    if (!known) reason = QString::fromUtf8(PQerrorMessage(c)).trimmed();
    PQfinish(c);
  }
  if (why) *why = reason;
  return known == 1;
}

// Call at the top of a test (or SetUp) that needs PostgreSQL.
#define ORV_REQUIRE_POSTGRES()                                                                         \
  do {                                                                                                 \
    QString whyNot;                                                                                    \
    if (!::orv::test::postgresAvailable(&whyNot)) {                                                    \
      if (qEnvironmentVariableIntValue("ORVANE_REQUIRE_POSTGRES")) FAIL() << "no PostgreSQL: " << whyNot.toStdString(); \
      GTEST_SKIP() << "no PostgreSQL (run under pg_virtualenv, as scripts/test does): " << whyNot.toStdString(); \
    }                                                                                                  \
  } while (false)

class TestServer {
 public:
  static inline const QByteArray kServiceKey = QByteArrayLiteral("test-service-key");

  TestServer(const QString& storeFile, Clock& clock, server::ServerOptions base = {}) : clock_(&clock), options_(std::move(base)) {
    // The key of the accounts file beside storeFile, so that the tokens the
    // fixtures make for made-up users verify; accounts made through the
    // server live in its PostgreSQL schema.
    options_.tokenSecret = auth::AccountStore::openShared(auth::AccountStore::pathBesideStore(storeFile))->tokenSecret();
    options_.mailOutboxFile = QFileInfo(storeFile).absoluteDir().filePath(QStringLiteral("server-mail-outbox.txt"));
    options_.serviceKey = kServiceKey;
    // One commit worker: tests run many servers at once on one PostgreSQL.
    options_.commitConnections = std::min(options_.commitConnections, 1);
    if (options_.database.conninfo.isEmpty()) options_.database.conninfo = "connect_timeout=5";
    options_.database.schema = QStringLiteral("t%1_%2")
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(QRandomGenerator::system()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
  }
  ~TestServer() {
    if (server_ && ownsSchema_) server_->engine().dropSchema();
    stop();
  }
  // Serves first's documents (its schema) as another server process on the
  // same database would: own connections, changes heard through NOTIFY.
  void shareDatabaseWith(const TestServer& first) {
    options_.database.schema = first.options_.database.schema;
    ownsSchema_ = false;
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  bool start() {
    server_ = std::make_unique<server::DocumentServer>(options_, *clock_);
    QString error;
    bool ok = server_->start(&error);
    if (ok) {
      // Storage and functions, as orvane-server's main() adds them.
      storage_ = std::make_unique<server::StorageOps>(*server_, limits, *clock_);
      ok = storage_->open(&error);
      functions_ = std::make_unique<server::FunctionOps>(*server_, settings, server_->accountStore());
    }
    if (!ok) ADD_FAILURE() << "the server did not start: " << error.toStdString();
    options_.port = server_->port();  // a restart comes back on the same port
    return ok;
  }
  // Stops the server (every connection drops) and starts a new one on the same port and documents.
  bool restart() {
    stop();
    return start();
  }
  void stop() {
    functions_.reset();
    storage_.reset();
    server_.reset();
  }

  server::DocumentServer& server() { return *server_; }
  // The PostgreSQL schema that holds this server's documents.
  const QString& schema() const { return options_.database.schema; }
  const server::ServerOptions& options() const { return options_; }
  QUrl url() const {
    QUrl u;
    u.setScheme(QStringLiteral("ws"));
    u.setHost(QStringLiteral("127.0.0.1"));
    u.setPort(options_.port);
    return u;
  }
  std::unique_ptr<cloud::NetworkDocumentStore> client() { return std::make_unique<cloud::NetworkDocumentStore>(url(), *clock_); }
  std::unique_ptr<cloud::NetworkDocumentStore> backEndClient() {
    return cloud::NetworkDocumentStore::openForBackEnd(url(), kServiceKey, *clock_);
  }

 private:
  Clock* clock_;
  server::ServerOptions options_;
  std::unique_ptr<server::DocumentServer> server_;
  std::unique_ptr<server::StorageOps> storage_;
  std::unique_ptr<server::FunctionOps> functions_;
  bool ownsSchema_ = true;

 public:
  // What the next start() gives the server's functions and storage.
  DeploymentSettings settings;
  server::StorageLimits limits;
};

// Several servers on one database and schema, as several orvane-server
// processes behind a load balancer; clients are spread over them in turn.
class TestServerGroup {
 public:
  TestServerGroup(const QString& storeFile, Clock& clock, int count) {
    for (int i = 0; i < count; ++i) {
      servers_.push_back(std::make_unique<TestServer>(storeFile, clock));
      if (i) servers_.back()->shareDatabaseWith(*servers_.front());
    }
  }
  ~TestServerGroup() {
    // The first server drops the schema: it goes last.
    while (!servers_.empty()) servers_.pop_back();
  }
  bool start() {
    for (auto& s : servers_)
      if (!s->start()) return false;
    return true;
  }
  int size() const { return int(servers_.size()); }
  TestServer& server(int i) { return *servers_[size_t(i)]; }
  std::unique_ptr<cloud::NetworkDocumentStore> nextBackEndClient() { return servers_[next_++ % servers_.size()]->backEndClient(); }
  std::unique_ptr<cloud::NetworkDocumentStore> nextClient() { return servers_[next_++ % servers_.size()]->client(); }

 private:
  std::vector<std::unique_ptr<TestServer>> servers_;
  size_t next_ = 0;
};

// The server of the current test's cloud (by its store file), for suites that
// open clients by location: a new location (a new test) gets a new server
// and schema, the previous one is dropped.
struct NetworkStores {
  static TestServer* serverFor(const QString& location, Clock& clock) {
    TestServerGroup* group = groupFor(location, clock, 1);
    return group ? &group->server(0) : nullptr;
  }
  // count servers on one database for the test's cloud.
  static TestServerGroup* groupFor(const QString& location, Clock& clock, int count) {
    static QString current;
    if (!postgresAvailable()) return nullptr;
    if (!held() || current != location || held()->size() != count) {
      if (!held()) qAddPostRoutine([] { held().reset(); });  // while the application still exists
      held().reset();
      held() = std::make_unique<TestServerGroup>(location, clock, count);
      current = location;
      if (!held()->start()) return nullptr;
    }
    return held().get();
  }
  static std::unique_ptr<TestServerGroup>& held() {
    static std::unique_ptr<TestServerGroup> group;
    return group;
  }
};

}  // namespace orv::test
