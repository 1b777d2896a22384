// The back end's access rules, tried through the client API as the app's
// clients meet them: alice (the owner), bob (another signed-in user) and a
// signed-out client, each with its own verified ID token. The study buddy's
// rules have their own test (BuddyRulesTest.cpp).
#include <QDateTime>
#include <QTimeZone>

#include "platform/auth/AuthCrypto.h"
#include "platform/backend/AccessRules.h"
#include "support/CloudFixture.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::errorCode;

namespace {

const QString denied = QStringLiteral("permission-denied");
const QString ok;

class AccessRulesTest : public orv::test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    // Profiles with their reserved usernames (as the username change leaves them).
    for (const char* who : {"alice", "bob"}) {
      const QString uid = QLatin1String(who);
      await(backEnd().set(QStringLiteral("users/") + uid, Map{{QStringLiteral("username"), uid}}));
      await(backEnd().set(QStringLiteral("usernames/") + uid, Map{{QStringLiteral("uid"), uid}}));
    }
  }
  EmbeddedDocumentStore& alice() { return clientFor(QStringLiteral("alice")); }
  EmbeddedDocumentStore& bob() { return clientFor(QStringLiteral("bob")); }
  // Signed out (store() is never signed in here).
  EmbeddedDocumentStore& nobody() { return store(); }
  // The back end's own store, for documents only it writes.
  EmbeddedDocumentStore& backEnd() { return backEndStore(); }

  static QString set(DocumentStore& s, const QString& path, Map data, SetOptions options = {}) {
    return errorCode(s.set(path, std::move(data), std::move(options)));
  }
  static QString merge(DocumentStore& s, const QString& path, Map data) { return set(s, path, std::move(data), SetOptions::Merge()); }
  static QString update(DocumentStore& s, const QString& path, Map data) { return errorCode(s.update(path, std::move(data))); }
  static QString remove(DocumentStore& s, const QString& path) { return errorCode(s.remove(path)); }
  static QString read(DocumentStore& s, const QString& path) { return errorCode(s.getDocument(path)); }
  static QString list(DocumentStore& s, const QString& collection) { return errorCode(s.getQuery(Query(collection))); }
  static Map data(DocumentStore& s, const QString& path) { return await(s.getDocument(path)).data; }
};

TEST_F(AccessRulesTest, EachUsersOwnDocumentsAreTheirsAlone) {
  // Every sub-collection of users/{uid} the app keeps; day totals are shown on
  // profiles, so other users read them (their total only).
  struct Case {
    const char* path;
    bool othersRead;
  };
  const Case cases[] = {
      {"users/alice/dailyStats/2026-03-10", true}, {"users/alice/daily_stats/2026-03-10", true},
      {"users/alice/study_sessions/s1", false},    {"users/alice/subjects/sub1", false},
      {"users/alice/subjectStats/x", false},       {"users/alice/breaks/b1", false},
      {"users/alice/currentSession/state", false}, {"users/alice/todos/t1", false},
      {"users/alice/gt_reviews/g1", false},        {"users/alice/recall_cards/c1", false},
      {"users/alice/recall_decks/d1", false},      {"users/alice/recall_folders/f1", false},
  };
  const Map doc{{QStringLiteral("totalSeconds"), 60}, {QStringLiteral("note"), QStringLiteral("private")}};
  for (const Case& c : cases) {
    const QString path = QLatin1String(c.path);
    const QString collection = path.section(QLatin1Char('/'), 0, -2);
    EXPECT_EQ(set(alice(), path, doc), ok) << c.path;
    EXPECT_EQ(read(alice(), path), ok) << c.path;
    EXPECT_EQ(list(alice(), collection), ok) << c.path;
    EXPECT_EQ(set(bob(), path, doc), denied) << c.path;
    EXPECT_EQ(merge(bob(), path, Map{{QStringLiteral("x"), 1}}), denied) << c.path;
    EXPECT_EQ(remove(bob(), path), denied) << c.path;
    EXPECT_EQ(read(nobody(), path), denied) << c.path;
    EXPECT_EQ(set(nobody(), path, doc), denied) << c.path;
    if (c.othersRead) {
      EXPECT_EQ(data(bob(), path), (Map{{QStringLiteral("totalSeconds"), 60}})) << c.path;
      EXPECT_EQ(list(bob(), collection), ok) << c.path;
    } else {
      EXPECT_EQ(read(bob(), path), denied) << c.path;
      EXPECT_EQ(list(bob(), collection), denied) << c.path;
    }
    EXPECT_EQ(remove(alice(), path), ok) << c.path;
  }
  // The inbox is the back end's: its owner reads it and writes nothing there.
  const QString inbox = QStringLiteral("users/alice/inbox/i1");
  await(backEnd().set(inbox, Map{{QStringLiteral("title"), QStringLiteral("Support replied to your ticket")}}));
  EXPECT_EQ(read(alice(), inbox), ok);
  EXPECT_EQ(list(alice(), QStringLiteral("users/alice/inbox")), ok);
  EXPECT_EQ(set(alice(), QStringLiteral("users/alice/inbox/i2"), Map{{QStringLiteral("title"), QStringLiteral("Support replied")}}),
            denied);
  EXPECT_EQ(merge(alice(), inbox, Map{{QStringLiteral("body"), QStringLiteral("forged")}}), denied);
  EXPECT_EQ(read(bob(), inbox), denied);
  EXPECT_EQ(set(bob(), inbox, doc), denied);
  EXPECT_EQ(read(nobody(), inbox), denied);
  // A sub-collection nobody named is refused even to its owner.
  EXPECT_EQ(set(alice(), QStringLiteral("users/alice/anything/x"), doc), denied);
  // A collection-group query reaching other users' documents is refused.
  await(alice().set(QStringLiteral("users/alice/recall_cards/c1"), doc));
  EXPECT_EQ(await(alice().getQuery(Query::collectionGroup(QStringLiteral("recall_cards")))).size(), 1);
  await(bob().set(QStringLiteral("users/bob/recall_cards/c2"), doc));
  EXPECT_EQ(errorCode(alice().getQuery(Query::collectionGroup(QStringLiteral("recall_cards")))), denied);
}

