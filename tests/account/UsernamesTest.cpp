// Username reservations on the embedded cloud store with the back end's
// access rules: refusals, moves, letter-case changes, and two clients racing
// for one name.
#include "account/Usernames.h"
#include "support/CloudFixture.h"

using namespace orv;
using test::await;

namespace {

class UsernamesTest : public test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    signIn("u1");
  }
  std::optional<QString> change(const QString& previous, const QString& name, int count = 0,
                                std::optional<QDateTime> last = std::nullopt,
                                cloud::DocumentStore* on = nullptr) {
    return await(changeUsername("u1", previous, name, count, last, on ? on : &store()));
  }
  cloud::DocumentSnapshot doc(const QString& path) { return await(store().getDocument(path)); }
  QString monthKey() const { return usernameMonthKey(clock_->now()); }
};

TEST_F(UsernamesTest, RefusalsInTheirOrder) {
  const QDateTime thisMonth = clock_->now().addSecs(-60);
  struct Case {
    QString name;
    int count;
    std::optional<QDateTime> last;
    QString refusal;
  };
  const Case cases[] = {
      {"   ", 0, std::nullopt, usernameRefusal::kEmpty},
      {" ab ", 0, std::nullopt, usernameRefusal::kTooShort},
      {QString(25, QLatin1Char('a')), 0, std::nullopt, usernameRefusal::kTooLong},
      {QString(25, QLatin1Char('-')), 0, std::nullopt, usernameRefusal::kTooLong},  // length before pattern
      {"ada lovelace", 0, std::nullopt, usernameRefusal::kPattern},
      {"ada-l", 0, std::nullopt, usernameRefusal::kPattern},
      {"ada.l", 2, thisMonth, usernameRefusal::kMonthlyLimit},
  };
  for (const Case& c : cases) EXPECT_EQ(change("", c.name, c.count, c.last), c.refusal) << c.name.toStdString();
  EXPECT_FALSE(doc("users/u1").exists) << "a refusal writes nothing";

  // 24 letters and digits pass; two changes of the previous month do not count.
  EXPECT_EQ(change("", "abcdefghijklmnopqrstuvw1", 2, clock_->now().addMonths(-1)), std::nullopt);
}

TEST_F(UsernamesTest, FirstNameMoveAndCaseChange) {
  EXPECT_TRUE(await(isUsernameAvailable(" Ada ", &store())));
  ASSERT_EQ(change("", "  Ada  "), std::nullopt);
  auto user = doc("users/u1");
  EXPECT_EQ(user.get("username").toString(), QStringLiteral("Ada"));
  EXPECT_TRUE(user.get("lastUsernameChange").isTimestamp());
  EXPECT_EQ(user.get("usernameChanges." + monthKey()).toInt(), 1);
  EXPECT_EQ(doc("usernames/ada").get("uid").toString(), QStringLiteral("u1"));
  EXPECT_FALSE(await(isUsernameAvailable("aDA", &store()))) << "reserved in lower case";

  // Letter case only: the reservation stays, the change counts.
  ASSERT_EQ(change("Ada", "ada"), std::nullopt);
  EXPECT_EQ(doc("users/u1").get("username").toString(), QStringLiteral("ada"));
  EXPECT_EQ(doc("users/u1").get("usernameChanges." + monthKey()).toInt(), 2);
  EXPECT_TRUE(doc("usernames/ada").exists);

  // Another name, next month (two changes a month): the old reservation goes, the new one is held for u1.
  clock_->setNow(clock_->nowMs() + 31LL * 86400 * 1000);
  ASSERT_EQ(change("ada", "Lovelace"), std::nullopt);
  EXPECT_FALSE(doc("usernames/ada").exists);
  EXPECT_EQ(doc("usernames/lovelace").get("uid").toString(), QStringLiteral("u1"));
}

