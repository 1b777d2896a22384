#include "platform/backend/AccessRules.h"

#include "support/CloudFixture.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::errorCode;

namespace {

class AccessRulesTest : public orv::test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    // Documents the tests start from, written by the back end itself.
    server_ = &secondClient();
    Caller server;
    server.server = true;
    server_->setCaller(server);
    await(server_->set(QStringLiteral("users/alice"), Map{{QStringLiteral("name"), QStringLiteral("Alice")}}));
    await(server_->set(QStringLiteral("users/bob"), Map{{QStringLiteral("name"), QStringLiteral("Bob")}}));
    store().setAccessPolicy(std::make_shared<backend::AccessRules>());
  }
  void as(const QString& uid, QVariantMap claims = {}) {
    Caller c = orv::test::userCaller(uid);
    c.claims = std::move(claims);
    store().setCaller(c);
  }
  QString set(const QString& path, Map data, SetOptions options = {}) {
    return errorCode(store().set(path, std::move(data), std::move(options)));
  }
  QString update(const QString& path, Map data) { return errorCode(store().update(path, std::move(data))); }
  QString remove(const QString& path) { return errorCode(store().remove(path)); }
  QString read(const QString& path) { return errorCode(store().getDocument(path)); }

  const QString denied = QStringLiteral("permission-denied");
  EmbeddedDocumentStore* server_ = nullptr;
};

TEST_F(AccessRulesTest, UsersWriteOnlyTheirOwnDocuments) {
  as(QStringLiteral("alice"));
  EXPECT_EQ(set(QStringLiteral("users/alice"), Map{{QStringLiteral("bio"), QStringLiteral("hi")}}, SetOptions::Merge()), QString());
  EXPECT_EQ(set(QStringLiteral("users/alice/dailyStats/2026-03-10"), Map{{QStringLiteral("s"), 5}}), QString());
  EXPECT_EQ(remove(QStringLiteral("users/alice/dailyStats/2026-03-10")), QString());
  EXPECT_EQ(set(QStringLiteral("users/bob"), Map{{QStringLiteral("bio"), QStringLiteral("x")}}, SetOptions::Merge()), denied);
  EXPECT_EQ(set(QStringLiteral("users/bob/dailyStats/2026-03-10"), Map{{QStringLiteral("s"), 5}}), denied);
  EXPECT_EQ(remove(QStringLiteral("users/bob")), denied);
  EXPECT_EQ(read(QStringLiteral("users/bob")), QString());  // profiles are public
  // Signed out: reads yes, writes no.
  signIn(QString());
  EXPECT_EQ(read(QStringLiteral("users/bob")), QString());
  EXPECT_EQ(set(QStringLiteral("rooms/ABC123"), Map{{QStringLiteral("name"), QStringLiteral("r")}}), denied);
}

TEST_F(AccessRulesTest, PairingAndUnpairingWriteOnlyTheBuddyField) {
  as(QStringLiteral("bob"));
  const QString partner = QStringLiteral("studyPartnerId");
  // Accepting a request: both documents in one batch.
  WriteBatch pair;
  pair.set(QStringLiteral("users/bob"), Map{{partner, QStringLiteral("alice")}}, SetOptions::Merge());
  pair.set(QStringLiteral("users/alice"), Map{{partner, QStringLiteral("bob")}}, SetOptions::Merge());
  EXPECT_EQ(errorCode(store().commit(pair)), QString());
  EXPECT_EQ(set(QStringLiteral("users/alice"), Map{{partner, QStringLiteral("carol")}}, SetOptions::Merge()), denied);
  EXPECT_EQ(set(QStringLiteral("users/alice"), Map{{partner, QStringLiteral("bob")}, {QStringLiteral("coins"), 99}},
                SetOptions::Merge()),
            denied);
  // Unpairing removes the field only where it names the caller.
  EXPECT_EQ(update(QStringLiteral("users/alice"), Map{{partner, Value::deleteField()}}), QString());
  EXPECT_FALSE(await(store().getDocument(QStringLiteral("users/alice"))).has(partner));
  await(server_->update(QStringLiteral("users/alice"), Map{{partner, QStringLiteral("carol")}}));
  EXPECT_EQ(update(QStringLiteral("users/alice"), Map{{partner, Value::deleteField()}}), denied);
  // A refused write fails its whole batch.
  WriteBatch mixed;
  mixed.set(QStringLiteral("users/bob"), Map{{QStringLiteral("x"), 1}}, SetOptions::Merge());
  mixed.set(QStringLiteral("users/alice"), Map{{QStringLiteral("x"), 1}}, SetOptions::Merge());
  EXPECT_EQ(errorCode(store().commit(mixed)), denied);
  EXPECT_FALSE(await(store().getDocument(QStringLiteral("users/bob"))).has(QStringLiteral("x")));
}