TEST_F(AccessRulesTest, OthersSeeThePublicProfileOnly) {
  await(alice().set(QStringLiteral("users/alice"),
                    Map{{QStringLiteral("username"), QStringLiteral("alice")},
                        {QStringLiteral("bio"), QStringLiteral("hi")},
                        {QStringLiteral("email"), QStringLiteral("alice@example.com")},
                        {QStringLiteral("joinedRooms"), Value::fromStringList({QStringLiteral("ROOM01")})},
                        {QStringLiteral("preferences"), Map{{QStringLiteral("synapseScore"), 40}, {QStringLiteral("theme"), QStringLiteral("dark")}}},
                        {QStringLiteral("synapseScoreClock"), clock_->nowMs()}}));
  const Map shown{{QStringLiteral("username"), QStringLiteral("alice")},
                  {QStringLiteral("bio"), QStringLiteral("hi")},
                  {QStringLiteral("preferences"), Map{{QStringLiteral("synapseScore"), 40}}}};
  EXPECT_EQ(data(bob(), QStringLiteral("users/alice")), shown);
  EXPECT_EQ(data(alice(), QStringLiteral("users/alice")).size(), 6);
  EXPECT_EQ(data(adminClient(), QStringLiteral("users/alice")).size(), 6);
  EXPECT_EQ(read(nobody(), QStringLiteral("users/alice")), denied);
  // Queries match on what the caller sees: a hidden field cannot be probed.
  const Query byMail = Query(QStringLiteral("users")).whereEqual(QStringLiteral("email"), Value("alice@example.com"));
  EXPECT_EQ(await(bob().getQuery(byMail)).size(), 0);
  const QuerySnapshot byName = await(bob().getQuery(Query(QStringLiteral("users")).whereEqual(QStringLiteral("bio"), Value("hi"))));
  ASSERT_EQ(byName.size(), 1);
  EXPECT_EQ(byName.docs[0].data, shown);
  // Listeners too.
  QObject ctx;
  std::optional<Map> heard;
  auto reg = bob().listenDocument(QStringLiteral("users/alice"), &ctx, [&](const DocumentSnapshot& d) { heard = d.data; });
  ASSERT_TRUE(test::waitUntil([&] { return heard.has_value(); }));
  EXPECT_EQ(*heard, shown);
}

TEST_F(AccessRulesTest, FieldsOnlyTheBackEndWritesAreRefusedFromClients) {
  // Moderation and admin rights, and the statistics no client writes (the
  // profile only reads them).
  for (const char* field : {"isPermaBanned", "roomBanUntil", "isAdmin", "admin", "lifetimeSeconds", "longestSessionSeconds",
                            "currentStreak", "topStreak"}) {
    EXPECT_EQ(merge(alice(), QStringLiteral("users/alice"), Map{{QLatin1String(field), true}}), denied) << field;
    EXPECT_EQ(merge(alice(), QStringLiteral("users/alice"), Map{{QLatin1String(field), 1000000000}}), denied) << field;
    EXPECT_EQ(set(alice(), QStringLiteral("users/newcomer"), Map{{QLatin1String(field), true}}), denied) << field;
    EXPECT_EQ(merge(bob(), QStringLiteral("users/alice"), Map{{QLatin1String(field), 1}}), denied) << field;
    EXPECT_EQ(merge(nobody(), QStringLiteral("users/alice"), Map{{QLatin1String(field), 1}}), denied) << field;
  }
  // What the back end stored stays through the owner's other writes.
  await(backEnd().update(QStringLiteral("users/alice"), Map{{QStringLiteral("currentStreak"), 12}, {QStringLiteral("topStreak"), 30}}));
  EXPECT_EQ(merge(alice(), QStringLiteral("users/alice"), Map{{QStringLiteral("bio"), QStringLiteral("streaking")}}), ok);
  EXPECT_EQ(merge(alice(), QStringLiteral("users/alice"), Map{{QStringLiteral("currentStreak"), 13}}), denied);
  EXPECT_EQ(update(alice(), QStringLiteral("users/alice"), Map{{QStringLiteral("topStreak"), Value::deleteField()}}), denied);
  // Once the back end banned her, she cannot lift it; her other writes go on.
  await(backEnd().update(QStringLiteral("users/alice"), Map{{QStringLiteral("isPermaBanned"), true}}));
  EXPECT_EQ(update(alice(), QStringLiteral("users/alice"), Map{{QStringLiteral("isPermaBanned"), Value::deleteField()}}), denied);
  EXPECT_EQ(set(alice(), QStringLiteral("users/alice"), Map{{QStringLiteral("username"), QStringLiteral("alice")}}), denied);
  EXPECT_EQ(merge(alice(), QStringLiteral("users/alice"), Map{{QStringLiteral("bio"), QStringLiteral("still me")}}), ok);
  EXPECT_EQ(data(alice(), QStringLiteral("users/alice")).value(QStringLiteral("isPermaBanned")), Value(true));
  // The owner's own deletion of the user document (account removal) is allowed.
  EXPECT_EQ(remove(alice(), QStringLiteral("users/alice")), ok);
}

