// Behaviour shared by every document store implementation: values, writes,
// transforms, batches, transactions, queries and listeners.
#include <QObject>

#include "platform/cloud/AccessPolicy.h"
#include "StoreConformance.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::errorCode;
using orv::test::StoreConformance;

namespace {

Timestamp ts(qint64 ms) { return Timestamp::fromMs(ms); }

// Keeps the order of the result, so comparing the lists checks sorting as well as membership.
QStringList ids(const QuerySnapshot& s) {
  QStringList out;
  for (const auto& d : s.docs) out.append(d.id);
  return out;
}

}  // namespace

TEST_P(StoreConformance, TypedValuesRoundTripWithTypesNullsAndKeyOrder) {
  // The length is passed because the data starts with a zero byte, where a constructor reading a C
  // string would stop.
  const QByteArray raw("\x00\x01\xff", 3);
  // The keys are deliberately out of alphabetical order, so a store that sorts them fails the key
  // checks. 9007199254740993 is 2^53 + 1, which a double would round to ...992, and the
  // nanoseconds in "when" would be lost in a store that keeps milliseconds. 1 and 1.0 stand side
  // by side to show that integer and double stay distinct.
  Map doc{{"zeta", 1},
          {"alpha", 1.0},
          {"big", Value(qint64(9007199254740993LL))},
          {"neg", -0.5},
          {"flag", false},
          {"nothing", nullptr},
          {"text", QStringLiteral("Grüße 📚")},
          {"when", Timestamp{1767225600, 123456789}},
          {"blob", raw},
          {"list", Array{1, 2.5, "x", Map{{"k", true}}}},
          {"nested", Map{{"m", 3}, {"b", Map{{"y", 1}, {"a", 2}}}}}};
  await(a().set(QStringLiteral("things/t1"), doc));

  const DocumentSnapshot s = get(QStringLiteral("things/t1"));
  ASSERT_TRUE(s.exists);
  EXPECT_EQ(s.id, QStringLiteral("t1"));
  EXPECT_EQ(s.data.keys(), doc.keys());
  EXPECT_EQ(s.get("nested").map().keys(), (QStringList{"m", "b"}));
  EXPECT_EQ(s.get("nested.b").map().keys(), (QStringList{"y", "a"}));
  EXPECT_TRUE(s.get("zeta").isInt());
  EXPECT_TRUE(s.get("alpha").isDouble());
  EXPECT_EQ(s.get("big").asInt(), 9007199254740993LL);
  EXPECT_EQ(s.get("neg").asDouble(), -0.5);
  // A stored null is a field that exists; only has() tells it from a field that was never written.
  EXPECT_TRUE(s.has("nothing"));
  EXPECT_TRUE(s.get("nothing").isNull());
  EXPECT_FALSE(s.has("absent"));
  EXPECT_EQ(*s.get("blob").bytes(), raw);
  EXPECT_EQ(s.get("when").asTimestamp(), (Timestamp{1767225600, 123456789}));
  EXPECT_EQ(s.get("list"), doc.value("list"));
  EXPECT_TRUE(s.get("list").array()[1].isDouble());
  EXPECT_EQ(s.get("nested.b.a"), Value(2));
  EXPECT_EQ(s.data, doc);

  // Reading a missing document is not an error: the snapshot comes back with exists false and no
  // data.
  const DocumentSnapshot missing = get(QStringLiteral("things/none"));
  EXPECT_FALSE(missing.exists);
  EXPECT_TRUE(missing.data.isEmpty());
}

