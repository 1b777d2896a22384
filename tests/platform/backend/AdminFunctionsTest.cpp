// The callable admin functions, run against the embedded back end and against
// an orvane-server (in this process, on PostgreSQL; skipped without a database
// unless ORVANE_REQUIRE_POSTGRES=1), as the app calls them: its account
// service signed in, its functions client, its store.
#include "platform/auth/AuthCrypto.h"
#include "platform/auth/AuthFixture.h"
#include "platform/auth/NetworkAuthService.h"
#include "platform/backend/AdminCalls.h"
#include "platform/backend/EmbeddedBackend.h"
#include "platform/backend/LeaderboardGate.h"
#include "platform/cloud/NetworkDocumentStore.h"
#include "platform/functions/EmbeddedFunctions.h"
#include "platform/functions/NetworkFunctions.h"
#include "server/PgAccountStore.h"
#include "support/ServerHarness.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::failureCode;

namespace {

// One back end of the functions for a test.
struct AdminBackEnd {
  // The fixture owns its back end as a unique_ptr to this base, so the virtual destructor is what
  // lets the teardown order in each derived destructor run.
  virtual ~AdminBackEnd() = default;
  virtual auth::AuthService& auth() = 0;           // the app's account service
  virtual auth::AccountDirectory& accounts() = 0;  // the back end's accounts, where the functions look
  virtual functions::Functions& functions() = 0;   // the app's functions, as auth() is signed in
  virtual DocumentStore& store() = 0;              // the app's store, whose caller follows auth()
  virtual DocumentStore& backEnd() = 0;            // the back end's own
  virtual DocumentStore& clientFor(const QString& uid) = 0;  // another app, signed in as uid
};

// The app's store, the back end's store and the stores from clientFor() are all opened on
// paths.storeFile, so what one writes the others can read back. The back end and the account
// service share one AccountStore, which is how a claim or a ban set through accounts() reaches
// both.
struct EmbeddedAdmin : AdminBackEnd {
  EmbeddedAdmin(const AppPaths& paths, Clock& clock, const DeploymentSettings& settings) : paths_(paths), clock_(&clock) {
    store_ = std::make_unique<EmbeddedDocumentStore>(paths.storeFile, clock);
    accounts_ = std::make_shared<auth::AccountStore>(auth::AccountStore::pathBesideStore(paths.storeFile));
    backend_ = std::make_unique<backend::EmbeddedBackend>(accounts_, paths.storeFile, settings, clock);
    auth_ = std::make_unique<auth::EmbeddedAuthService>(accounts_, auth::EmbeddedAuthService::optionsFor(paths, settings), store_.get());
    // auth_ now holds a pointer into backend_, on top of the one to store_ it got when built. Both
    // must outlive it.
    auth_->setBackEndStore(&backend_->store());
    functions_ = std::make_unique<functions::EmbeddedFunctions>(backend_.get(), auth_.get(), settings.functionsRegion);
  }
  ~EmbeddedAdmin() override {
    // Users go before what they point at: functions_ holds raw pointers to backend_ and auth_, and
    // auth_ points at the store inside backend_. store_ and accounts_ are left to the member
    // destructors, which run after this body.
    functions_.reset();
    auth_.reset();
    clients_.clear();
    backend_.reset();
  }
  auth::AuthService& auth() override { return *auth_; }
  auth::AccountDirectory& accounts() override { return *accounts_; }
  functions::Functions& functions() override { return *functions_; }
  DocumentStore& store() override { return *store_; }
  DocumentStore& backEnd() override { return backend_->store(); }
  DocumentStore& clientFor(const QString& uid) override {
    // Each call opens another store, even for a uid seen before. Holding them by unique_ptr keeps
    // references returned earlier valid when the vector grows; they last until the destructor
    // clears it.
    clients_.push_back(std::make_unique<EmbeddedDocumentStore>(paths_.storeFile, *clock_));
    test::signInAs(*clients_.back(), paths_.storeFile, uid);
    return *clients_.back();
  }