// The score grows only by what a day of studying can earn (2,160 points),
// and each gain moves synapseScoreClock by its points' time (40 s a point);
// the clock runs at most a day ahead, and a score without one starts two
// days back. Falls are free.
TEST_F(AccessRulesTest, TheScoreGrowsOnlyByWhatTheDaysCanEarn) {
  const QString me = QStringLiteral("users/alice");
  const qint64 now = clock_->nowMs(), day = 86400000, perPoint = 40000;
  auto score = [](qint64 points, std::optional<qint64> clock) {
    Map m{{QStringLiteral("synapseScore"), points}, {QStringLiteral("preferences"), Map{{QStringLiteral("synapseScore"), points}}}};
    if (clock) m.set(QStringLiteral("synapseScoreClock"), *clock);
    return m;
  };
  EXPECT_EQ(merge(alice(), me, score(30, std::nullopt)), denied);                 // a gain without its time
  EXPECT_EQ(merge(alice(), me, score(1000000000, now + day)), denied);            // the time does not cover it
  EXPECT_EQ(merge(alice(), me, Map{{QStringLiteral("preferences"), Map{{QStringLiteral("synapseScore"), 5000}}}}), denied);
  EXPECT_EQ(merge(alice(), me, score(30, now - day + 30 * perPoint)), ok);       // two days back, one of them used
  const qint64 clock = now - day + 30 * perPoint;
  EXPECT_EQ(merge(alice(), me, score(30 + 2160, clock + 2160 * perPoint)), ok);   // a whole day's most
  EXPECT_EQ(merge(alice(), me, score(30 + 4320, clock + 4320 * perPoint)), denied);  // a second one at once
  EXPECT_EQ(merge(alice(), me, score(2000, std::nullopt)), ok);                    // a fall needs no time
  EXPECT_EQ(merge(alice(), me, score(2001, clock)), denied);                       // the clock never goes back
  EXPECT_EQ(update(alice(), me, Map{{QStringLiteral("synapseScoreClock"), Value::deleteField()}}), denied);
  clock_->advance(day);  // a day later, a day's points more
  EXPECT_EQ(merge(alice(), me, score(2000 + 2160, clock + 4320 * perPoint)), ok);
  EXPECT_EQ(merge(alice(), me, score(0, std::nullopt)), ok);  // a season's reset
  // Nobody else moves alice's score.
  EXPECT_EQ(merge(bob(), me, score(10, now + day)), denied);
  EXPECT_EQ(merge(nobody(), me, score(10, now + day)), denied);
}

// A day document holds what the day could have had by now (2026-03-10 09:00).
TEST_F(AccessRulesTest, DayDocumentsHoldAtMostTheDaysSecondsSoFar) {
  for (const char* days : {"dailyStats", "daily_stats"}) {
    const QString base = QStringLiteral("users/alice/") + QLatin1String(days) + QLatin1Char('/');
    auto total = [](qint64 seconds) { return Map{{QStringLiteral("totalSeconds"), seconds}}; };
    EXPECT_EQ(merge(alice(), base + "2026-03-09", total(86400)), ok) << days;
    EXPECT_EQ(merge(alice(), base + "2026-03-10", total(32400)), ok) << days;
    EXPECT_EQ(merge(alice(), base + "2026-03-10", total(86400)), denied) << days;
    EXPECT_EQ(merge(alice(), base + "2026-03-09", total(1000000000)), denied) << days;
    EXPECT_EQ(merge(alice(), base + "2026-03-09", total(-5)), denied) << days;
    EXPECT_EQ(merge(alice(), base + "2099-01-01", total(60)), denied) << days;
    EXPECT_EQ(merge(alice(), base + "2026-03-09", Map{{QStringLiteral("longestSession"), 200000}}), denied) << days;
  }
}