TEST_F(UsernamesTest, NamesOfOthersAreNeitherTakenNorReleased) {
  auto& other = secondClient("u2");
  ASSERT_EQ(await(changeUsername("u2", "", "Grace", 0, std::nullopt, &other)), std::nullopt);

  EXPECT_EQ(change("", "GRACE"), usernameRefusal::kTaken);
  EXPECT_FALSE(doc("users/u1").exists) << "nothing written when the name is taken";

  // A wrong previous name (held by u2) is not released by u1's change.
  ASSERT_EQ(change("grace", "Ada"), std::nullopt);
  EXPECT_EQ(doc("usernames/grace").get("uid").toString(), QStringLiteral("u2"));
  EXPECT_EQ(doc("usernames/ada").get("uid").toString(), QStringLiteral("u1"));

  // A name u1 still holds (its user document was lost) can be set again.
  await(store().remove("users/u1"));
  EXPECT_EQ(change("", "ada"), std::nullopt);
}

// Forwards to a store and, once, runs a rival's write right after the first
// run of a transaction's body, before its commit: the moment when a check and
// a separate reservation would let two users claim one name.
class InterleavingStore final : public cloud::DocumentStore {
 public:
  InterleavingStore(cloud::DocumentStore& inner, std::function<void()> rival) : inner_(inner), rival_(std::move(rival)) {}
  void setIdTokenSource(cloud::IdTokenSource source) override { inner_.setIdTokenSource(std::move(source)); }
  cloud::Caller caller() const override { return inner_.caller(); }
  QCoro::Task<cloud::DocumentSnapshot> getDocument(QString p) override { return inner_.getDocument(p); }
  QCoro::Task<cloud::QuerySnapshot> getQuery(cloud::Query q) override { return inner_.getQuery(q); }
  QCoro::Task<qint64> count(cloud::Query q) override { return inner_.count(q); }
  QCoro::Task<void> set(QString p, cloud::Map d, cloud::SetOptions o) override { return inner_.set(p, d, o); }
  QCoro::Task<void> create(QString p, cloud::Map d) override { return inner_.create(p, d); }
  QCoro::Task<void> update(QString p, cloud::Map f) override { return inner_.update(p, f); }
  QCoro::Task<void> remove(QString p) override { return inner_.remove(p); }
  QCoro::Task<QString> add(QString c, cloud::Map d) override { return inner_.add(c, d); }
  QString newDocId() const override { return inner_.newDocId(); }
  QCoro::Task<void> commit(cloud::WriteBatch b) override { return inner_.commit(b); }
  QCoro::Task<void> runTransaction(std::function<QCoro::Task<void>(cloud::Transaction&)> body, int attempts) override {
    std::function<QCoro::Task<void>(cloud::Transaction&)> wrapped =
        [this, body](cloud::Transaction& tx) -> QCoro::Task<void> {
      co_await body(tx);
      if (auto rival = std::exchange(rival_, {})) rival();
    };
    return inner_.runTransaction(std::move(wrapped), attempts);
  }
  cloud::ListenerRegistration listenDocument(const QString& p, QObject* c, cloud::DocumentCallback n,
                                             cloud::ErrorCallback e) override {
    return inner_.listenDocument(p, c, n, e);
  }
  cloud::ListenerRegistration listenQuery(const cloud::Query& q, QObject* c, cloud::QueryCallback n,
                                          cloud::ErrorCallback e) override {
    return inner_.listenQuery(q, c, n, e);
  }

 private:
  cloud::DocumentStore& inner_;
  std::function<void()> rival_;
};

TEST_F(UsernamesTest, TwoClientsRacingForOneNameExactlyOneGetsIt) {
  auto& rivalStore = secondClient("u2");
  std::optional<QString> rivalResult = QStringLiteral("not run");
  InterleavingStore racing(store(), [&] {
    rivalResult = await(changeUsername("u2", "", "Champion", 0, std::nullopt, &rivalStore));
  });
  // Both checks see a free name; the rival commits first.
  EXPECT_TRUE(await(isUsernameAvailable("champion", &store())));
  const std::optional<QString> mine = change("", "champion", 0, std::nullopt, &racing);
  EXPECT_EQ(rivalResult, std::nullopt) << "the rival got the name";
  EXPECT_EQ(mine, usernameRefusal::kTaken);
  EXPECT_EQ(doc("usernames/champion").get("uid").toString(), QStringLiteral("u2"));
  EXPECT_FALSE(doc("users/u1").has("username")) << "the loser's document carries no username";
  EXPECT_EQ(doc("users/u2").get("username").toString(), QStringLiteral("Champion"));
}

}  // namespace
