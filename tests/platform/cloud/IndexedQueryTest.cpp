// Queries run as SQL over the store's field indexes give exactly what the
// store's own evaluation of the query over every document gives (filter,
// order, limit), for values of every kind, in indexed collections, in a
// collection without an index and across collection groups.
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <limits>
#include <random>
#include <sqlite3.h>

#include "platform/cloud/AccessPolicy.h"
#include "platform/cloud/DocumentOps.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "platform/cloud/SqlQuery.h"
#include "platform/cloud/ValueCodec.h"
#include "support/CloudFixture.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;

namespace {

// Values of every kind, with the edge cases of the order: int vs double, NaN,
// -0.0, infinities, integers past 2^53, texts past the BMP, nested values.
std::vector<Value> indexedQueryValues() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Several neighbours are near misses. 9007199254740993 is 2^53 + 1, which a double can't hold,
  // so comparing it as a double would make it equal to the 9007199254740992.0 beside it. Two
  // timestamps differ only in their second member. The byte arrays are given their lengths because
  // one starts with a zero byte, which would otherwise end it.
  return {Value(),
          Value(false),
          Value(true),
          Value(0),
          Value(-0.0),
          Value(1),
          Value(1.0),
          Value(2.5),
          Value(-7),
          Value(nan),
          Value(inf),
          Value(-inf),
          Value(9007199254740993LL),
          Value(9007199254740992.0),
          Value(Timestamp{1700000000, 5}),
          Value(Timestamp{1700000000, 0}),
          Value(Timestamp{-5, 0}),
          Value("d1"),
          Value("d2"),
          Value(""),
          Value("pending"),
          Value(QString::fromUtf8("\xc3\xa9")),              // é
          Value(QString::fromUtf8("\xf0\x9f\x98\x80")),      // U+1F600, a surrogate pair
          Value(QString::fromUtf8("\xef\xbf\xbd")),          // U+FFFD, above the surrogates in UTF-16
          Value("it's"),
          Value(QByteArray("\x00\x01", 2)),
          Value(QByteArray("\x01", 1)),
          Value(Array{1, 2}),
          Value(Array{1}),
          Value(Array{"d1"}),
          Value(Map{{"a", 1}}),
          Value(Map{{"a", 2}})};
}

// The expected answer, worked out without SQL: every document is tested in turn, then the hits are
// ordered and cut. The cut has to come last, since a limit taken before the ordering would keep
// the wrong documents.
std::vector<DocumentSnapshot> reference(const Query& q, const std::vector<DocumentSnapshot>& all) {
  std::vector<DocumentSnapshot> hits;
  const bool group = q.isCollectionGroup();
  for (const auto& d : all) {
    const QString parent = ops::parentPath(d.path);
    // A group query compares only the last segment of the parent, so "users/a/inbox/e71" belongs
    // to the group "inbox". A plain query needs the whole parent path to be equal.
    if (group ? ops::lastSegment(parent) != q.collection() : parent != q.collection()) continue;
    if (ops::matches(q, d.data)) hits.push_back(d);
  }
  ops::orderAndLimit(q, hits);
  return hits;
}

// The paths in result order, so that one string comparison catches missing, extra and misplaced
// documents alike. Field data isn't part of it.
std::string describe(const std::vector<DocumentSnapshot>& docs) {
  QStringList ids;
  for (const auto& d : docs) ids << d.path;
  return ids.join(' ').toStdString();
}

