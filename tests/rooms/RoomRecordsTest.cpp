// Room records: codes, passcodes, parsing a member's document and a room's
// document, liveness and the stored profiles.
#include <QRegularExpression>
#include <QSet>

#include "common/Clock.h"
#include "common/Errors.h"
#include "rooms/RoomRecords.h"
#include "support/TestSupport.h"

using namespace orv;
using cloud::Array;
using cloud::Map;
using cloud::Value;

// Checks the text rules for codes and passcodes, then feeds maps built in memory to the parsers of
// stored records. The two document parsers fail differently: a participant with a core field of
// the wrong kind throws, while a room document keeps its defaults and lists the bad fields. A
// FakeClock supplies the time that parsing falls back on and that liveness is measured against.
TEST(RoomCodes, OnlySixLettersOrDigitsAddressARoom) {
  struct Case {
    const char* input;
    bool valid;
  } cases[] = {{"abc123", true},     {"  ABC123\n", true}, {"ABC12", false},       {"ABC1234", false},
               {"AB/C12", false},    {"../x/y", false},    {"ABC 12", false},      {"", false},
               {"ÄBC123", false},    {"ab-123", false}};
  // Five of the refused inputs have six characters, Ä counting as one after fromUtf8, so they fail
  // on the kind of character and not on length. Spaces are dropped at the ends only, so ABC 12
  // stays refused.
  for (const auto& c : cases)
    EXPECT_EQ(isValidRoomCode(QString::fromUtf8(c.input)), c.valid) << c.input;
  EXPECT_EQ(normalizeRoomCode(QStringLiteral(" abc123 ")), QStringLiteral("ABC123"));
  // The store itself refuses ids that would reach other documents.
  EXPECT_THROW(RoomPaths::room(QStringLiteral("AB/participants")), cloud::CloudError);
  EXPECT_THROW(RoomPaths::participant(QStringLiteral("ABC123"), QString()), cloud::CloudError);
}

TEST(RoomCodes, GeneratedCodesUseTheWholeAlphabet) {
  QSet<QChar> seen;
  QSet<QString> codes;
  for (int i = 0; i < 400; ++i) {
    const QString code = generateRoomCode();
    ASSERT_TRUE(isValidRoomCode(code)) << code.toStdString();
    codes.insert(code);
    // The raw characters are collected, so codes in mixed case would push the count past 36.
    for (QChar c : code) seen.insert(c);
  }
  // Six places of 36 characters make about 2.2 billion codes, so a repeat among 400 even draws has
  // a chance near 1 in 27,000.
  EXPECT_EQ(codes.size(), 400);
  EXPECT_EQ(seen.size(), 36);  // 2,400 draws miss one of 36 characters with probability < 1e-27
}

