// Two processes on one store file: this test binary re-runs itself as the
// second process (the disabled CloudChildProcess test, driven by environment
// variables), which writes while this process listens, or is killed mid-batch.
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>

#include "platform/cloud/EmbeddedDocumentStore.h"
#include "platform/cloud/StoreChangeBell.h"
#include "support/CloudFixture.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;

namespace {

constexpr int kBatchSize = 2000;

QProcess* startChild(const QString& storeFile, const QString& mode, QObject* parent) {
  auto* p = new QProcess(parent);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORVANE_CLOUD_CHILD_STORE", storeFile);
  env.insert("ORVANE_CLOUD_CHILD_MODE", mode);
  p->setProcessEnvironment(env);
  p->setProgram(QCoreApplication::applicationFilePath());
  p->setArguments({"--gtest_also_run_disabled_tests", "--gtest_filter=CloudChildProcess.DISABLED_Run"});
  p->setProcessChannelMode(QProcess::SeparateChannels);
  p->start();
  return p;
}

// Both processes use the back end's own stores: what is tested is the change
// feed between processes, not access.
class ProcessTest : public test::CloudFixture {
 protected:
  EmbeddedDocumentStore& backEnd() { return backEndStore(); }
};

}  // namespace

// The second process. "write": one document and a query-visible one, then exit.
// "read": prints the paths of the collection "shared".
// "batches": commits batches of kBatchSize documents until killed.
TEST(CloudChildProcess, DISABLED_Run) {
  const QString file = qEnvironmentVariable("ORVANE_CLOUD_CHILD_STORE");
  const QString mode = qEnvironmentVariable("ORVANE_CLOUD_CHILD_MODE");
  if (file.isEmpty()) GTEST_SKIP() << "runs only as the child of ProcessTest";
  const auto opened = test::BackEndStores::open(file, Clock::instance());
  EmbeddedDocumentStore& store = *opened;
  ASSERT_TRUE(store.isOpen());
  if (mode == "write") {
    store.commitNow({Write{Write::Kind::Set, "shared/doc", Map{{"from", "child"}, {"n", 42}}, {}},
                     Write{Write::Kind::Set, "rooms/r/messages/m2", Map{{"at", 2}, {"text", "from child"}}, {}}});
    return;
  }
  if (mode == "read") {  // prints the documents of "shared"
    for (const auto& d : store.getQueryNow(Query("shared")).docs) std::printf("%s\n", qPrintable(d.path));
    return;
  }
  if (mode == "reindex") {
    // Moves, re-keys, deletes and adds entries of an indexed query; and, in
    // the same commit, enough documents of one collection that the change
    // feed logs the collection as a whole.
    std::vector<Write> writes = {Write{Write::Kind::Update, "leaderboard_daily/d_u1", Map{{"totalSeconds", 999}}, {}},
                                 Write{Write::Kind::Update, "leaderboard_daily/d_u2", Map{{"dateStr", "2026-03-11"}}, {}},
                                 Write{Write::Kind::Delete, "leaderboard_daily/d_u3", {}, {}},
                                 Write{Write::Kind::Set, "leaderboard_daily/d_u4", Map{{"dateStr", "2026-03-10"}, {"totalSeconds", 5}}, {}}};
    for (int i = 0; i < 12; ++i) writes.push_back(Write{Write::Kind::Set, QStringLiteral("crowd/c%1").arg(i), Map{{"n", i}}, {}});
    store.commitNow(writes);
    return;
  }
  for (int b = 0;; ++b) {
    std::vector<Write> writes;
    writes.reserve(kBatchSize);
    for (int i = 0; i < kBatchSize; ++i)
      writes.push_back(Write{Write::Kind::Set, QStringLiteral("atomic/b%1-%2").arg(b).arg(i), Map{{"batch", b}, {"pad", QString(64, 'p')}}, {}});
    store.commitNow(writes);
    std::printf("committed %d\n", b);
    std::fflush(stdout);
  }
}

