// The profile read model: fields and fallbacks of users/{uid}, lenient typing
// of other users' documents, the own live values and the room-seat overlay.
#include "account/ProfileLoader.h"
#include "account/UserProfile.h"
#include "common/Diagnostics.h"
#include "platform/cloud/DocumentStore.h"
#include "studylog/UserStats.h"
#include "support/CloudFixture.h"

using namespace orv;
using cloud::Map;
using cloud::Value;
using orv::test::await;
using orv::test::localTime;

namespace {

// Checks building a profile from plain maps as well as loading one from the store. The clock is
// fixed in the middle of February 2024, because today, the month key and the age of a seat are all
// measured against it.
class ProfileModelTest : public orv::test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    signIn(QStringLiteral("me"));  // profiles are read by signed-in users
    clock_->setNow(localTime(2024, 2, 14, 10, 0));
  }
  // Builds straight from a map without the store, so a case needs nothing but its fields. Study
  // figures are empty unless given.
  UserProfile build(const Map& doc, const UserStats& stats = {}) {
    return buildUserProfile(QStringLiteral("u1"), doc, stats, clock_->now());
  }
};

}  // namespace

TEST_F(ProfileModelTest, MissingDocumentGivesDefaults) {
  const UserProfile p = await(fetchUserProfile(store(), QStringLiteral("nobody")));
  UserProfile expected;
  expected.uid = QStringLiteral("nobody");
  // Compares the whole profile with a default one, so a field that got a different value from the
  // loader than from the type would show here.
  EXPECT_EQ(p, expected);
  EXPECT_EQ(p.displayName, QStringLiteral("Orvanian"));
  EXPECT_EQ(p.orvy, QStringLiteral("assets/images/orvy_free.png"));
  EXPECT_FALSE(p.isGtReviewEnabled);
  EXPECT_FALSE(p.lastUsernameChange.has_value());
}

// The coins are read from the preferences first and then from the document. The score goes through
// preferences, document and finally the coins, so 40 coins without a score give a score of 40. A
// present value ends its chain even when it is empty or false.
TEST_F(ProfileModelTest, FallbackChains) {
  struct Case {
    const char* what;
    Map doc;
    QString displayName;
    qint64 coins;
    qint64 score;
    bool gt;
  };
  const std::vector<Case> cases = {
      {"name when no displayName", Map{{"name", "Nia"}}, "Nia", 0, 0, false},
      {"an empty displayName stays empty", Map{{"displayName", ""}, {"name", "Nia"}}, "", 0, 0, false},
      {"preferences coins win, score falls back to them",
       Map{{"preferences", Map{{"synapseBalance", 40}}}, {"synapseBalance", 10}}, "Orvanian", 40, 40, false},
      {"document score before the coins",
       Map{{"preferences", Map{{"synapseBalance", 40}}}, {"synapseScore", 7}}, "Orvanian", 40, 7, false},
      {"preferences score first", Map{{"preferences", Map{{"synapseScore", 9}}}, {"synapseScore", 7}}, "Orvanian",
       0, 9, false},
      {"NEET PG category enables the review", Map{{"category", "NEET PG aspirant"}}, "Orvanian", 0, 0, true},
      {"NEET UG category enables the review", Map{{"category", "NEET UG aspirant"}}, "Orvanian", 0, 0, true},
      {"a stored false stays false",
       Map{{"category", "NEET UG aspirant"}, {"isGtReviewEnabled", false}}, "Orvanian", 0, 0, false},
      {"another category", Map{{"category", "JEE aspirant"}}, "Orvanian", 0, 0, false},
  };
  for (const Case& c : cases) {
    // Names the failing row in the output, since the same checks run for each one.
    SCOPED_TRACE(c.what);
    const UserProfile p = build(c.doc);
    EXPECT_EQ(p.displayName, c.displayName);
    EXPECT_EQ(p.synapseBalance, c.coins);
    EXPECT_EQ(p.synapseScore, c.score);
    EXPECT_EQ(p.isGtReviewEnabled, c.gt);
  }
  // Only the current month's username changes count.
  EXPECT_EQ(build(Map{{"usernameChanges", Map{{"2024-01", 2}}}}).usernameChangesThisMonth, 0);
  // The counts are stored by month key, and the clock stands in February, so 1 is taken from
  // 2024-02 and the 2 of January is ignored.
  EXPECT_EQ(build(Map{{"usernameChanges", Map{{"2024-01", 2}, {"2024-02", 1}}}}).usernameChangesThisMonth, 1);
  // The username is preferred to the display name, which serves only when there is no username.
  EXPECT_EQ(build(Map{{"username", "nia_k"}, {"displayName", "Nia"}}).profileDisplayName(),
            QStringLiteral("nia_k"));
  EXPECT_EQ(build(Map{{"displayName", "Nia"}}).profileDisplayName(), QStringLiteral("Nia"));
}