TEST_F(AccessRulesTest, ARoomApprovalOnlyAddsToJoinedRooms) {
  await(server_->update(QStringLiteral("users/alice"), Map{{QStringLiteral("joinedRooms"), Value::fromStringList({QStringLiteral("OLD111")})}}));
  // bob administers the room he approves alice for.
  await(server_->set(QStringLiteral("rooms/NEW222"), Map{{QStringLiteral("adminId"), QStringLiteral("bob")}}));
  as(QStringLiteral("bob"));
  const QString rooms = QStringLiteral("joinedRooms");
  EXPECT_EQ(set(QStringLiteral("users/alice"), Map{{rooms, Value::arrayUnion({Value("NEW222")})}}, SetOptions::Merge()),
            QString());
  EXPECT_EQ(set(QStringLiteral("users/alice"), Map{{rooms, Value::arrayRemove({Value("OLD111")})}}, SetOptions::Merge()),
            denied);
  EXPECT_EQ(set(QStringLiteral("users/alice"), Map{{rooms, Value::fromStringList({QStringLiteral("NEW222")})}},
                SetOptions::Merge()),
            denied);
  // Not for a user who has no document.
  EXPECT_EQ(set(QStringLiteral("users/ghost"), Map{{rooms, Value::arrayUnion({Value("NEW222")})}}, SetOptions::Merge()),
            denied);
}

TEST_F(AccessRulesTest, ANudgeIsANewDocumentInTheSendersName) {
  as(QStringLiteral("bob"));
  const Map nudge{{QStringLiteral("fromId"), QStringLiteral("bob")}, {QStringLiteral("sentAt"), Value::serverTimestamp()}};
  QString added;
  EXPECT_NO_THROW(added = await(store().add(QStringLiteral("users/alice/nudges"), nudge)));
  EXPECT_EQ(errorCode(store().add(QStringLiteral("users/alice/nudges"), Map{{QStringLiteral("fromId"), QStringLiteral("carol")}})),
            denied);
  EXPECT_EQ(update(added, Map{{QStringLiteral("sentAt"), 0}}), denied);
  EXPECT_EQ(remove(added), denied);
  EXPECT_EQ(errorCode(store().add(QStringLiteral("users/alice/inbox"), nudge)), denied);
  as(QStringLiteral("alice"));
  EXPECT_EQ(remove(added), QString());  // the receiver's own document
}

TEST_F(AccessRulesTest, LeaderboardEntriesEndInTheWritersUid) {
  as(QStringLiteral("alice"));
  const Map entry{{QStringLiteral("totalSeconds"), 60}};
  for (const char* board : {"leaderboard_daily/2026-03-10", "leaderboard_weekly/2026-03-09", "leaderboard_monthly/2026-03"}) {
    const QString mine = QLatin1String(board) + QStringLiteral("_alice");
    const QString theirs = QLatin1String(board) + QStringLiteral("_bob");
    EXPECT_EQ(set(mine, entry, SetOptions::Merge()), QString()) << board;
    EXPECT_EQ(remove(mine), QString()) << board;
    EXPECT_EQ(set(theirs, entry), denied) << board;
    EXPECT_EQ(set(QLatin1String(board) + QStringLiteral("_xalice_bob"), entry), denied) << board;
  }
  await(server_->set(QStringLiteral("leaderboard_daily/2026-03-10_bob"), entry));
  EXPECT_EQ(remove(QStringLiteral("leaderboard_daily/2026-03-10_bob")), denied);
  EXPECT_EQ(read(QStringLiteral("leaderboard_daily/2026-03-10_bob")), QString());
}

TEST_F(AccessRulesTest, UsernamesAreReservedForTheOwnUidOnly) {
  as(QStringLiteral("alice"));
  const Map forAlice{{QStringLiteral("uid"), QStringLiteral("alice")}};
  EXPECT_EQ(set(QStringLiteral("usernames/ada"), forAlice), QString());
  EXPECT_EQ(set(QStringLiteral("usernames/bobby"), Map{{QStringLiteral("uid"), QStringLiteral("bob")}}), denied);
  as(QStringLiteral("bob"));
  EXPECT_EQ(remove(QStringLiteral("usernames/ada")), denied);
  EXPECT_EQ(set(QStringLiteral("usernames/ada"), Map{{QStringLiteral("uid"), QStringLiteral("bob")}}), denied);
  EXPECT_EQ(read(QStringLiteral("usernames/ada")), QString());
  as(QStringLiteral("alice"));
  EXPECT_EQ(remove(QStringLiteral("usernames/ada")), QString());
}

TEST_F(AccessRulesTest, ConfigAndAnnouncementsNeedTheAdminClaim) {
  const Map version{{QStringLiteral("minLeaderboardVersion"), QStringLiteral("1.2.0")}};
  const Map post{{QStringLiteral("title"), QStringLiteral("Hi")}};
  for (const QVariantMap& claims : {QVariantMap{}, QVariantMap{{QStringLiteral("admin"), QStringLiteral("true")}},
                                    QVariantMap{{QStringLiteral("admin"), false}}}) {
    as(QStringLiteral("alice"), claims);
    EXPECT_EQ(set(QStringLiteral("config/app"), version, SetOptions::Merge()), denied);
    EXPECT_EQ(read(QStringLiteral("config/app")), denied);
    EXPECT_EQ(errorCode(store().add(QStringLiteral("announcements"), post)), denied);
  }
  as(QStringLiteral("alice"), {{QStringLiteral("admin"), true}});
  EXPECT_EQ(set(QStringLiteral("config/app"), version, SetOptions::Merge()), QString());
  EXPECT_EQ(read(QStringLiteral("config/app")), QString());
  EXPECT_EQ(errorCode(store().add(QStringLiteral("announcements"), post)), QString());
  // Admins are still bound by the rules of user documents.
  EXPECT_EQ(set(QStringLiteral("users/bob"), Map{{QStringLiteral("x"), 1}}, SetOptions::Merge()), denied);
}

}  // namespace