  AppPaths paths_;
  // Not owned: it is the fixture's clock, so the fixture must drop this object before its clock
  // goes.
  Clock* clock_;
  std::unique_ptr<EmbeddedDocumentStore> store_;
  std::shared_ptr<auth::AccountStore> accounts_;
  std::unique_ptr<backend::EmbeddedBackend> backend_;
  std::unique_ptr<auth::EmbeddedAuthService> auth_;
  std::unique_ptr<functions::EmbeddedFunctions> functions_;
  std::vector<std::unique_ptr<EmbeddedDocumentStore>> clients_;
};

// The same roles over a connection: store_ is the app's client of the server, and both the account
// service and the functions client are built on it, so signing in through auth() decides who calls
// functions(). backEnd_ is a separate client, which keeps the back end's reads and writes apart
// from the app's sign-in.
struct ServerAdmin : AdminBackEnd {
  ServerAdmin(const AppPaths& paths, Clock& clock, const DeploymentSettings& settings)
      : paths_(paths), server_(paths.storeFile, clock) {
    // Handed over before start(), so the server has the bootstrap address from its first request.
    server_.settings = settings;
    // A gtest ASSERT cannot be used in a constructor, so the result is kept for SetUp() to check.
    started_ = server_.start();
    store_ = server_.client();
    backEnd_ = server_.backEndClient();
    auth_ = std::make_unique<auth::NetworkAuthService>(*store_, auth::NetworkAuthService::sessionFileFor(paths), clock);
    functions_ = functions::makeNetworkFunctions(*store_, settings);
  }
  ~ServerAdmin() override {
    // auth_ and functions_ were built on *store_, so they are released before it. The server
    // itself is a member and goes after this body, once its clients are gone.
    functions_.reset();
    auth_.reset();
    clients_.clear();
    store_.reset();
    backEnd_.reset();
  }
  auth::AuthService& auth() override { return *auth_; }
  // Reached directly, as the server runs in this process. Tests can set a claim or read a ban here
  // without sending a request.
  auth::AccountDirectory& accounts() override { return server_.server().accounts().accounts(); }
  functions::Functions& functions() override { return *functions_; }
  DocumentStore& store() override { return *store_; }
  DocumentStore& backEnd() override { return *backEnd_; }
  DocumentStore& clientFor(const QString& uid) override {
    clients_.push_back(server_.client());
    test::signInAs(*clients_.back(), paths_.storeFile, uid);
    return *clients_.back();
  }

  AppPaths paths_;
  // Declared ahead of the clients, so it is built before them and destroyed after them.
  test::TestServer server_;
  bool started_ = false;
  std::unique_ptr<NetworkDocumentStore> store_, backEnd_;
  std::unique_ptr<auth::NetworkAuthService> auth_;
  std::unique_ptr<functions::Functions> functions_;
  std::vector<std::unique_ptr<NetworkDocumentStore>> clients_;
};

// Runs each TEST_P below once per back end, chosen by the string parameter. Bodies go through
// AdminBackEnd alone, so an expectation added here has to hold for the embedded back end and the
// server alike.
class AdminFunctionsConformance : public test::ProfileTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    // A process-wide switch, so TearDown() has to turn it off again or later suites would run with
    // the reduced cost.
    auth::setMinimumHashCostForTests(true);
    // Must be set before either back end is built, as both take settings_ in their constructors.
    settings_.adminBootstrapEmail = QStringLiteral("boss@example.com");
    if (QLatin1String(GetParam()) == QLatin1String("Network")) {
      ORV_REQUIRE_POSTGRES();
      auto server = std::make_unique<ServerAdmin>(paths_, *clock_, settings_);
      // started_ is not part of AdminBackEnd, so it is checked before the pointer is moved into
      // b_. If this fails, b_ stays null; TearDown() still runs, and resetting a null pointer does
      // nothing.
      ASSERT_TRUE(server->started_);
      b_ = std::move(server);
    } else {
      b_ = std::make_unique<EmbeddedAdmin>(paths_, *clock_, settings_);
    }
  }
  void TearDown() override {
    // The back end uses the fixture's clock and the files under paths_, so it has to be gone
    // before ProfileTest takes its own state down.
    b_.reset();
    auth::setMinimumHashCostForTests(false);
    ProfileTest::TearDown();
  }
  QVariant call(const QString& name, const QVariantMap& data = {}) { return await(b_->functions().call(name, data)); }
  QString callFails(const QString& name, const QVariantMap& data = {}) { return failureCode(b_->functions().call(name, data)); }
  auth::AccountDirectory& accounts() { return b_->accounts(); }
  DocumentStore& store() { return b_->store(); }
  DocumentStore& backEnd() { return b_->backEnd(); }
  DocumentStore& clientFor(const QString& uid) { return b_->clientFor(uid); }
  // Reads as the back end, so a check on what a function left behind does not depend on what the
  // signed-in account may read.
  DocumentSnapshot doc(const QString& path) { return await(backEnd().getDocument(path)); }
  // Leaves the new account signed in on the app's service, so the last signUp() of a test decides
  // who its later calls come from.
  auth::AuthUser signUp(const QString& email) {
    return await(b_->auth().createUserWithEmailAndPassword(email, QStringLiteral("correct horse")));
  }
  // A signed-in admin (the claim set on the back end, the token refreshed).
  auth::AuthUser signInAdmin() {
    const auth::AuthUser u = signUp(QStringLiteral("mod@example.com"));
    // This changes the account, not the token already issued. The forced refresh on the next line
    // fetches a token that carries the claim.
    accounts().setClaims(u.uid, {{QStringLiteral("admin"), true}});
    await(b_->auth().getIdTokenResult(true));
    // The store learns of the new token on its own time when it is a network client, so the claim
    // is polled for up to five seconds. Without the wait a test could write as admin before the
    // store counts as one.
    EXPECT_TRUE(test::waitUntil([&] { return store().caller().isAdmin(); }, 5000));
    return u;
  }
  // An account to act on, made directly in the back end's accounts, with a
  // user document of its own writing.
  QString target(const QString& email = QStringLiteral("target@example.com")) {
    // Creating the account here, not through auth(), leaves the app's sign-in untouched, so
    // target() can be called before or after signInAdmin().
    const QString uid = accounts().createAccount(email, QString(), QString(), QString(), false, clock_->nowMs()).uid;
    await(clientFor(uid).set(QStringLiteral("users/") + uid, Map{{QStringLiteral("username"), QStringLiteral("t")}}));
    return uid;
  }

  DeploymentSettings settings_;
  std::unique_ptr<AdminBackEnd> b_;
};

