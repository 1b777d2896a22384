// The callable functions and generateStudyPlan run in the server, for the
// caller the server verified on the connection.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <qcoro/qcorosignal.h>

#include "platform/auth/AuthCrypto.h"
#include "platform/auth/AuthFixture.h"
#include "platform/backend/AdminCalls.h"
#include "platform/functions/NetworkFunctions.h"
#include "platform/functions/StudyPlanClient.h"
#include "support/CannedHttpServer.h"
#include "support/ServerHarness.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;

namespace {

// Calls the server's functions through clients signed in as chosen users, then checks the outcome
// in the server's own accounts and documents. connect() makes a client, functionsOf() puts the
// callable functions on top of it, and failure() turns a refused call into its code. The server is
// created in SetUp but started by each test, so that a test can change its settings first. Clients
// and function objects are kept until TearDown, so references to them hold for the whole test.
class NetworkFunctionsTest : public test::AuthFixture {
 protected:
  void SetUp() override {
    AuthFixture::SetUp();
    ORV_REQUIRE_POSTGRES();
    server_ = std::make_unique<test::TestServer>(paths_.storeFile, *clock_);
  }
  // A failed ASSERT leaves only the function it stands in, so a failure here is recorded but does
  // not itself end the calling test.
  void start() { ASSERT_TRUE(server_->start()); }
  void TearDown() override {
    // The function objects were made on the connections in clients_, so they are freed first, and
    // the server after both.
    functions_.clear();
    clients_.clear();
    server_.reset();
    AuthFixture::TearDown();
  }
  NetworkDocumentStore& connect(const QString& uid, QVariantMap claims = {}) {
    clients_.push_back(server_->client());
    // With an empty uid the client stays signed out, which is how tests get an anonymous caller or
    // one that brings its own token.
    if (!uid.isEmpty()) test::signInAs(*clients_.back(), paths_.storeFile, uid, std::move(claims));
    return *clients_.back();
  }
  functions::Functions& functionsOf(NetworkDocumentStore& connection) {
    functions_.push_back(functions::makeNetworkFunctions(connection, DeploymentSettings()));
    return *functions_.back();
  }
  // Gives the error code of a refused call and an empty string for one that succeeds. Only
  // FunctionsError is caught; another exception leaves the helper and fails the test.
  static QString failure(QCoro::Task<QVariant> task) {
    try {
      await(std::move(task));
    } catch (const functions::FunctionsError& e) {
      return e.code();
    }
    return QString();
  }
  // The accounts of the server (its PostgreSQL tables), where the functions look.
  auth::AccountDirectory& serverAccounts() { return server_->server().accountStore(); }
  // An account with a user document of its own.
  QString target() {
    const QString uid =
        serverAccounts().createAccount(QStringLiteral("target@example.com"), QString(), QString(), QString(), false, clock_->nowMs()).uid;
    // Written over a connection signed in as the new account itself, not by the back end.
    await(connect(uid).set(QStringLiteral("users/") + uid, Map{{QStringLiteral("username"), QStringLiteral("t")}}));
    return uid;
  }
  // generate() started and not awaited: failure is its error's text, done turns true when it ends.
  struct PendingPlan {
    QString failure;
    bool done = false;
  };
  static std::shared_ptr<PendingPlan> startPlan(functions::StudyPlanClient& client) {
    // Both callbacks hold a share of the result, so it outlives the test's own pointer if the plan
    // ends late.
    auto p = std::make_shared<PendingPlan>();
    client.generate(QStringLiteral("p")).then([p](const QString&) { p->done = true; },
                                              [p](const std::exception& e) {
                                                // The text is set before done, so whoever sees done
                                                // turn true can read the failure at once.
                                                p->failure = QString::fromUtf8(e.what());
                                                p->done = true;
                                              });
    return p;
  }
  DocumentSnapshot doc(const QString& path) {
    // Each read uses a new back-end connection, so it does not depend on the rights of the users
    // under test or on what their clients hold.
    clients_.push_back(server_->backEndClient());
    return await(clients_.back()->getDocument(path));
  }

