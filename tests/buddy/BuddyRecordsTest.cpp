// The buddy's pure rules: pair ids, the online rule, poses, request parsing,
// answers and challenge values.
#include <gtest/gtest.h>

#include "buddy/BuddyRecords.h"
#include "common/Errors.h"

namespace orv {
namespace {

// Both users must reach the same pair document whichever of them builds the id, so the order of
// the arguments must not matter.
TEST(BuddyRecords, PairIdSortsByCodeUnitsAndNeedsBothUids) {
  EXPECT_EQ(buddyPairId("b7", "a9"), QStringLiteral("a9_b7"));
  EXPECT_EQ(buddyPairId("a9", "b7"), QStringLiteral("a9_b7"));
  // "Z" has a lower code unit than "a". Sorting without regard to case would put "abe" first and
  // give the pair a different id.
  EXPECT_EQ(buddyPairId("Zed", "abe"), QStringLiteral("Zed_abe"));  // upper case sorts first
  EXPECT_EQ(buddyPairId("", "b7"), QString());
  EXPECT_EQ(buddyPairId("a9", ""), QString());
}

// The limit is exclusive: an age of 179,999 ms is online and 180,000 ms is not. A stopped timer is
// offline even one second after its update.
TEST(BuddyRecords, OnlineWhileRunningAndUpdatedWithin180Seconds) {
  const qint64 now = 1'000'000'000;
  struct Case {
    bool running;
    qint64 ageMs;
    bool online;
  } cases[] = {{true, 179'999, true}, {true, 179'000, true}, {true, 180'000, false}, {false, 1'000, false}};
  for (const Case& c : cases) {
    PartnerLiveStatus s;
    s.isRunning = c.running;
    s.lastUpdatedMs = now - c.ageMs;
    EXPECT_EQ(isBuddyOnline(s, now), c.online) << c.ageMs;
  }
}

// While running, the segment's length decides: from 7200 s (2 h) "fire", from 10800 s (3 h)
// "exhausted". When stopped, a total above zero gives "phone" until the idle time reaches 3600 s.
// With no time at all the pose is "sleeping" after just 10 s.
TEST(BuddyRecords, PoseFollowsTheSegmentOrTheIdleTime) {
  const qint64 now = 1'000'000'000;
  struct Case {
    bool running;
    qint64 session, total, idleSeconds;
    const char* pose;
  } cases[] = {
      {true, 7199, 0, 0, "studying"},   {true, 7200, 0, 0, "fire"},    {true, 10799, 0, 0, "fire"},
      {true, 10800, 0, 0, "exhausted"}, {false, 0, 50, 3599, "phone"}, {false, 0, 50, 3600, "sleeping"},
      {false, 0, 0, 10, "sleeping"},
  };
  for (const Case& c : cases) {
    PartnerLiveStatus s;
    s.isRunning = c.running;
    s.sessionSeconds = c.session;
    s.totalSeconds = c.total;
    // The idle time is not a field of the status; it is the distance between the last update and
    // now.
    s.lastUpdatedMs = now - c.idleSeconds * 1000;
    EXPECT_EQ(buddyPoseName(s, now), QString::fromLatin1(c.pose)) << c.session << " " << c.idleSeconds;
  }
}

TEST(BuddyRecords, PoseImageFallsBackToNormalThenOrvyAndSkipsUnloadableSources) {
  PartnerLiveStatus s;
  s.isRunning = true;
  s.lastUpdatedMs = 0;
  s.orvy = "assets/images/boy_normal.png";
  // A running status with no segment seconds has the pose "studying". With no pose images present,
  // the single orvy image is the last choice.
  EXPECT_EQ(buddyPoseImage(s, 0), s.orvy);
  s.orvyPoses = {{"normal", "assets/images/boy_n.png"}};
  EXPECT_EQ(buddyPoseImage(s, 0), QStringLiteral("assets/images/boy_n.png"));
  s.orvyPoses.insert("studying", "https://cdn.example.com/study.png");
  EXPECT_EQ(buddyPoseImage(s, 0), QStringLiteral("https://cdn.example.com/study.png"));
  // Another user's document may name a local file: never loaded, the next choice wins.
  s.orvyPoses.insert("studying", "file:///etc/passwd");
  // The insert replaced the web address under the same key. The rejected value counts as missing,
  // so "normal" is used and not an empty result.
  EXPECT_EQ(buddyPoseImage(s, 0), QStringLiteral("assets/images/boy_n.png"));
  EXPECT_EQ(buddyPoseImage(PartnerLiveStatus{}, 0), QString());
}

TEST(BuddyRecords, StatusParseRejectsWrongTypes) {
  const PartnerLiveStatus s = parsePartnerStatus({{"isRunning", true}, {"totalSeconds", 90}, {"lastUpdated", 5000}});
  EXPECT_TRUE(s.isRunning);
  EXPECT_EQ(s.totalSeconds, 90);
  // A field absent from the document gets its default, while one that is present with the wrong
  // type throws. The last update must be a plain number; a timestamp value is refused.
  EXPECT_EQ(s.sessionSeconds, 0);
  EXPECT_EQ(s.lastUpdatedMs, 5000);
  EXPECT_THROW(parsePartnerStatus({{"lastUpdated", cloud::Timestamp{5, 0}}}), AppError);
  EXPECT_THROW(parsePartnerStatus({{"isRunning", "yes"}}), AppError);
}

TEST(BuddyRecords, RequestParseDefaultsAndAnswers) {
  const PartnerRequest r = parsePartnerRequest(
      {{"senderId", "ann"}, {"answers", cloud::Array{cloud::Map{{"question", "Goal?"}}}}, {"createdAt", 12}}, "r1");
  // The id comes from the second argument, since the document's data does not hold it.
  EXPECT_EQ(r.id, QStringLiteral("r1"));
  EXPECT_EQ(r.senderName, QStringLiteral("Unknown"));
  EXPECT_EQ(r.recipientName, QStringLiteral("Unknown"));
  EXPECT_EQ(r.status, QStringLiteral("pending"));
  ASSERT_EQ(r.answers.size(), 1);
  // A question stored without an answer stays in the list with empty text, so the reader still
  // sees that it was asked.
  EXPECT_EQ(r.answers[0], (PartnerAnswer{"Goal?", ""}));
  // The creation time must be a whole number; 1.5 throws and is not rounded.
  EXPECT_THROW(parsePartnerRequest({{"createdAt", 1.5}}, "r2"), AppError);

  EXPECT_TRUE(pairAnswers({}, {"ignored"}).isEmpty());
  // The questions set the length of the result: surplus answers are dropped and missing ones
  // become empty text.
  EXPECT_EQ(pairAnswers({"a", "b", "c"}, {"1", "2"}), (QList<PartnerAnswer>{{"a", "1"}, {"b", "2"}, {"c", ""}}));
}

TEST(BuddyRecords, ChallengeTypesAndUnknownKeys) {
  ASSERT_EQ(buddyChallengeTypes().size(), 4u);
  EXPECT_EQ(buddyChallengeType("km").label, QStringLiteral("Run / Walk"));
  EXPECT_EQ(buddyChallengeType("workout").max, 180);
  // An unknown key yields the study type, so callers get a usable type for any key found in a
  // document.
  EXPECT_EQ(buddyChallengeType("yoga").key, QStringLiteral("study"));
}

// The running segment of 1800 s is added just to the type its subject feeds. Physics gives study
// 3600 + 1800 s = 1.5 h; running and workout leave study at 1.0 h. The workout subject gives (600
// + 1800) / 60 = 40 minutes, any other 600 / 60 = 10. An unknown type is measured as study.
TEST(BuddyRecords, ChallengeValueCountsTheLiveSegmentOnlyWhereItBelongs) {
  ChallengeInputs in;
  in.sessionSecondsToday = 3600;
  in.workoutSecondsToday = 600;
  in.mcqsToday = 50;
  in.kmToday = 2.5;
  in.timerRunning = true;
  in.segmentSeconds = 1800;
  struct Case {
    const char* subject;
    const char* type;
    double value;
  } cases[] = {
      {"physics", "study", 1.5},  {"running", "study", 1.0}, {"workout", "study", 1.0}, {"workout", "workout", 40},
      {"physics", "workout", 10}, {"physics", "mcqs", 50},   {"physics", "km", 2.5},    {"physics", "unknown", 1.5},
  };
  for (const Case& c : cases) {
    in.timerSubjectId = QString::fromLatin1(c.subject);
    EXPECT_DOUBLE_EQ(challengeValue(QString::fromLatin1(c.type), in), c.value) << c.subject << " " << c.type;
  }
  // The segment still holds 1800 s, but a stopped timer's segment is not added, so the hour
  // already recorded stands alone.
  in.timerRunning = false;
  in.timerSubjectId = "physics";
  EXPECT_DOUBLE_EQ(challengeValue("study", in), 1.0);
}

}  // namespace
}  // namespace orv