// A field of the wrong type must not stop the profile from loading: it is treated as absent, its
// usual fallback applies, and its path is reported. Correct fields next to it are kept.
TEST_F(ProfileModelTest, WronglyTypedFieldsCountAsMissingAndTheRestLoads) {
  // A user's document as older clients left it: most fields carry the wrong type.
  await(backEndStore().set(QStringLiteral("users/other"),
                    Map{{"displayName", 42},
                        {"name", "Backup Name"},
                        {"username", "kiran"},
                        {"bio", Map{{"text", "nested"}}},
                        {"orvy", true},
                        {"orvyPoses", Map{{"studying", "assets/images/a.png"}, {"fire", 3}}},
                        {"currentStreak", "five"},
                        {"topStreak", 12},
                        {"preferences", "not a map"},
                        {"synapseBalance", 30},
                        {"synapseScore", 2.5},
                        {"usernameChanges", Map{{"2024-02", "two"}}},
                        {"lastUsernameChange", "yesterday"},
                        {"totalKmRun", 3},
                        {"totalRunningSeconds", 600.0},
                        {"isGtReviewEnabled", "yes"},
                        {"category", "NEET UG aspirant"},
                        {"isRunning", 1},
                        {"secondsElapsed", Value(cloud::Array{Value(1)})},
                        {"activeRoomId", 77},
                        {"activeRoomName", "Night Owls"},
                        {"lifetimeSeconds", "lots"}}));
  // Study time lives in daily documents below the user, and this one supplies the 5400 seconds
  // expected for today and for the lifetime.
  await(clientFor(QStringLiteral("other")).set(QStringLiteral("users/other/dailyStats/2024-02-14"), Map{{"totalSeconds", 5400}}));

  // Must be in place before the fetch, as the line checked at the end is printed while the
  // document is read.
  DiagnosticsCapture diag;
  // Read by its owner, who sees every field (others see the public ones).
  const UserProfile p = await(fetchUserProfile(clientFor(QStringLiteral("other")), QStringLiteral("other")));
  EXPECT_EQ(p.displayName, QStringLiteral("Backup Name"));  // the next step of the chain
  EXPECT_EQ(p.username, QStringLiteral("kiran"));
  EXPECT_EQ(p.bio, QString());
  EXPECT_EQ(p.orvy, kDefaultProfileOrvy);
  // Entries are judged one by one: the number under fire is dropped and the valid studying image
  // stays.
  EXPECT_EQ(p.orvyPoses, (QMap<QString, QString>{{"studying", "assets/images/a.png"}}));
  EXPECT_EQ(p.currentStreak, 0);
  EXPECT_EQ(p.topStreak, 12);
  // Preferences is a text here, so it counts as missing as a whole and the balance comes from the
  // document's own field.
  EXPECT_EQ(p.synapseBalance, 30);
  EXPECT_EQ(p.synapseScore, 30);  // a fractional score is no integer: the coin fallback applies
  EXPECT_EQ(p.usernameChangesThisMonth, 0);
  EXPECT_FALSE(p.lastUsernameChange.has_value());
  EXPECT_DOUBLE_EQ(p.totalKmRun, 3.0);      // any number is a real
  EXPECT_EQ(p.totalRunningSeconds, 600);    // a whole double is the integer it holds
  EXPECT_TRUE(p.isGtReviewEnabled);         // the category default
  EXPECT_FALSE(p.isRunning);
  EXPECT_EQ(p.secondsElapsed, 0);
  EXPECT_FALSE(p.activeRoomId.has_value());
  EXPECT_EQ(p.activeRoomName, QStringLiteral("Night Owls"));
  EXPECT_EQ(p.todaySeconds, 5400);
  // The lifetime comes from the daily totals. The text stored in lifetimeSeconds is not read for
  // it, which is why that field is also missing from the reported list.
  EXPECT_EQ(p.lifetimeSeconds, 5400);
  // All thirteen ignored fields share one line, so a badly damaged document does not flood the
  // log. Entries inside a map are named by their dotted path.
  ASSERT_EQ(diag.lines().size(), 1);
  EXPECT_EQ(diag.lines().front(),
            QStringLiteral("fetchUserProfile: ignored wrongly typed fields of users/other: displayName, bio, orvy, "
                           "orvyPoses.fire, currentStreak, preferences, synapseScore, usernameChanges.2024-02, "
                           "lastUsernameChange, isGtReviewEnabled, isRunning, secondsElapsed, activeRoomId"));
}