  std::unique_ptr<test::TestServer> server_;
  std::vector<std::unique_ptr<NetworkDocumentStore>> clients_;
  std::vector<std::unique_ptr<functions::Functions>> functions_;
};

TEST_F(NetworkFunctionsTest, EveryAdminFunctionRefusesACallerTheServerDidNotVerifyAsAdmin) {
  start();
  const QString victim = target();
  clients_.push_back(server_->backEndClient());
  // Gives the room a document that can be seen to survive the refused calls.
  await(clients_.back()->set(QStringLiteral("rooms/ROOM01"), Map{{QStringLiteral("name"), QStringLiteral("r")}}));
  const auto calls = test::everyAdminCall(victim);
  // A user without the claim; one whose token claims admin but is signed with
  // another key (the server signs it out); no one at all.
  functions::Functions& plain = functionsOf(connect(QStringLiteral("mallory")));
  NetworkDocumentStore& forged = connect(QString());
  forged.setIdTokenSource([](bool) {
    return auth::signIdToken({{QStringLiteral("sub"), QStringLiteral("mallory")},
                              {QStringLiteral("user_id"), QStringLiteral("mallory")},
                              {QStringLiteral("admin"), true},
                              {QStringLiteral("iat"), Clock::instance().nowMs() / 1000},
                              {QStringLiteral("exp"), Clock::instance().nowMs() / 1000 + 3600}},
                             QByteArray("another key, not the server's"));
  });
  functions::Functions& forger = functionsOf(forged);
  functions::Functions& nobody = functionsOf(connect(QString()));
  for (const auto& [name, data] : calls) {
    // mallory is a verified user who lacks the claim, hence permission-denied. The other two have
    // no verified identity at all, hence unauthenticated, even though the forged token claims
    // admin.
    EXPECT_EQ(failure(plain.call(QLatin1String(name), data)), QStringLiteral("permission-denied")) << name;
    EXPECT_EQ(failure(forger.call(QLatin1String(name), data)), QStringLiteral("unauthenticated")) << name;
    EXPECT_EQ(failure(nobody.call(QLatin1String(name), data)), QStringLiteral("unauthenticated")) << name;
  }
  // The codes alone would not show that nothing was done before the refusal, so the account and
  // the room are looked at too.
  EXPECT_FALSE(serverAccounts().byUid(victim)->disabled);
  EXPECT_TRUE(doc(QStringLiteral("rooms/ROOM01")).exists);
  // The same caller gets another code for an unknown name, so the permission-denied answers above
  // came from functions that exist.
  EXPECT_EQ(failure(plain.call(QStringLiteral("noSuchFunction"), {})), QStringLiteral("not-found"));
}

TEST_F(NetworkFunctionsTest, AnAdminsCallsActInTheServerAndReachOtherClientsAtOnce) {
  start();
  const QString victim = target();
  NetworkDocumentStore& victimClient = connect(victim);
  // The victim can read its own document before the ban, so the refusal at the end of the test is
  // the ban's doing.
  ASSERT_TRUE(await(victimClient.getDocument(QStringLiteral("users/") + victim)).exists);
  functions::Functions& admin = functionsOf(connect(QStringLiteral("mod"), {{QStringLiteral("admin"), true}}));

  // Another user's listener hears the announcement the function wrote.
  std::vector<QString> titles;
  NetworkDocumentStore& reader = connect(QStringLiteral("reader"));
  auto reg = reader.listenQuery(Query(QStringLiteral("announcements")), nullptr, [&](const QuerySnapshot& s) {
    // A snapshot carries the full result of the query, so the list is rebuilt each time; appending
    // would repeat earlier titles.
    titles.clear();
    for (const auto& d : s.docs) titles.push_back(d.get(QStringLiteral("title")).toString());
  });
  const QVariant sent =
      await(admin.call(QStringLiteral("adminSendAnnouncement"), {{QStringLiteral("title"), QStringLiteral("Maintenance")},
                                                                 {QStringLiteral("body"), QStringLiteral("Tonight")}}));
  EXPECT_FALSE(sent.toMap().value(QStringLiteral("id")).toString().isEmpty());
  EXPECT_TRUE(test::waitUntil([&] { return titles == std::vector<QString>{QStringLiteral("Maintenance")}; }, 5000));
  // The call's data names no author, so "mod" must come from the caller the server verified.
  EXPECT_EQ(doc(QStringLiteral("announcements/") + sent.toMap().value(QStringLiteral("id")).toString())
                .get(QStringLiteral("createdBy")),
            Value(QStringLiteral("mod")));

  // A ban takes the account and the user document, and the banned client's next call.
  await(admin.call(QStringLiteral("adminBanUser"), {{QStringLiteral("uid"), victim}, {QStringLiteral("reason"), QStringLiteral("spam")}}));
  EXPECT_TRUE(serverAccounts().byUid(victim)->isDisabledAt(clock_->nowMs()));
  EXPECT_EQ(doc(QStringLiteral("users/") + victim).get(QStringLiteral("isPermaBanned")), Value(true));
  // This is the connection opened before the ban, not a new one: the ban must hold for clients
  // that are already signed in.
  EXPECT_EQ(test::errorCode(victimClient.getDocument(QStringLiteral("users/") + victim)), QStringLiteral("permission-denied"));
}

TEST_F(NetworkFunctionsTest, GrantInitialAdminTrustsOnlyTheVerifiedTokensAddress) {
  start();
  const QString uid =
      serverAccounts().createAccount(QStringLiteral("boss@example.com"), QString(), QString(), QString(), true, clock_->nowMs()).uid;
  // The test tokens carry "<uid>@example.com", verified; the server reads its settings when it starts.
  server_->settings.adminBootstrapEmail = uid + QStringLiteral("@example.com");
  ASSERT_TRUE(server_->restart());
  EXPECT_EQ(failure(functionsOf(connect(QStringLiteral("someone"))).call(QStringLiteral("grantInitialAdmin"), {})),
            QStringLiteral("permission-denied"));
  EXPECT_EQ(await(functionsOf(connect(uid)).call(QStringLiteral("grantInitialAdmin"), {})).toMap().value(QStringLiteral("admin")),
            QVariant(true));
  // The claim must also be stored with the account, not only be reported in the reply.
  EXPECT_EQ(serverAccounts().byUid(uid)->claims.value(QStringLiteral("admin")), QVariant(true));
}

TEST_F(NetworkFunctionsTest, WithoutAPlanServiceTheServersPlannerAnswersWithTheCallersRestDays) {
  start();
  const auth::AuthUser user = signUp();
  clients_.push_back(server_->backEndClient());
  // The rest day is stored in the user's document and the prompt does not mention it, so the
  // planner has to look it up for the caller.
  await(clients_.back()->set(QStringLiteral("users/") + user.uid,
                             Map{{QStringLiteral("dayOffs"), Value::fromStringList({QStringLiteral("2027-05-05")})}}));
  auto client = functions::makeNetworkStudyPlanClient(connect(user.uid), auth_.get());
  const QString prompt = QStringLiteral(
      "The user is preparing for: NEET PG\nThe study schedule MUST START on: 2027-05-03\nThe exam is on: 2027-05-10 (which is "
      "7 days away).\nThe user wants to study the following subjects: ENT\nThe user can study approximately 5.0 hours per day.\n\n\n");
  const QJsonArray plan = QJsonDocument::fromJson(await(client->generate(prompt)).toUtf8()).array();
  // From 3 May up to the day before the exam on 10 May there are 7 days; without the rest day on 5
  // May, 6 remain. A reply that is not a JSON array would parse to an empty one and fail here.
  EXPECT_EQ(plan.size(), 6);
  for (const QJsonValue& item : plan) EXPECT_NE(item[QStringLiteral("date")].toString(), QStringLiteral("2027-05-05"));

  // The server's refusal of a prompt it cannot plan comes back as the function's message.
  try {
    await(client->generate(QStringLiteral("plan my exams")));
    // Reached only if generate() did not throw; it records the failure without throwing, so the
    // catch below does not hide it.
    ADD_FAILURE() << "a prompt without dates was planned";
  } catch (const AppError& e) {
    EXPECT_EQ(e.text(), QStringLiteral("Failed to generate plan: The prompt does not give the start date."));
  }
}

TEST_F(NetworkFunctionsTest, WithAPlanServiceAddressTheServerPostsTheRequestWithTheCallersToken) {
  test::CannedServer service;
  // The blanks around [] are there to be trimmed: the client is expected to return "[]".
  service.reply(200, R"({"result":{"text":" [] "}})");
  // Set before start(), because the server reads its settings when it starts.
  server_->settings.studyPlanUrl = service.url();
  start();
  const auth::AuthUser user = signUp();
  auto client = functions::makeNetworkStudyPlanClient(connect(user.uid), auth_.get());
  EXPECT_EQ(await(client->generate(QStringLiteral("Plan \"NEET PG\""))), QStringLiteral("[]"));
  ASSERT_EQ(service.requests.size(), 1u);
  const auto& r = service.requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.headers.value("content-type"), "application/json");
  ASSERT_TRUE(r.headers.value("authorization").startsWith("Bearer "));
  // mid(7) cuts off the 7 characters of "Bearer ". What remains must verify as a token of the
  // signed-in user, so the server passed on the caller's identity and not one of its own.
  const auto token = auth::verifyIdToken(QString::fromLatin1(r.headers.value("authorization").mid(7)), accounts_->tokenSecret(),
                                         clock_->nowMs());
  ASSERT_TRUE(token);
  EXPECT_EQ(token->uid, user.uid);
  // The whole body is compared, so an extra field would fail too, and the quotes in the prompt
  // show that it is escaped properly.
  EXPECT_EQ(QJsonDocument::fromJson(r.body).object(),
            (QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("prompt"), QStringLiteral("Plan \"NEET PG\"")}}}}));

  // A service that does not answer: the server gives up after 120 s and says so.
  service.silence();
  // Started without awaiting, since the test itself has to move the clock while the request is
  // open.
  const auto pending = startPlan(*client);
  const QString& failure = pending->failure;
  const bool& done = pending->done;
  // The second request must have reached the service before the clock moves; otherwise the time
  // could pass before the wait for a reply has begun.
  ASSERT_TRUE(test::waitUntil([&] { return service.requests.size() == 2; }, 5000));
  clock_->advance(functions::StudyPlanClient::kTimeoutMs);
  ASSERT_TRUE(test::waitUntil([&] { return done; }, 5000));
  EXPECT_TRUE(failure.contains(QStringLiteral("no reply within 120 seconds"))) << failure.toStdString();
}

