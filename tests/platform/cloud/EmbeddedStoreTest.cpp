// What only the embedded store does: access rules inside the store, damaged
// files, and the client-side time-out helper. (The rules themselves:
// tests/platform/backend/AccessRulesTest.cpp.)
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

// Asks nothing of a request (allows it), but records which operations the store checked.
class RecordingRestriction final : public AccessPolicy {
 public:
  // The list is mutable because decide is const. It grows by one entry per call, in call order and
  // with repeats.
  mutable std::vector<AccessRequest::Op> seen;
  AccessDecision decide(const AccessRequest& r) const override {
    seen.push_back(r.op);
    return AccessDecision::allow();
  }
};

class EmbeddedStoreTest : public test::CloudFixture {};

}  // namespace

TEST_F(EmbeddedStoreTest, TheRulesAreCheckedForEveryReadAndWriteAndARestrictionCannotWidenThem) {
  // The test keeps its own shared pointer so that it can still read what was recorded after the
  // store has been handed the same object.
  auto recorder = std::make_shared<RecordingRestriction>();
  store().addRestriction(recorder);  // allows everything, yet refusals stand
  signIn("alice");

  await(store().set("users/alice", Map{{"n", 1}}));
  EXPECT_EQ(errorCode(store().set("users/bob", Map{{"n", 1}})), "permission-denied");
  // The first set shows that alice may write this document, so the refusal here hangs on the
  // field: isPermaBanned is absent before and false after.
  EXPECT_EQ(errorCode(store().update("users/alice", Map{{"isPermaBanned", false}})), "permission-denied")
      << "the rule sees the data before and after";
  // A plain try block is used here because the check needs the error's message, which has to name
  // the refused path. errorCode gives only the code.
  try {
    await(store().remove("users/bob"));
    ADD_FAILURE() << "deleting another user's document passed";
  } catch (const CloudError& e) {
    EXPECT_TRUE(e.message().contains("users/bob")) << e.message().toStdString();
  }

  // One refused write fails the whole batch, and a transaction alike.
  WriteBatch b;
  b.set("users/alice", Map{{"n", 2}});
  b.set("users/bob", Map{{"n", 2}});
  EXPECT_EQ(errorCode(store().commit(b)), "permission-denied");
  // The batch's first write was allowed on its own, so n still being 1 proves that it was dropped
  // together with the refused one, not applied before it.
  EXPECT_EQ(await(store().getDocument("users/alice")).get("n"), Value(1));
  // The read of alice's own document passes. The write to bob's is what fails, and its error comes
  // out of runTransaction.
  EXPECT_EQ(errorCode(store().runTransaction([](Transaction& tx) -> QCoro::Task<void> {
              co_await tx.get("users/alice");
              tx.set("users/bob", Map{{"n", 3}});
            })),
            "permission-denied");

  // Reads: a query fails when any returned document is refused; listeners get the error.
  auto& bob = clientFor("bob");
  // Bob writes as himself, so the refusals below concern a document that exists, not a missing
  // one.
  await(bob.set("users/bob/subjects/s1", Map{{"k", 1}}));
  EXPECT_EQ(errorCode(store().getDocument("users/bob/subjects/s1")), "permission-denied");
  EXPECT_EQ(errorCode(store().getQuery(Query("users/bob/subjects"))), "permission-denied");
  EXPECT_EQ(errorCode(store().count(Query("users/bob/subjects"))), "permission-denied");
  // The stored k is 1, so this filter matches nothing. With no matching document to refuse, the
  // count is 0 and not an error, unlike the unfiltered count above.
  EXPECT_EQ(await(store().count(Query("users/bob/subjects").whereEqual("k", 2))), 0);
  EXPECT_EQ(await(bob.count(Query("users/bob/subjects"))), 1);

  // ctx and listenError are declared before reg. Locals are destroyed in reverse order, so the
  // registration goes first and its callbacks don't outlive what they refer to.
  QObject ctx;
  QString listenError;
  auto reg = store().listenDocument("users/bob/subjects/s1", &ctx,
                                    [](const DocumentSnapshot&) { ADD_FAILURE() << "delivered a refused read"; },
                                    [&](const CloudError& e) { listenError = e.code(); });
  EXPECT_TRUE(test::waitUntil([&] { return !listenError.isEmpty(); }));
  EXPECT_EQ(listenError, "permission-denied");

  // A restriction is asked about every kind of request the rules allow.
  await(store().set("users/alice/subjects/mine", Map{{"k", 1}}));
  EXPECT_EQ(await(store().getQuery(Query("users/alice/subjects"))).size(), 1);
  await(store().remove("users/alice/subjects/mine"));
  for (auto op : {AccessRequest::Op::Get, AccessRequest::Op::List, AccessRequest::Op::Create, AccessRequest::Op::Update,
                  AccessRequest::Op::Delete})
    EXPECT_NE(std::find(recorder->seen.begin(), recorder->seen.end(), op), recorder->seen.end()) << int(op);
}