TEST_F(AccessRulesTest, LeaderboardEntriesAreTheCallersOwnAndWithinThePeriod) {
  struct Board {
    const char* path;  // the entry of alice
    const char* keyField;
    const char* key;
    qint64 most;  // the period's length in seconds
    const char* at;  // UTC, just after the period ended everywhere
  };
  const Board boards[] = {
      {"leaderboard_daily/2026-03-10_alice", "dateStr", "2026-03-10", 86400, "2026-03-11T16:00:00Z"},
      {"leaderboard_weekly/2026-03-09_alice", "weekStr", "2026-03-09", 7 * 86400, "2026-03-16T16:00:00Z"},
      {"leaderboard_monthly/2026-02_alice", "monthStr", "2026-02", 28 * 86400, "2026-03-01T16:00:00Z"},
  };
  for (const Board& b : boards) {
    clock_->setNow(QDateTime::fromString(QLatin1String(b.at), Qt::ISODate));
    const QString path = QLatin1String(b.path);
    auto entry = [&](Map changes) {
      Map e{{QStringLiteral("uid"), QStringLiteral("alice")},       {QStringLiteral("name"), QStringLiteral("alice")},
            {QString::fromLatin1(b.keyField), QString::fromLatin1(b.key)}, {QStringLiteral("totalSeconds"), b.most},
            {QStringLiteral("photoUrl"), QString()},               {QStringLiteral("appVersion"), QStringLiteral("1.0.0")},
            {QStringLiteral("timestamp"), Value::serverTimestamp()}};
      for (const auto& [k, v] : changes) e.set(k, v);
      return e;
    };
    EXPECT_EQ(set(alice(), path, entry({})), ok) << b.path;
    const std::pair<const char*, Map> bad[] = {
        {"over the period", Map{{QStringLiteral("totalSeconds"), b.most + 1}}},
        {"negative", Map{{QStringLiteral("totalSeconds"), -1}}},
        {"not whole", Map{{QStringLiteral("totalSeconds"), 60.5}}},
        {"someone else's uid", Map{{QStringLiteral("uid"), QStringLiteral("bob")}}},
        {"someone else's username", Map{{QStringLiteral("name"), QStringLiteral("Bob")}}},
        {"another period", Map{{QString::fromLatin1(b.keyField), QStringLiteral("2026-01-05")}}},
        {"an unknown field", Map{{QStringLiteral("verified"), true}}},
    };
    for (const auto& [why, changes] : bad) EXPECT_EQ(set(alice(), path, entry(changes)), denied) << b.path << ": " << why;
    EXPECT_EQ(read(bob(), path), ok) << b.path;
    EXPECT_EQ(read(nobody(), path), denied) << b.path;
    EXPECT_EQ(set(bob(), path, entry({})), denied) << b.path;
    EXPECT_EQ(remove(bob(), path), denied) << b.path;
    const QString bobs = path.left(path.size() - 5) + QStringLiteral("bob");
    EXPECT_EQ(set(alice(), bobs, entry({})), denied) << b.path;
    EXPECT_EQ(remove(alice(), path), ok) << b.path;
  }
  // A period's total is at most the time it has had so far, for a period
  // that has begun and is not long over: at 09:00 of 2026-03-10 (local, in
  // the zone furthest ahead at most 23 hours), never a whole day.
  clock_->setNow(QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()));
  auto entry = [](const char* key, qint64 total) {
    return Map{{QStringLiteral("uid"), QStringLiteral("alice")}, {QStringLiteral("dateStr"), QString::fromLatin1(key)},
               {QStringLiteral("totalSeconds"), total}, {QStringLiteral("appVersion"), QStringLiteral("1.0.0")}};
  };
  EXPECT_EQ(set(alice(), QStringLiteral("leaderboard_daily/2026-03-10_alice"), entry("2026-03-10", 32400)), ok);
  EXPECT_EQ(set(alice(), QStringLiteral("leaderboard_daily/2026-03-10_alice"), entry("2026-03-10", 86400)), denied);
  EXPECT_EQ(set(alice(), QStringLiteral("leaderboard_daily/2026-03-09_alice"), entry("2026-03-09", 86400)), ok);  // the rollover's
  EXPECT_EQ(set(alice(), QStringLiteral("leaderboard_daily/2099-01-01_alice"), entry("2099-01-01", 60)), denied);
  EXPECT_EQ(set(alice(), QStringLiteral("leaderboard_daily/2025-01-01_alice"), entry("2025-01-01", 60)), denied);
  EXPECT_EQ(set(alice(), QStringLiteral("leaderboard_weekly/2026-03-09_alice"),
                Map{{QStringLiteral("uid"), QStringLiteral("alice")}, {QStringLiteral("weekStr"), QStringLiteral("2026-03-09")},
                    {QStringLiteral("totalSeconds"), 2 * 86400}, {QStringLiteral("appVersion"), QStringLiteral("1.0.0")}}),
            denied);  // the week began yesterday
  EXPECT_EQ(set(alice(), QStringLiteral("leaderboard_monthly/2026-03_alice"),
                Map{{QStringLiteral("uid"), QStringLiteral("alice")}, {QStringLiteral("monthStr"), QStringLiteral("2026-03")},
                    {QStringLiteral("totalSeconds"), 10 * 86400}, {QStringLiteral("appVersion"), QStringLiteral("1.0.0")}}),
            denied);  // the tenth day of the month has not ended
  // A week key must be a Monday, a day key a date.
  EXPECT_EQ(set(alice(), QStringLiteral("leaderboard_weekly/2026-03-10_alice"),
                Map{{QStringLiteral("uid"), QStringLiteral("alice")}, {QStringLiteral("weekStr"), QStringLiteral("2026-03-10")},
                    {QStringLiteral("totalSeconds"), 1}}),
            denied);
  EXPECT_EQ(set(alice(), QStringLiteral("leaderboard_daily/soon_alice"),
                Map{{QStringLiteral("uid"), QStringLiteral("alice")}, {QStringLiteral("dateStr"), QStringLiteral("soon")},
                    {QStringLiteral("totalSeconds"), 1}}),
            denied);
}