TEST_F(ProcessTest, ListenersHearWritesOfAnotherProcess) {
  await(backEnd().set("rooms/r/messages/m1", Map{{"at", 1}}));
  QObject ctx;
  std::vector<DocumentSnapshot> docs;
  std::vector<QuerySnapshot> queries;
  auto r1 = backEnd().listenDocument("shared/doc", &ctx, [&](const DocumentSnapshot& s) { docs.push_back(s); });
  auto r2 = backEnd().listenQuery(Query("rooms/r/messages").orderBy("at"), &ctx, [&](const QuerySnapshot& s) { queries.push_back(s); });
  ASSERT_TRUE(test::waitUntil([&] { return docs.size() == 1 && queries.size() == 1; }));
  EXPECT_FALSE(docs[0].exists);

  QProcess* child = startChild(paths_.storeFile, "write", &ctx);
  ASSERT_TRUE(child->waitForStarted(10000));
  ASSERT_TRUE(test::waitUntil([&] { return docs.size() == 2 && queries.size() == 2; }, 20000))
      << child->readAllStandardOutput().toStdString() << child->readAllStandardError().toStdString();
  EXPECT_EQ(docs[1].get("from"), Value("child"));
  EXPECT_EQ(docs[1].get("n"), Value(42));
  ASSERT_EQ(queries[1].size(), 2);
  EXPECT_EQ(queries[1].docs[1].get("text"), Value("from child"));
  ASSERT_EQ(queries[1].changes.size(), 1u);
  EXPECT_EQ(queries[1].changes[0].type, DocumentChange::Type::Added);
  if (child->state() != QProcess::NotRunning) {
    ASSERT_TRUE(child->waitForFinished(20000));
  }
  EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().toStdString();
}

// Another process's commit rings the store's change bell, which wakes this
// process's listeners at once (the poll is only the fallback); a bell beside
// a store whose folder is missing cannot be watched, and the store polls.
TEST_F(ProcessTest, AnotherProcessesCommitRingsTheStoresChangeBell) {
  StoreChangeBell bell(QFileInfo(paths_.storeFile).canonicalFilePath());
  int rings = 0;
  ASSERT_TRUE(bell.watch([&] { ++rings; }));
  QObject ctx;
  QProcess* child = startChild(paths_.storeFile, "write", &ctx);
  ASSERT_TRUE(child->waitForFinished(20000));
  EXPECT_TRUE(test::waitUntil([&] { return rings > 0; }));
  bell.unwatch();
  const int heard = rings;
  bell.ring();
  test::waitUntil([] { return false; }, 100);
  EXPECT_EQ(rings, heard);

  StoreChangeBell nowhere(paths_.storeFile + "-missing-folder/store.sqlite");
  EXPECT_FALSE(nowhere.watch([] {}));
  nowhere.ring();  // does nothing
}

// The app opens the store file more than once (its own client and the back
// end's): opening the second must not drop the locks of the first, or another
// process closing its connection deletes the write-ahead log still in use and
// what this process writes afterwards reaches no other process.
TEST_F(ProcessTest, AnotherProcessClosingItsConnectionLosesNothingOfThisOne) {
  await(backEnd().set("shared/before", Map{{"n", 1}}));  // the second connection of this process
  QObject ctx;
  QProcess* writer = startChild(paths_.storeFile, "write", &ctx);
  ASSERT_TRUE(writer->waitForFinished(20000));
  EXPECT_TRUE(QFile::exists(paths_.storeFile + "-wal")) << "the log of open connections stays";
  await(backEnd().set("shared/after", Map{{"n", 2}}));
  QProcess* reader = startChild(paths_.storeFile, "read", &ctx);
  ASSERT_TRUE(reader->waitForFinished(20000));
  const QByteArray seen = reader->readAllStandardOutput();
  EXPECT_TRUE(seen.contains("shared/before\n")) << seen.toStdString();
  EXPECT_TRUE(seen.contains("shared/after\n")) << seen.toStdString();
}