class IndexedQueryTest : public test::CloudFixture {
 protected:
  // The same 240 documents in an indexed collection of the app
  // (leaderboard_daily: dateStr, totalSeconds), in one indexed on other
  // fields, in one without an index, and under users/*/inbox for groups.
  void seed() {
    const std::vector<Value> values = indexedQueryValues();
    // The fixed seed gives the same documents on every run. Numbers are drawn with % and not with
    // the library's distributions, whose results may differ between standard libraries.
    std::mt19937 rng(7);
    // Half the values from a few common ones, so that equality and ties have many matches.
    const std::vector<Value> common = {Value("d1"), Value("d2"), Value(1), Value(2.5), Value("pending"), Value(true)};
    // Gives no value once in missingOneIn draws, which leaves the field out of the document. That
    // is a different case from a field holding the null value, which is also among the values.
    const auto pick = [&](int missingOneIn) -> std::optional<Value> {
      if (rng() % missingOneIn == 0) return std::nullopt;
      if (rng() % 2) return common[rng() % common.size()];
      return values[rng() % values.size()];
    };
    std::vector<Write> writes;
    // Documents are dealt out in turn, so each of the six collections gets 40 of the 240, and the
    // group "inbox" gets 120 from three parents.
    const QStringList collections = {"leaderboard_daily", "studyPartnerRequests", "plain", "users/a/inbox",
                                     "users/a-b/inbox", "users/a/x/b/inbox"};
    for (int i = 0; i < 240; ++i) {
      Map data;
      for (const char* field : {"dateStr", "totalSeconds", "status", "createdAt"})
        if (auto v = pick(8)) data.set(field, *v);
      // Every fifth document has a map field with mixed kinds inside: i = 10 gives k = 2 (10 % 4),
      // i = 15 gives "t" because 15 divides by 3. In the rest nested.k is missing.
      if (i % 5 == 0) data.set("nested", Map{{"k", i % 3 ? Value(i % 4) : Value("t")}});
      // Ids where path order and plain text order differ ("a-b" vs "a/...").
      const QString id = QStringLiteral("e%1%2").arg(i % 7 == 0 ? "-" : "").arg(i % 40);
      const QString coll = collections[i % collections.size()];
      // The last digit is i / 40, from 0 to 5, so together with i % 40 no two documents share a
      // path: 47 becomes "e71", 7 becomes "e-70". A repeated path would overwrite a document in
      // the store but stay twice in all_.
      const QString path = coll + '/' + id + QString::number(i / 40);
      writes.push_back(Write{Write::Kind::Set, path, data, {}});
      all_.push_back(DocumentSnapshot{path, ops::lastSegment(path), true, data});
    }
    backEndStore().commitNow(writes);
  }

  // Runs the query both ways and compares. seed() has to come first, or two empty results would
  // agree. The assertions leave only this function, not the test's loops, so the check at the top
  // makes the remaining calls return at once after a failure.
  void expectSame(const Query& q) {
    if (HasFailure()) return;  // the first difference says enough
    const std::vector<DocumentSnapshot> want = reference(q, all_);
    const QuerySnapshot got = backEndStore().getQueryNow(q);
    ASSERT_EQ(describe(got.docs), describe(want)) << describeQuery(q);
    // Indexing both lists is in order because the equal path strings above already proved the same
    // documents in the same places. This compares the decoded field data.
    for (size_t i = 0; i < want.size(); ++i) ASSERT_TRUE(got.docs[i].data == want[i].data) << want[i].path.toStdString();
    ++checked_;
  }

  // Evaluated only when the comparison fails, as the right side of an assertion's << is. Operators
  // appear as the number of their enum value.
  static std::string describeQuery(const Query& q) {
    QString s = (q.isCollectionGroup() ? "group " : "") + q.collection();
    for (const auto& f : q.filters()) s += QStringLiteral(" where %1 op%2 %3").arg(f.field).arg(int(f.op)).arg(f.value.debugString());
    for (const auto& o : q.orders()) s += QStringLiteral(" orderBy %1%2").arg(o.field, o.descending ? " desc" : "");
    // A negative limit count means that the query has no limit.
    if (q.limitCount() >= 0) s += QStringLiteral(" limit%1 %2").arg(q.isLimitToLast() ? "ToLast" : "").arg(q.limitCount());
    return s.toStdString();
  }

  // Mirrors what seed() wrote to the store. The reference answers are taken from it, so anything
  // else written to these collections must be added here too.
  std::vector<DocumentSnapshot> all_;
  // Counts comparisons that passed in full. The tests check it at the end so that a loop that ran
  // too rarely can't pass unnoticed.
  int checked_ = 0;
};

}  // namespace