// A username change as the profile makes it: the profile, the count of the
// month and the reservations in one commit.
WriteBatch usernameChange(const QString& uid, const QString& from, const QString& to, const QString& month) {
  WriteBatch b;
  b.set(QStringLiteral("users/") + uid,
        Map{{QStringLiteral("username"), to},
            {QStringLiteral("lastUsernameChange"), Value::serverTimestamp()},
            {QStringLiteral("usernameChanges"), Map{{month, Value::increment(1)}}}},
        SetOptions::Merge());
  if (!from.isEmpty()) b.remove(QStringLiteral("usernames/") + from.toLower());
  b.set(QStringLiteral("usernames/") + to.toLower(), Map{{QStringLiteral("uid"), uid}});
  return b;
}

TEST_F(AccessRulesTest, AUsernameIsTheCallersOwnReservationCountedAtMostTwiceAMonth) {
  const QString month = QStringLiteral("2026-03");
  auto commit = [](DocumentStore& s, WriteBatch b) { return errorCode(s.commit(std::move(b))); };
  EXPECT_EQ(commit(alice(), usernameChange("alice", "alice", "Ada", month)), ok);
  EXPECT_EQ(read(bob(), QStringLiteral("usernames/ada")), ok);
  EXPECT_EQ(read(nobody(), QStringLiteral("usernames/ada")), denied);
  // Another user's name in one's profile, or a reservation for someone else.
  EXPECT_EQ(merge(bob(), QStringLiteral("users/bob"), Map{{QStringLiteral("username"), QStringLiteral("Ada")}}), denied);
  EXPECT_EQ(commit(bob(), usernameChange("bob", "bob", "ada", month)), denied);
  EXPECT_EQ(set(alice(), QStringLiteral("usernames/bobby"), Map{{QStringLiteral("uid"), QStringLiteral("bob")}}), denied);
  EXPECT_EQ(remove(bob(), QStringLiteral("usernames/ada")), denied);
  // Reservations beside the profile's name: none kept, none taken.
  EXPECT_EQ(set(bob(), QStringLiteral("usernames/spare1"), Map{{QStringLiteral("uid"), QStringLiteral("bob")}}), denied);
  WriteBatch keepOld = usernameChange("bob", QString(), "bobby", month);
  EXPECT_EQ(commit(bob(), std::move(keepOld)), denied);  // "bob" still held
  // The month's count: by one, at most two, never set back.
  EXPECT_EQ(commit(bob(), usernameChange("bob", "bob", "bobby", QStringLiteral("2031-01"))), denied);  // another month
  EXPECT_EQ(commit(alice(), usernameChange("alice", "ada", "Ada2", month)), ok);
  EXPECT_EQ(commit(alice(), usernameChange("alice", "ada2", "Ada3", month)), denied);  // a third this month
  EXPECT_EQ(merge(alice(), QStringLiteral("users/alice"), Map{{QStringLiteral("usernameChanges"), Map{{month, 0}}}}), denied);
  EXPECT_EQ(commit(nobody(), usernameChange("bob", "bob", "bobby", month)), denied);
  // A change the month does not count; a removal is counted too.
  WriteBatch uncounted;
  uncounted.set(QStringLiteral("users/bob"), Map{{QStringLiteral("username"), QStringLiteral("bobby")}}, SetOptions::Merge());
  uncounted.remove(QStringLiteral("usernames/bob"));
  uncounted.set(QStringLiteral("usernames/bobby"), Map{{QStringLiteral("uid"), QStringLiteral("bob")}});
  EXPECT_EQ(commit(bob(), std::move(uncounted)), denied);
  EXPECT_EQ(merge(bob(), QStringLiteral("users/bob"), Map{{QStringLiteral("username"), QStringLiteral("BOB")}}), denied);
  EXPECT_EQ(update(bob(), QStringLiteral("users/bob"), Map{{QStringLiteral("username"), Value::deleteField()}}), denied);
  EXPECT_EQ(commit(bob(), usernameChange("bob", "bob", "BOB", month)), ok);  // a change of case counts as well
  EXPECT_EQ(remove(alice(), QStringLiteral("usernames/ada2")), denied);  // the profile's own name stays reserved
}

