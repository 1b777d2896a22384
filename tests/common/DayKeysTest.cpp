#include "common/DayKeys.h"

#include "common/Clock.h"
#include "common/Format.h"
#include "support/TestSupport.h"

using namespace orv;
using orv::test::localTime;

TEST(FormatClock, Table) {
  const std::pair<qint64, const char*> cases[] = {
      {0, "00:00"}, {59, "00:59"}, {61, "01:01"}, {3599, "59:59"}, {3600, "1:00:00"}, {36000, "10:00:00"}, {-5, "00:00"}};
  for (auto [s, want] : cases) EXPECT_EQ(formatClock(s), QString::fromLatin1(want)) << s;
  EXPECT_EQ(formatClockPadded(59), QStringLiteral("00:00:59"));
  EXPECT_EQ(formatClockPadded(3661), QStringLiteral("01:01:01"));
}

TEST(DayKeys, AroundMidnightAndDst) {
  FakeClock clock(0, orv::test::testZone());
  // 23:59:59 and 00:00:00 on the night clocks go forward in Berlin (29 March 2026).
  clock.setNow(localTime(2026, 3, 28, 23, 59, 59));
  EXPECT_EQ(todayKey(clock), QStringLiteral("2026-03-28"));
  clock.advance(1000);
  EXPECT_EQ(todayKey(clock), QStringLiteral("2026-03-29"));
  // The DST day is 23 hours long; its next midnight is still a new day.
  clock.setNow(localTime(2026, 3, 29, 23, 59, 59));
  EXPECT_EQ(todayKey(clock), QStringLiteral("2026-03-29"));
  clock.advance(1000);
  EXPECT_EQ(todayKey(clock), QStringLiteral("2026-03-30"));
  EXPECT_EQ(weekKey(QDate(2026, 3, 29)), QStringLiteral("2026-03-23"));
  EXPECT_EQ(weekKey(QDate(2026, 3, 30)), QStringLiteral("2026-03-30"));
  EXPECT_EQ(monthKey(QDate(2026, 3, 29)), QStringLiteral("2026-03"));
  EXPECT_EQ(clock.startOfDayMs(QDate(2026, 3, 30)) - clock.startOfDayMs(QDate(2026, 3, 29)), 23 * 3600 * 1000LL);
}

TEST(DayKeys, TryParseDate) {
  EXPECT_FALSE(tryParseDate(QString()).has_value());
  EXPECT_FALSE(tryParseDate(QStringLiteral("12/03/2026")).has_value());
  EXPECT_FALSE(tryParseDate(QStringLiteral("2026-02-30")).has_value());
  auto d = tryParseDate(QStringLiteral("2026-03-12"));
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->time(), QTime(0, 0));
  EXPECT_EQ(d->date(), QDate(2026, 3, 12));
  auto z = tryParseDate(QStringLiteral("2026-03-12T10:20:30.5Z"));
  ASSERT_TRUE(z.has_value());
  EXPECT_EQ(z->toMSecsSinceEpoch(), QDateTime(QDate(2026, 3, 12), QTime(10, 20, 30, 500), QTimeZone::utc()).toMSecsSinceEpoch());
  EXPECT_TRUE(tryParseDate(QStringLiteral("2026-03-12T10:20:30+05:30")).has_value());
}

TEST(FakeClockTimers, FireInDueOrderWithoutSleeping) {
  FakeClock clock(1000);
  auto a = clock.createTimer();
  auto b = clock.createTimer();
  QStringList fired;
  QObject::connect(a.get(), &ClockTimer::timeout, [&] { fired << QStringLiteral("a@%1").arg(clock.nowMs()); });
  QObject::connect(b.get(), &ClockTimer::timeout, [&] { fired << QStringLiteral("b@%1").arg(clock.nowMs()); });
  a->start(1000);
  b->setSingleShot(true);
  b->start(1500);
  clock.advance(3000);
  EXPECT_EQ(fired, (QStringList{"a@2000", "b@2500", "a@3000", "a@4000"}));
  EXPECT_EQ(clock.activeTimerCount(), 1);
}
