// The embedded cloud store beside raw SQLite doing the same work, on a store
// of 100,000 documents: a document get, a merge write, the leaderboard's
// query (one day's entries, most seconds first, limit 100) over a
// 10,000-entry board, a batch of 1,000 writes (over documents that exist, and
// of new ones), and the delivery of another
// process's write to a listener (200 writes 25 ms apart; the median and the
// 99th percentile as counters p50_ms and p99_ms). The store's client is signed in (user
// "bench", whose own sub-collections hold the other documents; the board is
// written by the back end), so every request passes the access rules as in
// the app. Raw SQLite keeps the board as columns with a composite index, and
// decodes each result into a document as the store does.
//
//   build/bench/bench_cloud_store [--benchmark_filter=...]
//
// The process re-runs itself as the writing process for the cross-process
// figures (--cloud-writer FILE / --raw-writer FILE).
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>

#include "BenchIdentity.h"
#include "platform/DeploymentSettings.h"
#include "platform/HeapTuning.h"
#include "platform/auth/AccountStore.h"
#include "platform/backend/EmbeddedBackend.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "platform/cloud/ValueCodec.h"

using namespace orv;
using namespace orv::cloud;

namespace {

constexpr int kDocs = 100000;
constexpr int kLeaderboard = 10000;

// Wall-clock microseconds, shared by the writing and the listening process.
qint64 nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Map userDoc(int i) {
  return Map{{"username", QStringLiteral("user%1").arg(i)},
             {"displayName", QStringLiteral("User %1").arg(i)},
             {"score", i % 977},
             {"coins", 12.5},
             {"joinedRooms", Array{"ABC123", "XYZ789"}},
             {"preferences", Map{{"pomodoroMinutes", 25}, {"themeMode", "dark"}, {"sound", true}}}};
}

const QString kBoard = QStringLiteral("leaderboard_daily");

QString boardId(int i) { return QStringLiteral("%1_u%2").arg(i % 2 ? "2026-03-10" : "2026-03-09").arg(i); }

Map leaderboardDoc(int i) {
  return Map{{"dateStr", i % 2 ? "2026-03-10" : "2026-03-09"},
             {"totalSeconds", (i * 7919) % 36000},
             {"uid", QStringLiteral("u%1").arg(i)},
             {"username", QStringLiteral("user%1").arg(i)},
             {"appVersion", "0.1.0"}};
}

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
    std::abort();
  }
}

struct Fixture {
  QTemporaryDir dir;
  QString storeFile, rawFile;
  // Held open for the process, as the app's account service holds it (it signs the ID tokens).
  std::shared_ptr<auth::AccountStore> accounts;
  std::unique_ptr<EmbeddedDocumentStore> store;
  sqlite3* raw = nullptr;

