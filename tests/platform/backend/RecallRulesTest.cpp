// The back end's rules for shared decks: readable by the members of the chat
// it was shared into, created once by such a member, never changed; each rule
// tried by a member, by another signed-in user and by a signed-out client.
#include "platform/backend/AccessRules.h"
#include "support/CloudFixture.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::errorCode;

namespace {

class RecallRulesTest : public orv::test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    EmbeddedDocumentStore& server = backEndStore();
    // ana and ben are buddies (pair "ana_ben"); ana and cy sit in room ABC123; dee is nobody's.
    await(server.set(QStringLiteral("users/ana"), Map{{"studyPartnerId", "ben"}}));
    await(server.set(QStringLiteral("users/ben"), Map{{"studyPartnerId", "ana"}}));
    await(server.set(QStringLiteral("users/dee"), Map{{"studyPartnerId", "ana"}}));  // a one-sided claim
    await(server.set(QStringLiteral("rooms/ABC123"), Map{{"name", "Night owls"}, {"adminId", "ana"}}));
    await(server.set(QStringLiteral("rooms/ABC123/participants/ana"), Map{{"name", "Ana"}}));
    await(server.set(QStringLiteral("rooms/ABC123/participants/cy"), Map{{"name", "Cy"}}));
  }
  static Map share(const QString& type, const QString& id) {
    return Map{{"name", "Cardio"},
               {"targetChat", Map{{"type", type}, {"id", id}}},
               {"cardsPerSession", 10},
               {"expiresAt", Timestamp::fromMs(1'800'000'000'000)},
               {"cards", Array{Value(Map{{"frontContent", "[]"}, {"backContent", "[]"}})}}};
  }
  QString set(const QString& path, Map data) { return errorCode(store().set(path, std::move(data))); }
  QString get(const QString& path) { return errorCode(store().getDocument(path)); }
  const QString denied = QStringLiteral("permission-denied");
};

}  // namespace

TEST_F(RecallRulesTest, ABuddyDeckIsWrittenOnceByOneOfThePairAndReadByThePairOnly) {
  signIn("ana");
  EXPECT_EQ(set("shared_decks/d1", share("partner", "ana_ben")), QString());
  EXPECT_EQ(get("shared_decks/d1"), QString());
  EXPECT_EQ(set("shared_decks/d1", share("partner", "ana_ben")), denied);               // written once
  EXPECT_EQ(errorCode(store().update("shared_decks/d1", Map{{"name", "x"}})), denied);
  EXPECT_EQ(errorCode(store().remove("shared_decks/d1")), denied);
  EXPECT_EQ(set("shared_decks/d2", share("partner", "ana_cy")), denied);                // not her pair
  Map extra = share("partner", "ana_ben");
  extra.set("authorNote", "hi");
  EXPECT_EQ(set("shared_decks/d3", extra), denied);                                     // not a share's fields
  signIn("ben");
  EXPECT_EQ(get("shared_decks/d1"), QString());
  signIn("dee");  // claims ana as buddy, but the pair id names ben
  EXPECT_EQ(get("shared_decks/d1"), denied);
  EXPECT_EQ(set("shared_decks/d4", share("partner", "ana_dee")), denied);  // ana is not paired with her
  signIn(QString());
  EXPECT_EQ(get("shared_decks/d1"), denied);
  EXPECT_EQ(set("shared_decks/d5", share("partner", "ana_ben")), denied);
}

TEST_F(RecallRulesTest, ARoomDeckIsWrittenAndReadByTheRoomsMembersOnly) {
  signIn("ana");
  EXPECT_EQ(set("shared_decks/r1", share("room", "ABC123")), QString());
  EXPECT_EQ(set("shared_decks/r2", share("room", "ZZZ999")), denied);  // no such room
  EXPECT_EQ(set("shared_decks/r3", share("chat", "ABC123")), denied);  // no such chat kind
  signIn("cy");
  EXPECT_EQ(get("shared_decks/r1"), QString());
  signIn("ben");  // ana's buddy, but not in the room
  EXPECT_EQ(get("shared_decks/r1"), denied);
  EXPECT_EQ(set("shared_decks/r4", share("room", "ABC123")), denied);
  EXPECT_EQ(errorCode(store().getQuery(Query(QStringLiteral("shared_decks")))), denied);  // no listing
  EXPECT_EQ(get("shared_decks/none"), QString());  // a missing one is found missing
  signIn(QString());
  EXPECT_EQ(get("shared_decks/r1"), denied);
  EXPECT_EQ(get("shared_decks/none"), denied);
}
