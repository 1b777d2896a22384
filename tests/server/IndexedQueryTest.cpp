// Queries that PostgreSQL filters, orders and limits over the index keys
// give what the matcher gives: the keys' byte order is the store's order of
// values, and queries on an indexed collection id give the same documents in
// the same order over the server as from the embedded store.
#include <cmath>
#include <cstring>
#include <limits>

#include <libpq-fe.h>

#include "platform/cloud/DocumentOps.h"
#include "server/PgIndexKeys.h"
#include "support/CloudFixture.h"
#include "support/ServerHarness.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;

namespace {

// Values of every kind, with the edges of each: int vs double, -0, NaN,
// integers beyond 2^53, surrogate pairs, prefixes, nested arrays and maps.
std::vector<Value> indexedValues() {
  // Doubles hold every integer only up to 2^53: big + 1 has no double of its own and rounds to
  // big. An encoding that went through double would give both the same key, so both stand in the
  // list beside double(big).
  const qint64 big = qint64(1) << 53;
  return {Value(),
          Value(false),
          Value(true),
          Value(std::nan("")),
          Value(-std::numeric_limits<double>::infinity()),
          Value(std::numeric_limits<qint64>::min()),
          Value(-1.5),
          Value(-1),
          Value(0),
          Value(-0.0),
          Value(0.5),
          Value(1),
          Value(1.0),
          Value(big),
          Value(big + 1),
          Value(double(big)),
          Value(std::numeric_limits<qint64>::max()),
          Value(9.2233720368547758e18),
          Value(std::numeric_limits<double>::infinity()),
          Value(Timestamp{-5, 0}),
          Value(Timestamp{0, 1}),
          Value(Timestamp{1700000000, 999999999}),
          Value(""),
          Value("a"),
          Value(QString("a") + QChar(0)),
          Value("ab"),
          Value("b"),
          Value(QString::fromUtf8("\xc3\xa9")),          // é
          Value(QString::fromUtf8("\xef\xbf\xbf")),      // U+FFFF
          Value(QString::fromUtf8("\xf0\x9f\x98\x80")),  // U+1F600, a surrogate pair
          Value(QByteArray()),
          Value(QByteArray("\x00", 1)),
          Value(QByteArray("\x00\x01", 2)),
          Value(QByteArray("\xff", 1)),
          Value(Array{}),
          Value(Array{Value()}),
          Value(Array{1}),
          Value(Array{1, 2}),
          Value(Array{1.0, "x"}),
          Value(Array{2}),
          Value(Array{Array{}}),
          Value(Array{"a"}),
          Value(Array{QString("a") + QChar(0)}),
          Value(Map{}),
          Value(Map{{"", 1}}),
          Value(Map{{"a", 1}}),
          Value(Map{{"a", 1}, {"b", 1}}),
          Value(Map{{"b", 0}, {"a", 1}}),
          Value(Map{{"a", 2}}),
          Value(Map{{"ab", 0}}),
          Value(Map{{"b", Array{}}})};
}

// Compares as PostgreSQL compares bytea: unsigned bytes over the shared length, then the shorter
// one first. For "a" and "ab" the one shared byte is equal, so 1 < 2 decides and the result is -1.
// memcmp may return any magnitude, hence the reduction to a sign.
int indexedKeySign(const QByteArray& a, const QByteArray& b) {
  const int r = std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
  if (r) return r < 0 ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

TEST(IndexKeys, ByteOrderIsTheStoresOrderOfValues) {
  const std::vector<Value> values = indexedValues();
  // Each pair is taken in both orders, and each value with itself. Where the store finds two
  // values equal, their keys have to be the same bytes; keys that merely sort next to each other
  // fail here.
  for (const Value& a : values)
    for (const Value& b : values) {
      const int expected = ops::compareValues(a, b);
      EXPECT_EQ(indexedKeySign(server::keys::encode(a), server::keys::encode(b)), expected < 0 ? -1 : (expected > 0 ? 1 : 0))
          << a.debugString().toStdString() << " vs " << b.debugString().toStdString();
    }
}

class IndexedQueryTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    ORV_REQUIRE_POSTGRES();
  }
};