  Fixture() {
    storeFile = dir.path() + "/store.sqlite";
    rawFile = dir.path() + "/raw.sqlite";
    accounts = auth::AccountStore::openShared(auth::AccountStore::pathBesideStore(storeFile));
    store = std::make_unique<EmbeddedDocumentStore>(storeFile);
    orv::bench::signIn(*store, storeFile, QStringLiteral("bench"));
    // Board entries of other users are written by the back end (the rules let a user write only their own).
    backend::EmbeddedBackend backEnd(accounts, storeFile, DeploymentSettings(), Clock::instance());
    // Raw SQLite: the same documents as blobs by path, plus the leaderboard as columns with an index.
    sqlite3_open(rawFile.toUtf8().constData(), &raw);
    exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
              "CREATE TABLE docs(path TEXT PRIMARY KEY, data BLOB NOT NULL) WITHOUT ROWID;"
              "CREATE TABLE lb(id TEXT PRIMARY KEY, dateStr TEXT, totalSeconds INTEGER, data BLOB) WITHOUT ROWID;"
              "CREATE INDEX lb_order ON lb(dateStr, totalSeconds);");
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* putLb = nullptr;
    sqlite3_prepare_v2(raw, "INSERT INTO docs VALUES(?1, ?2)", -1, &put, nullptr);
    sqlite3_prepare_v2(raw, "INSERT INTO lb VALUES(?1, ?2, ?3, ?4)", -1, &putLb, nullptr);
    exec(raw, "BEGIN");
    std::vector<Write> writes, boardWrites;
    for (int i = 0; i < kDocs; ++i) {
      const bool lb = i < kLeaderboard;
      const QString path = lb ? kBoard + '/' + boardId(i) : QStringLiteral("users/bench/recall_cards/u%1").arg(i);
      Map data = lb ? leaderboardDoc(i) : userDoc(i);
      const QByteArray blob = codec::encode(data);
      const QByteArray p = path.toUtf8();
      if (lb) {
        const QByteArray id = boardId(i).toUtf8();
        const QByteArray period = data.value("dateStr").toString().toUtf8();
        sqlite3_bind_text(putLb, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(putLb, 2, period.constData(), int(period.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(putLb, 3, data.value("totalSeconds").toInt());
        sqlite3_bind_blob(putLb, 4, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        sqlite3_step(putLb);
        sqlite3_reset(putLb);
      }
      sqlite3_bind_text(put, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(put, 2, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
      sqlite3_step(put);
      sqlite3_reset(put);
      (lb ? boardWrites : writes).push_back(Write{Write::Kind::Set, path, std::move(data), {}});
      if (boardWrites.size() == kLeaderboard) {
        backEnd.store().commitNow(boardWrites);
        boardWrites.clear();
      }
      if (writes.size() == 10000) {
        store->commitNow(writes);
        writes.clear();
      }
    }
    if (!writes.empty()) store->commitNow(writes);
    exec(raw, "COMMIT");
    sqlite3_finalize(put);
    sqlite3_finalize(putLb);
  }
  ~Fixture() {
    store.reset();
    accounts.reset();
    sqlite3_close(raw);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// ---- get ----

void BM_Get_Store(benchmark::State& state) {
  auto& f = fixture();
  std::mt19937 rng(1);
  for (auto _ : state) {
    const QString path = QStringLiteral("users/bench/recall_cards/u%1").arg(kLeaderboard + int(rng() % (kDocs - kLeaderboard)));
    DocumentSnapshot s = f.store->getDocumentNow(path);
    benchmark::DoNotOptimize(s.exists);
  }
}
BENCHMARK(BM_Get_Store)->Unit(benchmark::kMicrosecond);

void BM_Get_RawSqlite(benchmark::State& state) {
  auto& f = fixture();
  sqlite3_stmt* get = nullptr;
  sqlite3_prepare_v2(f.raw, "SELECT data FROM docs WHERE path=?1", -1, &get, nullptr);
  std::mt19937 rng(1);
  for (auto _ : state) {
    const QByteArray path = QStringLiteral("users/bench/recall_cards/u%1").arg(kLeaderboard + int(rng() % (kDocs - kLeaderboard))).toUtf8();
    sqlite3_bind_text(get, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(get) == SQLITE_ROW) {
      QByteArray copy(static_cast<const char*>(sqlite3_column_blob(get, 0)), sqlite3_column_bytes(get, 0));
      benchmark::DoNotOptimize(copy.data());
    }
    sqlite3_reset(get);
  }
  sqlite3_finalize(get);
}
BENCHMARK(BM_Get_RawSqlite)->Unit(benchmark::kMicrosecond);

// ---- merge write ----

void BM_MergeWrite_Store(benchmark::State& state) {
  auto& f = fixture();
  std::mt19937 rng(2);
  int n = 0;
  for (auto _ : state) {
    const QString path = QStringLiteral("users/bench/recall_cards/u%1").arg(kLeaderboard + int(rng() % (kDocs - kLeaderboard)));
    f.store->commitNow({Write{Write::Kind::Set, path, Map{{"score", ++n}, {"preferences", Map{{"themeMode", "light"}}}},
                              SetOptions::Merge()}});
  }
}
BENCHMARK(BM_MergeWrite_Store)->Unit(benchmark::kMicrosecond);

void BM_MergeWrite_RawSqlite(benchmark::State& state) {
  // The same work done by hand: read the blob, change two fields, write it back, in one transaction.
  auto& f = fixture();
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* put = nullptr;
  sqlite3_prepare_v2(f.raw, "SELECT data FROM docs WHERE path=?1", -1, &get, nullptr);
  sqlite3_prepare_v2(f.raw, "UPDATE docs SET data=?2 WHERE path=?1", -1, &put, nullptr);
  std::mt19937 rng(2);
  int n = 0;
  for (auto _ : state) {
    const QByteArray path = QStringLiteral("users/bench/recall_cards/u%1").arg(kLeaderboard + int(rng() % (kDocs - kLeaderboard))).toUtf8();
    exec(f.raw, "BEGIN IMMEDIATE");
    sqlite3_bind_text(get, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
    QByteArray blob;
    if (sqlite3_step(get) == SQLITE_ROW) blob = QByteArray(static_cast<const char*>(sqlite3_column_blob(get, 0)), sqlite3_column_bytes(get, 0));
    sqlite3_reset(get);
    if (blob.size() > 8) std::memcpy(blob.data() + 4, &++n, sizeof n);  // stand-in for editing the fields
    sqlite3_bind_text(put, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(put, 2, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    sqlite3_step(put);
    sqlite3_reset(put);
    exec(f.raw, "COMMIT");
  }
  sqlite3_finalize(get);
  sqlite3_finalize(put);
}
BENCHMARK(BM_MergeWrite_RawSqlite)->Unit(benchmark::kMicrosecond);

// ---- query ----

const Query& leaderboardQuery() {
  static const Query q = Query(kBoard).whereEqual("dateStr", "2026-03-10").orderBy("totalSeconds", true).limit(100);
  return q;
}

void BM_Query_Store(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    QuerySnapshot s = f.store->getQueryNow(leaderboardQuery());
    if (s.size() != 100) state.SkipWithError("wrong result size");
  }
}
BENCHMARK(BM_Query_Store)->Unit(benchmark::kMicrosecond);

void BM_Query_StoreColdClient(benchmark::State& state) {
  // A client's first query: it opens the file, takes its caller from the ID
  // token (verified with the key of the accounts file, which the app's
  // account service holds open) and queries.
  auto& f = fixture();
  for (auto _ : state) {
    EmbeddedDocumentStore fresh(f.storeFile);
    orv::bench::signIn(fresh, f.storeFile, QStringLiteral("bench"));
    QuerySnapshot s = fresh.getQueryNow(leaderboardQuery());
    if (s.size() != 100) state.SkipWithError("wrong result size");
  }
}
BENCHMARK(BM_Query_StoreColdClient)->Unit(benchmark::kMillisecond);

void BM_Query_RawSqlite(benchmark::State& state) {
  // The same query on the composite index; each row decoded into a document with its path.
  auto& f = fixture();
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(f.raw,
                     "SELECT id, data FROM lb WHERE dateStr=?1 ORDER BY totalSeconds DESC, id DESC LIMIT 100", -1, &q,
                     nullptr);
  for (auto _ : state) {
    sqlite3_bind_text(q, 1, "2026-03-10", -1, SQLITE_STATIC);
    std::vector<DocumentSnapshot> docs;
    while (sqlite3_step(q) == SQLITE_ROW) {
      DocumentSnapshot d;
      d.id = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), sqlite3_column_bytes(q, 0));
      d.path = kBoard + '/' + d.id;
      d.exists = true;
      d.data = codec::decode(static_cast<const char*>(sqlite3_column_blob(q, 1)), sqlite3_column_bytes(q, 1));
      docs.push_back(std::move(d));
    }
    sqlite3_reset(q);
    if (docs.size() != 100) state.SkipWithError("wrong result size");
  }
  sqlite3_finalize(q);
}
BENCHMARK(BM_Query_RawSqlite)->Unit(benchmark::kMicrosecond);

// ---- batch of 1,000 ----

// One round's documents, as the app gives them: maps by path (pathPattern takes the index).
std::vector<std::pair<QString, Map>> batchDocs(const char* pathPattern, int round) {
  std::vector<std::pair<QString, Map>> rows;
  rows.reserve(1000);
  for (int i = 0; i < 1000; ++i)
    rows.emplace_back(QString::fromLatin1(pathPattern).arg(i),
                      Map{{"front", QStringLiteral("Question %1").arg(i)}, {"back", "Answer"}, {"round", round}});
  return rows;
}

std::vector<Write> batchWrites(const std::vector<std::pair<QString, Map>>& rows, Write::Kind kind) {
  std::vector<Write> writes;
  writes.reserve(rows.size());
  for (const auto& [path, data] : rows) writes.push_back(Write{kind, path, kind == Write::Kind::Delete ? Map() : data, {}});
  return writes;
}

// Raw SQLite's batch: each document encoded and written by put, in one transaction.
void rawBatch(sqlite3* raw, sqlite3_stmt* put, const std::vector<std::pair<QString, Map>>& rows) {
  exec(raw, "BEGIN IMMEDIATE");
  for (const auto& [path, data] : rows) {
    const QByteArray p = path.toUtf8();
    const QByteArray b = codec::encode(data);
    sqlite3_bind_text(put, 1, p.constData(), int(p.size()), SQLITE_STATIC);
    sqlite3_bind_blob(put, 2, b.constData(), int(b.size()), SQLITE_STATIC);
    sqlite3_step(put);
    sqlite3_reset(put);
  }
  exec(raw, "COMMIT");
}

void BM_Batch1000_Store(benchmark::State& state) {
  auto& f = fixture();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<Write> writes = batchWrites(batchDocs("users/bench/recall_decks/c%1", round++), Write::Kind::Set);
    state.ResumeTiming();
    f.store->commitNow(writes);
  }
}
BENCHMARK(BM_Batch1000_Store)->Unit(benchmark::kMillisecond);

void BM_Batch1000_RawSqlite(benchmark::State& state) {
  // The same documents given as maps, as the store gets them: encoded and written in one transaction.
  auto& f = fixture();
  sqlite3_stmt* put = nullptr;
  sqlite3_prepare_v2(f.raw, "INSERT OR REPLACE INTO docs VALUES(?1, ?2)", -1, &put, nullptr);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto rows = batchDocs("users/bench/recall_decks/c%1", round++);
    state.ResumeTiming();
    rawBatch(f.raw, put, rows);
  }
  sqlite3_finalize(put);
}
BENCHMARK(BM_Batch1000_RawSqlite)->Unit(benchmark::kMillisecond);

// The same batch creating 1,000 new documents (each round's are deleted again, untimed).
QByteArray createdPath(int round) { return "users/bench/recall_folders/r" + QByteArray::number(round) + "_%1"; }

void BM_Batch1000Create_Store(benchmark::State& state) {
  auto& f = fixture();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int r = round++;
    const auto rows = batchDocs(createdPath(r).constData(), r);
    const std::vector<Write> writes = batchWrites(rows, Write::Kind::Set);
    state.ResumeTiming();
    f.store->commitNow(writes);
    state.PauseTiming();
    f.store->commitNow(batchWrites(rows, Write::Kind::Delete));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Batch1000Create_Store)->Unit(benchmark::kMillisecond);

void BM_Batch1000Create_RawSqlite(benchmark::State& state) {
  auto& f = fixture();
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* del = nullptr;
  sqlite3_prepare_v2(f.raw, "INSERT INTO docs VALUES(?1, ?2)", -1, &put, nullptr);
  sqlite3_prepare_v2(f.raw, "DELETE FROM docs WHERE path >= 'users/bench/recall_folders/' AND path < 'users/bench/recall_folders0'", -1,
                     &del, nullptr);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int r = round++;
    const auto rows = batchDocs(createdPath(r).constData(), r);
    state.ResumeTiming();
    rawBatch(f.raw, put, rows);
    state.PauseTiming();
    sqlite3_step(del);
    sqlite3_reset(del);
    state.ResumeTiming();
  }
  sqlite3_finalize(put);
  sqlite3_finalize(del);
}
BENCHMARK(BM_Batch1000Create_RawSqlite)->Unit(benchmark::kMillisecond);

// ---- cross-process delivery ----

// The writing process: every 25 ms a write carrying its wall-clock time.
int runWriter(bool viaStore, const QString& file) {
  std::unique_ptr<EmbeddedDocumentStore> store;
  sqlite3* db = nullptr;
  sqlite3_stmt* put = nullptr;
  if (viaStore) {
    store = std::make_unique<EmbeddedDocumentStore>(file);
    orv::bench::signIn(*store, file, QStringLiteral("bench"));
  } else {
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO docs VALUES('users/bench/currentSession/ping', ?1)", -1, &put, nullptr);
  }
  for (int i = 0; i < 2400; ++i) {  // at most a minute
    const qint64 t = nowUs();
    if (store) {
      store->commitNow({Write{Write::Kind::Set, "users/bench/currentSession/ping", Map{{"t", t}, {"i", i}}, {}}});
    } else {
      sqlite3_bind_blob(put, 1, &t, sizeof t, SQLITE_TRANSIENT);
      sqlite3_step(put);
      sqlite3_reset(put);
    }
    QThread::msleep(25);
  }
  return 0;
}

// The median and the 99th percentile of the latencies (ms) as counters.
void crossProcessPercentiles(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))]; };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = ms.back();
}