TEST_F(ProcessTest, IndexedQueriesAndListenersFollowAnotherProcessesUpdatesAndDeletes) {
  for (int i = 1; i <= 3; ++i)
    await(backEnd().set(QStringLiteral("leaderboard_daily/d_u%1").arg(i), Map{{"dateStr", "2026-03-10"}, {"totalSeconds", 10 * i}}));
  const Query top = Query("leaderboard_daily").whereEqual("dateStr", "2026-03-10").orderBy("totalSeconds", true).limit(3);
  const auto ids = [](const QuerySnapshot& s) {
    QStringList out;
    for (const auto& d : s.docs) out << d.id + '=' + QString::number(d.get("totalSeconds").toInt());
    return out.join(' ').toStdString();
  };
  QObject ctx;
  std::vector<QuerySnapshot> heard;
  std::vector<DocumentSnapshot> crowdDoc;
  int untouched = 0;
  auto reg = backEnd().listenQuery(top, &ctx, [&](const QuerySnapshot& s) { heard.push_back(s); });
  auto r2 = backEnd().listenDocument("crowd/c7", &ctx, [&](const DocumentSnapshot& s) { crowdDoc.push_back(s); });
  auto r3 = backEnd().listenDocument("leaderboard_daily/elsewhere", &ctx, [&](const DocumentSnapshot&) { ++untouched; });
  ASSERT_TRUE(test::waitUntil([&] { return heard.size() == 1 && crowdDoc.size() == 1 && untouched == 1; }));
  EXPECT_EQ(ids(heard[0]), "d_u3=30 d_u2=20 d_u1=10");

  QProcess* child = startChild(paths_.storeFile, "reindex", &ctx);
  ASSERT_TRUE(child->waitForStarted(10000));
  ASSERT_TRUE(test::waitUntil([&] { return heard.size() == 2; }, 20000)) << child->readAllStandardError().toStdString();
  EXPECT_EQ(ids(heard[1]), "d_u1=999 d_u4=5");
  ASSERT_TRUE(test::waitUntil([&] { return crowdDoc.size() == 2; }, 20000));
  EXPECT_EQ(crowdDoc[1].get("n"), Value(7));
  EXPECT_EQ(untouched, 1);  // a document the commit did not change is not delivered again
  EXPECT_EQ(ids(backEnd().getQueryNow(top)), "d_u1=999 d_u4=5");
  EXPECT_EQ(ids(backEnd().getQueryNow(Query("leaderboard_daily").whereEqual("dateStr", "2026-03-11"))), "d_u2=20");
  EXPECT_EQ(await(backEnd().count(Query("leaderboard_daily").whereEqual("dateStr", "2026-03-10").where("totalSeconds", FilterOp::Greater, 5))), 1);
  if (child->state() != QProcess::NotRunning) {
    ASSERT_TRUE(child->waitForFinished(20000));
  }
  EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().toStdString();
}

TEST_F(ProcessTest, AWriterKilledMidBatchLeavesWholeBatchesOnly) {
  for (int round = 0; round < 2; ++round) {
    QObject ctx;
    QProcess* child = startChild(paths_.storeFile, "batches", &ctx);
    ASSERT_TRUE(child->waitForStarted(10000));
    // Let a few batches land, then kill it while it is most likely inside one.
    QByteArray out;
    ASSERT_TRUE(test::waitUntil(
        [&] {
          out += child->readAllStandardOutput();
          return out.contains("committed 2\n");
        },
        30000))
        << child->readAllStandardError().toStdString();
    QThread::msleep(7 + 11 * round);
    child->kill();
    if (child->state() != QProcess::NotRunning) {
      ASSERT_TRUE(child->waitForFinished(10000));
    }

    const auto reopened = test::BackEndStores::open(paths_.storeFile, *clock_);
    EmbeddedDocumentStore& after = *reopened;
    ASSERT_EQ(after.openStatus(), EmbeddedDocumentStore::OpenStatus::Open);
    const QuerySnapshot all = after.getQueryNow(Query("atomic"));
    std::map<qint64, int> perBatch;
    for (const auto& d : all.docs) ++perBatch[d.get("batch").toInt()];
    EXPECT_GE(perBatch.size(), 3u);
    for (const auto& [batch, n] : perBatch) EXPECT_EQ(n, kBatchSize) << "batch " << batch << " landed in part";
    // Clean slate for the next round.
    std::vector<Write> wipe;
    for (const auto& d : all.docs) wipe.push_back(Write{Write::Kind::Delete, d.path, {}, {}});
    after.commitNow(wipe);
  }
}