INSTANTIATE_TEST_SUITE_P(Embedded, AdminFunctionsConformance, ::testing::Values("Embedded"));
INSTANTIATE_TEST_SUITE_P(Network, AdminFunctionsConformance, ::testing::Values("Network"));

TEST_P(AdminFunctionsConformance, EveryAdminFunctionRefusesANonAdmin) {
  const QString victim = target();
  // The room has to exist: otherwise the last check, that it survived the refused delete, would
  // prove nothing.
  await(backEnd().set(QStringLiteral("rooms/ROOM01"), Map{{QStringLiteral("name"), QStringLiteral("r")}}));
  signUp(QStringLiteral("boss@example.com"));  // even the bootstrap account, before the grant
  const auto calls = test::everyAdminCall(victim);
  for (const auto& [name, data] : calls)
    EXPECT_EQ(callFails(QLatin1String(name), data), QStringLiteral("permission-denied")) << name;
  // A text "true" is no admin claim either.
  accounts().setClaims(b_->auth().currentUser()->uid, {{QStringLiteral("admin"), QStringLiteral("true")}});
  // Without the refresh the call would still carry the token from before the claim, and the text
  // value would not be tried at all.
  await(b_->auth().getIdTokenResult(true));
  // Depends on the order in everyAdminCall(): index 3 must stay adminDeleteRoom, or this sends the
  // wrong arguments.
  EXPECT_EQ(callFails(QStringLiteral("adminDeleteRoom"), calls[3].second), QStringLiteral("permission-denied"));
  // An error code alone does not show that nothing happened, so the victim's account and the room
  // are checked as well.
  EXPECT_FALSE(accounts().byUid(victim)->disabled);
  EXPECT_TRUE(doc(QStringLiteral("rooms/ROOM01")).exists);
}

