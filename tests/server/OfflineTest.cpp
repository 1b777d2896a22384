// The server's memory of the ids of committed writes.
#include <QWebSocket>

#include "platform/cloud/WireFormat.h"
#include "support/CloudFixture.h"
#include "support/ServerHarness.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::errorCode;
using orv::test::TestServer;

namespace {

class OfflineTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    ORV_REQUIRE_POSTGRES();
    server_ = std::make_unique<TestServer>(paths_.storeFile, *clock_);
    ASSERT_TRUE(server_->start());
    backEnd_ = server_->backEndClient();
  }
  void TearDown() override {
    clients_.clear();
    backEnd_.reset();
    server_.reset();
    ProfileTest::TearDown();
  }
  Map serverDoc(const QString& p) { return await(backEnd_->getDocument(p)).data; }

  std::unique_ptr<TestServer> server_;
  std::unique_ptr<NetworkDocumentStore> backEnd_;
  std::vector<std::unique_ptr<NetworkDocumentStore>> clients_;
};

}  // namespace

TEST_F(OfflineTest, TheServerDoesAWriteIdOnlyOnce) {
  QWebSocket raw;
  std::vector<Map> answers;
  QObject::connect(&raw, &QWebSocket::binaryMessageReceived, [&](const QByteArray& f) { answers.push_back(wire::decodeMessage(f)); });
  raw.open(server_->url());
  ASSERT_TRUE(test::waitUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }, 5000));
  const auto send = [&](const Map& m) { raw.sendBinaryMessage(wire::encodeMessage(m)); };
  send(Map{{"op", "hello"}, {"id", 0}, {"v", wire::kProtocolVersion}, {"service", TestServer::kServiceKey}});
  const Array bump = wire::encodeWrites({Write{Write::Kind::Set, "c/n", Map{{"n", Value::increment(1)}}, SetOptions::Merge()}});
  for (int id = 1; id <= 3; ++id) send(Map{{"op", "commit"}, {"id", id}, {"writes", bump}, {"wid", "w-1"}});
  send(Map{{"op", "commit"}, {"id", 4}, {"writes", bump}, {"wid", "w-2"}});
  send(Map{{"op", "commit"}, {"id", 5}, {"writes", bump}, {"wid", QString(65, 'x')}});
  ASSERT_TRUE(test::waitUntil([&] { return answers.size() >= 6; }, 5000));
  QHash<qint64, Map> byId;
  for (const Map& m : answers) byId.insert(wire::integer(m, "re"), m);
  EXPECT_TRUE(byId[1].value("ok").toBool());
  EXPECT_FALSE(byId[1].value("done").toBool());
  EXPECT_TRUE(byId[2].value("done").toBool()) << "a replay is answered as done";
  EXPECT_TRUE(byId[3].value("done").toBool());
  EXPECT_FALSE(byId[4].value("done").toBool());
  EXPECT_EQ(wire::text(byId[5], "code"), "invalid-argument");
  EXPECT_EQ(serverDoc("c/n").value("n"), Value(2)) << "w-1 once and w-2 once";

  // The ids outlive a server restart, and go after the window they are kept for.
  ASSERT_TRUE(server_->restart());
  backEnd_ = server_->backEndClient();
  answers.clear();
  raw.open(server_->url());
  ASSERT_TRUE(test::waitUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }, 5000));
  send(Map{{"op", "hello"}, {"id", 0}, {"v", wire::kProtocolVersion}, {"service", TestServer::kServiceKey}});
  send(Map{{"op", "commit"}, {"id", 1}, {"writes", bump}, {"wid", "w-1"}});
  ASSERT_TRUE(test::waitUntil([&] { return answers.size() >= 2; }, 5000));
  EXPECT_TRUE(answers.back().value("done").toBool());
  clock_->advance(server::PgDocumentEngine::kWriteIdKeptMs + 2 * 3600 * 1000);
  send(Map{{"op", "commit"}, {"id", 2}, {"writes", bump}, {"wid", "w-1"}});
  ASSERT_TRUE(test::waitUntil([&] { return answers.size() >= 3; }, 5000));
  EXPECT_TRUE(answers.back().value("ok").toBool());
  EXPECT_FALSE(answers.back().value("done").toBool()) << "pruned after its window";
  EXPECT_EQ(serverDoc("c/n").value("n"), Value(3));
}