QProcess* startWriter(const char* flag, const QString& file) {
  auto* p = new QProcess;
  p->setProgram(QCoreApplication::applicationFilePath());
  p->setArguments({QString::fromLatin1(flag), file});
  p->start();
  p->waitForStarted();
  return p;
}

void BM_CrossProcessDelivery_Store(benchmark::State& state) {
  auto& f = fixture();
  std::vector<qint64> latencies;
  QEventLoop* waiting = nullptr;
  QObject ctx;
  auto reg = f.store->listenDocument("users/bench/currentSession/ping", &ctx, [&](const DocumentSnapshot& s) {
    if (!s.exists) return;
    latencies.push_back(nowUs() - s.get("t").toInt());
    if (waiting) waiting->quit();
  });
  std::unique_ptr<QProcess> writer(startWriter("--cloud-writer", f.storeFile));
  // Skip the first delivery (the state before the writer started).
  QElapsedTimer wait;
  wait.start();
  while (latencies.size() < 2 && wait.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  latencies.clear();
  std::vector<double> all;
  for (auto _ : state) {
    // Asleep in the event loop until the delivery, as the app waits.
    if (latencies.empty()) {
      QEventLoop delivered;
      waiting = &delivered;
      QTimer::singleShot(5000, &delivered, &QEventLoop::quit);
      delivered.exec();
      waiting = nullptr;
    }
    const double seconds = latencies.empty() ? 5.0 : double(latencies.front()) / 1e6;
    state.SetIterationTime(seconds);
    all.push_back(1000 * seconds);
    latencies.clear();
  }
  crossProcessPercentiles(state, std::move(all));
  writer->kill();
  writer->waitForFinished();
}
BENCHMARK(BM_CrossProcessDelivery_Store)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_CrossProcessDelivery_RawSqlitePolling(benchmark::State& state) {
  // Raw SQLite: the reader polls PRAGMA data_version every millisecond and reads the row.
  auto& f = fixture();
  sqlite3_stmt* dv = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_prepare_v2(f.raw, "PRAGMA data_version", -1, &dv, nullptr);
  sqlite3_prepare_v2(f.raw, "SELECT data FROM docs WHERE path='users/bench/currentSession/ping'", -1, &get, nullptr);
  const auto version = [&] {
    sqlite3_step(dv);
    const qint64 v = sqlite3_column_int64(dv, 0);
    sqlite3_reset(dv);
    return v;
  };
  std::unique_ptr<QProcess> writer(startWriter("--raw-writer", f.rawFile));
  qint64 last = version();
  const auto next = [&]() -> qint64 {
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 5000) {
      const qint64 v = version();
      if (v != last) {
        last = v;
        qint64 t = 0;
        if (sqlite3_step(get) == SQLITE_ROW && sqlite3_column_bytes(get, 0) == sizeof t) std::memcpy(&t, sqlite3_column_blob(get, 0), sizeof t);
        sqlite3_reset(get);
        return nowUs() - t;
      }
      QThread::msleep(1);
    }
    return 5000000;
  };
  next();
  std::vector<double> all;
  for (auto _ : state) {
    const double seconds = double(next()) / 1e6;
    state.SetIterationTime(seconds);
    all.push_back(1000 * seconds);
  }
  crossProcessPercentiles(state, std::move(all));
  writer->kill();
  writer->waitForFinished();
  sqlite3_finalize(dv);
  sqlite3_finalize(get);
}
BENCHMARK(BM_CrossProcessDelivery_RawSqlitePolling)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// An idle process with listeners on the store (a document, a query, a
// collection, as an open room and the home shell hold them): the CPU time of
// every thread over 10 s of an event loop with nothing written, as a share of
// one core (counter cpu_pct).
void BM_IdleWithListeners_Store(benchmark::State& state) {
  auto& f = fixture();
  QObject ctx;
  int deliveries = 0;
  const auto count = [&](const auto&) { ++deliveries; };
  auto a = f.store->listenDocument("users/bench/currentSession/ping", &ctx, count);
  auto b = f.store->listenQuery(leaderboardQuery(), &ctx, count);
  auto c = f.store->listenQuery(Query("users/bench/currentSession"), &ctx, count);
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  const auto cpuSeconds = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  for (auto _ : state) {
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop idle;
    QTimer::singleShot(10000, &idle, &QEventLoop::quit);
    idle.exec();
    state.counters["cpu_pct"] = 100 * (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000);
  }
  state.counters["deliveries"] = deliveries;
}
BENCHMARK(BM_IdleWithListeners_Store)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  keepFreedHeapForReuse();  // as the app's start-up does
  if (argc == 3 && std::strcmp(argv[1], "--cloud-writer") == 0) return runWriter(true, QString::fromLocal8Bit(argv[2]));
  if (argc == 3 && std::strcmp(argv[1], "--raw-writer") == 0) return runWriter(false, QString::fromLocal8Bit(argv[2]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
