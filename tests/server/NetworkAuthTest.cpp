// Accounts of an orvane-server as a connected client meets them: a ban
// reaches the client at once, and only tokens signed with the server's key
// make a caller.
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include "platform/auth/AuthCrypto.h"
#include "platform/auth/AuthFixture.h"
#include "platform/auth/NetworkAuthService.h"
#include "platform/cloud/WireFormat.h"
#include "server/PgAccountStore.h"
#include "support/CloudFixture.h"
#include "support/ServerHarness.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::errorCode;
using orv::test::TestServer;

namespace {

// Runs a TestServer against PostgreSQL for each test and gives it clients that talk to it over
// real connections. Stores and account services sit in vectors of unique_ptr, so the raw pointers
// and references a test holds stay valid when later clients are added. Each service refers to its
// store and each store to the server, which fixes the order of TearDown.
class NetworkAuthTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    ORV_REQUIRE_POSTGRES();
    // This switch belongs to no object of the fixture, so TearDown has to turn it off again or it
    // would carry over into later tests.
    auth::setMinimumHashCostForTests(true);
    server_ = std::make_unique<TestServer>(paths_.storeFile, *clock_);
    ASSERT_TRUE(server_->start());
  }
  void TearDown() override {
    // Services go before the stores they were constructed on, and the server goes last. googletest
    // also calls this when SetUp ended early; the vectors are then empty and server_ null, which
    // clear() and reset() accept.
    services_.clear();
    clients_.clear();
    server_.reset();
    auth::setMinimumHashCostForTests(false);
    ProfileTest::TearDown();
  }
  // A client with its account service (as one app), signed up as email.
  std::pair<NetworkDocumentStore*, auth::NetworkAuthService*> app(const QString& email) {
    clients_.push_back(server_->client());
    // The session file is named after the address, so two apps in one test don't share a saved
    // session as long as their addresses differ.
    const QString session = path(QStringLiteral("session-") + email);
    services_.push_back(std::make_unique<auth::NetworkAuthService>(*clients_.back(), session, *clock_));
    await(services_.back()->createUserWithEmailAndPassword(email, QStringLiteral("correct horse")));
    return {clients_.back().get(), services_.back().get()};
  }
  std::unique_ptr<TestServer> server_;
  std::vector<std::unique_ptr<NetworkDocumentStore>> clients_;
  std::vector<std::unique_ptr<auth::NetworkAuthService>> services_;
};