TEST_P(AdminFunctionsConformance, BanAndUnban) {
  const QString victim = target();
  signInAdmin();
  EXPECT_EQ(callFails(QStringLiteral("adminBanUser"), {{QStringLiteral("uid"), QStringLiteral("nobody")}}),
            QStringLiteral("not-found"));
  // A duration of 0 is refused and is not read as "no end". A permanent ban is asked for by
  // leaving durationDays out, as the next call does.
  EXPECT_EQ(callFails(QStringLiteral("adminBanUser"), {{QStringLiteral("uid"), victim}, {QStringLiteral("durationDays"), 0}}),
            QStringLiteral("invalid-argument"));

  call(QStringLiteral("adminBanUser"), {{QStringLiteral("uid"), victim}, {QStringLiteral("reason"), QStringLiteral("spam")}});
  auto account = accounts().byUid(victim);
  // A ban without a duration must still hold a year on. The LL keeps the product in 64 bits: 1000
  // * 86400 * 365 is 31,536,000,000 ms, too large for a 32-bit int.
  EXPECT_TRUE(account->isDisabledAt(clock_->nowMs() + 1000LL * 86400 * 365));
  EXPECT_EQ(account->disabledReason, QStringLiteral("spam"));
  // A ban is recorded twice, on the account and in the user document, and both have to agree.
  // Unbanning must undo both, and in the document it removes the field instead of setting it to
  // false.
  EXPECT_EQ(doc(QStringLiteral("users/") + victim).get(QStringLiteral("isPermaBanned")), Value(true));

  call(QStringLiteral("adminUnbanUser"), {{QStringLiteral("uid"), victim}});
  EXPECT_FALSE(accounts().byUid(victim)->disabled);
  EXPECT_FALSE(doc(QStringLiteral("users/") + victim).has(QStringLiteral("isPermaBanned")));

  call(QStringLiteral("adminBanUser"), {{QStringLiteral("uid"), victim}, {QStringLiteral("durationDays"), 3}});
  // Three days are 259,200,000 ms. The exact comparison works because the function and the test
  // read the same clock, so nothing may move it between the call and this line.
  const qint64 until = clock_->nowMs() + 3LL * 86400 * 1000;
  EXPECT_EQ(accounts().byUid(victim)->disabledUntilMs, until);
  EXPECT_EQ(doc(QStringLiteral("users/") + victim).get(QStringLiteral("roomBanUntil")), Value(until));
  // The end is exclusive: at the very millisecond of disabledUntilMs the account is usable again.
  EXPECT_FALSE(accounts().byUid(victim)->isDisabledAt(until));
}

TEST_P(AdminFunctionsConformance, RemoveLeaderboardEntryDeletesExactlyThatEntry) {
  const QString victim = target();
  // The victim's own entries, as the timer writes them.
  for (const char* board : {"weekly", "daily"}) {
    // Both entries share the key 2026-03-09 and differ in board and key field, dateStr for daily
    // and weekStr for weekly. With equal keys, scope is all that tells the function which of the
    // two to delete.
    const Map entry{{QStringLiteral("uid"), victim},
                    {QLatin1String(board) == QLatin1String("daily") ? QStringLiteral("dateStr") : QStringLiteral("weekStr"),
                     QStringLiteral("2026-03-09")},
                    {QStringLiteral("totalSeconds"), 100}};
    await(clientFor(victim).set(QStringLiteral("leaderboard_%1/2026-03-09_").arg(QLatin1String(board)) + victim, entry));
  }
  signInAdmin();
  EXPECT_EQ(callFails(QStringLiteral("adminRemoveLeaderboardEntry"),
                      {{QStringLiteral("uid"), victim}, {QStringLiteral("key"), QStringLiteral("2026-03-09")}, {QStringLiteral("scope"), QStringLiteral("yearly")}}),
            QStringLiteral("invalid-argument"));
  call(QStringLiteral("adminRemoveLeaderboardEntry"),
       {{QStringLiteral("uid"), victim}, {QStringLiteral("key"), QStringLiteral("2026-03-09")}, {QStringLiteral("scope"), QStringLiteral("weekly")}});
  // The document id is the key, an underscore and the uid, so the weekly entry is gone while the
  // daily one with the same id remains.
  EXPECT_FALSE(doc(QStringLiteral("leaderboard_weekly/2026-03-09_") + victim).exists);
  EXPECT_TRUE(doc(QStringLiteral("leaderboard_daily/2026-03-09_") + victim).exists);
  // Gone already, or a key of another period: nothing is removed, and the admin is told.
  for (const char* key : {"2026-03-09", "2026-03-10"})
    EXPECT_EQ(callFails(QStringLiteral("adminRemoveLeaderboardEntry"),
                        {{QStringLiteral("uid"), victim}, {QStringLiteral("key"), QLatin1String(key)}, {QStringLiteral("scope"), QStringLiteral("weekly")}}),
              QStringLiteral("not-found"))
        << key;
  // Checked again after the failed calls: a weekly removal that finds nothing must not fall
  // through to the daily board.
  EXPECT_TRUE(doc(QStringLiteral("leaderboard_daily/2026-03-09_") + victim).exists);
}