TEST_F(IndexedQueryTest, EqualityOrderAndLimitMatchTheFullEvaluation) {
  seed();
  for (const QString coll : {"leaderboard_daily", "studyPartnerRequests", "plain"}) {
    expectSame(Query(coll));
    for (const Value& v : indexedQueryValues()) {
      const Query eq = Query(coll).whereEqual("dateStr", v);
      expectSame(eq);
      for (bool desc : {true, false}) {
        // The first three limits can cut a collection of 40 documents. 1000 is above its size, so
        // it must return every match.
        for (int limit : {1, 3, 10, 1000}) {
          expectSame(eq.orderBy("totalSeconds", desc).limit(limit));
          expectSame(eq.orderBy("totalSeconds", desc).limitToLast(limit));
          // The second order runs against the first, so one sort mixes both directions and ties in
          // totalSeconds are decided by status.
          expectSame(eq.orderBy("totalSeconds", desc).orderBy("status", !desc).limit(limit));
        }
        // Orders by fields holding arrays and maps, which SQL orders only by kind.
        expectSame(Query(coll).orderBy("dateStr", desc).limit(7));
        expectSame(Query(coll).orderBy("status", desc).orderBy("totalSeconds").limit(11));
        expectSame(Query(coll).orderBy("nested.k", desc).limit(4));
      }
      expectSame(Query(coll).whereEqual("status", v).whereEqual("dateStr", "d1"));
      // The dotted name reaches into the map. No document outside the fifth that has "nested" can
      // match, so the results are small or empty.
      expectSame(Query(coll).whereEqual("nested.k", v).orderBy("totalSeconds").limit(2));
    }
  }
  // Each collection runs 1 + 32 * 33 = 1057 comparisons, 3171 in all, so the bound leaves room for
  // changes to the list of values.
  EXPECT_GT(checked_, 2000);
}

TEST_F(IndexedQueryTest, RangesInequalitiesAndMembershipMatchTheFullEvaluation) {
  seed();
  for (const QString coll : {"leaderboard_daily", "plain"}) {
    for (const Value& v : indexedQueryValues()) {
      // The operand goes through every kind too, so ranges are also asked with null, NaN, arrays
      // and maps on one side and fields of another kind, or none, on the other.
      for (FilterOp op : {FilterOp::Less, FilterOp::LessOrEqual, FilterOp::Greater, FilterOp::GreaterOrEqual,
                          FilterOp::NotEqual, FilterOp::ArrayContains}) {
        expectSame(Query(coll).where("totalSeconds", op, v));
        expectSame(Query(coll).whereEqual("dateStr", "d1").where("totalSeconds", op, v).limit(3));
        // With descending order the last five are the five smallest matches, still returned from
        // high to low.
        expectSame(Query(coll).where("totalSeconds", op, v).orderBy("totalSeconds", true).limitToLast(5));
      }
      // When v is "d2" or 1, the list holds the same member twice. A document matching it may
      // still come back only once.
      expectSame(Query(coll).where("dateStr", FilterOp::In, Array{v, "d2", Value(1)}).orderBy("totalSeconds").limit(6));
    }
    // The leaderboard's rank below the top: entries of one day with more seconds.
    expectSame(Query(coll).whereEqual("dateStr", "d2").where("totalSeconds", FilterOp::Greater, 1));
  }
  // Each collection runs 32 * 19 + 1 = 609 comparisons, 1218 together.
  EXPECT_GT(checked_, 500);
}

TEST_F(IndexedQueryTest, CollectionGroupsMatchTheFullEvaluationAcrossParents) {
  seed();
  for (const Value& v : indexedQueryValues()) {
    expectSame(Query::collectionGroup("inbox").whereEqual("createdAt", v));
    expectSame(Query::collectionGroup("inbox").where("createdAt", FilterOp::GreaterOrEqual, v).orderBy("createdAt", true).limit(4));
    expectSame(Query::collectionGroup("inbox").whereEqual("dateStr", v).orderBy("totalSeconds").limitToLast(3));
  }
  // Ties broken by path, segment by segment ("users/a/x/b/inbox/..." before "users/a-b/inbox/...").
  expectSame(Query::collectionGroup("inbox").orderBy("status").limit(30));
  // A group whose only collection lies at the top level: the parent is a single segment and is its
  // own last segment.
  expectSame(Query::collectionGroup("leaderboard_daily").orderBy("totalSeconds", true).limit(5));
}

