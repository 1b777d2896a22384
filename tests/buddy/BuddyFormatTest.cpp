// The buddy screens' texts and period maths: challenge targets and values,
// the day time, the live chip's value, the streak, the periods and the lead.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "buddy/BuddyFormat.h"
#include "buddy/BuddyRecords.h"
#include "common/Clock.h"
#include "support/FakeClock.h"

namespace orv {
namespace {

// Study values are hours rounded to whole minutes, while workout minutes and the unknown kind drop
// their fraction: 25.7 gives 25 and 37.9 gives 37. A kind the formatter does not know takes the
// mcqs wording in the target.
TEST(BuddyFormatTest, ChallengeTargetsAndValues) {
  struct Case {
    double v;
    const char* kind;
    const char* target;
    const char* value;
  };
  const Case cases[] = {
      {2, "study", "2h", "2h"},
      {0.5, "study", "30m", "30m"},
      {2.5, "study", "2h 30m", "2h 30m"},
      {1.25, "study", "1h 15m", "1h 15m"},
      {7199 / 3600.0, "study", "2h", "2h"},  // 1.9997 h rounds to whole minutes
      {5400 / 3600.0, "study", "1h 30m", "1h 30m"},
      {30, "workout", "30 mins", "30m"},
      {25.7, "workout", "25 mins", "25m"},
      {5, "km", "5.0 km", "5.0km"},
      {3.5, "km", "3.5 km", "3.5km"},
      {50, "mcqs", "50 mcqs", "50"},
      {37.9, "something", "37 mcqs", "37"},
  };
  for (const Case& c : cases) {
    // Target and value differ in their units: a workout of 30 reads "30 mins" as a target but
    // "30m" as a value, and km loses its space. The streamed kind and number identify the failing
    // row.
    EXPECT_EQ(formatChallengeTarget(c.v, QString::fromLatin1(c.kind)), QString::fromUtf8(c.target)) << c.kind << c.v;
    EXPECT_EQ(formatChallengeValue(c.v, QString::fromLatin1(c.kind)), QString::fromUtf8(c.value)) << c.kind << c.v;
  }
}

// Seconds below a full minute are dropped, so 3599 s is 59 min 59 s and reads "59m". From one hour
// on the minutes stay even at zero ("1h 0m"), unlike the challenge texts, which write "2h". A
// negative total reads as zero.
TEST(BuddyFormatTest, DayTimeTextAndShortNames) {
  const std::pair<qint64, const char*> cases[] = {{0, "0m"}, {3599, "59m"}, {3600, "1h 0m"}, {7500, "2h 5m"}, {-5, "0m"}};
  for (const auto& [s, text] : cases) EXPECT_EQ(buddyDayTimeText(s), QString::fromLatin1(text)) << s;
  // Ten characters are the longest name left whole; the eleventh makes the text the first ten plus
  // an ellipsis.
  EXPECT_EQ(shortBuddyName(QStringLiteral("Abcdefghij")), QStringLiteral("Abcdefghij"));
  EXPECT_EQ(shortBuddyName(QStringLiteral("Abcdefghijk")), QStringLiteral("Abcdefghij…"));
}

TEST(BuddyFormatTest, StreakCountsTodayWithoutEndingOnItAndSkipsDaysOff) {
  const QDate today(2026, 5, 20);
  auto key = [&](int back) { return today.addDays(-back).toString(QStringLiteral("yyyy-MM-dd")); };
  // Exactly 3600 s is enough for a day to count, so today and yesterday make 2.
  EXPECT_EQ(computeBuddyStreak({{key(0), 3600}, {key(1), 4000}}, {}, today), 2);
  // The day off in between adds nothing but keeps the run together: today and two days ago still
  // make 2.
  EXPECT_EQ(computeBuddyStreak({{key(0), 3600}, {key(2), 3700}}, {key(1)}, today), 2);
  // Today is one second short of the hour, so it is not counted, yet yesterday's 5000 s still make
  // a streak of 1.
  EXPECT_EQ(computeBuddyStreak({{key(0), 3599}, {key(1), 5000}}, {}, today), 1);
  EXPECT_EQ(computeBuddyStreak({{key(0), 9000}}, {key(0)}, today), 0);  // a day off today counts nothing
  EXPECT_EQ(computeBuddyStreak({}, {}, today), 0);
}

TEST(BuddyFormatTest, PeriodsWithTheirLabelsAndBounds) {
  const QDate sunday(2026, 3, 29);  // Central Europe moves its clocks that night
  // Weeks run from Monday to Sunday, so the Sunday given here is the last of its seven dates and
  // March 23 the first.
  const BuddyPeriod week = buddyPeriod(BuddyPeriodKind::Weekly, 0, sunday);
  ASSERT_EQ(week.dates.size(), 7);
  EXPECT_EQ(week.dates.front(), QDate(2026, 3, 23));
  EXPECT_EQ(week.dates.back(), sunday);
  // Dates must advance by calendar day. Steps of 24 hours would go wrong around the clock change,
  // where a local day has 23 hours.
  for (int i = 1; i < 7; ++i) EXPECT_EQ(week.dates[i], week.dates[i - 1].addDays(1));  // no day twice, none skipped
  EXPECT_EQ(week.label, QStringLiteral("This Week"));
  EXPECT_EQ(buddyPeriod(BuddyPeriodKind::Weekly, -1, sunday).label, QStringLiteral("Last Week"));
  // Two weeks before the week of March 23 starts on March 9; from offset -2 on, the label names
  // the date instead of a relative week.
  EXPECT_EQ(buddyPeriod(BuddyPeriodKind::Weekly, -2, sunday).label, QStringLiteral("Week of Mar 9"));
  EXPECT_EQ(buddyPeriod(BuddyPeriodKind::Daily, 0, sunday).label, QStringLiteral("Today"));
  EXPECT_EQ(buddyPeriod(BuddyPeriodKind::Daily, -1, sunday).label, QStringLiteral("Yesterday"));
  EXPECT_EQ(buddyPeriod(BuddyPeriodKind::Daily, -2, sunday).label, QStringLiteral("Mar 27"));
  const BuddyPeriod feb = buddyPeriod(BuddyPeriodKind::Monthly, -1, sunday);
  EXPECT_EQ(feb.label, QStringLiteral("Last Month"));
  EXPECT_EQ(feb.dates.size(), 28);
  // The current month lists its full 31 days although the given day is only the 29th.
  EXPECT_EQ(buddyPeriod(BuddyPeriodKind::Monthly, 0, sunday).dates.size(), 31);
  // Three months back from March crosses the year boundary, so the label has to carry the year.
  EXPECT_EQ(buddyPeriod(BuddyPeriodKind::Monthly, -3, sunday).label, QStringLiteral("Dec 2025"));
  EXPECT_EQ(lowestBuddyPeriodOffset(BuddyPeriodKind::Daily), -90);
  EXPECT_EQ(lowestBuddyPeriodOffset(BuddyPeriodKind::Weekly), -26);
  EXPECT_EQ(lowestBuddyPeriodOffset(BuddyPeriodKind::Monthly), -24);
}

TEST(BuddyFormatTest, LeadTexts) {
  // The buddy's seconds come first and the user's second: 3600 against 4200 puts the user 600 s
  // ahead, shown as 10m.
  EXPECT_EQ(buddyLeadText(QStringLiteral("Bo"), 3700, 3700).text, QStringLiteral("Tied!"));
  const BuddyLead you = buddyLeadText(QStringLiteral("Bo"), 3600, 4200);
  EXPECT_EQ(you.who, BuddyLead::Who::You);
  EXPECT_EQ(you.text, QStringLiteral("You lead by 10m"));
  const BuddyLead bo = buddyLeadText(QStringLiteral("Bo"), 7500, 0);
  EXPECT_EQ(bo.who, BuddyLead::Who::Buddy);
  EXPECT_EQ(bo.text, QStringLiteral("Bo leads by 2h 5m"));
}

TEST(BuddyFormatTest, LiveChipValueCountsWhileOnlineAndNeverPassesMidnight) {
  const QTimeZone zone("Europe/Berlin");
  const qint64 noon = QDateTime(QDate(2026, 5, 20), QTime(12, 0), zone).toMSecsSinceEpoch();
  FakeClock clock(noon, zone);
  PartnerLiveStatus s;
  s.isRunning = true;
  s.totalSeconds = 3590;
  s.lastUpdatedMs = noon - 15'000;
  // The stored total is 15 s old and the timer runs, so the age is added: 3590 + 15 = 3605.
  EXPECT_EQ(buddyLiveSeconds(s, clock), 3605);  // shows 1:00:05
  // The status is now 181 s old, past the 180 s online limit, so its age is no longer added.
  clock.setNow(noon - 15'000 + 181'000);  // offline: the total alone
  EXPECT_EQ(buddyLiveSeconds(s, clock), 3590);
  s.lastUpdatedMs = noon - 86'400'000;  // yesterday
  EXPECT_EQ(buddyLiveSeconds(s, clock), 0);
  // Shortly after midnight a status of today never shows more than the time since midnight.
  const qint64 midnight = QDateTime(QDate(2026, 5, 21), QTime(0, 0), zone).toMSecsSinceEpoch();
  // At 00:01 the status is 30 s old, which would give 5000 + 30 s; the result is capped at the 60
  // s the day has lasted.
  clock.setNow(midnight + 60'000);
  s.lastUpdatedMs = midnight + 30'000;
  s.totalSeconds = 5000;
  EXPECT_EQ(buddyLiveSeconds(s, clock), 60);
}

}  // namespace
}  // namespace orv
