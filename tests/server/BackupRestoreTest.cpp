// The operator's backup, tried as the README does it: the server's database
// dumped with pg_dump while the server runs, made again, restored with
// pg_restore, and served again with every document, its accounts and sessions.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <libpq-fe.h>

#include "platform/auth/AuthCrypto.h"
#include "platform/auth/NetworkAuthService.h"
#include "support/CloudFixture.h"
#include "support/ServerHarness.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::TestServer;

namespace {

// pg_dump / pg_restore of PostgreSQL 15 (Debian's versioned folder first, as the wrapper in
// /usr/bin picks a version by the clusters it finds, not by the server the PG* environment names).
QString backupTool(const QString& name) {
  const QString versioned = QStringLiteral("/usr/lib/postgresql/15/bin/") + name;
  return QFileInfo::exists(versioned) ? versioned : QStandardPaths::findExecutable(name);
}

// Runs a tool with the PG* environment of the test; its output on failure.
bool runBackupTool(const QString& name, const QStringList& args, QString* output) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(backupTool(name), args);
  const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  *output = QString::fromUtf8(p.readAll());
  return ok;
}

// One statement on its own (CREATE and DROP DATABASE run outside a transaction).
bool execSql(const QByteArray& sql) {
  PGconn* c = PQconnectdb("connect_timeout=5");
  PQclear(PQexec(c, "SET client_min_messages = warning"));
  PGresult* r = PQexec(c, sql.constData());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  PQfinish(c);
  return ok;
}

}  // namespace

class BackupRestoreTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    ORV_REQUIRE_POSTGRES();
    auth::setMinimumHashCostForTests(true);
    // A database of its own, as the operator's: the procedure drops and creates it.
    database_ = QStringLiteral("orvane_backup_%1").arg(QCoreApplication::applicationPid());
    execSql("DROP DATABASE IF EXISTS " + database_.toUtf8());
    ASSERT_TRUE(execSql("CREATE DATABASE " + database_.toUtf8()));
  }
  void TearDown() override {
    auth_.reset();
    app_.reset();
    server_.reset();
    if (!database_.isEmpty()) execSql("DROP DATABASE IF EXISTS " + database_.toUtf8() + " WITH (FORCE)");
    auth::setMinimumHashCostForTests(false);
    ProfileTest::TearDown();
  }
  QByteArray conninfo() const { return "connect_timeout=5 dbname=" + database_.toUtf8(); }
  QString database_;
  std::unique_ptr<TestServer> server_;
  std::unique_ptr<NetworkDocumentStore> app_;
  std::unique_ptr<auth::NetworkAuthService> auth_;
};