TEST_P(AdminFunctionsConformance, DeleteRoomTakesItsSubcollectionsAlong) {
  const Map x{{QStringLiteral("x"), 1}};
  // Five documents belong to ROOM01: the room, two participants, one message and one request. The
  // two under ROOM02 are there to show that the delete stops at the room it was given.
  for (const char* p : {"rooms/ROOM01", "rooms/ROOM01/participants/u1", "rooms/ROOM01/participants/u2",
                        "rooms/ROOM01/messages/m1", "rooms/ROOM01/requests/r1", "rooms/ROOM02",
                        "rooms/ROOM02/messages/m1"})
    await(backEnd().set(QLatin1String(p), x));
  signInAdmin();
  // The function reports how many documents it removed, the room itself included: 1 + 2 + 1 + 1 =
  // 5.
  EXPECT_EQ(call(QStringLiteral("adminDeleteRoom"), {{QStringLiteral("roomId"), QStringLiteral("ROOM01")}})
                .toMap()
                .value(QStringLiteral("documents")),
            QVariant(5));
  for (const char* p : {"rooms/ROOM01", "rooms/ROOM01/participants/u1", "rooms/ROOM01/messages/m1", "rooms/ROOM01/requests/r1"})
    EXPECT_FALSE(doc(QLatin1String(p)).exists) << p;
  EXPECT_TRUE(doc(QStringLiteral("rooms/ROOM02/messages/m1")).exists);
  EXPECT_EQ(callFails(QStringLiteral("adminDeleteRoom"), {{QStringLiteral("roomId"), QStringLiteral("ROOM01")}}),
            QStringLiteral("not-found"));
  // An id with a slash would change the document path it is put into. It is turned down as a bad
  // argument, not looked up and reported missing.
  EXPECT_EQ(callFails(QStringLiteral("adminDeleteRoom"), {{QStringLiteral("roomId"), QStringLiteral("../x")}}),
            QStringLiteral("invalid-argument"));
}

TEST_P(AdminFunctionsConformance, AnnouncementsTicketRepliesAndReports) {
  // The author is a real account because the reply is also delivered to the inbox under that uid,
  // which the function takes from the ticket's authorUid.
  const QString author = target(QStringLiteral("author@example.com"));
  await(backEnd().set(QStringLiteral("support_tickets/T1"), Map{{QStringLiteral("authorUid"), author}, {QStringLiteral("status"), QStringLiteral("open")}}));
  await(clientFor(QStringLiteral("a")).set(QStringLiteral("roomReports/a_b"), Map{{QStringLiteral("reporterUid"), QStringLiteral("a")},
                                                                             {QStringLiteral("reason"), QStringLiteral("rude")}}));
  const auth::AuthUser admin = signInAdmin();

  // The title is sent with a blank on either side and stored as "News". The returned id is the
  // name of the new document under announcements.
  const QString id = call(QStringLiteral("adminSendAnnouncement"),
                          {{QStringLiteral("title"), QStringLiteral(" News ")}, {QStringLiteral("body"), QStringLiteral("Exams soon")}})
                         .toMap()
                         .value(QStringLiteral("id"))
                         .toString();
  const DocumentSnapshot a = doc(QStringLiteral("announcements/") + id);
  EXPECT_EQ(a.get(QStringLiteral("title")), Value("News"));
  EXPECT_EQ(a.get(QStringLiteral("body")), Value("Exams soon"));
  EXPECT_TRUE(a.get(QStringLiteral("createdAt")).isTimestamp());
  // Trimming comes before the check for an empty title, so two blanks do not count as one; this
  // call has no body either.
  EXPECT_EQ(callFails(QStringLiteral("adminSendAnnouncement"), {{QStringLiteral("title"), QStringLiteral("  ")}}),
            QStringLiteral("invalid-argument"));

  call(QStringLiteral("adminReplyTicket"), {{QStringLiteral("ticketId"), QStringLiteral("T1")}, {QStringLiteral("text"), QStringLiteral("Fixed it")}});
  const QuerySnapshot messages = await(backEnd().getQuery(Query(QStringLiteral("support_tickets/T1/messages"))));
  // An ASSERT, because docs[0] below would read past the end of an empty result.
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages.docs[0].get(QStringLiteral("role")), Value("admin"));
  // The call sends just the ticket and the text; the sender's uid and the role are filled in by
  // the function from the signed-in admin.
  EXPECT_EQ(messages.docs[0].get(QStringLiteral("senderUid")), Value(admin.uid));
  EXPECT_EQ(messages.docs[0].get(QStringLiteral("text")), Value("Fixed it"));
  const QuerySnapshot inbox = await(backEnd().getQuery(Query(QStringLiteral("users/") + author + QStringLiteral("/inbox"))));
  ASSERT_EQ(inbox.size(), 1);
  EXPECT_EQ(inbox.docs[0].get(QStringLiteral("ticketId")), Value("T1"));
  EXPECT_EQ(inbox.docs[0].get(QStringLiteral("body")), Value("Fixed it"));
  EXPECT_EQ(callFails(QStringLiteral("adminReplyTicket"), {{QStringLiteral("ticketId"), QStringLiteral("T9")}, {QStringLiteral("text"), QStringLiteral("x")}}),
            QStringLiteral("not-found"));

  call(QStringLiteral("adminResolveReport"), {{QStringLiteral("reportId"), QStringLiteral("a_b")}, {QStringLiteral("action"), QStringLiteral("dismissed")}});
  EXPECT_EQ(doc(QStringLiteral("roomReports/a_b")).get(QStringLiteral("resolved")), Value(true));
  // Resolving adds to the report and must not replace it, so the reporter's reason is still there.
  EXPECT_EQ(doc(QStringLiteral("roomReports/a_b")).get(QStringLiteral("reason")), Value("rude"));
}

