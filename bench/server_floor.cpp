// orvane-server on loopback beside the same work in plain SQL over libpq on
// the same database (the floor), each pair in one run: a document get, a
// merge write, the leaderboard query (one day's entries, most seconds first,
// limit 100, over a 2,000-entry board, on the daily board's index), a batch
// of 1,000 writes, a change reaching another client's listener (p50 / p99)
// on the same server and through a second server on the same database
// (NOTIFY), and what a NOTIFY itself costs by payload size. Clients act as
// the back end (service key), so the rules are not what is measured.
//
//   pg_virtualenv build/bench/bench_server_floor     (or with PG* set to a database)
//   QT_NO_GLIB= pg_virtualenv build/bench/bench_server_floor   (glib's event dispatcher, as the app's)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <libpq-fe.h>
#include <vector>

#include "BenchAwait.h"
#include "platform/cloud/NetworkDocumentStore.h"
#include "server/DocumentServer.h"
#include "server/PgConnection.h"

using namespace orv;
using namespace orv::cloud;

namespace {

struct BenchFigures {
  std::vector<double> us;
  double median() {
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
  }
  double percentile(double p) {
    std::sort(us.begin(), us.end());
    return us[std::min(us.size() - 1, size_t(double(us.size()) * p))];
  }
};

// Waits sleeping: the server's commit workers share the core of a pinned run.
template <class T>
T awaitSleeping(QCoro::Task<T> task) {
  return bench::awaitTask(std::move(task), true);
}

void benchRow(const char* name, double server, double floor, double target) {
  std::printf("%-22s server %9.1f us   libpq %9.1f us   ratio %5.2f (target <= %.0f)\n", name, server, floor, server / floor,
              target);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt's own event dispatcher, as orvane-server runs (server/main.cpp); the
  // client shares it here. QT_NO_GLIB set and empty keeps glib's.
  if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
  QCoreApplication app(argc, argv);
  server::ServerOptions options;
  options.tokenSecret = QByteArray(32, 'b');
  options.serviceKey = QByteArrayLiteral("bench-service-key");
  options.database.schema = QStringLiteral("bench_%1").arg(QRandomGenerator::system()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
  server::DocumentServer srv(options);
  QString error;
  if (!srv.start(&error)) {
    std::fprintf(stderr, "bench_server_floor: %s\n", qPrintable(error));
    return 1;
  }
  auto store = NetworkDocumentStore::openForBackEnd(srv.url(), options.serviceKey);
  auto other = NetworkDocumentStore::openForBackEnd(srv.url(), options.serviceKey);
  server::PgConnection raw("");
  if (!raw.connect(&error)) return 1;
  raw.exec("CREATE TABLE IF NOT EXISTS " + options.database.schema.toUtf8() +
               ".floor (id text PRIMARY KEY, period text, seconds bigint, name text)",
           {}, true);
  const QByteArray floorTable = options.database.schema.toUtf8() + ".floor";

  // The board: 2,000 entries of two days, through the server and into the floor table.
  WriteBatch board;
  for (int i = 0; i < 2000; ++i)
    board.set(QStringLiteral("leaderboard_daily/e%1").arg(i),
              Map{{"dateStr", i % 2 ? "d1" : "d2"}, {"totalSeconds", (i * 7919) % 36000}, {"name", QStringLiteral("User %1").arg(i)}});
  awaitSleeping(store->commit(board));
  raw.exec("BEGIN", {}, true);
  for (int i = 0; i < 2000; ++i)
    raw.exec("INSERT INTO " + floorTable + " VALUES ($1, $2, $3, $4)",
             {server::PgParam::text(QStringLiteral("e%1").arg(i)), server::PgParam::text(i % 2 ? "d1" : "d2"),
              server::PgParam::integer((i * 7919) % 36000), server::PgParam::text(QStringLiteral("User %1").arg(i))});
  raw.exec("COMMIT", {}, true);
  raw.exec("CREATE INDEX IF NOT EXISTS floor_board ON " + floorTable + " (period, seconds DESC)", {}, true);

  constexpr int kRounds = 300;
  // ORVANE_BENCH_LOOP=get|query: only that operation, again and again, for a profile.
  if (const QByteArray loop = qgetenv("ORVANE_BENCH_LOOP"); !loop.isEmpty()) {
    const Query board = Query("leaderboard_daily").whereEqual("dateStr", "d1").orderBy("totalSeconds", true).limit(100);
    QElapsedTimer t;
    t.start();
    int n = 0;
    const int loopMs = qEnvironmentVariableIntValue("ORVANE_BENCH_LOOP_MS") > 0 ? qEnvironmentVariableIntValue("ORVANE_BENCH_LOOP_MS") : 5000;
    for (; t.elapsed() < loopMs; ++n) {
      if (loop == "query")
        awaitSleeping(store->getQuery(board));
      else if (loop == "floorget")
        raw.exec("SELECT id, period, seconds, name FROM " + floorTable + " WHERE id = $1", {server::PgParam::text(QStringLiteral("e%1").arg(n % 2000))});
      else if (loop == "engineget") {
        Caller backEnd;
        backEnd.server = true;
        srv.engine().get(QStringLiteral("leaderboard_daily/e%1").arg(n % 2000), backEnd);
      }
      else
        awaitSleeping(store->getDocument(QStringLiteral("leaderboard_daily/e%1").arg(n % 2000)));
    }
    std::printf("%s: %d in %d ms, %.1f us each\n", loop.constData(), n, loopMs, 1e3 * loopMs / n);
    srv.engine().dropSchema();
    return 0;
  }
  benchRow("document get", bench::medianUs(kRounds, [&](int i) { awaitSleeping(store->getDocument(QStringLiteral("leaderboard_daily/e%1").arg(i))); }),
           bench::medianUs(kRounds, [&](int i) {
             raw.exec("SELECT id, period, seconds, name FROM " + floorTable + " WHERE id = $1", {server::PgParam::text(QStringLiteral("e%1").arg(i))});
           }),
           2);
  // A merge of each entry's name (prefix: the names' first letter) through the server and in the floor.
  const auto mergeRow = [&](const char* label, const QString& prefix) {
    benchRow(label, bench::medianUs(kRounds, [&](int i) {
               awaitSleeping(store->setMerge(QStringLiteral("leaderboard_daily/e%1").arg(i), Map{{"name", prefix + QString::number(i)}}));
             }),
             bench::medianUs(kRounds, [&](int i) {
               raw.exec("UPDATE " + floorTable + " SET name = $2 WHERE id = $1",
                        {server::PgParam::text(QStringLiteral("e%1").arg(i)), server::PgParam::text(prefix + QString::number(i))});
             }),
             2);
  };
  mergeRow("merge write", QStringLiteral("N"));
  // The same two in the server's database layer alone (no WebSocket).
  Caller backEnd;
  backEnd.server = true;
  std::printf("%-22s engine %9.1f us\n", "  get, SQL layer", bench::medianUs(kRounds, [&](int i) {
                srv.engine().get(QStringLiteral("leaderboard_daily/e%1").arg(i), backEnd);
              }));
  std::printf("%-22s engine %9.1f us\n", "  merge, SQL layer", bench::medianUs(kRounds, [&](int i) {
                srv.engine().commit(
                    WriteBatch().set(QStringLiteral("leaderboard_daily/e%1").arg(i), Map{{"name", "z"}}, SetOptions{true, {}}).writes(),
                    backEnd);
              }));
  const Query top = Query("leaderboard_daily").whereEqual("dateStr", "d1").orderBy("totalSeconds", true).limit(100);
  benchRow("leaderboard query", bench::medianUs(50, [&](int) { awaitSleeping(store->getQuery(top)); }),
           bench::medianUs(50, [&](int) {
             raw.exec("SELECT id, period, seconds, name FROM " + floorTable + " WHERE period = 'd1' ORDER BY seconds DESC, id DESC LIMIT 100");
           }),
           2);
  benchRow("batch of 1,000 writes", bench::medianUs(10, [&](int r) {
             WriteBatch b;
             for (int i = 0; i < 1000; ++i) b.set(QStringLiteral("batch%1/d%2").arg(r).arg(i), Map{{"i", i}, {"name", "x"}});
             awaitSleeping(store->commit(b));
           }),
           bench::medianUs(10, [&](int r) {
             raw.exec("BEGIN", {}, true);
             for (int i = 0; i < 1000; ++i)
               raw.exec("INSERT INTO " + floorTable + " VALUES ($1, 'b', $2, 'x')",
                        {server::PgParam::text(QStringLiteral("b%1-%2").arg(r).arg(i)), server::PgParam::integer(i)});
             raw.exec("COMMIT", {}, true);
           }),
           3);

  // A write by one client reaching another client's listener: on the same
  // server, then on a second server on the same database (by NOTIFY).
  QObject context;
  const auto delivery = [&](NetworkDocumentStore& watcher, const QString& path, const char* label) {
    qint64 seen = -1;
    int deliveries = 0;
    auto reg = watcher.listenDocument(path, &context, [&](const DocumentSnapshot& s) {
      seen = s.get("n").toInt(-1);
      ++deliveries;
    });
    while (deliveries == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    BenchFigures live;
    for (int n = 0; n < 300; ++n) {
      QElapsedTimer t;
      t.start();
      awaitSleeping(store->set(path, Map{{"n", n}}));
      while (seen != n) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      live.us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    std::printf("%-22s p50 %.2f ms   p99 %.2f ms (targets 5 / 20 ms)\n", label, live.median() / 1000.0, live.percentile(0.99) / 1000.0);
  };
  delivery(*other, QStringLiteral("live/doc"), "change to a listener");
  server::ServerOptions secondOptions = options;
  secondOptions.port = 0;
  server::DocumentServer second(secondOptions);
  if (!second.start(&error)) {
    std::fprintf(stderr, "bench_server_floor: %s\n", qPrintable(error));
    return 1;
  }
  delivery(*NetworkDocumentStore::openForBackEnd(second.url(), options.serviceKey), QStringLiteral("live/far"), "... via another server");
  // With a second server on the database every commit notifies it.
  mergeRow("merge, 2 servers", QStringLiteral("M"));

  // NOTIFY by payload size, from one libpq connection to another (PostgreSQL
  // refuses payloads of 8,000 bytes or more).
  server::PgConnection listener("");
  if (!listener.connect(&error)) return 1;
  listener.exec("LISTEN bench_payload", {}, true);
  for (const int size : {64, 1000, 7000}) {
    const QByteArray payload(size, 'p');
    BenchFigures notify;
    for (int n = 0; n < 200; ++n) {
      QElapsedTimer t;
      t.start();
      raw.exec("SELECT pg_notify('bench_payload', $1)", {server::PgParam::utf8(payload)});
      PGnotify* got = nullptr;
      while (!got) {
        PQconsumeInput(listener.raw());
        got = PQnotifies(listener.raw());
      }
      PQfreemem(got);
      notify.us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    std::printf("NOTIFY of %5d bytes    p50 %.1f us   p99 %.1f us\n", size, notify.median(), notify.percentile(0.99));
  }
  bool refused = false;
  try {
    raw.exec("SELECT pg_notify('bench_payload', $1)", {server::PgParam::utf8(QByteArray(8000, 'p'))});
  } catch (const server::PgFailure&) {
    refused = true;
  }
  std::printf("NOTIFY of  8000 bytes    %s\n", refused ? "refused" : "accepted");
  srv.engine().dropSchema();
  return 0;
}