TEST_P(StoreConformance, SetReplacesAndMergeDeepMergesWhileFieldPathsReplaceExactly) {
  const QString p = QStringLiteral("users/alice");
  await(a().set(p, Map{{"name", "A"}, {"prefs", Map{{"theme", "dark"}, {"mins", 25}}}, {"tags", Array{"x", "y"}}}));

  // Maps merge key by key at depth: "theme" is not mentioned and stays, "mins" changes from 25 to
  // 50, and the null for "sound" is stored as a value instead of removing the key.
  await(a().setMerge(p, Map{{"prefs", Map{{"mins", 50}, {"sound", nullptr}}}, {"tags", Array{"z"}}}));
  Map m = data(p);
  EXPECT_EQ(m.value("name"), Value("A"));
  EXPECT_EQ(m.value("prefs"), Value(Map{{"theme", "dark"}, {"mins", 50}, {"sound", nullptr}}));
  EXPECT_EQ(m.value("tags"), Value(Array{"z"})) << "arrays are replaced whole";

  // A field-path merge replaces the listed map whole instead of merging into it.
  await(a().setMerge(p, Map{{"orvyPoses", Map{{"normal", "a.png"}, {"fire", "b.png"}}}}));
  // "name" is in the data but not in the field list, so it is ignored. "orvyPoses" is listed, so
  // its old "fire" key disappears, where a plain merge would have kept it.
  await(a().set(p, Map{{"orvyPoses", Map{{"normal", "c.png"}}}, {"name", "ignored"}},
                SetOptions::MergeFields({"orvyPoses"})));
  m = data(p);
  EXPECT_EQ(m.value("orvyPoses"), Value(Map{{"normal", "c.png"}}));
  EXPECT_EQ(m.value("name"), Value("A")) << "fields outside the list stay";

  // A dotted path narrows the replacement to one leaf. The data holds a "prefs" map with nothing
  // but "theme", yet "mins" and "sound" survive.
  await(a().set(p, Map{{"prefs", Map{{"theme", "light"}}}}, SetOptions::MergeFields({"prefs.theme"})));
  EXPECT_EQ(data(p).value("prefs"), Value(Map{{"theme", "light"}, {"mins", 50}, {"sound", nullptr}}));

  // A listed field must be present in the data; naming one that is not there is refused instead of
  // being read as a deletion.
  EXPECT_EQ(errorCode(a().set(p, Map{{"a", 1}}, SetOptions::MergeFields({"b"}))), "invalid-argument");

  await(a().set(p, Map{{"only", 1}}));
  EXPECT_EQ(data(p), (Map{{"only", 1}})) << "a plain set replaces the document";

  await(a().setMerge(QStringLiteral("users/new"), Map{{"x", Map{{"y", 1}}}}));
  EXPECT_EQ(data(QStringLiteral("users/new")), (Map{{"x", Map{{"y", 1}}}})) << "merge creates a missing document";
}

TEST_P(StoreConformance, UpdateNeedsTheDocumentAndWritesDottedPaths) {
  const QString p = QStringLiteral("users/alice");
  // Unlike a merge, an update never creates the document, so after the error it must still be
  // missing.
  EXPECT_EQ(errorCode(a().update(p, Map{{"x", 1}})), "not-found");
  EXPECT_FALSE(get(p).exists);

  await(a().set(p, Map{{"keep", 1}, {"usernameChanges", Map{{"2026-11", 1}}}, {"old", Map{{"a", 1}, {"b", 2}}}}));
  const QString uuid = QStringLiteral("8f14e45f-ceea-4e7a-9c2b-3b5d7d2f0a11");
  // Each key is a path split at its dots, and hyphens are ordinary characters within a segment.
  // The challenge path has no parent maps yet, so the update has to create them on the way.
  // "usernameChanges.2026-12" adds beside the existing month, while the plain key "old" swaps the
  // whole map.
  await(a().update(p, Map{{"usernameChanges.2026-12", 2},
                          {"dailyChallengeProgress.2026-01-05." + uuid, 30},
                          {"old", Map{{"c", 3}}},
                          {"keep", Value::deleteField()}}));
  const DocumentSnapshot s = get(p);
  EXPECT_EQ(s.get("usernameChanges"), Value(Map{{"2026-11", 1}, {"2026-12", 2}}));
  EXPECT_EQ(s.get("dailyChallengeProgress.2026-01-05." + uuid), Value(30));
  EXPECT_EQ(s.get("old"), Value(Map{{"c", 3}})) << "a map value in update replaces the field";
  EXPECT_FALSE(s.has("keep"));

  // Each of these has an empty segment somewhere. The document exists at this point, so the error
  // can only be about the path.
  for (const char* bad : {"a..b", ".a", "a.", ""})
    EXPECT_EQ(errorCode(a().update(p, Map{{bad, 1}})), "invalid-argument") << bad;
}

TEST_P(StoreConformance, CreateOnlyDeleteAndAutoIds) {
  const QString p = QStringLiteral("usernames/ada");
  await(a().create(p, Map{{"uid", "alice"}}));
  // The second create fails and leaves the first owner in place, which lets a document path serve
  // as a claim on a unique name.
  EXPECT_EQ(errorCode(a().create(p, Map{{"uid", "bob"}})), "already-exists");
  EXPECT_EQ(data(p).value("uid"), Value("alice"));

  await(a().remove(p));
  EXPECT_FALSE(get(p).exists);
  EXPECT_EQ(errorCode(a().remove(p)), "") << "deleting a missing document is fine";

  const QString id1 = a().newDocId(), id2 = a().newDocId();
  EXPECT_EQ(id1.size(), 20);
  EXPECT_NE(id1, id2);
  // isLetterOrNumber() also accepts letters outside ASCII, so the code point is limited
  // separately.
  for (QChar c : id1) EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128) << id1.toStdString();
  EXPECT_FALSE(get("things/" + id1).exists) << "newDocId writes nothing";

  // add() answers with the full path of the new document, not just its id, so the result can be
  // read back directly.
  const QString added = await(a().add(QStringLiteral("users/alice/nudges"), Map{{"from", "bob"}}));
  EXPECT_TRUE(added.startsWith("users/alice/nudges/"));
  EXPECT_EQ(added.section('/', -1).size(), 20);
  EXPECT_EQ(data(added).value("from"), Value("bob"));
}