TEST_F(IndexedQueryTest, IndexesFollowWrites) {
  auto& s = backEndStore();
  s.commitNow({Write{Write::Kind::Set, "leaderboard_daily/2026-03-10_u1", Map{{"dateStr", "2026-03-10"}, {"totalSeconds", 50}}, {}},
               Write{Write::Kind::Set, "leaderboard_daily/2026-03-10_u2", Map{{"dateStr", "2026-03-10"}, {"totalSeconds", 70}}, {}}});
  // The same query is run after each commit. It filters on one indexed field and sorts by the
  // other, so a stale index entry would show as a wrong value, place or member.
  const Query top = Query("leaderboard_daily").whereEqual("dateStr", "2026-03-10").orderBy("totalSeconds", true).limit(10);
  // Queries afresh on each call. toInt drops the fraction, so a stored 80.5 is printed as 80.
  const auto ids = [&] {
    QStringList out;
    for (const auto& d : s.getQueryNow(top).docs) out << d.id + '=' + QString::number(d.get("totalSeconds").toInt());
    return out.join(' ');
  };
  EXPECT_EQ(ids(), "2026-03-10_u2=70 2026-03-10_u1=50");
  // Updates move an entry in the index, a changed key takes it out, deletes drop it.
  s.commitNow({Write{Write::Kind::Update, "leaderboard_daily/2026-03-10_u1", Map{{"totalSeconds", 90}}, {}}});
  // u1 went from 50 to 90 and so passes u2. An entry left at its earlier key would keep the
  // earlier order.
  EXPECT_EQ(ids(), "2026-03-10_u1=90 2026-03-10_u2=70");
  s.commitNow({Write{Write::Kind::Set, "leaderboard_daily/2026-03-10_u3", Map{{"dateStr", "2026-03-10"}, {"totalSeconds", 80.5}}, {}},
               Write{Write::Kind::Update, "leaderboard_daily/2026-03-10_u2", Map{{"dateStr", "2026-03-11"}}, {}}});
  // u2 now has another day and no longer meets the filter, though its document still exists. The
  // new u3 with 80.5 comes below 90.
  EXPECT_EQ(ids(), "2026-03-10_u1=90 2026-03-10_u3=80");
  s.commitNow({Write{Write::Kind::Delete, "leaderboard_daily/2026-03-10_u1", {}, {}},
               Write{Write::Kind::Set, "leaderboard_daily/2026-03-10_u3", Map{{"totalSeconds", Value::increment(1)}}, SetOptions::Merge()}});
  // The merge names only totalSeconds, so dateStr stays and u3 remains in the result. 80.5 plus 1
  // is 81.5, printed as 81.
  EXPECT_EQ(ids(), "2026-03-10_u3=81");
  // A deleted entry written again is indexed again.
  s.commitNow({Write{Write::Kind::Set, "leaderboard_daily/2026-03-10_u1", Map{{"dateStr", "2026-03-10"}, {"totalSeconds", 5}}, {}}});
  EXPECT_EQ(ids(), "2026-03-10_u3=81 2026-03-10_u1=5");
}