TEST_F(NetworkFunctionsTest, AServerThatNeverAnswersAPlanFailsAfter120Seconds) {
  start();
  // The server takes the request and never answers it.
  auto never = std::make_unique<QObject>();
  QObject* hang = never.get();
  server_->server().addHandler(QStringLiteral("plan"), [hang](server::DocumentServer::OpCall, Map) -> QCoro::Task<Map> {
    // The handler is suspended until the object is destroyed, which happens only when the test's
    // scope ends, so the client gets no answer in the meantime.
    co_await qCoro(hang, &QObject::destroyed);
    co_return Map();
  });
  const auth::AuthUser user = signUp();
  auto client = functions::makeNetworkStudyPlanClient(connect(user.uid), auth_.get());
  const auto pending = startPlan(*client);
  const QString& failure = pending->failure;
  const bool& done = pending->done;
  // Lets the request go out and its time limit start before the clock is moved.
  test::processEvents();
  // One second short of the limit, at 119 of 120 seconds, the plan must still be pending; the next
  // advance reaches the limit exactly.
  clock_->advance(functions::StudyPlanClient::kTimeoutMs - 1000);
  test::processEvents();
  EXPECT_FALSE(done);
  clock_->advance(1000);
  ASSERT_TRUE(test::waitUntil([&] { return done; }, 5000));
  // The server sends nothing here, so this text comes from the client's own time limit.
  EXPECT_EQ(failure, QStringLiteral("Failed to reach plan service: no reply within 120 seconds"));
  // Stopped while the object the handler waits for still exists; its destruction at the end of the
  // scope would otherwise resume the handler inside a running server.
  server_->stop();
}

}  // namespace