TEST_P(StoreConformance, InvalidPathsAreRefused) {
  // A document path needs an even number of segments, none of them empty, "." or "..". "users/a/b"
  // fails on the count alone: three segments name a collection.
  const QStringList badDocs = {"", "users", "users/", "/users/a", "users//a", "users/./a", "users/../a",
                               "users/a/b", "users/a/", "users/a//b/c"};
  for (const QString& p : badDocs) {
    EXPECT_EQ(errorCode(a().getDocument(p)), "invalid-argument") << p.toStdString();
    EXPECT_EQ(errorCode(a().set(p, Map{{"x", 1}})), "invalid-argument") << p.toStdString();
  }
  // For collections the count is odd, so "users/a" is refused here although it is a valid document
  // path.
  for (const QString& c : QStringList{"", "users/a", "users//b", "../x"})
    EXPECT_EQ(errorCode(a().add(c, Map{})), "invalid-argument") << c.toStdString();
  EXPECT_EQ(errorCode(a().getQuery(Query(QStringLiteral("users/a")))), "invalid-argument");

  // An id from outside input (a room code from a link) cannot reach another document.
  for (const QString& code : QStringList{"abc/messages/m1", "..", ".", "", "a/b"}) {
    EXPECT_FALSE(isValidDocumentId(code)) << code.toStdString();
    // joinPath throws at once, before any store is involved. "abc/messages/m1" shows why the id is
    // checked before joining: put after "rooms" it would give a well-formed path to a message
    // inside another room.
    EXPECT_THROW(joinPath({QStringLiteral("rooms"), code}), CloudError) << code.toStdString();
  }
  EXPECT_EQ(joinPath({"rooms", "ABC123", "messages"}), QStringLiteral("rooms/ABC123/messages"));
  EXPECT_TRUE(isValidDocumentPath("rooms/ABC123/participants/u-1"));
  EXPECT_TRUE(isValidCollectionPath("rooms/ABC123/participants"));
}