TEST_F(NetworkAuthTest, ABanReachesAConnectedClientAtOnce) {
  auto [store, auth] = app(QStringLiteral("dee@example.com"));
  const QString uid = auth->currentUser()->uid;
  const QString mine = QStringLiteral("users/") + uid;
  await(store->set(mine, Map{{"bio", "hi"}}));
  int updates = 0;
  std::optional<CloudError> ended;
  auto reg = store->listenDocument(mine, nullptr, [&](const DocumentSnapshot&) { ++updates; },
                                   [&](const CloudError& e) { ended = e; });
  // The first snapshot proves that the listener is running before the ban, so the error seen later
  // is the end of a live listener and not a refusal to start one.
  ASSERT_TRUE(test::waitUntil([&] { return updates == 1; }));

  // Banned by another server process on the same database (an admin's).
  server::PgAccountStore admin(server_->options().database.conninfo, server_->options().database.schema);
  QString why;
  ASSERT_TRUE(admin.open(&why)) << why.toStdString();
  QElapsedTimer timer;
  timer.start();
  // This goes through a second PgAccountStore, so the running server gets no call of its own and
  // can learn of the ban only through the shared database.
  admin.setDisabled(uid, true, 0, QStringLiteral("spam"));
  // Two separate effects are awaited: the account service drops its user, and the open listener
  // ends with an error.
  ASSERT_TRUE(test::waitUntil([&] { return !auth->currentUser() && ended.has_value(); }, 1000))
      << "after " << timer.elapsed() << " ms";
  // The timer was started before setDisabled, so this limit includes the time of the write, which
  // the limit of the wait above does not.
  EXPECT_LT(timer.elapsed(), 1000);
  EXPECT_EQ(ended->code(), "permission-denied");
  // Every further call is refused, and so is signing in again while banned.
  EXPECT_EQ(errorCode(store->set(mine, Map{{"bio", "still here"}})), "permission-denied");
  EXPECT_EQ(test::failureCode(auth->signInWithEmailAndPassword(QStringLiteral("dee@example.com"), QStringLiteral("correct horse"))),
            "user-disabled");
  // Others are not touched.
  auto [other, otherAuth] = app(QStringLiteral("eve@example.com"));
  const QString eve = otherAuth->currentUser()->uid;
  EXPECT_EQ(errorCode(other->set(QStringLiteral("users/") + eve, Map{{"bio", "fine"}})), "");
  // A ban written by hand in SQL reaches the client as quickly.
  PGconn* sql = PQconnectdb(server_->options().database.conninfo.constData());
  ASSERT_EQ(PQstatus(sql), CONNECTION_OK);
  // A schema name cannot be a bound parameter in SQL, so it is joined into the text; the uid is
  // passed as $1.
  const QByteArray update = "UPDATE " + server_->options().database.schema.toUtf8() + ".accounts SET disabled = true WHERE uid = $1";
  // values holds only a pointer into this array, so the array must live until PQexecParams has
  // returned.
  const QByteArray uidBytes = eve.toUtf8();
  const char* values[] = {uidBytes.constData()};
  timer.restart();
  PQclear(PQexecParams(sql, update.constData(), 1, nullptr, values, nullptr, nullptr, 0));
  PQfinish(sql);
  EXPECT_TRUE(test::waitUntil([&] { return !otherAuth->currentUser(); }, 1000)) << "after " << timer.elapsed() << " ms";
}

TEST_F(NetworkAuthTest, OnlyTokensSignedWithTheServersKeyMakeACaller) {
  auto [store, auth] = app(QStringLiteral("ada@example.com"));
  const QString uid = auth->currentUser()->uid;
  await(store->set(QStringLiteral("users/") + uid, Map{{"username", "ada"}}));
  const auth::IdTokenResult good = await(auth->getIdTokenResult());
  // The genuine token passes first, so that the refusals below can be put down to what was changed
  // in each forgery.
  EXPECT_TRUE(auth::verifyIdToken(good.token, server_->options().tokenSecret, clock_->nowMs()));

  QVariantMap claims = good.claims;
  claims.insert(QStringLiteral("admin"), true);
  const QStringList parts = good.token.split(QLatin1Char('.'));
  // Well formed and with ada's own claims plus admin, but signed with 32 random bytes in place of
  // the server's secret.
  const QString otherKey = auth::signIdToken(claims, auth::randomBytes(32));
  // The genuine header and signature around the payload with the admin claim: the signature was
  // made over the old payload and no longer matches.
  const QString payloadChanged = parts[0] + QLatin1Char('.') + otherKey.split(QLatin1Char('.'))[1] + QLatin1Char('.') + parts[2];
  for (const QString& forged : {otherKey, payloadChanged, QStringLiteral("not.a.token")}) {
    NetworkDocumentStore& forger = *clients_.emplace_back(server_->client());
    // The source ignores its argument, so the store gets the same forged token however often it
    // asks.
    forger.setIdTokenSource([forged](bool) { return forged; });
    EXPECT_EQ(errorCode(forger.set(QStringLiteral("users/") + uid, Map{{"username", "mallory"}})), "permission-denied");
    EXPECT_EQ(errorCode(forger.set(QStringLiteral("config/app"), Map{{"minLeaderboardVersion", 99}})), "permission-denied");
    EXPECT_TRUE(forger.caller().uid.isEmpty());
  }
  // ada's own write from the start of the test is still there, so none of the three forgers
  // replaced it with "mallory".
  EXPECT_EQ(await(store->getDocument(QStringLiteral("users/") + uid)).get("username"), Value("ada"));
}

}  // namespace