TEST_F(ProfileModelTest, StoredValuesAndLocalTimeOfTheLastChange) {
  // Goes through milliseconds since the epoch, so the test shows that the stored instant is turned
  // back into the same local time.
  const qint64 at = localTime(2024, 2, 3, 18, 30).toMSecsSinceEpoch();
  const UserProfile p = build(Map{{"lastUsernameChange", cloud::Timestamp::fromMs(at)},
                                  {"orvyPoses", Map{{"fire", "assets/f.png"}}},
                                  {"activeRoomId", "ABC123"},
                                  {"isRunning", true},
                                  {"secondsElapsed", 90}});
  ASSERT_TRUE(p.lastUsernameChange.has_value());
  EXPECT_EQ(*p.lastUsernameChange, localTime(2024, 2, 3, 18, 30));
  // Comparing two QDateTime values compares the instants, so the time zone needs a check of its
  // own. The monthly rule depends on it, because a month begins at local midnight.
  EXPECT_EQ(p.lastUsernameChange->timeZone(), orv::test::testZone());
  EXPECT_EQ(p.activeRoomId, QStringLiteral("ABC123"));
  EXPECT_TRUE(p.isRunning);
  EXPECT_EQ(p.secondsElapsed, 90);
}

TEST_F(ProfileModelTest, CopyWithReplacesOnlyTheGivenFields) {
  UserProfile p = build(Map{{"username", "nia"}, {"bio", "old"}, {"topStreak", 4}});
  // Fields not named in the braces stay unset and keep their old value, here the username and the
  // top streak.
  const UserProfile q = p.copyWith({.bio = QStringLiteral("new"), .isRunning = true});
  EXPECT_EQ(q.bio, QStringLiteral("new"));
  EXPECT_TRUE(q.isRunning);
  p.bio = QStringLiteral("new");
  p.isRunning = true;
  // The original is changed by hand in the same two fields and compared as a whole, so any other
  // field altered by the copy would be found.
  EXPECT_EQ(q, p);
}