TEST_F(EmbeddedStoreTest, DamagedFilesAreKeptAsideReportedAndNotReplacedSilently) {
  // content is written only when sqlite is false. For the other case the sqlite3 command-line tool
  // makes the file and content stays unused.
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
    // The pointer difference is the case's index, giving damaged-0.sqlite and damaged-1.sqlite. It
    // works only while c is a reference into cases, not a copy.
    const QString file = path(QStringLiteral("damaged-%1.sqlite").arg(&c - cases.data()));
    if (c.sqlite) {
      // A valid SQLite file that is not ours must not be written to.
      ASSERT_EQ(system(QStringLiteral("sqlite3 '%1' 'CREATE TABLE notes(x); INSERT INTO notes VALUES(1);'").arg(file).toUtf8().constData()), 0);
    } else {
      // f is closed at the end of this block, which flushes the bytes before they are read back
      // below.
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.content);
    }
    QFile orig(file);
    ASSERT_TRUE(orig.open(QIODevice::ReadOnly));
    const QByteArray before = orig.readAll();
    orig.close();

    // The capture has to exist before the store is opened, since the error is reported during
    // opening.
    DiagnosticsCapture diag;
    const auto opened = test::BackEndStores::open(file, *clock_);
    EmbeddedDocumentStore& s = *opened;
    EXPECT_EQ(s.openStatus(), EmbeddedDocumentStore::OpenStatus::RecoveredFromCorrupt) << c.name;
    EXPECT_TRUE(s.hadCorruptFile());
    EXPECT_FALSE(s.openError().isEmpty());
    // The expected name can hold a fixed date because the store takes its time from clock_. What
    // follows the date is left open.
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
  // The constructor doesn't throw on failure. The store exists but isn't open, and each call below
  // answers with an error.
  EmbeddedDocumentStore s(dirAsFile, *clock_);
  EXPECT_FALSE(s.isOpen());
  EXPECT_EQ(errorCode(s.getDocument("a/b")), "unavailable");
  EXPECT_EQ(errorCode(s.set("a/b", Map{})), "unavailable");
  // The folder in the way must survive with its contents, so opening may not clear the path by
  // deleting it.
  EXPECT_TRUE(QDir(dirAsFile + "/inside").exists());
}

TEST_F(EmbeddedStoreTest, WithTimeoutPassesResultsAndErrorsAndFailsLateCalls) {
  auto& backEnd = backEndStore();
  await(backEnd.set("a/b", Map{{"x", 1}}));
  EXPECT_EQ(await(withTimeout(backEnd.getDocument("a/b"))).get("x"), Value(1));
  // The inner call's own error code comes through unchanged, not replaced by a time-out code.
  EXPECT_EQ(errorCode(withTimeout(backEnd.update("a/missing", Map{{"x", 1}}))), "not-found");

  // A call that never answers: the Clock's 10 s run out.
  auto never = []() -> QCoro::Task<int> {
    QTimer t;
    t.start(60000);
    co_await t;
    co_return 1;
  };
  QString code;
  bool finished = false;
  // The closure needs a name. A coroutine lambda reaches its captures through the closure object,
  // so a temporary one would be gone when the coroutine resumes.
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
  // One millisecond short of the limit nothing may happen yet. The next advance of 1 reaches
  // exactly 10000.
  clock_->advance(9999);
  test::processEvents();
  EXPECT_FALSE(finished);
  clock_->advance(1);
  EXPECT_TRUE(test::waitUntil([&] { return finished; }));
  EXPECT_EQ(code, "deadline-exceeded");
}

TEST_F(EmbeddedStoreTest, TheStoreItsJournalsTheAccountsFileAndTheirFolderAreTheMachineUsersOnly) {
  // Any permission bit of the group or of others. Masking a file's permissions with it must leave
  // nothing.
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeOther;
  // The test creates neither "fresh" nor "cloud", so both folders are made on the way to the
  // store, and both are checked below.
  const QString dir = path("fresh/cloud");
  const QString file = dir + "/store.sqlite";
  // Each run opens the store and closes it on return, so the second run starts from an existing
  // file.
  auto check = [&] {
    auto s = std::make_unique<EmbeddedDocumentStore>(file, *clock_);
    test::signInAs(*s, file, "alice");  // the accounts file comes with the first token
    await(s->set("users/alice", Map{{"n", 1}}));
    // SQLite keeps the -wal and -shm files only while a connection is open, so they have to be
    // looked at before s is destroyed.
    for (const QString& f : {file, file + "-wal", file + "-shm", dir + "/accounts.sqlite"}) {
      ASSERT_TRUE(QFileInfo::exists(f)) << f.toStdString();
      EXPECT_EQ(QFileInfo(f).permissions() & others, QFile::Permissions()) << f.toStdString();
      EXPECT_TRUE(QFileInfo(f).permissions() & QFile::WriteOwner) << f.toStdString();
    }
    for (const QString& d : {dir, path("fresh")})
      EXPECT_EQ(QFileInfo(d).permissions() & others, QFile::Permissions()) << d.toStdString();
  };
  check();
  // A store file left readable by others (an older version made it so) is made private again.
  ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
  check();
}