// Raising the gate removes the entries below it, untagged ones included, and
// the rules keep new ones off; entries at or above it stay.
TEST_P(AdminFunctionsConformance, TheVersionGateKeepsOldAndUntaggedEntriesOffTheBoards) {
  const QString victim = target();
  // Returns the pending write without awaiting it, so a caller can either await success or take
  // the failure code. A null version leaves appVersion out, as in an untagged entry.
  auto entry = [&](const char* board, const char* keyField, const char* key, const char* version) {
    Map e{{QStringLiteral("uid"), victim}, {QString::fromLatin1(keyField), QString::fromLatin1(key)}, {QStringLiteral("totalSeconds"), 60}};
    if (version) e.set(QStringLiteral("appVersion"), QString::fromLatin1(version));
    // For board leaderboard_daily and key 2026-03-09 this gives leaderboard_daily/2026-03-09_
    // followed by the uid, the same paths as the three strings below.
    return clientFor(victim).set(QStringLiteral("%1/%2_").arg(QLatin1String(board), QLatin1String(key)) + victim, e);
  };
  const QString daily = QStringLiteral("leaderboard_daily/2026-03-09_") + victim;
  const QString weekly = QStringLiteral("leaderboard_weekly/2026-03-09_") + victim;
  const QString monthly = QStringLiteral("leaderboard_monthly/2026-03_") + victim;
  // With no minimum set yet, all three are accepted. Against 1.0.9, the daily 1.0.8 is below and
  // the weekly 1.0.10 is above, though as plain text 1.0.10 would sort first; the monthly one has
  // no version and counts as below.
  await(entry("leaderboard_daily", "dateStr", "2026-03-09", "1.0.8"));
  await(entry("leaderboard_weekly", "weekStr", "2026-03-09", "1.0.10"));
  await(entry("leaderboard_monthly", "monthStr", "2026-03", nullptr));

  signInAdmin();
  // The gate is raised by writing the config document from the admin's own app, not by a function
  // call. The await covers that write alone; the removal follows separately, hence the polling on
  // the next line.
  await(store().setMerge(QStringLiteral("config/app"), Map{{QStringLiteral("minLeaderboardVersion"), QStringLiteral("1.0.9")}}));
  EXPECT_TRUE(orv::test::waitUntil([&] { return !doc(daily).exists && !doc(monthly).exists; }, 5000));
  EXPECT_TRUE(doc(weekly).exists);

  // The very entry that was accepted before the gate went up, so the refusal can come from nothing
  // but the new minimum.
  EXPECT_EQ(failureCode(entry("leaderboard_daily", "dateStr", "2026-03-09", "1.0.8")), QStringLiteral("permission-denied"));
  EXPECT_EQ(failureCode(entry("leaderboard_monthly", "monthStr", "2026-03", nullptr)), QStringLiteral("permission-denied"));
  // Equal to the minimum is enough to get in.
  await(entry("leaderboard_daily", "dateStr", "2026-03-09", "1.0.9"));
  EXPECT_TRUE(doc(daily).exists);
}

}  // namespace

