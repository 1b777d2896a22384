// What only the embedded store does: access rules inside the store, damaged
// files, and the client-side time-out helper.
#include <QDir>
#include <QFile>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include "common/Diagnostics.h"

#include "platform/cloud/AccessPolicy.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "platform/cloud/Timeout.h"
#include "support/CloudFixture.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::errorCode;

namespace {

// Users may write only their own users/{uid} document; reads of "secret/*" are refused.
class OwnDocumentPolicy final : public AccessPolicy {
 public:
  mutable std::vector<AccessRequest::Op> seen;
  std::optional<QString> check(const AccessRequest& r) const override {
    seen.push_back(r.op);
    if (r.path.startsWith("secret/") && (r.op == AccessRequest::Op::Get || r.op == AccessRequest::Op::List))
      return QStringLiteral("No reading secrets.");
    const bool write = r.op == AccessRequest::Op::Create || r.op == AccessRequest::Op::Update || r.op == AccessRequest::Op::Delete;
    if (write && r.path.startsWith("users/") && r.path != "users/" + r.caller.uid) return QStringLiteral("Not yours.");
    if (r.op == AccessRequest::Op::Update && r.after && r.after->value("locked").toBool() && r.before &&
        !r.before->value("locked").toBool())
      return QStringLiteral("Only the server locks.");
    return std::nullopt;
  }
};

class EmbeddedStoreTest : public test::CloudFixture {};

}  // namespace

TEST_F(EmbeddedStoreTest, AccessRulesAreCheckedForEveryReadAndWrite) {
  auto policy = std::make_shared<OwnDocumentPolicy>();
  store().setAccessPolicy(policy);
  signIn("alice");

  await(store().set("users/alice", Map{{"n", 1}}));
  EXPECT_EQ(errorCode(store().set("users/bob", Map{{"n", 1}})), "permission-denied");
  EXPECT_EQ(errorCode(store().update("users/alice", Map{{"locked", true}})), "permission-denied")
      << "the rule sees the data before and after";
  try {
    await(store().remove("users/bob"));
    ADD_FAILURE() << "deleting another user's document passed";
  } catch (const CloudError& e) {
    EXPECT_EQ(e.message(), "Not yours.");
  }

  // One refused write fails the whole batch, and a transaction alike.
  WriteBatch b;
  b.set("users/alice", Map{{"n", 2}});
  b.set("users/bob", Map{{"n", 2}});
  EXPECT_EQ(errorCode(store().commit(b)), "permission-denied");
  EXPECT_EQ(await(store().getDocument("users/alice")).get("n"), Value(1));
  EXPECT_EQ(errorCode(store().runTransaction([](Transaction& tx) -> QCoro::Task<void> {
              co_await tx.get("users/alice");
              tx.set("users/bob", Map{{"n", 3}});
            })),
            "permission-denied");

  // Reads: a query fails when any returned document is refused; listeners get the error.
  Caller server;
  server.server = true;
  auto& backend = secondClient();
  backend.setAccessPolicy(policy);
  backend.setCaller(server);
  await(backend.set("secret/s1", Map{{"k", 1}}));
  await(backend.set("users/bob", Map{{"n", 1}}));  // the server bypasses the rules
  EXPECT_EQ(errorCode(store().getDocument("secret/s1")), "permission-denied");
  EXPECT_EQ(errorCode(store().getQuery(Query("secret"))), "permission-denied");
  EXPECT_EQ(errorCode(store().count(Query("secret"))), "permission-denied");
  EXPECT_EQ(await(store().count(Query("secret").whereEqual("k", 2))), 0);
  EXPECT_EQ(await(backend.count(Query("secret"))), 1);

  QObject ctx;
  QString listenError;
  auto reg = store().listenDocument("secret/s1", &ctx, [](const DocumentSnapshot&) { ADD_FAILURE() << "delivered a refused read"; },
                                    [&](const CloudError& e) { listenError = e.code(); });
  EXPECT_TRUE(test::waitUntil([&] { return !listenError.isEmpty(); }));
  EXPECT_EQ(listenError, "permission-denied");

  for (auto op : {AccessRequest::Op::Get, AccessRequest::Op::List, AccessRequest::Op::Create, AccessRequest::Op::Update,
                  AccessRequest::Op::Delete})
    EXPECT_NE(std::find(policy->seen.begin(), policy->seen.end(), op), policy->seen.end()) << int(op);
}

