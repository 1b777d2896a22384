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
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>

#include "platform/auth/AccountStore.h"
#include "platform/cloud/NetworkDocumentStore.h"
#include "server/DocumentServer.h"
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
    options_.database.conninfo = "connect_timeout=5";
    options_.database.schema = QStringLiteral("t%1_%2")
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(QRandomGenerator::system()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
  }
  ~TestServer() {
    if (server_) server_->engine().dropSchema();
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  bool start() {
    server_ = std::make_unique<server::DocumentServer>(options_, *clock_);
    QString error;
    const bool ok = server_->start(&error);
    if (!ok) ADD_FAILURE() << "the server did not start: " << error.toStdString();
    options_.port = server_->port();  // a restart comes back on the same port
    return ok;
  }
  // Stops the server (every connection drops) and starts a new one on the same port and documents.
  bool restart() {
    stop();
    return start();
  }
  void stop() { server_.reset(); }

  server::DocumentServer& server() { return *server_; }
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
};

// The server of the current test's cloud (by its store file), for suites that
// open clients by location: a new location (a new test) gets a new server
// and schema, the previous one is dropped.
struct NetworkStores {
  static TestServer* serverFor(const QString& location, Clock& clock) {
    static QString current;
    if (!postgresAvailable()) return nullptr;
    if (!held() || current != location) {
      if (!held()) qAddPostRoutine([] { held().reset(); });  // while the application still exists
      held().reset();
      held() = std::make_unique<TestServer>(location, clock);
      current = location;
      if (!held()->start()) return nullptr;
    }
    return held().get();
  }
  static std::unique_ptr<TestServer>& held() {
    static std::unique_ptr<TestServer> server;
    return server;
  }
};

}  // namespace orv::test