// What only the embedded back end has: its own bootstrap of the first admin
// after a restart with other settings, and its HTTPS-style entry point with
// regions and raw tokens (the server's are NetworkFunctionsTest's).
namespace {

// Builds its own EmbeddedBackend over the fixture's accounts and store file, so a test can change
// settings_ and restart the back end while accounts, documents and the sign-in in auth_ carry
// over.
class AdminFunctions : public orv::test::AuthFixture {
 protected:
  void SetUp() override {
    settings_.adminBootstrapEmail = QStringLiteral("boss@example.com");
    AuthFixture::SetUp();
    startBackend();
  }
  void TearDown() override {
    // functions_ points at backend_ and auth_, which the base fixture takes down.
    functions_.reset();
    AuthFixture::TearDown();
  }
  void startBackend() {
    // The old client points at the old back end, so it goes first, and a new one is made once the
    // replacement stands. Changes to settings_ take effect here, not when they are assigned.
    functions_.reset();
    backend_ = std::make_unique<backend::EmbeddedBackend>(accounts_, paths_.storeFile, settings_, *clock_);
    functions_ = std::make_unique<functions::EmbeddedFunctions>(backend_.get(), auth_.get(), settings_.functionsRegion);
  }
  QVariant call(const QString& name, const QVariantMap& data = {}) { return await(functions_->call(name, data)); }
  QString callFails(const QString& name, const QVariantMap& data = {}) { return failureCode(functions_->call(name, data)); }

  // A signed-in admin (the claim set on the back end, the token refreshed).
  auth::AuthUser signInAdmin() {
    const auth::AuthUser u = signUp(QStringLiteral("mod@example.com"));
    accounts_->setClaims(u.uid, {{QStringLiteral("admin"), true}});
    await(auth_->getIdTokenResult(true));
    return u;
  }
  // An account to act on, made directly in the accounts file, with a user
  // document of its own writing.
  QString target(const QString& email = QStringLiteral("target@example.com")) {
    const QString uid = accounts_->createAccount(email, QString(), QString(), QString(), false, clock_->nowMs()).uid;
    await(clientFor(uid).set(QStringLiteral("users/") + uid, Map{{QStringLiteral("username"), QStringLiteral("t")}}));
    return uid;
  }
  // What the back end's functions left, seen through the back end's own store
  // (which also lays out the documents no client may write, such as rooms
  // and tickets).
  DocumentStore& backEnd() { return backend_->store(); }
  DocumentSnapshot doc(const QString& path) { return await(backEnd().getDocument(path)); }