TEST_F(EmbeddedStoreTest, DamagedFilesAreKeptAsideReportedAndNotReplacedSilently) {
  struct Case {
    const char* name;
    QByteArray content;
    bool sqlite;
  };
  const std::vector<Case> cases = {
      {"garbage", QByteArray("this is not a database at all").repeated(200), false},
      {"another app's database", {}, true},
  };
  for (const auto& c : cases) {
    const QString file = path(QStringLiteral("damaged-%1.sqlite").arg(&c - cases.data()));
    if (c.sqlite) {
      // A valid SQLite file that is not ours must not be written to.
      ASSERT_EQ(system(QStringLiteral("sqlite3 '%1' 'CREATE TABLE notes(x); INSERT INTO notes VALUES(1);'").arg(file).toUtf8().constData()), 0);
    } else {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.content);
    }
    QFile orig(file);
    ASSERT_TRUE(orig.open(QIODevice::ReadOnly));
    const QByteArray before = orig.readAll();
    orig.close();

    DiagnosticsCapture diag;
    EmbeddedDocumentStore s(file, *clock_);
    EXPECT_EQ(s.openStatus(), EmbeddedDocumentStore::OpenStatus::RecoveredFromCorrupt) << c.name;
    EXPECT_TRUE(s.hadCorruptFile());
    EXPECT_FALSE(s.openError().isEmpty());
    EXPECT_TRUE(s.corruptFileMovedTo().startsWith(file + ".corrupt-20260310-")) << s.corruptFileMovedTo().toStdString();
    QFile kept(s.corruptFileMovedTo());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << c.name;
    EXPECT_EQ(kept.readAll(), before) << "the damaged file is kept as it was";
    EXPECT_TRUE(diag.containsPrefix("EmbeddedDocumentStore open error: ")) << c.name;
    QFile crashes(sink_->crashFile());
    ASSERT_TRUE(crashes.open(QIODevice::ReadOnly));
    EXPECT_TRUE(crashes.readAll().contains("Cloud store file corrupt")) << c.name;

    // The fresh store works.
    await(s.set("a/b", Map{{"x", 1}}));
    EXPECT_TRUE(await(s.getDocument("a/b")).exists);
  }
}

TEST_F(EmbeddedStoreTest, AStoreThatCannotOpenFailsEveryCallUnavailable) {
  // A directory where the file should be: it can neither be opened nor moved aside as a file.
  const QString dirAsFile = path("blocked");
  ASSERT_TRUE(QDir().mkpath(dirAsFile + "/inside"));
  EmbeddedDocumentStore s(dirAsFile, *clock_);
  EXPECT_FALSE(s.isOpen());
  EXPECT_EQ(errorCode(s.getDocument("a/b")), "unavailable");
  EXPECT_EQ(errorCode(s.set("a/b", Map{})), "unavailable");
  EXPECT_TRUE(QDir(dirAsFile + "/inside").exists());
}

TEST_F(EmbeddedStoreTest, WithTimeoutPassesResultsAndErrorsAndFailsLateCalls) {
  await(store().set("a/b", Map{{"x", 1}}));
  EXPECT_EQ(await(withTimeout(store().getDocument("a/b"))).get("x"), Value(1));
  EXPECT_EQ(errorCode(withTimeout(store().update("a/missing", Map{{"x", 1}}))), "not-found");

  // A call that never answers: the Clock's 10 s run out.
  auto never = []() -> QCoro::Task<int> {
    QTimer t;
    t.start(60000);
    co_await t;
    co_return 1;
  };
  QString code;
  bool finished = false;
  auto waiter = [&]() -> QCoro::Task<void> {
    try {
      co_await withTimeout(never(), 10000);
    } catch (const CloudError& e) {
      code = e.code();
    }
    finished = true;
  };
  auto task = waiter();
  test::processEvents();
  clock_->advance(9999);
  test::processEvents();
  EXPECT_FALSE(finished);
  clock_->advance(1);
  EXPECT_TRUE(test::waitUntil([&] { return finished; }));
  EXPECT_EQ(code, "deadline-exceeded");
}