namespace {

// A store file as an earlier version of the app wrote it, holding docs:
// version 1 without query indexes, 2 with them over the data column, 3 with
// a keys column they read. Every version kept the documents by parent and id
// with an index on the collection id.
void writeEarlierStore(const QString& file, int version, const std::vector<DocumentSnapshot>& docs) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
  // The index below is built on orv_field_rank and orv_field_value. SQLite has to know these
  // functions on this connection before it can create that index, and again for each insert that
  // it covers.
  ASSERT_EQ(sql::registerFunctions(db), SQLITE_OK);
  const QByteArray keysColumn = version >= 3 ? ", keys BLOB" : "";
  // The column that the index expressions decode: the full document up to version 2, the smaller
  // keys blob from version 3.
  const QByteArray indexed = version >= 3 ? "keys" : "data";
  QByteArray schema = "PRAGMA journal_mode=WAL;"
                      "CREATE TABLE docs(parent TEXT NOT NULL, id TEXT NOT NULL, cid TEXT NOT NULL, data BLOB NOT NULL,"
                      " version INTEGER NOT NULL" + keysColumn + ", PRIMARY KEY(parent, id)) WITHOUT ROWID;"
                      "CREATE INDEX docs_cid ON docs(cid);"
                      "CREATE TABLE changes(seq INTEGER PRIMARY KEY, parent TEXT NOT NULL, id TEXT NOT NULL);";
  if (version >= 2)
    schema += "CREATE INDEX docs_by_leaderboard_daily__dateStr__totalSeconds ON docs(parent, orv_field_rank(" + indexed +
              ", 'dateStr'), orv_field_value(" + indexed + ", 'dateStr'), orv_field_rank(" + indexed + ", 'totalSeconds'), orv_field_value(" +
              indexed + ", 'totalSeconds')) WHERE cid='leaderboard_daily';";
  // The store is to tell the format from user_version. application_id is the same for all three
  // versions.
  schema += "PRAGMA application_id=1330796099; PRAGMA user_version=" + QByteArray::number(version) + ";";
  ASSERT_EQ(sqlite3_exec(db, schema.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_stmt* put = nullptr;
  // The values follow the table's column order. The literal 1 fills the version column, and only
  // the version 3 table has a sixth column to fill.
  ASSERT_EQ(sqlite3_prepare_v2(db, version >= 3 ? "INSERT INTO docs VALUES(?1, ?2, ?3, ?4, 1, ?5)" : "INSERT INTO docs VALUES(?1, ?2, ?3, ?4, 1)",
                               -1, &put, nullptr),
            SQLITE_OK);
  for (const auto& d : docs) {
    const QByteArray parent = ops::parentPath(d.path).toUtf8(), id = d.id.toUtf8();
    // cid is the last segment of the parent: for "users/a/recall_cards/c1/images/i1" the parent is
    // "users/a/recall_cards/c1/images" and cid is "images".
    const QByteArray cid = ops::lastSegment(ops::parentPath(d.path)).toUtf8(), blob = codec::encode(d.data);
    // Cuts the document down to the two fields that the index reads, encoded in the same way as a
    // whole document.
    const QByteArray keys = codec::encode(projectFields(d.data, {"dateStr", "totalSeconds"}));
    sqlite3_bind_text(put, 1, parent.constData(), int(parent.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(put, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(put, 3, cid.constData(), int(cid.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(put, 4, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    if (version >= 3 && cid == "leaderboard_daily") sqlite3_bind_blob(put, 5, keys.constData(), int(keys.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(put), SQLITE_DONE);
    sqlite3_reset(put);
  }
  sqlite3_finalize(put);
  sqlite3_close(db);
}

// Returns the first column of the first row, or -1 when there is no row or the file or statement
// couldn't be opened or prepared. The tests expect counts and a format number, which are never
// negative, so -1 always fails the comparison. Opening read-only means a missing file isn't
// created.
qint64 sqlInt(const QString& file, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
  const qint64 v = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int64(q, 0) : -1;
  sqlite3_finalize(q);
  sqlite3_close(db);
  return v;
}

}  // namespace

TEST_F(IndexedQueryTest, AFileOfAnEarlierVersionIsCopiedIntoTheCurrentOneKeepingEveryDocument) {
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    std::vector<DocumentSnapshot> board;
    for (int i = 0; i < 30; ++i) {
      // Every third entry falls on the earlier day, leaving 20 for the query's day. 37 and 100
      // share no factor, so the 30 values of totalSeconds are all different and the order has no
      // ties: 1 gives 37, 2 gives 74, 3 gives 11.
      Map data{{"dateStr", i % 3 ? "2026-03-10" : "2026-03-09"}, {"totalSeconds", (i * 37) % 100}, {"uid", QStringLiteral("u%1").arg(i)}};
      board.push_back(DocumentSnapshot{QStringLiteral("leaderboard_daily/e%1").arg(i), QStringLiteral("e%1").arg(i), true, data});
    }
    const Map own{{"front", "Q"}, {"back", "A"}};
    // board holds only the leaderboard documents, all has the cards as well. They are kept apart
    // because the two tables counted at the end hold different sets.
    std::vector<DocumentSnapshot> all = board;
    all.push_back(DocumentSnapshot{"users/a/recall_cards/c1", "c1", true, own});
    // A document below another document, to show that the copy keeps deeper paths as well.
    all.push_back(DocumentSnapshot{"users/a/recall_cards/c1/images/i1", "i1", true, Map{{"w", 3}}});
    // Beside the fixture's store, which is open already.
    const QString file = QFileInfo(paths_.storeFile).absoluteDir().filePath(QStringLiteral("v%1.sqlite").arg(version));
    writeEarlierStore(file, version, all);
    auto upgraded = test::BackEndStores::open(file, *clock_);
    auto& s = *upgraded;
    // A copied file must report a plain Open. Had it been treated as damaged, the store would be
    // new and empty.
    ASSERT_EQ(s.openStatus(), EmbeddedDocumentStore::OpenStatus::Open) << s.openError().toStdString();
    const Query top = Query("leaderboard_daily").whereEqual("dateStr", "2026-03-10").orderBy("totalSeconds", true).limit(7);
    // Captures board by reference, so the second call expects the changes made to it in between.
    const auto expectBoard = [&] {
      const QuerySnapshot got = s.getQueryNow(top);
      const std::vector<DocumentSnapshot> want = reference(top, board);
      ASSERT_EQ(describe(got.docs), describe(want));
      for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(got.docs[i].data == want[i].data) << want[i].path.toStdString();
    };
    expectBoard();
    for (const auto& d : all) EXPECT_TRUE(s.getDocumentNow(d.path).data == d.data) << d.path.toStdString();
    // Both the card and the image beneath it are listed, so the call goes down through nested
    // collections.
    EXPECT_EQ(s.documentsBelowNow("users/a").join(' '), "users/a/recall_cards/c1 users/a/recall_cards/c1/images/i1");
    // Writes after the upgrade keep the index in step with the documents.
    board[1].data.set("totalSeconds", 500);
    board.push_back(DocumentSnapshot{"leaderboard_daily/new", "new", true, Map{{"dateStr", "2026-03-10"}, {"totalSeconds", 450}}});
    s.commitNow({Write{Write::Kind::Update, board[1].path, Map{{"totalSeconds", 500}}, {}},
                 Write{Write::Kind::Set, board.back().path, board.back().data, {}},
                 Write{Write::Kind::Set, "users/a/recall_cards/c1", Map{{"front", "Q2"}}, SetOptions::Merge()}});
    expectBoard();
    EXPECT_EQ(s.getDocumentNow("users/a/recall_cards/c1").get("front"), Value("Q2"));
    // Closes the store before other connections look into its file.
    upgraded.reset();
    // The file is of the current format: the earlier tables and indexes are gone.
    EXPECT_EQ(sqlInt(file, "PRAGMA user_version"), 4);
    // The current format still has a table named docs, so earlier indexes are found by their SQL
    // text, "ON docs(", not by the table's name.
    EXPECT_EQ(sqlInt(file, "SELECT count(*) FROM sqlite_master WHERE name IN ('docs_cid', 'docs_v4') OR sql LIKE '%ON docs(%'"), 0);
    // all has 32 documents and was not given the one added after the upgrade, hence the 1. board
    // did receive it and stands at 31, so the count below adds nothing.
    EXPECT_EQ(sqlInt(file, "SELECT count(*) FROM docs"), qint64(all.size()) + 1);
    EXPECT_EQ(sqlInt(file, "SELECT count(*) FROM indexed_docs"), qint64(board.size()));
  }
}

TEST_F(IndexedQueryTest, AnEarlierFileThatCannotBeCopiedIsReportedAndLeftAsItWas) {
  // A version 3 file whose documents lack a column every version had.
  const QString file = QFileInfo(paths_.storeFile).absoluteDir().filePath("odd.sqlite");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE docs(parent TEXT NOT NULL, id TEXT NOT NULL, cid TEXT NOT NULL, data BLOB NOT NULL,"
                           " PRIMARY KEY(parent, id)) WITHOUT ROWID;"
                           "INSERT INTO docs VALUES('users/a/recall_cards', 'c1', 'recall_cards', x'00');"
                           "PRAGMA application_id=1330796099; PRAGMA user_version=3;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The file is complete on disk once this connection closes. Its bytes are read only after
    // that.
    sqlite3_close(db);
  }
  QFile before(file);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  const QByteArray bytes = before.readAll();
  before.close();
  auto s = test::BackEndStores::open(file, *clock_);
  // Failed, not RecoveredFromCorrupt: the file isn't moved aside and no empty store takes its
  // place, so calls answer "unavailable".
  EXPECT_EQ(s->openStatus(), EmbeddedDocumentStore::OpenStatus::Failed);
  EXPECT_FALSE(s->openError().isEmpty());
  EXPECT_EQ(test::errorCode(s->getDocument("users/a/recall_cards/c1")), "unavailable");
  // The store has to be gone before the comparison, so that anything it writes on closing would
  // show as well.
  s.reset();
  QFile after(file);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  // Comparing bytes is stricter than comparing rows: even a switch of journal mode changes
  // SQLite's file header and would be noticed.
  EXPECT_EQ(after.readAll(), bytes);
  EXPECT_EQ(sqlInt(file, "SELECT count(*) FROM docs"), 1);
}