TEST_F(IndexedQueryTest, QueriesOverTheIndexGiveWhatTheEmbeddedStoreGives) {
  test::TestServer server(paths_.storeFile, *clock_);
  ASSERT_TRUE(server.start());
  auto network = server.backEndClient();
  // The reference store has a file of its own, so it holds only what this test commits to it.
  auto embedded = test::BackEndStores::open(path("reference/store.sqlite"), *clock_);

  // A daily board (indexed on dateStr, totalSeconds) whose fields hold every kind, or are missing.
  std::vector<Value> values = indexedValues();
  std::erase_if(values, [](const Value& v) {  // documents hold no arrays in arrays, no empty field names
    // Looks one level deep: an array within an array goes, while {"b": []} stays because its array
    // sits in a map.
    return (v.isArray() && std::any_of(v.array().begin(), v.array().end(), [](const Value& e) { return e.isArray(); })) ||
           (v.isMap() && v.map().contains(""));
  });
  WriteBatch board;
  // Two rounds over the values put equal totalSeconds under different ids, so ties occur along the
  // order.
  for (size_t i = 0; i < values.size() * 2; ++i) {
    Map entry{{"n", qint64(i)}};
    // For i = 5, 5 % 3 is 2, so dateStr is values[25], the text "ab", and 5 % 11 is 5, so
    // totalSeconds is left out. For i = 3, 3 % 7 is 3 and dateStr is missing. Both stores must
    // agree on what a query does with such gaps.
    if (i % 7 != 3) entry.set("dateStr", i % 3 == 0 ? Value("d1") : (i % 3 == 1 ? Value("d2") : values[(i * 5) % values.size()]));
    if (i % 11 != 5) entry.set("totalSeconds", values[i % values.size()]);
    board.set(QStringLiteral("leaderboard_daily/u%1").arg(i, 3, 10, QLatin1Char('0')), entry);
  }
  // Six equal entries against limit(5) and limitToLast(4): some have to be left out, and the
  // answers agree only if both stores break ties alike.
  for (int j = 0; j < 6; ++j)  // a tie at the top that the limits cut through: ids decide
    board.set(QStringLiteral("leaderboard_daily/t%1").arg(j), Map{{"dateStr", "d1"}, {"totalSeconds", Map{{"z", 1}}}});
  // The path starts with leaderboard_daily, but the document lies in the collection sub. Matching
  // by path prefix would let it into the board's answers for d1.
  board.set("leaderboard_daily/u900/sub/x", Map{{"dateStr", "d1"}, {"totalSeconds", 1}});  // another parent, same id
  await(network->commit(board));
  await(embedded->commit(board));

  const Query daily("leaderboard_daily");
  // Queries over the two indexed fields stand beside ones that need more than the keys, such as
  // array-contains or an order on n. A limit applied before such a remaining filter or sort would
  // cut off the wrong documents.
  const std::vector<std::pair<const char*, Query>> queries = {
      {"one day, most first, top 5", daily.whereEqual("dateStr", "d1").orderBy("totalSeconds", true).limit(5)},
      {"one day, least first", daily.whereEqual("dateStr", "d2").orderBy("totalSeconds")},
      {"one day, last 4", daily.whereEqual("dateStr", "d1").orderBy("totalSeconds").limitToLast(4)},
      {"numbers above 1", daily.where("totalSeconds", FilterOp::Greater, 1)},
      {"numbers up to 0.5 (NaN included)", daily.where("totalSeconds", FilterOp::LessOrEqual, 0.5)},
      {"below NaN", daily.where("totalSeconds", FilterOp::Less, std::nan(""))},
      {"NaN and up", daily.where("totalSeconds", FilterOp::GreaterOrEqual, std::nan("")).limit(6)},
      {"texts from a", daily.where("totalSeconds", FilterOp::GreaterOrEqual, "a").orderBy("totalSeconds", true)},
      {"timestamps before now", daily.where("totalSeconds", FilterOp::Less, Timestamp{1700000000, 0})},
      {"at most null", daily.where("totalSeconds", FilterOp::LessOrEqual, Value())},
      {"below null", daily.where("totalSeconds", FilterOp::Less, Value())},
      {"equal to 1 (int or double)", daily.whereEqual("totalSeconds", 1.0)},
      {"equal to an array", daily.whereEqual("totalSeconds", Array{1, 2})},
      {"not d1", daily.where("dateStr", FilterOp::NotEqual, "d1").orderBy("totalSeconds").limit(7)},
      {"in", daily.where("dateStr", FilterOp::In, Array{"d2", 1, Value()}).orderBy("totalSeconds", true).limit(9)},
      {"array-contains (not in the index)", daily.where("totalSeconds", FilterOp::ArrayContains, 1).orderBy("dateStr")},
      {"order on a field without a key", daily.whereEqual("dateStr", "d1").orderBy("n", true).limit(3)},
      {"two orders", daily.orderBy("dateStr").orderBy("totalSeconds", true).limit(12)},
      {"no order, limit", daily.limit(5)},
      {"collection group", Query::collectionGroup("leaderboard_daily").whereEqual("dateStr", "d1").orderBy("totalSeconds").limit(3)},
  };
  int found = 0;
  for (const auto& [name, q] : queries) {
    // Joining the paths in order lets one comparison cover membership, order and count, and a
    // failure prints both lists.
    QStringList got, want;
    for (const auto& d : await(network->getQuery(q)).docs) got << d.path;
    for (const auto& d : await(embedded->getQuery(q)).docs) want << d.path;
    EXPECT_EQ(got.join(u' ').toStdString(), want.join(u' ').toStdString()) << name;
    found += int(want.size());
  }
  // Two empty answers compare equal, so without this sum a board that was never stored would pass
  // every query above.
  EXPECT_GT(found, 100) << "the queries find something to order";
}

