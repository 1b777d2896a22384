#include "platform/cloud/AccessPolicy.h"
#include "platform/telemetry/TelemetrySink.h"
#include "studylog/UserStats.h"
#include "support/CloudFixture.h"

using namespace orv;
using cloud::Map;
using orv::test::await;
using orv::test::localTime;

namespace {

class UserStatsTest : public orv::test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    signIn(QStringLiteral("u"));  // u writes and reads u's own days
    clock_->setNow(localTime(2026, 3, 10, 9, 0));
  }
  // Day documents as stored, malformed ones included (the back end's store:
  // the rules refuse such a write from a client today, older data may hold it).
  void day(const QString& id, cloud::Value seconds, const char* collection = "dailyStats") {
    await(backEndStore().set(QStringLiteral("users/u/%1/%2").arg(QLatin1String(collection), id),
                      Map{{QStringLiteral("totalSeconds"), std::move(seconds)}}));
  }
  UserStats stats(const Map& userDoc = {}) { return await(computeUserStats(store(), QStringLiteral("u"), userDoc)); }
};

}  // namespace

TEST_F(UserStatsTest, NothingStoredGivesZeros) {
  const UserStats s = stats();
  const auto entries = s.entries();
  QStringList keys;
  for (const auto& [k, v] : entries) {
    keys << k;
    EXPECT_EQ(v.toDouble(), 0.0) << k.toStdString();
  }
  EXPECT_EQ(keys, (QStringList{"todaySeconds", "weekSeconds", "monthSeconds", "lifetimeSeconds", "longestSessionSeconds",
                               "consistencyPercent", "totalMcqs", "totalMcqScore", "currentStreak"}));
  EXPECT_EQ(entries[5].second.typeId(), QMetaType::Double);
}

TEST_F(UserStatsTest, TodayWeekMonthLifetime) {
  day("2026-03-10", 3600);
  EXPECT_EQ(stats(Map{{"secondsElapsed", 4000}}).todaySeconds, 4000);
  const UserStats s = stats(Map{{"secondsElapsed", 4000}, {"longestSessionSeconds", 1500}, {"currentStreak", 3}});
  EXPECT_EQ(s.weekSeconds, 3600);
  EXPECT_EQ(s.monthSeconds, 3600);
  EXPECT_EQ(s.lifetimeSeconds, 3600);
  EXPECT_DOUBLE_EQ(s.consistencyPercent, 100.0);
  EXPECT_EQ(s.longestSessionSeconds, 1500);
  EXPECT_EQ(s.currentStreak, 3);
  EXPECT_EQ(stats(Map{{"lifetimeSeconds", 99999}}).lifetimeSeconds, 99999);

  // The first of a month: the month holds only today, the week reaches back.
  clock_->setNow(localTime(2026, 4, 1, 10, 0));
  day("2026-04-01", 100);
  day("2026-03-31", 200);
  day("2026-03-26", 300);
  day("2026-03-25", 400);  // eight days back: outside the week
  const UserStats april = stats();
  EXPECT_EQ(april.monthSeconds, 100);
  EXPECT_EQ(april.weekSeconds, 600);
}

TEST_F(UserStatsTest, ConsistencyAndWindow) {
  // First day 9 days ago, 5 studied days among the values: 5 / 10.
  day("2026-03-01", 0);  // sets the start of the span, counts as no study
  for (const char* d : {"2026-03-02", "2026-03-04", "2026-03-06", "2026-03-08", "2026-03-10"}) day(d, 1000);
  day("2026-3-5", 5000);       // not zero padded: ignored
  day("2025-03-09", 7000);     // 366 days ago: outside the window
  day("2026-03-03", "lots");   // malformed: skipped
  const UserStats s = stats();
  EXPECT_DOUBLE_EQ(s.consistencyPercent, 50.0);
  EXPECT_EQ(s.lifetimeSeconds, 5000);
  const DailyStatsMap map = await(getDailyStatsMap(store(), QStringLiteral("u")));
  EXPECT_EQ(map.size(), 6);
  EXPECT_EQ(map.firstKey(), QDate(2026, 3, 1));
  day("2025-03-11", 1);  // 364 days before today: inside
  EXPECT_TRUE(await(getDailyStatsMap(store(), QStringLiteral("u"))).contains(QDate(2025, 3, 11)));
}

TEST_F(UserStatsTest, McqTotals) {
  Map mcqs{{"2026-03-01", 30}, {"2026-03-02", Map{{"total", 20}, {"score", 15}}}, {"2026-03-03", 12.5},
           {"2026-03-04", Map{{"score", 2}}}};
  const UserStats s = stats(Map{{"dailyMcqs", mcqs}});
  EXPECT_EQ(s.totalMcqs, 50);
  EXPECT_EQ(s.totalMcqScore, 17);
}

TEST_F(UserStatsTest, WronglyTypedFieldsOfAnotherUserCountAsMissing) {
  day("2026-03-10", 600);
  const Map doc{{"secondsElapsed", "a lot"},
                {"lifetimeSeconds", true},
                {"longestSessionSeconds", 12.5},
                {"currentStreak", Map{}},
                {"dailyMcqs", Map{{"2026-03-01", Map{{"total", "x"}, {"score", 4}}}, {"2026-03-02", 6}}}};
  const UserStats s = stats(doc);
  EXPECT_EQ(s.todaySeconds, 600);
  EXPECT_EQ(s.lifetimeSeconds, 600);
  EXPECT_EQ(s.longestSessionSeconds, 0);
  EXPECT_EQ(s.currentStreak, 0);
  EXPECT_EQ(s.totalMcqs, 6);
  EXPECT_EQ(s.totalMcqScore, 4);
  EXPECT_EQ(stats(Map{{"dailyMcqs", "none"}}).totalMcqs, 0);
}

TEST_F(UserStatsTest, OlderCollectionOnlyWhenTheFirstCannotBeRead) {
  day("2026-03-10", 111, "daily_stats");
  EXPECT_EQ(stats().todaySeconds, 0);  // an empty first collection is no failure

  day("2026-03-10", 5);

  // A reader refused the first collection, then both.
  struct Refuse final : cloud::AccessPolicy {
    QStringList refused;
    cloud::AccessDecision decide(const cloud::AccessRequest& r) const override {
      for (const auto& part : refused)
        if (r.path.contains(part)) return cloud::AccessDecision::deny(QStringLiteral("no"));
      return cloud::AccessDecision::allow();
    }
  };
  auto policy = std::make_shared<Refuse>();
  policy->refused = {QStringLiteral("/dailyStats/")};
  auto& other = secondClient(QStringLiteral("viewer"));
  other.addRestriction(policy);
  EXPECT_EQ(await(computeUserStats(other, QStringLiteral("u"), Map{})).todaySeconds, 111);
  policy->refused << QStringLiteral("/daily_stats/");
  EXPECT_TRUE(await(getDailyStatsMap(other, QStringLiteral("u"))).isEmpty());
}
