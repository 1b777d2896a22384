// What the network store's offline file costs while the server is reachable:
// a merge write (kept in the file before it is sent, removed once answered)
// and a document get (its answer kept in the cache), each through one
// orvane-server on loopback by a client with the file and one without, in
// one run.
//
//   pg_virtualenv build/bench/bench_offline_queue     (or with PG* set to a database)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchAwait.h"
#include "platform/cloud/NetworkDocumentStore.h"
#include "server/DocumentServer.h"

using namespace orv;
using namespace orv::cloud;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  server::ServerOptions options;
  options.tokenSecret = QByteArray(32, 'b');
  options.serviceKey = QByteArrayLiteral("bench-service-key");
  options.database.schema = QStringLiteral("bench_%1").arg(QRandomGenerator::system()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
  server::DocumentServer srv(options);
  QString error;
  if (!srv.start(&error)) {
    std::fprintf(stderr, "bench_offline_queue: %s\n", qPrintable(error));
    return 1;
  }
  QTemporaryDir dir;
  NetworkDocumentStore plain(srv.url(), options.serviceKey, Clock::instance());
  NetworkDocumentStore kept(srv.url(), options.serviceKey, NetworkDocumentStore::Options{dir.filePath("offline.sqlite")}, Clock::instance());
  for (int i = 0; i < 300; ++i) bench::awaitTask(plain.set(QStringLiteral("docs/d%1").arg(i), Map{{"name", "x"}, {"n", i}}));

  constexpr int kRounds = 300;
  const auto row = [](const char* name, double withFile, double without) {
    std::printf("%-14s offline file %8.1f us   none %8.1f us   ratio %5.2f\n", name, withFile, without, withFile / without);
  };
  const auto merge = [](NetworkDocumentStore& s) {
    return [&s](int i) { bench::awaitTask(s.setMerge(QStringLiteral("docs/d%1").arg(i), Map{{"name", QStringLiteral("N%1").arg(i)}})); };
  };
  const auto get = [](NetworkDocumentStore& s) {
    return [&s](int i) { bench::awaitTask(s.getDocument(QStringLiteral("docs/d%1").arg(i))); };
  };
  row("merge write", bench::medianUs(kRounds, merge(kept)), bench::medianUs(kRounds, merge(plain)));
  row("document get", bench::medianUs(kRounds, get(kept)), bench::medianUs(kRounds, get(plain)));
  srv.engine().dropSchema();
  return 0;
}