namespace {

// A new password set through the reset link ends the account's sessions on
// every other machine at once, not when their tokens expire.
TEST_F(NetworkAuthTest, APasswordResetSignsOutTheOtherMachines) {
  auto [laptop, laptopAuth] = app(QStringLiteral("ada@example.com"));
  clock_->advance(2000);  // tokens carry whole seconds
  clients_.push_back(server_->client());
  // Built by hand because app() would sign the address up a second time. It has a session file of
  // its own, as another machine would.
  services_.push_back(std::make_unique<auth::NetworkAuthService>(*clients_.back(), path("desk-session"), *clock_));
  auth::NetworkAuthService& desk = *services_.back();
  await(desk.sendPasswordResetEmail(QStringLiteral("ada@example.com")));
  QFile outbox(server_->options().mailOutboxFile);
  ASSERT_TRUE(outbox.open(QIODevice::ReadOnly));
  const QString link = QRegularExpression(QStringLiteral(R"(https://\S*oobCode=[^\s']+)")).match(QString::fromUtf8(outbox.readAll())).captured(0);
  ASSERT_FALSE(link.isEmpty());
  // The reset must fall in a later whole second than the laptop's sign-in; with both advances it
  // comes 4 seconds after it.
  clock_->advance(2000);
  await(desk.confirmPasswordReset(link, QStringLiteral("a new secret")));
  // The clock is not moved after the reset, so the laptop's token cannot simply have expired when
  // its user disappears.
  EXPECT_TRUE(test::waitUntil([&] { return !laptopAuth->currentUser(); }, 1000));
  EXPECT_TRUE(test::waitUntil([&] { return !laptop->caller().signedIn(); }));
  EXPECT_FALSE(await(desk.signInWithEmailAndPassword(QStringLiteral("ada@example.com"), QStringLiteral("a new secret"))).uid.isEmpty());
}

TEST_F(NetworkAuthTest, ARemovalCutShortIsFinishedOrUndoneWhenTheServerStarts) {
  server::PgAccountStore& accounts = server_->server().accounts().accounts();
  const auth::Account kept = accounts.createAccount("kept@example.com", QString(), QString(), QString(), false, clock_->nowMs());
  const auth::Account gone = accounts.createAccount("gone@example.com", QString(), QString(), QString(), false, clock_->nowMs());
  NetworkDocumentStore& backEnd = *clients_.emplace_back(server_->backEndClient());
  // Only this account gets a user document, and that is the one difference between the two when
  // the server later decides which removal to undo and which to finish.
  await(backEnd.set(QStringLiteral("users/") + kept.uid, Map{{"username", "kept"}}));  // its documents were not removed yet
  accounts.markDeleting(kept.uid, clock_->nowMs());
  accounts.markDeleting(gone.uid, clock_->nowMs());
  ASSERT_TRUE(server_->restart());  // too recent: another process may still be at it
  EXPECT_TRUE(server_->server().accounts().accounts().byUid(gone.uid));
  // Together with the restart above this tests both sides of the age limit: marks of age zero are
  // left alone, marks 11 minutes (660,000 ms) old are dealt with.
  clock_->advance(11 * 60 * 1000);
  ASSERT_TRUE(server_->restart());
  // Fetched again after the restart, because the reference taken at the top belongs to the server
  // as it ran before.
  server::PgAccountStore& after = server_->server().accounts().accounts();
  EXPECT_FALSE(after.byUid(gone.uid));
  EXPECT_TRUE(after.wasRemoved(gone.uid));
  ASSERT_TRUE(after.byUid(kept.uid));
  EXPECT_FALSE(after.byUid(kept.uid)->deleting);
}

}  // namespace