TEST_P(StoreConformance, TransformsApplyInEveryKindOfWrite) {
  // Fixes the clock that server timestamps are taken from, so "at" can be compared with an exact
  // value.
  clock_->setNow(1767225600123);
  const Map transforms{{"at", Value::serverTimestamp()},
                       {"count", Value::increment(qint64(2))},
                       {"real", Value::increment(0.5)},
                       {"mixed", Value::increment(1.5)},
                       {"tags", Value::arrayUnion({"b", "c", "c"})},
                       {"drop", Value::arrayRemove({1, "x"})},
                       {"gone", Value::deleteField()}};
  const Map start{{"count", 5}, {"real", 1.0}, {"mixed", 1}, {"tags", Array{"a", "b"}},
                  {"drop", Array{1, 2, "x", 1.0}}, {"gone", true}, {"other", 1}};
  // Worked out from the start values: 5 + 2 = 7, 1.0 + 0.5 = 1.5 and 1 + 1.5 = 2.5. The union adds
  // "c" once although it is given twice, and leaves the existing "b" alone. Removing 1 and "x"
  // from [1, 2, "x", 1.0] leaves [2], because the double 1.0 counts as equal to 1. "other" is not
  // named in the write and stays.
  const Map expected{{"count", 7}, {"real", 1.5}, {"mixed", 2.5}, {"tags", Array{"a", "b", "c"}},
                     {"drop", Array{2}}, {"other", 1}, {"at", ts(1767225600123)}};

  struct Case {
    const char* name;
    std::function<QCoro::Task<void>(DocumentStore&, QString)> write;
  };
  const std::vector<Case> cases = {
      {"set merge", [&](DocumentStore& s, QString p) { return s.setMerge(p, transforms); }},
      {"update", [&](DocumentStore& s, QString p) { return s.update(p, transforms); }},
      {"batch", [&](DocumentStore& s, QString p) {
         WriteBatch b;
         b.set(p, transforms, SetOptions::Merge());
         return s.commit(b);
       }},
      {"transaction", [&](DocumentStore& s, QString p) {
         return s.runTransaction([p, &transforms](Transaction& tx) -> QCoro::Task<void> {
           // The read has to come before the update, as a transaction refuses a read that follows
           // a write.
           co_await tx.get(p);
           tx.update(p, transforms);
         });
       }},
  };
  for (const auto& c : cases) {
    // Each kind of write gets its own document, such as t/set_merge, so no case starts from
    // another's result.
    const QString p = QStringLiteral("t/") + QString::fromLatin1(c.name).replace(' ', '_');
    await(a().set(p, start));
    await(c.write(a(), p));
    const Map got = data(p);
    EXPECT_EQ(got, expected) << c.name << ": " << Value(got).debugString().toStdString();
    // Types are checked apart from the values: an integer plus an integer stays an integer, while
    // "mixed" turns from integer to double because its increment is one.
    EXPECT_TRUE(got.value("count").isInt()) << c.name;
    EXPECT_TRUE(got.value("mixed").isDouble()) << c.name;
  }

  // On missing fields: increment starts from zero, the arrays from empty.
  await(a().setMerge("t/fresh", Map{{"n", Value::increment(qint64(3))}, {"u", Value::arrayUnion({1})},
                                    {"r", Value::arrayRemove({1})}, {"x", Value::deleteField()}}));
  // "r" exists as an empty array, since removing from a missing array still writes the field,
  // while deleting the missing "x" leaves no trace.
  EXPECT_EQ(data("t/fresh"), (Map{{"n", 3}, {"u", Array{1}}, {"r", Array{}}}));
  // A transform nested in a set's map resolves too; deleteField is refused in a plain set.
  await(a().set("t/nested", Map{{"meta", Map{{"createdAt", Value::serverTimestamp()}}}}));
  EXPECT_EQ(get("t/nested").get("meta.createdAt"), Value(ts(1767225600123)));
  EXPECT_EQ(errorCode(a().set("t/nested", Map{{"x", Value::deleteField()}})), "invalid-argument");
}

TEST_P(StoreConformance, BatchesAreAtomicAndLarge) {
  WriteBatch big;
  big.set("decks/d1", Map{{"name", "Deck"}});
  // Ids are padded to four digits, c0000 to c1199; the failing batch below relies on c0000. With
  // the deck this makes 1201 writes in one commit.
  for (int i = 0; i < 1200; ++i) big.set(QStringLiteral("cards/c%1").arg(i, 4, 10, QLatin1Char('0')), Map{{"i", i}});
  await(a().commit(big));
  EXPECT_EQ(await(a().count(Query("cards"))), 1200);

  await(a().set("rooms/r1", Map{{"seats", 3}}));
  // The three writes before the failing one are an update, a delete and a set, and each would
  // succeed alone. The checks after the commit look at all three, so a store that applies writes
  // one by one and stops at the error is caught.
  WriteBatch failing;
  failing.update("rooms/r1", Map{{"seats", 2}});
  failing.remove("cards/c0000");
  failing.set("rooms/r2", Map{{"x", 1}});
  failing.update("rooms/missing", Map{{"x", 1}});  // fails: nothing of the batch may land
  EXPECT_EQ(errorCode(a().commit(failing)), "not-found");
  EXPECT_EQ(data("rooms/r1").value("seats"), Value(3));
  EXPECT_TRUE(get("cards/c0000").exists);
  EXPECT_FALSE(get("rooms/r2").exists);

  // Later writes of a batch see the earlier ones.
  WriteBatch chained;
  // Checked against the stored state alone, the update would fail with not-found. It has to see
  // the document created just before it in the batch, giving 1 + 1 = 2.
  chained.create("rooms/r3", Map{{"n", 1}});
  chained.update("rooms/r3", Map{{"n", Value::increment(qint64(1))}});
  await(a().commit(chained));
  EXPECT_EQ(data("rooms/r3").value("n"), Value(2));
  // An empty error code means success: a batch without writes is accepted.
  EXPECT_EQ(errorCode(a().commit(WriteBatch{})), "");
}

TEST_P(StoreConformance, DocumentsAboveOneMebibyteAreRefused) {
  // 1100 KiB is 1,126,400 bytes, above the limit of 1,048,576; the 900 KiB text further down,
  // 921,600 bytes, fits. At two bytes a character, as QString holds it in memory, that text would
  // be too large as well, so the size must not be measured that way.
  const QString big(1100 * 1024, QLatin1Char('x'));
  EXPECT_EQ(errorCode(a().set("blobs/b", Map{{"s", big}})), "invalid-argument");
  EXPECT_FALSE(get("blobs/b").exists);
  await(a().set("blobs/b", Map{{"s", QString(900 * 1024, QLatin1Char('x'))}}));
  EXPECT_TRUE(get("blobs/b").exists);
}

