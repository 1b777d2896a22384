/*
 * Runs the study plan client against a canned HTTP server in this process, with accounts and a
 * settable clock from the auth fixture. A test signs up, sets the server's reply, calls generate,
 * and then looks at the returned text or failure and at the request the server recorded. Covered
 * are the request's form and token, how replies turn into results or messages, the timeout, and
 * calls that fail without reaching the server.
 */
#include "platform/functions/StudyPlanClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include "common/Diagnostics.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/auth/AuthFixture.h"
#include "support/CannedHttpServer.h"

using namespace orv;
using orv::functions::StudyPlanClient;
using orv::test::await;
using orv::test::failureText;
using orv::test::CannedServer;

namespace {

class StudyPlanClientTest : public orv::test::AuthFixture {
 protected:
  // For calls expected to fail: gives back the failure's text so that a test can compare it
  // directly.
  QString generate(StudyPlanClient& client) { return failureText(client.generate(QStringLiteral("Plan NEET PG"))); }
  CannedServer server_;
};

TEST_F(StudyPlanClientTest, PostsThePromptWithAFreshBearerTokenAndReturnsTheText) {
  signUp();
  clock_->advance(10 * 60 * 1000);  // the session's first token is now old
  // The reply's text has spaces in front and a newline behind; the expected result below has
  // neither, so the client must trim it.
  server_.reply(200, R"({"result":{"text":"  [{\"date\":\"2026-03-11\"}]\n"}})");
  StudyPlanClient client(server_.url(), auth_.get());
  EXPECT_EQ(await(client.generate(QStringLiteral("Plan \"NEET PG\""))), QStringLiteral("[{\"date\":\"2026-03-11\"}]"));
  ASSERT_EQ(server_.requests.size(), 1u);
  const auto& r = server_.requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/generateStudyPlan");
  EXPECT_EQ(r.headers.value("content-type"), "application/json");
  ASSERT_TRUE(r.headers.value("authorization").startsWith("Bearer "));
  // Skips the seven characters of "Bearer " and verifies the rest with the accounts' own secret at
  // the clock's current time.
  const auto token = auth::verifyIdToken(QString::fromLatin1(r.headers.value("authorization").mid(7)),
                                         accounts_->tokenSecret(), clock_->nowMs());
  ASSERT_TRUE(token);
  // Token times are whole seconds, so the integer division drops the milliseconds: 1234567 becomes
  // 1234000. A token issued at sign-up would be ten minutes behind this value.
  EXPECT_EQ(token->issuedAtMs, clock_->nowMs() / 1000 * 1000);  // refreshed for the call
  EXPECT_EQ(QJsonDocument::fromJson(r.body).object(),
            (QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("prompt"), QStringLiteral("Plan \"NEET PG\"")}}}}));
}

TEST_F(StudyPlanClientTest, FailuresCarryTheServiceMessageOrTheStatus) {
  signUp();
  StudyPlanClient client(server_.url(), auth_.get());
  // An empty want marks a call that succeeds with an empty string. The 403 row has an error
  // message that is a number, not text, so the status is reported instead, as for the 503 body
  // that is not JSON.
  const struct {
    int status;
    QByteArray body;
    const char* want;
  } table[] = {
      {500, R"({"error":{"message":"Model quota exceeded","status":"INTERNAL"}})", "Failed to generate plan: Model quota exceeded"},
      {503, "Service Unavailable", "Failed to generate plan: HTTP 503"},
      {403, R"({"error":{"message":42}})", "Failed to generate plan: HTTP 403"},
      {200, "not json", "The plan service's reply is not a JSON object: "},
      {200, R"({"result":{}})", ""},
  };
  for (const auto& c : table) {
    server_.reply(c.status, c.body);
    if (*c.want)
      EXPECT_TRUE(generate(client).startsWith(QLatin1String(c.want))) << c.status << " " << c.want;
    else
      EXPECT_EQ(await(client.generate(QStringLiteral("p"))), QString());
  }
}

TEST_F(StudyPlanClientTest, NoReplyWithin120SecondsFails) {
  signUp();
  server_.silence();
  StudyPlanClient client(server_.url(), auth_.get());
  QString failure;
  bool done = false;
  // Not awaited, because the clock has to be moved while the call is still pending.
  client.generate(QStringLiteral("p")).then([&](const QString&) { done = true; },
                                            [&](const std::exception& e) {
                                              failure = errorText(e);
                                              done = true;
                                            });
  // The request must have arrived before the clock moves, so that the silence being timed is the
  // server's.
  ASSERT_TRUE(orv::test::waitUntil([&] { return server_.requests.size() == 1; }));
  // Stops one second short of the limit and lets events run, so a timeout that fires early would
  // show up in done. The next second lands exactly on the limit, which must already count as
  // expired.
  clock_->advance(StudyPlanClient::kTimeoutMs - 1000);
  orv::test::processEvents();
  EXPECT_FALSE(done);
  clock_->advance(1000);
  ASSERT_TRUE(orv::test::waitUntil([&] { return done; }));
  EXPECT_EQ(failure, QStringLiteral("Failed to reach plan service: no reply within 120 seconds"));
}

TEST_F(StudyPlanClientTest, NoUserNoAddressOrNoServer) {
  // Has to come before signUp, since the same auth object serves all three clients and is signed
  // in from then on.
  StudyPlanClient signedOut(server_.url(), auth_.get());
  EXPECT_EQ(generate(signedOut), QStringLiteral("You must be signed in to generate a plan."));
  signUp();
  StudyPlanClient unconfigured(QString(), auth_.get());
  EXPECT_EQ(generate(unconfigured),
            QStringLiteral("Failed to reach plan service: no address is configured (set studyPlanUrl in orvane.conf)"));
  // Listening on port 0 gets a free port from the system; closing it again leaves a port where a
  // connection is refused.
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  const quint16 port = closed.serverPort();
  closed.close();
  StudyPlanClient nobody(QStringLiteral("http://127.0.0.1:%1/x").arg(port), auth_.get());
  EXPECT_TRUE(generate(nobody).startsWith(QStringLiteral("Failed to reach plan service: Connection refused")));
  EXPECT_TRUE(server_.requests.empty());
}

}  // namespace