  std::unique_ptr<functions::EmbeddedFunctions> functions_;
};

TEST_F(AdminFunctions, GrantInitialAdminOnlyForTheVerifiedBootstrapAddress) {
  // Nobody is signed in yet, which is a different answer from being signed in as the wrong
  // account.
  EXPECT_EQ(callFails(QStringLiteral("grantInitialAdmin")), QStringLiteral("unauthenticated"));
  signUp(QStringLiteral("someone@example.com"));
  EXPECT_EQ(callFails(QStringLiteral("grantInitialAdmin")), QStringLiteral("permission-denied"));
  await(auth_->signOut());

  const auth::AuthUser boss = signUp(QStringLiteral("Boss@Example.com"));
  EXPECT_EQ(callFails(QStringLiteral("grantInitialAdmin")), QStringLiteral("permission-denied"));  // not verified yet
  accounts_->setEmailVerified(boss.uid, true);
  await(auth_->getIdTokenResult(true));
  EXPECT_EQ(call(QStringLiteral("grantInitialAdmin")).toMap().value(QStringLiteral("admin")), QVariant(true));
  EXPECT_FALSE(store().caller().isAdmin());  // until the token is refreshed
  EXPECT_EQ(await(auth_->getIdTokenResult(true)).claims.value(QStringLiteral("admin")), QVariant(true));
  EXPECT_TRUE(store().caller().isAdmin());

  // Unset means nobody, the bootstrap account included.
  settings_.adminBootstrapEmail.clear();
  startBackend();
  // The boss is still signed in, verified and already an admin, so this refusal comes from the
  // cleared setting alone.
  EXPECT_EQ(callFails(QStringLiteral("grantInitialAdmin")), QStringLiteral("permission-denied"));
}

TEST_F(AdminFunctions, TheBackEndChecksTokensAndRegion) {
  const auth::AuthUser admin = signInAdmin();
  const QString token = await(auth_->getIdTokenResult()).token;
  const QVariantMap none;
  const QVariantMap room{{QStringLiteral("roomId"), QStringLiteral("NOROOM")}};
  // The room does not exist, so not-found shows that region, token and admin claim all passed,
  // without needing a room to delete.
  EXPECT_EQ(failureCode(backend_->handleCall(QStringLiteral("asia-east1"), QStringLiteral("adminDeleteRoom"), room, token)),
            QStringLiteral("not-found"));  // accepted, and the room is missing
  EXPECT_EQ(failureCode(backend_->handleCall(QStringLiteral("europe-west1"), QStringLiteral("adminDeleteRoom"), room, token)),
            QStringLiteral("not-found"));
  EXPECT_EQ(failureCode(backend_->handleCall(QStringLiteral("asia-east1"), QStringLiteral("noSuchFunction"), none, token)),
            QStringLiteral("not-found"));
  // A forged token (signed with another key) and an expired one.
  QVariantMap claims = await(auth_->getIdTokenResult()).claims;
  // The claims are the real admin's and only the key differs, so the signature is what gets this
  // token refused.
  EXPECT_EQ(failureCode(backend_->handleCall(QStringLiteral("asia-east1"), QStringLiteral("adminDeleteRoom"), room,
                                             auth::signIdToken(claims, auth::randomBytes(32)))),
            QStringLiteral("unauthenticated"));
  const qint64 now = clock_->nowMs();
  // Set to exactly the expiry time: a token is already refused at that millisecond, not one later.
  clock_->setNow(await(auth_->getIdTokenResult()).expirationMs);
  EXPECT_EQ(failureCode(backend_->handleCall(QStringLiteral("asia-east1"), QStringLiteral("adminDeleteRoom"), room, token)),
            QStringLiteral("unauthenticated"));
  QString why;
  // handleCall() answers with a general unauthenticated; the specific reason is available from
  // verifyIdToken().
  EXPECT_FALSE(backend_->verifyIdToken(token, &why));
  EXPECT_EQ(why, QStringLiteral("id-token-expired"));
  // A banned admin's token is refused too.
  clock_->setNow(now);
  // With the clock back, the token is good again. That rules out expiry as the cause of the
  // refusal that follows.
  EXPECT_TRUE(backend_->verifyIdToken(token));
  // The token is not refreshed after this, so the same string that passed a line earlier now
  // fails: the check looks at the account as it is, not just at the claims.
  accounts_->setDisabled(admin.uid, true, 0, QString());
  EXPECT_FALSE(backend_->verifyIdToken(token, &why));
  EXPECT_EQ(why, QStringLiteral("user-disabled"));
  // Client side: a region the back end does not serve.
  functions::EmbeddedFunctions elsewhere(backend_.get(), auth_.get(), QStringLiteral("us-central1"));
  EXPECT_EQ(failureCode(elsewhere.call(QStringLiteral("grantInitialAdmin"), {})), QStringLiteral("not-found"));
}

TEST(LeaderboardGate, VersionsCompareByTheirNumbers) {
  struct Case {
    const char* version;
    const char* minimum;
    bool below;
  };
  // Parts compare as numbers from the left, so 9 is below 10, and 1.1 beats 1.0.99 at the second
  // part. Missing parts count as zero, which makes 1.0 equal to 1.0.0. An empty version is below
  // any set minimum, while an empty minimum lets everything through. A build suffix does not lift
  // 1.0.9 to 1.0.10.
  const Case cases[] = {{"1.0.9", "1.0.10", true}, {"1.0.10", "1.0.9", false}, {"1.1", "1.0.99", false},
                        {"1.0", "1.0.0", false},   {"1.0.9", "1.0.9", false},  {"", "1.0.9", true},
                        {"2.0.0", "", false},      {"", "", false},            {"1.0.9+build7", "1.0.10", true}};
  for (const Case& c : cases)
    EXPECT_EQ(backend::appVersionBelow(QLatin1String(c.version), QLatin1String(c.minimum)), c.below)
        << c.version << " vs " << c.minimum;
}

}  // namespace