TEST_P(StoreConformance, TransactionsSerialiseTwoClientsClaimingTheLastSeat) {
  await(a().set("rooms/r", Map{{"seatsLeft", 1}, {"members", Array{}}}));
  DocumentStore& bob = client("bob");

  int aliceRuns = 0, sideEffects = 0;
  bool bobWon = false;
  // Reads the seat count, runs "between" while the transaction is still open, then writes the
  // count it read less one. The body counts its own runs through the pointer, because the store
  // may call it more than once for a single claim.
  const auto claim = [](DocumentStore& s, QString uid, int* runs,
                        std::function<QCoro::Task<void>()> between) -> QCoro::Task<void> {
    // Named, not written inside co_await: GCC 12 destroys a value-capturing lambda temporary there twice.
    auto body = [&s, uid, runs, between](Transaction& tx) -> QCoro::Task<void> {
      ++*runs;
      const DocumentSnapshot room = co_await tx.get("rooms/r");
      const qint64 left = room.get("seatsLeft").toInt();
      if (between) co_await between();
      // Leaves the body with an ordinary error, which ends the transaction without a write and
      // reaches the caller unchanged.
      if (left <= 0) throw AppError(QStringLiteral("Room is full"));
      tx.update("rooms/r", Map{{"seatsLeft", left - 1}, {"members", Value::arrayUnion({uid})}});
    };
    co_await s.runTransaction(body);
  };
  int bobRuns = 0;
  // Alice reads the last seat; before she commits, Bob claims it in his own transaction.
  bool interleaved = false;
  auto between = [&]() -> QCoro::Task<void> {
    // Alice's body runs twice, but Bob must claim only once. Without this guard he would try again
    // during her second run and fail with "Room is full" himself.
    if (interleaved) co_return;
    interleaved = true;
    co_await claim(bob, QStringLiteral("bob"), &bobRuns, nullptr);
    bobWon = true;
    ++sideEffects;
  };
  try {
    await(claim(a(), "alice", &aliceRuns, between));
    ++sideEffects;
    ADD_FAILURE() << "both clients got the last seat";
  } catch (const AppError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Room is full"));
  }
  EXPECT_TRUE(bobWon);
  // In her first run Alice reads 1 seat, then Bob commits 0, so her commit is turned down. Her
  // second run reads 0 and throws.
  EXPECT_EQ(aliceRuns, 2) << "the losing body runs again on fresh data";
  EXPECT_EQ(bobRuns, 1);
  // Only Bob's success is counted. The counter is raised outside the transaction bodies, since
  // anything done inside one would repeat with each rerun.
  EXPECT_EQ(sideEffects, 1);
  const DocumentSnapshot room = get("rooms/r");
  EXPECT_EQ(room.get("seatsLeft"), Value(0));
  EXPECT_EQ(room.get("members"), Value(Array{"bob"}));
}

TEST_P(StoreConformance, TransactionsGiveUpAbortedAndKeepReadsBeforeWrites) {
  await(a().set("c/x", Map{{"n", 0}}));
  DocumentStore& bob = client("bob");
  int runs = 0;
  // Every attempt is overtaken by another client's write.
  const QString code = errorCode(a().runTransaction(
      [&](Transaction& tx) -> QCoro::Task<void> {
        ++runs;
        const DocumentSnapshot s = co_await tx.get("c/x");
        Map bumped{{"n", s.get("n").toInt() + 100}};  // built outside co_await: GCC 12 mishandles braces there
        // Bob's plain write lands between the read and the commit of the same attempt, so the
        // value Alice's side has read is out of date each time.
        co_await bob.set("c/x", bumped);
        tx.set("c/x", Map{{"n", -1}});
      },
      3));
  EXPECT_EQ(code, "aborted");
  EXPECT_EQ(runs, 3);
  // Each attempt adds 100 to what it read, giving 100, 200 and 300 over the three attempts. The -1
  // must not show up, as none of those commits went through.
  EXPECT_EQ(data("c/x").value("n"), Value(300));

  // The write comes before the read here, which is refused, and the write already recorded for c/y
  // is dropped with the transaction.
  EXPECT_EQ(errorCode(a().runTransaction([](Transaction& tx) -> QCoro::Task<void> {
              tx.set("c/y", Map{{"n", 1}});
              co_await tx.get("c/x");
            })),
            "invalid-argument");
  EXPECT_FALSE(get("c/y").exists);

  // A body that throws commits nothing and is not retried.
  runs = 0;
  EXPECT_THROW(await(a().runTransaction([&](Transaction& tx) -> QCoro::Task<void> {
                 ++runs;
                 tx.set("c/z", Map{{"n", 1}});
                 throw AppError("stop");
                 // Never reached, but it makes the lambda a coroutine. Without it the exception
                 // would be thrown directly by the call instead of being carried by the task.
                 co_return;
               })),
               AppError);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(get("c/z").exists);
}

