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

#include "platform/cloud/NetworkDocumentStore.h"
#include "server/DocumentServer.h"

using namespace orv;
using namespace orv::cloud;

namespace {

template <typename T>
void offlineBenchAwait(QCoro::Task<T> task) {
  bool done = false;
  [](QCoro::Task<T> t, bool* d) -> QCoro::Task<void> {
    co_await t;
    *d = true;
  }(std::move(task), &done);
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <typename F>
double offlineBenchMedianUs(int rounds, F&& f) {
  std::vector<double> us;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer t;
    t.start();
    f(i);
    us.push_back(double(t.nsecsElapsed()) / 1000.0);
  }
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

}  // namespace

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
  for (int i = 0; i < 300; ++i) offlineBenchAwait(plain.set(QStringLiteral("docs/d%1").arg(i), Map{{"name", "x"}, {"n", i}}));

  constexpr int kRounds = 300;
  const auto row = [](const char* name, double withFile, double without) {
    std::printf("%-14s offline file %8.1f us   none %8.1f us   ratio %5.2f\n", name, withFile, without, withFile / without);
  };
  const auto merge = [](NetworkDocumentStore& s) {
    return [&s](int i) { offlineBenchAwait(s.setMerge(QStringLiteral("docs/d%1").arg(i), Map{{"name", QStringLiteral("N%1").arg(i)}})); };
  };
  const auto get = [](NetworkDocumentStore& s) {
    return [&s](int i) { offlineBenchAwait(s.getDocument(QStringLiteral("docs/d%1").arg(i))); };
  };
  row("merge write", offlineBenchMedianUs(kRounds, merge(kept)), offlineBenchMedianUs(kRounds, merge(plain)));
  row("document get", offlineBenchMedianUs(kRounds, get(kept)), offlineBenchMedianUs(kRounds, get(plain)));
  srv.engine().dropSchema();
  return 0;
}