TEST_F(AccessRulesTest, ConfigAnnouncementsAndPacksAreForAdminsToWrite) {
  const Map version{{QStringLiteral("minLeaderboardVersion"), QStringLiteral("1.2.0")}};
  const Map post{{QStringLiteral("title"), QStringLiteral("Hi")}};
  const Map pack{{QStringLiteral("name"), QStringLiteral("Sprout")}, {QStringLiteral("price"), 300}};
  auto& admin = adminClient();
  EXPECT_EQ(set(admin, QStringLiteral("config/app"), version), ok);
  EXPECT_EQ(errorCode(admin.add(QStringLiteral("announcements"), post)), ok);
  EXPECT_EQ(set(admin, QStringLiteral("orvyPacks/sprout"), pack), ok);
  // Not a signed-in user, not a claim that only looks like admin's.
  auto& pretender = clientFor(QStringLiteral("carol"), {{QStringLiteral("admin"), QStringLiteral("true")}});
  for (EmbeddedDocumentStore* s : {&bob(), &pretender, &nobody()}) {
    EXPECT_EQ(merge(*s, QStringLiteral("config/app"), version), denied);
    EXPECT_EQ(errorCode(s->add(QStringLiteral("announcements"), post)), denied);
    EXPECT_EQ(merge(*s, QStringLiteral("orvyPacks/sprout"), Map{{QStringLiteral("price"), 0}}), denied);
    EXPECT_EQ(remove(*s, QStringLiteral("orvyPacks/sprout")), denied);
  }
  EXPECT_EQ(data(bob(), QStringLiteral("orvyPacks/sprout")).value(QStringLiteral("price")), Value(300));
  EXPECT_EQ(list(bob(), QStringLiteral("announcements")), ok);
  EXPECT_EQ(read(nobody(), QStringLiteral("config/app")), ok);  // read before sign-in
  EXPECT_EQ(list(nobody(), QStringLiteral("announcements")), denied);
  EXPECT_EQ(read(nobody(), QStringLiteral("orvyPacks/sprout")), denied);
  // Admins are still bound by the rules of user documents.
  EXPECT_EQ(merge(admin, QStringLiteral("users/bob"), Map{{QStringLiteral("x"), 1}}), denied);
}

TEST_F(AccessRulesTest, ARoomApprovalAddsOnlyRoomsTheCallerAdministers) {
  const QString rooms = QStringLiteral("joinedRooms");
  await(alice().update(QStringLiteral("users/alice"), Map{{rooms, Value::fromStringList({QStringLiteral("OLD111")})}}));
  await(backEnd().set(QStringLiteral("rooms/NEW222"), Map{{QStringLiteral("adminId"), QStringLiteral("bob")}, {QStringLiteral("participantCount"), 0}}));
  await(backEnd().set(QStringLiteral("rooms/HIS333"), Map{{QStringLiteral("adminId"), QStringLiteral("carol")}}));
  // Alone, without the request it answers and the seat it gives, an approval is refused.
  EXPECT_EQ(merge(bob(), QStringLiteral("users/alice"), Map{{rooms, Value::arrayUnion({Value("NEW222")})}}), denied);
  auto approve = [&](DocumentStore& s, const QString& code, const QString& uid, Value joined) {
    WriteBatch b;
    b.update(QStringLiteral("rooms/%1/requests/%2").arg(code, uid), Map{{QStringLiteral("status"), QStringLiteral("approved")}});
    b.set(QStringLiteral("rooms/%1/participants/%2").arg(code, uid), Map{{QStringLiteral("name"), uid}});
    b.update(QStringLiteral("rooms/") + code, Map{{QStringLiteral("participantCount"), Value::increment(1)}});
    b.set(QStringLiteral("users/") + uid, Map{{rooms, std::move(joined)}}, SetOptions::Merge());
    return errorCode(s.commit(std::move(b)));
  };
  for (const char* uid : {"alice", "ghost"})
    for (const char* code : {"NEW222", "HIS333"})
      await(backEnd().set(QStringLiteral("rooms/%1/requests/%2").arg(QLatin1String(code), QLatin1String(uid)),
                          Map{{QStringLiteral("userId"), QString::fromLatin1(uid)}, {QStringLiteral("status"), QStringLiteral("pending")}}));
  EXPECT_EQ(approve(bob(), "HIS333", "alice", Value::arrayUnion({Value("HIS333")})), denied);
  EXPECT_EQ(approve(bob(), "NEW222", "alice", Value::fromStringList({QStringLiteral("NEW222")})), denied);  // drops OLD111
  EXPECT_EQ(approve(nobody(), "NEW222", "alice", Value::arrayUnion({Value("NEW222")})), denied);
  EXPECT_EQ(approve(bob(), "NEW222", "alice", Value::arrayUnion({Value("NEW222")})), ok);
  // A user who has no document gets one holding the room.
  EXPECT_EQ(approve(bob(), "NEW222", "ghost", Value::arrayUnion({Value("NEW222")})), ok);
  EXPECT_EQ(data(backEnd(), QStringLiteral("users/ghost")), (Map{{rooms, Array{Value("NEW222")}}}));
}