namespace {
// Each row serves particular query cases. "a" and "c" tie at 300 to test the order by id, "b" has
// a fractional value, "d" lacks totalSeconds and "f" holds a string there. "e" is the only row of
// period d2, and "g" the only one with a nested map.
void seedLeaderboard(DocumentStore& s) {
  WriteBatch b;
  b.set("lb/a", Map{{"periodKey", "d1"}, {"totalSeconds", 300}, {"tier", "gold"}, {"v", 2}, {"tags", Array{"x", "y"}}});
  b.set("lb/b", Map{{"periodKey", "d1"}, {"totalSeconds", 120.5}, {"tier", "gold"}, {"v", 2}, {"tags", Array{"y"}}});
  b.set("lb/c", Map{{"periodKey", "d1"}, {"totalSeconds", 300}, {"tier", "silver"}, {"v", 2}});
  b.set("lb/d", Map{{"periodKey", "d1"}, {"tier", "gold"}, {"v", 2}});  // no totalSeconds
  b.set("lb/e", Map{{"periodKey", "d2"}, {"totalSeconds", 900}, {"tier", "gold"}, {"v", 1}});
  b.set("lb/f", Map{{"periodKey", "d1"}, {"totalSeconds", "lots"}, {"tier", "gold"}, {"v", 2}});
  b.set("lb/g", Map{{"periodKey", "d1"}, {"totalSeconds", 60}, {"tier", "gold"}, {"v", 1}, {"nested", Map{{"k", 1}}}});
  await(s.commit(b));
}
}  // namespace

TEST_P(StoreConformance, QueriesFilterOrderLimitAndCount) {
  seedLeaderboard(a());
  const Query lb("lb");
  const Query d1 = lb.whereEqual("periodKey", "d1");
  struct Case {
    const char* name;
    Query query;
    QStringList expected;
  };
  // Results are compared in order. Descending by totalSeconds, the tie at 300 is also broken by
  // descending id, so "c" comes before "a". For limitToLast the ascending order is g, b, a, c, e,
  // and the last two are returned as c, e, not reversed. A range filter without orderBy sorts by
  // its own field: 120.5, 300, 300, 900 gives b, a, c, e. Number ranges pass over the string in
  // "f" and the missing field in "d".
  const std::vector<Case> cases = {
      {"whole collection by id", lb, {"a", "b", "c", "d", "e", "f", "g"}},
      {"equality", d1, {"a", "b", "c", "d", "f", "g"}},
      {"three equalities", d1.whereEqual("tier", "gold").whereEqual("v", 2), {"a", "b", "d", "f"}},
      {"int equals double", lb.whereEqual("totalSeconds", 300.0), {"a", "c"}},
      {"order desc then id desc", d1.orderBy("totalSeconds", true).where("totalSeconds", FilterOp::GreaterOrEqual, 0),
       {"c", "a", "b", "g"}},
      {"order asc limit", d1.orderBy("totalSeconds").where("totalSeconds", FilterOp::Less, 1000).limit(2), {"g", "b"}},
      {"limitToLast keeps query order", lb.orderBy("totalSeconds").where("totalSeconds", FilterOp::Greater, 0).limitToLast(2),
       {"c", "e"}},
      {"range only matches numbers", lb.where("totalSeconds", FilterOp::Greater, 100), {"b", "a", "c", "e"}},
      {"strings range apart", lb.where("totalSeconds", FilterOp::GreaterOrEqual, ""), {"f"}},
      {"equality plus range", d1.where("totalSeconds", FilterOp::Greater, 100).where("totalSeconds", FilterOp::LessOrEqual, 300),
       {"b", "a", "c"}},
      {"orderBy leaves out missing fields", lb.orderBy("tags"), {"a", "b"}},
      {"not equal skips missing", lb.where("tier", FilterOp::NotEqual, "gold"), {"c"}},
      {"array contains", lb.where("tags", FilterOp::ArrayContains, "y"), {"a", "b"}},
      {"in", lb.where("tier", FilterOp::In, Array{"silver", "bronze"}), {"c"}},
      {"in numbers", lb.where("totalSeconds", FilterOp::In, Array{60, 900.0}), {"e", "g"}},
      {"dotted field", lb.whereEqual("nested.k", 1), {"g"}},
      {"limit zero", lb.limit(0), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids(await(a().getQuery(c.query))), c.expected) << c.name;
    // The count has to honour the limits too: the query limited to two counts 2, although more
    // rows match its filters.
    EXPECT_EQ(await(a().count(c.query)), c.expected.size()) << c.name;
  }
  // The rank query of the leaderboards: how many are ahead of me.
  EXPECT_EQ(await(a().count(d1.where("totalSeconds", FilterOp::Greater, 120.5))), 2);

  // limitToLast needs an orderBy to define which end is last; an empty In list and a field path
  // with an empty segment are refused as well.
  EXPECT_EQ(errorCode(a().getQuery(lb.limitToLast(2))), "invalid-argument");
  EXPECT_EQ(errorCode(a().getQuery(lb.where("tier", FilterOp::In, Array{}))), "invalid-argument");
  EXPECT_EQ(errorCode(a().getQuery(lb.where("a..b", FilterOp::Equal, 1))), "invalid-argument");
}