TEST(RoomPasscodes, HashIsStableHexAndCheckedAgainstStoredForm) {
  const QString prefix = QStringLiteral("orvane.rooms.passcode.v1.2026");
  EXPECT_EQ(prefix.size(), 29);
  const QString hash = hashRoomPassword(prefix, QStringLiteral("open sesame"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(hash).hasMatch());
  EXPECT_EQ(hashRoomPassword(prefix, QStringLiteral("open sesame")), hash);
  // Both prefixes have 29 characters, so the difference comes from their text and not from their
  // length.
  EXPECT_NE(hashRoomPassword(QStringLiteral("another deployment's prefix!!"), QStringLiteral("open sesame")), hash);
  EXPECT_EQ(hashRoomPassword(prefix, QString()), QString());

  EXPECT_TRUE(roomPasswordMatches(prefix, hash, QStringLiteral("open sesame")));
  EXPECT_FALSE(roomPasswordMatches(prefix, hash, QStringLiteral("open sesame ")));  // not trimmed
  EXPECT_FALSE(roomPasswordMatches(prefix, hash, QString()));
  // A stored value that is not 64 lower-case hex digits is compared as it stands, without hashing
  // the input.
  EXPECT_TRUE(roomPasswordMatches(prefix, QStringLiteral("plain"), QStringLiteral("plain")));  // an older room
  // 64 characters with an upper-case letter are a plain text, compared as typed.
  const QString upper = hash.toUpper();
  EXPECT_FALSE(roomPasswordMatches(prefix, upper, QStringLiteral("open sesame")));
  EXPECT_TRUE(roomPasswordMatches(prefix, upper, upper));
}

TEST(RoomParticipantParse, DefaultsProgressMapsAndWrongKinds) {
  FakeClock clock(1'000'000);
  const RoomParticipant only = RoomParticipant::fromMap(Map{{"name", "Ana"}}, QStringLiteral("u1"), clock);
  EXPECT_EQ(only.uid, QStringLiteral("u1"));
  EXPECT_EQ(only.name, QStringLiteral("Ana"));
  EXPECT_TRUE(only.nickname.isEmpty());
  EXPECT_TRUE(only.orvy.isEmpty());
  EXPECT_EQ(only.secondsElapsed, 0);
  EXPECT_FALSE(only.isRunning);
  // A missing update time takes the clock's now. That alone does not make the member live, because
  // isRunning defaults to false.
  EXPECT_EQ(only.lastUpdatedMs, 1'000'000);
  EXPECT_EQ(only.joinedAt, 0);
  EXPECT_EQ(only.roomSecondsElapsed, 0);
  EXPECT_FALSE(only.isLive(clock));
  EXPECT_EQ(RoomParticipant::fromMap(Map{}, QStringLiteral("u2"), clock).name, QStringLiteral("Unknown"));

  const RoomParticipant p = RoomParticipant::fromMap(
      Map{{"secondsElapsed", 12.7},
          {"challengeProgress", Map{{"c1", 3}, {"c2", nullptr}}},
          {"challengeCompleted", Map{{"c1", nullptr}, {"c2", true}}},
          {"dailyChallengeProgress", Map{{"2026-03-10", "oops"}, {"2026-03-11", Map{{"c1", 1.5}}}}},
          {"dayOffs", Array{Value("2026-03-01"), Value(7)}},
          {"lastReaction", nullptr}},
      QStringLiteral("u3"), clock);
  EXPECT_EQ(p.secondsElapsed, 12);
  EXPECT_EQ(p.challengeProgress.value(QStringLiteral("c1")), 3.0);
  // The fallback of -1 would show if the key had been dropped; a null entry is kept and reads as
  // 0. The next check does the same for flags, with true as the telltale.
  EXPECT_EQ(p.challengeProgress.value(QStringLiteral("c2"), -1), 0.0);
  EXPECT_FALSE(p.challengeCompleted.value(QStringLiteral("c1"), true));
  EXPECT_TRUE(p.dailyChallengeProgress.value(QStringLiteral("2026-03-10")).isEmpty());
  EXPECT_EQ(p.dailyChallengeProgress.value(QStringLiteral("2026-03-11")).value(QStringLiteral("c1")), 1.5);
  EXPECT_EQ(p.dayOffs, QStringList({QStringLiteral("2026-03-01"), QStringLiteral("7")}));
  EXPECT_FALSE(p.lastReaction.has_value());
  // Non-map challenge fields and a non-list dayOffs read as empty.
  const RoomParticipant loose =
      RoomParticipant::fromMap(Map{{"challengeProgress", "x"}, {"dayOffs", "2026-03-01"}}, QStringLiteral("u4"), clock);
  EXPECT_TRUE(loose.challengeProgress.isEmpty());
  EXPECT_TRUE(loose.dayOffs.isEmpty());

  // These fields are strict where the challenge maps are not: a present value of the wrong kind
  // throws, even a number in place of text. A null lastReaction, as above, simply counts as
  // absent.
  for (const Map& bad : {Map{{"secondsElapsed", "10"}}, Map{{"name", 5}}, Map{{"isRunning", 1}},
                         Map{{"orvyPoses", Map{{"normal", 3}}}}, Map{{"lastReaction", "wave"}},
                         Map{{"currentTask", Array{}}}})
    EXPECT_THROW(RoomParticipant::fromMap(bad, QStringLiteral("u5"), clock), AppError) << Value(bad).debugString().toStdString();
}

TEST(RoomParticipantParse, LiveWhileRunningAndUpdatedWithinThreeMinutes) {
  FakeClock clock(10'000'000);
  // The limit is exclusive: 180,000 ms is three minutes and already too old. The -60,000 case is
  // an update one minute ahead of this clock, as from a device whose clock runs fast, and it still
  // counts as live.
  struct Case {
    bool running;
    qint64 agoMs;
    bool live;
  } cases[] = {{true, 179'999, true}, {true, 180'000, false}, {true, -60'000, true}, {false, 0, false}};
  for (const auto& c : cases) {
    RoomParticipant p;
    p.isRunning = c.running;
    p.lastUpdatedMs = clock.nowMs() - c.agoMs;
    EXPECT_EQ(p.isLive(clock), c.live) << c.agoMs;
  }
}

TEST(RoomDocumentParse, BadFieldsAndChallengeEntriesAreSkippedNotFatal) {
  const RoomDocumentFields f = RoomDocumentFields::fromMap(
      Map{{"adminId", "ana"},
          {"dailyTimeGoal", "four"},
          {"bannedUsers", Array{Value("ben")}},
          {"activeChallenges", Map{{"good", Map{{"type", "hours"}}}, {"bad", 5}}}});
  EXPECT_EQ(f.adminId, QStringLiteral("ana"));
  EXPECT_EQ(f.dailyTimeGoal, 0);
  EXPECT_EQ(f.bannedUsers, QStringList{QStringLiteral("ben")});
  EXPECT_EQ(f.activeChallenges.keys(), QStringList{QStringLiteral("good")});
  // Fields that are there but wrong are listed, an entry inside a map by its dotted path. Missing
  // fields, such as the three checked next, take their defaults without being listed.
  EXPECT_EQ(f.problems, QStringList({QStringLiteral("dailyTimeGoal"), QStringLiteral("activeChallenges.bad")}));
  EXPECT_EQ(f.environmentId, QStringLiteral("midnight_library"));
  EXPECT_EQ(f.dailyMessageLimit, 20);
  EXPECT_TRUE(f.showJoinLeaveMessages);
}

TEST(RoomProfilesJson, RoundTripsAndRefusesOtherShapes) {
  RoomProfiles profiles;
  profiles[QStringLiteral("ABC123")] = {{QStringLiteral("roomName"), QStringLiteral("Night owls")}};
  const auto back = parseRoomProfiles(roomProfilesJson(profiles));
  // This has to stop the test on failure, because the next line dereferences the optional.
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, profiles);
  // In turn: a list at the top, a room that is not an object, a field that is not text, broken
  // JSON and no text. Each gives an empty optional, not a partial result.
  for (const char* bad : {"[]", "{\"A\":1}", "{\"A\":{\"roomName\":2}}", "not json", ""})
    EXPECT_FALSE(parseRoomProfiles(QString::fromUtf8(bad))) << bad;
}