TEST_F(AccessRulesTest, RoomReportsAreFiledInTheReportersNameAndResolvedByTheBackEnd) {
  const Map report{{QStringLiteral("reporterUid"), QStringLiteral("alice")}, {QStringLiteral("targetUid"), QStringLiteral("bob")},
                   {QStringLiteral("reason"), QStringLiteral("rude")}};
  EXPECT_EQ(set(alice(), QStringLiteral("roomReports/alice_bob"), report), ok);
  EXPECT_EQ(await(alice().count(Query(QStringLiteral("roomReports")).whereEqual(QStringLiteral("reporterUid"), Value("alice")))), 1);
  Map resolved = report;
  resolved.set(QStringLiteral("resolved"), true);
  EXPECT_EQ(set(alice(), QStringLiteral("roomReports/alice_bob"), resolved), denied);
  EXPECT_EQ(set(bob(), QStringLiteral("roomReports/alice_bob"), report), denied);
  EXPECT_EQ(set(bob(), QStringLiteral("roomReports/bob_alice"), report), denied);  // in alice's name
  EXPECT_EQ(read(bob(), QStringLiteral("roomReports/alice_bob")), denied);
  EXPECT_EQ(read(nobody(), QStringLiteral("roomReports/alice_bob")), denied);
  EXPECT_EQ(remove(alice(), QStringLiteral("roomReports/alice_bob")), denied);
  EXPECT_EQ(read(adminClient(), QStringLiteral("roomReports/alice_bob")), ok);
}

TEST_F(AccessRulesTest, CollectionsNoRuleNamesAreRefusedReadsIncluded) {
  await(backEnd().set(QStringLiteral("support_tickets/T1"), Map{{QStringLiteral("authorUid"), QStringLiteral("bob")}}));
  for (const char* path : {"support_tickets/T1", "somewhere/else", "rooms/ROOM01/unknown/x"}) {
    for (EmbeddedDocumentStore* s : {&alice(), &nobody()}) {
      EXPECT_EQ(read(*s, QLatin1String(path)), denied) << path;
      EXPECT_EQ(merge(*s, QLatin1String(path), Map{{QStringLiteral("x"), 1}}), denied) << path;
      EXPECT_EQ(remove(*s, QLatin1String(path)), denied) << path;
    }
  }
  EXPECT_TRUE(await(backEnd().getDocument(QStringLiteral("support_tickets/T1"))).exists);
}

// The account is looked at with every request: a ban, its lifting, revoked
// sessions and a deletion count from the next request of a client whose
// token is still valid, not from its expiry.
TEST_F(AccessRulesTest, ABanOrADeletionTakesEffectAtTheNextRequest) {
  auto accounts = auth::AccountStore::openShared(auth::AccountStore::pathBesideStore(paths_.storeFile));
  const auth::Account account =
      accounts->createAccount(QStringLiteral("dee@example.com"), QString(), QStringLiteral("Dee"), QString(), true, clock_->nowMs());
  const QString mine = QStringLiteral("users/") + account.uid;
  auto& dee = clientFor(account.uid);
  EXPECT_EQ(merge(dee, mine, Map{{QStringLiteral("bio"), QStringLiteral("hi")}}), ok);
  accounts->setDisabled(account.uid, true, 0, QStringLiteral("spam"));
  EXPECT_EQ(merge(dee, mine, Map{{QStringLiteral("bio"), QStringLiteral("still here")}}), denied);
  EXPECT_EQ(read(dee, mine), denied);
  accounts->setDisabled(account.uid, false, 0, QString());
  EXPECT_EQ(merge(dee, mine, Map{{QStringLiteral("bio"), QStringLiteral("back")}}), ok);
  accounts->setDisabled(account.uid, true, clock_->nowMs() + 60000, QStringLiteral("a minute"));
  EXPECT_EQ(read(dee, mine), denied);
  clock_->advance(61000);  // the ban ends; the token is the same
  EXPECT_EQ(read(dee, mine), ok);
  accounts->revokeAllSessions(account.uid, clock_->nowMs());
  EXPECT_EQ(read(dee, mine), denied);  // a token issued before the revocation
  auto& fresh = secondClient(account.uid);  // signs in again: a new token
  clock_->advance(1000);
  EXPECT_EQ(read(fresh, mine), ok);
  accounts->removeAccount(account.uid);
  EXPECT_EQ(read(fresh, mine), denied);
  EXPECT_EQ(read(alice(), QStringLiteral("users/alice")), ok);
}