// The user's own profile shows local running values over the stored ones. Today is the larger of
// two figures: the recorded total plus the running time, and the timer's own total for the day.
TEST_F(ProfileModelTest, OwnLiveValues) {
  const QDate today(2024, 2, 14);
  OwnLiveValues live;
  live.todayTotal = 1800;
  live.elapsedSeconds = 600;
  live.timerDayTotals = {{today, 2000}};
  ProfileDayTotals days;
  // 1800 + 600 = 2400 is more than the timer's 2000, so 2400 is used; with 3000 in the timer
  // below, the timer wins. Taking the larger avoids counting the same session twice.
  EXPECT_EQ(applyOwnLiveValues(UserProfile{}, live, clock_->now(), days).todaySeconds, 2400);
  // The day totals are handed back through the last argument, already with the live value for
  // today.
  EXPECT_EQ(days.value(today), 2400);
  live.timerDayTotals = {{today, 3000}};
  EXPECT_EQ(applyOwnLiveValues(UserProfile{}, live, clock_->now(), days).todaySeconds, 3000);

  // Seven calendar days back: lifetime and month, not the week; a zero day counts for nothing.
  live = OwnLiveValues{};
  live.timerDayTotals = {{today.addDays(-7), 1000}, {today.addDays(-6), 500}, {today.addDays(-3), 0}};
  // The map still holds 3000 for today from the call before. The week comes out as 500, so the map
  // is filled anew and nothing carries over from an earlier call.
  UserProfile p = applyOwnLiveValues(UserProfile{}, live, clock_->now(), days);
  // The week is today and the six days before it, 8 to 14 February, so the 1000 seconds of the 7th
  // count for the month but not for the week.
  EXPECT_EQ(p.weekSeconds, 500);
  EXPECT_EQ(p.monthSeconds, 1500);
  EXPECT_EQ(p.lifetimeSeconds, 1500);
  // Two days with study out of the eight from 7 to 14 February, both ends included, give 25
  // percent. The day with zero seconds does not count as studied.
  EXPECT_NEAR(p.consistencyPercent, 2.0 / 8.0 * 100.0, 1e-9);

  // Study on 3 of the 10 days since the first day.
  live.timerDayTotals = {{today.addDays(-9), 60}, {today.addDays(-5), 60}, {today, 60}};
  // The remaining live values are set to figures the stored profile does not have, so each check
  // below shows which side it came from.
  live.streak = 4;
  live.synapseBalance = 12;
  live.sessionSeconds = 300;
  live.longestToday = 900;
  live.totalRunningKm = 2.5;
  live.totalWorkoutSeconds = 1200;
  // Score and top streak have no live counterpart here, so the stored 77 and 9 must come through
  // unchanged, even though the live balance replaces the stored one.
  UserProfile stored;
  stored.synapseScore = 77;
  stored.topStreak = 9;
  p = applyOwnLiveValues(stored, live, clock_->now(), days);
  // The first day is nine days back, which makes ten days with today included: 3 / 10 = 30
  // percent.
  EXPECT_DOUBLE_EQ(p.consistencyPercent, 30.0);
  EXPECT_EQ(p.currentStreak, 4);
  EXPECT_EQ(p.synapseBalance, 12);
  // The longest session of the day, 900, is more than the 300 of the current session and is the
  // one shown.
  EXPECT_EQ(p.longestSessionSeconds, 900);
  EXPECT_DOUBLE_EQ(p.totalKmRun, 2.5);
  EXPECT_EQ(p.totalWorkoutSeconds, 1200);
  EXPECT_EQ(p.synapseScore, 77);
  EXPECT_EQ(p.topStreak, 9);

  // Nothing recorded and no study today.
  p = applyOwnLiveValues(UserProfile{}, OwnLiveValues{}, clock_->now(), days);
  EXPECT_EQ(p.lifetimeSeconds, 0);
  // Without any study there is no first day to count from, so the result has to be a plain 0 and
  // not a division by zero.
  EXPECT_DOUBLE_EQ(p.consistencyPercent, 0.0);
}

// A room seat carries fresher values than the stored document. It overrides name, image and timer,
// except that an empty name falls back to the stored one and the own profile keeps its own mascot.
TEST_F(ProfileModelTest, SeatOverlay) {
  UserProfile stored;
  stored.displayName = QStringLiteral("Stored");
  stored.orvy = QStringLiteral("assets/own.png");
  ProfileParticipant m;
  m.uid = QStringLiteral("u1");
  m.name = QString();
  m.orvy = QStringLiteral("assets/seat.png");
  m.isRunning = true;
  m.secondsElapsed = 1234;
  m.lastUpdatedMs = clock_->nowMs() - 200 * 1000;
  UserProfile p = applyParticipant(stored, m, /*ownProfile=*/false, clock_->nowMs());
  EXPECT_EQ(p.displayName, QStringLiteral("Stored"));
  EXPECT_EQ(p.orvy, QStringLiteral("assets/seat.png"));
  EXPECT_FALSE(p.isRunning);  // updated 200 s ago: not live
  // The elapsed time is taken from the seat even when the seat is too old to count as running.
  EXPECT_EQ(p.secondsElapsed, 1234);
  m.name = QStringLiteral("Seat Name");
  // 179 seconds still count as live while the 200 above did not, so a seat that has stopped
  // updating soon ceases to look as if it were running.
  m.lastUpdatedMs = clock_->nowMs() - 179 * 1000;
  p = applyParticipant(stored, m, /*ownProfile=*/true, clock_->nowMs());
  EXPECT_EQ(p.displayName, QStringLiteral("Seat Name"));
  EXPECT_EQ(p.orvy, QStringLiteral("assets/own.png"));  // the own mascot stays
  EXPECT_TRUE(p.isRunning);
}