TEST_P(StoreConformance, CollectionGroupQueriesSpanParents) {
  await(a().set("users/u1/sessions/s1", Map{{"sec", 10}}));
  await(a().set("users/u2/sessions/s1", Map{{"sec", 20}}));
  await(a().set("users/u2/other/s9", Map{{"sec", 30}}));
  await(a().set("sessions/top", Map{{"sec", 40}}));
  // The group takes in each collection named "sessions" at whatever depth, the top-level one
  // included, but not "other".
  const QuerySnapshot s = await(a().getQuery(Query::collectionGroup("sessions").orderBy("sec", true)));
  // Paths are compared because two of the documents share the id s1.
  QStringList paths;
  for (const auto& d : s.docs) paths.append(d.path);
  EXPECT_EQ(paths, (QStringList{"sessions/top", "users/u2/sessions/s1", "users/u1/sessions/s1"}));
}

TEST_P(StoreConformance, DocumentListenersDeliverFirstThenEveryChangeUntilRemoved) {
  QObject context;
  std::vector<DocumentSnapshot> got;
  ListenerRegistration reg = a().listenDocument("users/alice", &context, [&](const DocumentSnapshot& s) { got.push_back(s); });
  // The first delivery comes through the event loop, not during the listenDocument call, so the
  // test has to wait for it.
  ASSERT_TRUE(test::waitUntil([&] { return got.size() == 1; }));
  EXPECT_FALSE(got[0].exists) << "a missing document delivers 'does not exist'";

  await(a().set("users/alice", Map{{"n", 1}}));
  ASSERT_TRUE(test::waitUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(got[1].get("n"), Value(1));

  // A second client of the same user, as on another device: its write must reach the listener of
  // the first one.
  DocumentStore& phone = client("alice");
  await(phone.setMerge("users/alice", Map{{"n", 2}}));
  ASSERT_TRUE(test::waitUntil([&] { return got.size() == 3; }));
  EXPECT_EQ(got[2].get("n"), Value(2));

  // Unrelated writes and writes that change nothing deliver nothing.
  await(a().set("users/bob", Map{{"n", 9}}));
  await(a().setMerge("users/alice", Map{{"n", 2}}));
  // An absent delivery cannot be waited for, so the event loop gets a few turns in which a wrong
  // one would show up.
  test::processEvents(5);
  EXPECT_EQ(got.size(), 3u);

  // A second listener on the same document gets its own first delivery.
  int second = 0;
  ListenerRegistration reg2 = a().listenDocument("users/alice", &context, [&](const DocumentSnapshot&) { ++second; });
  ASSERT_TRUE(test::waitUntil([&] { return second == 1; }));

  await(a().remove("users/alice"));
  ASSERT_TRUE(test::waitUntil([&] { return got.size() == 4; }));
  EXPECT_FALSE(got[3].exists);
  EXPECT_TRUE(test::waitUntil([&] { return second == 2; }));

  // Removed right after a write: the already-due delivery never arrives.
  await(a().set("users/alice", Map{{"n", 3}}));
  reg.remove();
  EXPECT_FALSE(reg.isActive());
  test::processEvents(5);
  EXPECT_EQ(got.size(), 4u);
}

TEST_P(StoreConformance, QueryListenersDeliverResultsInOrderWithChanges) {
  QObject context;
  std::vector<QuerySnapshot> got;
  // Ordered by "at" and cut to the last two, so a new message can push an old one out of the
  // result.
  const Query q = Query("rooms/r/messages").orderBy("at").limitToLast(2);
  ListenerRegistration reg = a().listenQuery(q, &context, [&](const QuerySnapshot& s) { got.push_back(s); });
  ASSERT_TRUE(test::waitUntil([&] { return got.size() == 1; }));
  EXPECT_TRUE(got[0].empty());

  await(a().set("rooms/r/messages/m1", Map{{"at", 1}, {"text", "hi"}}));
  await(a().set("rooms/r/messages/m2", Map{{"at", 2}, {"text", "yo"}}));
  // Waits for the content, not for a number of deliveries, because the two writes may arrive in
  // one snapshot or in two. The exact counts below start from "before", taken after this point.
  ASSERT_TRUE(test::waitUntil([&] { return !got.empty() && got.back().size() == 2; }));
  EXPECT_EQ(ids(got.back()), (QStringList{"m1", "m2"}));

  const size_t before = got.size();
  DocumentStore& bob = client("bob");
  await(bob.set("rooms/r/messages/m3", Map{{"at", 3}, {"text", "new"}}));
  ASSERT_TRUE(test::waitUntil([&] { return got.size() == before + 1; }));
  const QuerySnapshot& s = got.back();
  EXPECT_EQ(ids(s), (QStringList{"m2", "m3"}));
  // One write causes two changes: m3 enters and m1 drops out of the window of two. "Removed" means
  // gone from the result; the document m1 itself still exists.
  ASSERT_EQ(s.changes.size(), 2u);
  EXPECT_EQ(s.changes[0].type, DocumentChange::Type::Added);
  EXPECT_EQ(s.changes[0].doc.id, "m3");
  EXPECT_EQ(s.changes[1].type, DocumentChange::Type::Removed);
  EXPECT_EQ(s.changes[1].doc.id, "m1");

  // The "at" field is untouched, so m2 keeps its place and the change is reported as modified, not
  // as a removal and an addition.
  await(a().update("rooms/r/messages/m2", Map{{"text", "edited"}}));
  ASSERT_TRUE(test::waitUntil([&] { return got.size() == before + 2; }));
  ASSERT_EQ(got.back().changes.size(), 1u);
  EXPECT_EQ(got.back().changes[0].type, DocumentChange::Type::Modified);

  // The collection has the same last name but another room above it, so the listener has to match
  // the full path.
  await(a().set("rooms/other/messages/x", Map{{"at", 9}}));  // another collection
  test::processEvents(5);
  EXPECT_EQ(got.size(), before + 2);

  reg.remove();
  await(a().set("rooms/r/messages/m4", Map{{"at", 4}}));
  test::processEvents(5);
  EXPECT_EQ(got.size(), before + 2);
}

TEST_P(StoreConformance, ListenerErrorsReachTheErrorCallback) {
  QObject context;
  std::vector<CloudError> errors;
  int deliveries = 0;
  // "users" names a collection, so it is no valid document path. The call itself does not throw;
  // the error arrives later through the second callback, just as for the query below, which uses
  // limitToLast without an order.
  auto r1 = a().listenDocument("users", &context, [&](const DocumentSnapshot&) { ++deliveries; },
                               [&](const CloudError& e) { errors.push_back(e); });
  auto r2 = a().listenQuery(Query("lb").limitToLast(3), &context, [&](const QuerySnapshot&) { ++deliveries; },
                            [&](const CloudError& e) { errors.push_back(e); });
  ASSERT_TRUE(test::waitUntil([&] { return errors.size() == 2; }));
  EXPECT_EQ(errors[0].code(), "invalid-argument");
  EXPECT_EQ(errors[1].code(), "invalid-argument");
  EXPECT_FALSE(errors[0].message().isEmpty());
  EXPECT_EQ(deliveries, 0);

  // A destroyed context ends its listeners.
  auto ctx = std::make_unique<QObject>();
  int count = 0;
  auto r3 = a().listenDocument("users/alice", ctx.get(), [&](const DocumentSnapshot&) { ++count; });
  // Waiting for the first delivery proves that the listener was live, so the silence after the
  // context is destroyed means something.
  ASSERT_TRUE(test::waitUntil([&] { return count == 1; }));
  ctx.reset();
  await(a().set("users/alice", Map{{"n", 1}}));
  test::processEvents(5);
  EXPECT_EQ(count, 1);
}