// The README's procedure: pg_dump of the whole database while the server
// runs and takes writes, the server stopped, the database dropped and made
// again, pg_restore, the server started (same token key). Every document
// comes back with its exact types, the dump holds exactly the writes
// acknowledged up to one instant (a prefix of a writer's sequence, at least
// those before the dump began), an account signs in with its password, and
// the app's session from before the backup goes on without a new sign-in.
TEST_F(BackupRestoreTest, ADumpTakenWhileTheServerRunsRestoresIntoAFreshDatabase) {
  server::ServerOptions options;
  options.database.conninfo = conninfo();
  options.database.schema = QStringLiteral("public");
  server_ = std::make_unique<TestServer>(paths_.storeFile, *clock_, options);
  ASSERT_TRUE(server_->start());
  const Map profile{{"name", "Ana"},
                    {"lifetimeSeconds", 86400},
                    {"ratio", 0.5},
                    {"whole", 2.0},
                    {"seen", Timestamp{1765000000, 123000000}},
                    {"blob", QByteArray("\x00\x01\xff", 3)},
                    {"rooms", Array{Value("r1"), Value("r2")}},
                    {"z", Map{{"b", 1}, {"a", 2}}}};
  auto writer = server_->backEndClient();
  await(writer->set("users/ana", profile));
  // An account with a password, signed in on an app whose session is kept in its profile.
  app_ = server_->client();
  auth_ = std::make_unique<auth::NetworkAuthService>(*app_, auth::NetworkAuthService::sessionFileFor(paths_), *clock_);
  const auth::AuthUser ben = await(auth_->createUserWithEmailAndPassword(QStringLiteral("ben@example.com"), QStringLiteral("correct horse")));
  await(app_->set("users/" + ben.uid, Map{{"username", "ben"}}));

  // The dump runs while a writer keeps committing, one write after another.
  QTemporaryDir dir;
  const QString dump = dir.filePath(QStringLiteral("orvane.dump"));
  int acknowledged = 0;
  for (; acknowledged < 20; ++acknowledged) await(writer->set(QStringLiteral("log/e%1").arg(acknowledged, 4, 10, QLatin1Char('0')), Map{{"i", acknowledged}}));
  const int beforeDump = acknowledged;
  QProcess pgDump;
  pgDump.setProcessChannelMode(QProcess::MergedChannels);
  pgDump.start(backupTool(QStringLiteral("pg_dump")),
               {QStringLiteral("--format=custom"), QStringLiteral("--file=") + dump, QString::fromUtf8(conninfo())});
  while (pgDump.state() != QProcess::NotRunning || acknowledged < beforeDump + 20) {
    await(writer->set(QStringLiteral("log/e%1").arg(acknowledged, 4, 10, QLatin1Char('0')), Map{{"i", acknowledged}}));
    ++acknowledged;
    pgDump.waitForFinished(0);
  }
  ASSERT_EQ(pgDump.exitCode(), 0) << pgDump.readAll().toStdString();

  server_->stop();
  ASSERT_TRUE(execSql("DROP DATABASE " + database_.toUtf8() + " WITH (FORCE)"));
  ASSERT_TRUE(execSql("CREATE DATABASE " + database_.toUtf8()));
  QString out;
  ASSERT_TRUE(runBackupTool(QStringLiteral("pg_restore"),
                            {QStringLiteral("--dbname=") + QString::fromUtf8(conninfo()), QStringLiteral("--exit-on-error"), dump}, &out))
      << out.toStdString();
  ASSERT_TRUE(server_->start());

  auto client = server_->backEndClient();
  const DocumentSnapshot back = await(client->getDocument("users/ana"));
  ASSERT_TRUE(back.exists);
  EXPECT_EQ(back.data, profile) << "values keep their types (integer, double, timestamp, bytes) and key order";
  const QuerySnapshot log = await(client->getQuery(Query("log")));
  ASSERT_GE(log.size(), beforeDump) << "every write acknowledged before the dump began";
  EXPECT_LE(log.size(), acknowledged);
  for (int i = 0; i < log.size(); ++i)
    EXPECT_EQ(log.docs[size_t(i)].get("i"), Value(i)) << "the dump is one instant: the first writes, none missing";

  // The app's session from before goes on (the refresh token is in the dump,
  // the token key on the server's disk); the password signs in anew.
  ASSERT_TRUE(test::waitUntil([&] { return app_->isConnected(); }, 10000));
  const auth::IdTokenResult renewed = await(auth_->getIdTokenResult(true));
  EXPECT_FALSE(renewed.token.isEmpty());
  EXPECT_EQ(await(app_->getDocument("users/" + ben.uid)).get("username"), Value("ben"));
  auto other = server_->client();
  auth::NetworkAuthService again(*other, path(QStringLiteral("other-session.json")), *clock_);
  EXPECT_EQ(await(again.signInWithEmailAndPassword(QStringLiteral("ben@example.com"), QStringLiteral("correct horse"))).uid, ben.uid);

  QObject context;
  Value seen;
  auto reg = client->listenDocument("users/ana", &context, [&](const DocumentSnapshot& s) { seen = s.get("lifetimeSeconds"); });
  ASSERT_TRUE(test::waitUntil([&] { return seen == Value(86400); }));
  await(client->setMerge("users/ana", Map{{"lifetimeSeconds", 90000}}));
  EXPECT_TRUE(test::waitUntil([&] { return seen == Value(90000); })) << "the restored server takes writes and pushes them";
}