// (Each client's caller is read after a request: a client of a server
// learns who it is from the server's answer.)
TEST_F(AccessRulesTest, TheCallerIsOnlyWhatAVerifiedTokenSays) {
  const QByteArray forgedKey = auth::randomBytes(32);
  auto forged = [&](QVariantMap claims) {
    claims.insert(QStringLiteral("sub"), QStringLiteral("bob"));
    claims.insert(QStringLiteral("iat"), clock_->nowMs() / 1000);
    claims.insert(QStringLiteral("exp"), clock_->nowMs() / 1000 + 3600);
    return auth::signIdToken(claims, forgedKey);
  };
  // Another key's signature: forged uid, admin claim, or server flag.
  for (const QVariantMap& claims : {QVariantMap{}, QVariantMap{{QStringLiteral("admin"), true}},
                                    QVariantMap{{QStringLiteral("server"), true}}}) {
    auto& client = secondClient();
    const QString token = forged(claims);
    client.setIdTokenSource([token](bool) { return token; });
    EXPECT_EQ(merge(client, QStringLiteral("users/bob"), Map{{QStringLiteral("x"), 1}}), denied);
    EXPECT_EQ(read(client, QStringLiteral("users/bob")), denied);
    EXPECT_EQ(merge(client, QStringLiteral("config/app"), Map{{QStringLiteral("x"), 1}}), denied);
    EXPECT_FALSE(client.caller().signedIn());
  }
  // A well-signed token whose claims ask to be the server (or the back end's
  // service) is an ordinary user.
  auto& claimsServer = clientFor(QStringLiteral("mallory"), {{QStringLiteral("server"), true}, {QStringLiteral("service"), true}});
  EXPECT_EQ(merge(claimsServer, QStringLiteral("users/bob"), Map{{QStringLiteral("x"), 1}}), denied);
  EXPECT_EQ(merge(claimsServer, QStringLiteral("config/app"), Map{{QStringLiteral("x"), 1}}), denied);
  EXPECT_EQ(merge(claimsServer, QStringLiteral("users/mallory"), Map{{QStringLiteral("x"), 1}}), ok);
  EXPECT_FALSE(claimsServer.caller().server);
  EXPECT_EQ(claimsServer.caller().uid, QStringLiteral("mallory"));

  // An expired token is refreshed through the source before the next request;
  // one the source cannot renew leaves the client signed out.
  auto& expiring = secondClient();
  test::signInAs(expiring, paths_.storeFile, QStringLiteral("bob"));
  EXPECT_EQ(merge(expiring, QStringLiteral("users/bob"), Map{{QStringLiteral("x"), 0}}), ok);
  clock_->advance(auth::kIdTokenLifetimeMs + 1000);
  EXPECT_EQ(merge(expiring, QStringLiteral("users/bob"), Map{{QStringLiteral("x"), 1}}), ok);
  EXPECT_EQ(expiring.caller().uid, QStringLiteral("bob"));
  auto& frozen = secondClient();
  const QString once = test::idTokenSource(paths_.storeFile, QStringLiteral("bob"))(true);
  frozen.setIdTokenSource([once](bool) { return once; });
  EXPECT_EQ(read(frozen, QStringLiteral("users/bob")), ok);
  EXPECT_EQ(frozen.caller().uid, QStringLiteral("bob"));
  clock_->advance(auth::kIdTokenLifetimeMs + 1000);
  EXPECT_EQ(merge(frozen, QStringLiteral("users/bob"), Map{{QStringLiteral("x"), 2}}), denied);
  EXPECT_EQ(read(frozen, QStringLiteral("users/bob")), denied);
  EXPECT_FALSE(frozen.caller().signedIn());
  EXPECT_EQ(await(backEndStore().getDocument(QStringLiteral("users/bob"))).get("x"), Value(1));
}

TEST_F(AccessRulesTest, OpeningAStoreAlwaysInstallsTheRules) {
  // A store opened with nothing else done, as any code could open one.
  EmbeddedDocumentStore fresh(paths_.storeFile, *clock_);
  EXPECT_EQ(read(fresh, QStringLiteral("users/alice")), denied);
  EXPECT_EQ(set(fresh, QStringLiteral("users/alice"), Map{{QStringLiteral("username"), QStringLiteral("x")}}), denied);
  EXPECT_EQ(set(fresh, QStringLiteral("anything/at-all"), Map{}), denied);
  test::signInAs(fresh, paths_.storeFile, QStringLiteral("bob"));
  EXPECT_EQ(merge(fresh, QStringLiteral("users/alice"), Map{{QStringLiteral("bio"), QStringLiteral("x")}}), denied);
  EXPECT_EQ(merge(fresh, QStringLiteral("users/bob"), Map{{QStringLiteral("bio"), QStringLiteral("x")}}), ok);
}

}  // namespace
