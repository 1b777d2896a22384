// The operator's backup, tried: the server's schema dumped with pg_dump while
// the server is stopped, dropped, restored with pg_restore, and served again
// with every document, its exact value types, listeners and new writes.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <libpq-fe.h>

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

bool execSql(const QByteArray& sql) {
  PGconn* c = PQconnectdb("connect_timeout=5");
  const QByteArray statement = "SET client_min_messages = warning; " + sql;
  PGresult* r = PQexec(c, statement.constData());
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
  }
};

TEST_F(BackupRestoreTest, ADumpRestoredIntoAnEmptyDatabaseServesEveryDocumentAgain) {
  TestServer server(paths_.storeFile, *clock_);
  ASSERT_TRUE(server.start());
  const Map profile{{"name", "Ana"},
                    {"lifetimeSeconds", 86400},
                    {"ratio", 0.5},
                    {"whole", 2.0},
                    {"seen", Timestamp{1765000000, 123000000}},
                    {"blob", QByteArray("\x00\x01\xff", 3)},
                    {"rooms", Array{Value("r1"), Value("r2")}},
                    {"z", Map{{"b", 1}, {"a", 2}}}};
  {
    auto client = server.backEndClient();
    await(client->set("users/ana", profile));
    for (int i = 0; i < 20; ++i)
      await(client->set(QStringLiteral("users/ana/days/2026-12-%1").arg(i + 1, 2, 10, QLatin1Char('0')), Map{{"seconds", i * 60}}));
  }
  server.stop();

  QTemporaryDir dir;
  const QString dump = dir.filePath(QStringLiteral("orvane.dump"));
  QString out;
  ASSERT_TRUE(runBackupTool(QStringLiteral("pg_dump"),
                            {QStringLiteral("--format=custom"), QStringLiteral("--schema=") + server.schema(),
                             QStringLiteral("--file=") + dump, QStringLiteral("connect_timeout=5")},
                            &out))
      << out.toStdString();
  ASSERT_TRUE(execSql("DROP SCHEMA " + server.schema().toUtf8() + " CASCADE"));
  ASSERT_TRUE(runBackupTool(QStringLiteral("pg_restore"), {QStringLiteral("--dbname=connect_timeout=5"), QStringLiteral("--exit-on-error"), dump}, &out))
      << out.toStdString();

  ASSERT_TRUE(server.start());
  auto client = server.backEndClient();
  const DocumentSnapshot back = await(client->getDocument("users/ana"));
  ASSERT_TRUE(back.exists);
  EXPECT_EQ(back.data, profile) << "values keep their types (integer, double, timestamp, bytes) and key order";
  EXPECT_EQ(await(client->count(Query("users/ana/days"))), 20);

  QObject context;
  Value seen;
  auto reg = client->listenDocument("users/ana", &context, [&](const DocumentSnapshot& s) { seen = s.get("lifetimeSeconds"); });
  ASSERT_TRUE(test::waitUntil([&] { return seen == Value(86400); }));
  await(client->setMerge("users/ana", Map{{"lifetimeSeconds", 90000}}));
  EXPECT_TRUE(test::waitUntil([&] { return seen == Value(90000); })) << "the restored server takes writes and pushes them";
}