TEST_F(IndexedQueryTest, KeysMadeForAnotherIndexListAreMadeAgainAtStart) {
  test::TestServer server(paths_.storeFile, *clock_);
  ASSERT_TRUE(server.start());
  {
    auto client = server.backEndClient();
    WriteBatch board;
    // 37 and 100 share no factor, so the 30 totals all differ and no tie blurs the result. Odd i
    // get d1; the highest of them are 27 (999 % 100 = 99), 5 (185 % 100 = 85) and 13 (481 % 100 =
    // 81).
    for (int i = 0; i < 30; ++i)
      board.set(QStringLiteral("leaderboard_daily/u%1").arg(i), Map{{"dateStr", i % 2 ? "d1" : "d2"}, {"totalSeconds", (i * 37) % 100}});
    await(client->commit(board));
  }
  // As a server with another index list left them: keys missing, another layout recorded.
  PGconn* c = PQconnectdb("connect_timeout=5");
  const QByteArray docs = server.schema().toUtf8() + ".docs", meta = server.schema().toUtf8() + ".meta";
  // Both edits go straight to the tables, behind the running server, and have to be in place
  // before restart(), since the query below tests what the start makes of them.
  PQclear(PQexec(c, ("UPDATE " + docs + " SET k1 = NULL, k2 = NULL").constData()));
  PQclear(PQexec(c, ("UPDATE " + meta + " SET value = 'keys-0' WHERE name = 'key_layout'").constData()));
  PQfinish(c);
  ASSERT_TRUE(server.restart());
  auto client = server.backEndClient();
  QStringList top;
  for (const auto& d : await(client->getQuery(Query("leaderboard_daily").whereEqual("dateStr", "d1").orderBy("totalSeconds", true).limit(3))).docs)
    top << d.id;
  EXPECT_EQ(top, (QStringList{"u27", "u5", "u13"}));  // 99, 85, 81
}
