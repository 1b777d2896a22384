/*
 * Checks clock formatting, day, week and month keys, strict date parsing, UUIDs and the fake
 * clock's own timers. Time moves only through setNow and advance, so midnights and timer runs are
 * reached without waiting. Parsed dates are compared as epoch milliseconds with values built from
 * separate calendar fields, which keeps the parser out of its own expected results.
 */
#include "common/DayKeys.h"

#include <QRegularExpression>

#include "common/Clock.h"
#include "common/Format.h"
#include "support/FakeClock.h"
#include "support/TestSupport.h"

using namespace orv;
using orv::test::localTime;

TEST(FormatClock, Table) {
  // The hour part appears only from 3600 seconds on, and a negative count shows as zero. 3599 is
  // 59 * 60 + 59, the last value without hours.
  const std::pair<qint64, const char*> cases[] = {
      {0, "00:00"}, {59, "00:59"}, {61, "01:01"}, {3599, "59:59"}, {3600, "1:00:00"}, {36000, "10:00:00"}, {-5, "00:00"}};
  for (auto [s, want] : cases) EXPECT_EQ(formatClock(s), QString::fromLatin1(want)) << s;
  EXPECT_EQ(formatClockPadded(59), QStringLiteral("00:00:59"));
  // 3661 is 3600 + 60 + 1, one of each unit.
  EXPECT_EQ(formatClockPadded(3661), QStringLiteral("01:01:01"));
}

TEST(DayKeys, AroundMidnightAndDst) {
  // The zone must be the one localTime uses, or the midnights below would not line up.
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
  // Weeks are keyed by their Monday. The 29th is a Sunday and belongs to the week of the 23rd; the
  // 30th is a Monday and is its own key.
  EXPECT_EQ(weekKey(QDate(2026, 3, 29)), QStringLiteral("2026-03-23"));
  EXPECT_EQ(weekKey(QDate(2026, 3, 30)), QStringLiteral("2026-03-30"));
  EXPECT_EQ(monthKey(QDate(2026, 3, 29)), QStringLiteral("2026-03"));
  // 82,800,000 ms rather than 86,400,000, so a day's length has to come from two day starts, not
  // from a constant.
  EXPECT_EQ(clock.startOfDayMs(QDate(2026, 3, 30)) - clock.startOfDayMs(QDate(2026, 3, 29)), 23 * 3600 * 1000LL);
}

TEST(DayKeys, ParseTakesExactlyADayKey) {
  EXPECT_EQ(parseDayKey(QStringLiteral("2026-12-17")), QDate(2026, 12, 17));
  EXPECT_EQ(parseDayKey(dayKey(QDate(2024, 2, 29))), QDate(2024, 2, 29));
  // Several of these have the right length of ten: "+026-12-17" has a sign in place of a digit,
  // and "2026-02-30" has the right shape but is no real date. The trailing newline catches a
  // pattern whose end anchor tolerates one.
  for (const char* bad : {"", "2026-1-17", "2026-12-7", "20261217", "2026/12/17", "2026-12-17 ", " 2026-12-17",
                          "2026-12-17\n", "+026-12-17", "2026-13-01", "2026-02-30", "2026-12-1x", "2026-12-170"})
    EXPECT_FALSE(parseDayKey(QString::fromLatin1(bad)).isValid()) << bad;
}

class TryParseDate : public orv::test::ProfileTest {};

TEST_F(TryParseDate, AcceptsTheStandardFormsAndNothingElse) {
  const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc()).toMSecsSinceEpoch();
  };
  const auto local = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return localTime(y, mo, d, h, mi, s).toMSecsSinceEpoch();
  };
  // Text without a zone is local time; an offset is subtracted to reach UTC, so 10:20:30+05:30 is
  // 04:50:30 and 10:20:30 -0500 is 15:20:30. Fractions are cut to milliseconds: .5 gives 500 and
  // ,123456789 gives 123.
  const std::pair<const char*, qint64> valid[] = {
      {"2026-03-12", local(2026, 3, 12)},  // local midnight in the clock's zone
      {"20260312", local(2026, 3, 12)},
      {"2026-03-12 10:20", local(2026, 3, 12, 10, 20)},
      {"2026-03-12T10", local(2026, 3, 12, 10)},
      {"2026-07-01T00:00:00", local(2026, 7, 1)},  // summer time
      {"2026-03-12T10:20:30.5Z", utc(2026, 3, 12, 10, 20, 30, 500)},
      {"2026-03-12T10:20:30,123456789z", utc(2026, 3, 12, 10, 20, 30, 123)},
      {"20260312T102030Z", utc(2026, 3, 12, 10, 20, 30)},
      {"2026-03-12T10:20:30+05:30", utc(2026, 3, 12, 4, 50, 30)},
      {"2026-03-12T10:20:30 -0500", utc(2026, 3, 12, 15, 20, 30)},
      {"2026-03-12T10+01", utc(2026, 3, 12, 9, 0, 0)},
      {"2026-03-12T23:59:59.999Z", utc(2026, 3, 12, 23, 59, 59, 999)},
  };
  for (const auto& [text, ms] : valid) {
    const auto d = tryParseDate(QString::fromLatin1(text));
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(d.has_value()) << text;
    EXPECT_EQ(d->toMSecsSinceEpoch(), ms) << text;
  }
  // Hour 24, second 60, a 24-hour offset, a zone without a time and a fraction point without
  // digits are all refused.
  const char* invalid[] = {"",           "12/03/2026",          "2026-02-30",       " 2026-03-12",
                           "2026-03-12 ", "2026-3-12",          "2026-03-12T24:00", "2026-03-12T10:60",
                           "2026-03-12T10:20:60", "2026-03-12T10:20+24:00", "2026-03-12Z", "yesterday",
                           "2026-03-12T10:20:30.Z"};
  for (const char* text : invalid) EXPECT_FALSE(tryParseDate(QString::fromLatin1(text)).has_value()) << text;

  // A local time that the spring-forward change skips moves on by the gap: 03:30.
  const auto gap = tryParseDate(QStringLiteral("2026-03-29T02:30:00"));
  ASSERT_TRUE(gap.has_value());
  ASSERT_TRUE(gap->isValid());
  // 02:30 at the winter offset of +1 is 01:30 UTC, which reads 03:30 at the summer offset of +2.
  EXPECT_EQ(gap->toMSecsSinceEpoch(), local(2026, 3, 29, 3, 30));
}

TEST(Uuid, VersionFourLowerCaseWithDashes) {
  // The fixed 4 is the version digit; 8, 9, a or b carries the variant bits.
  static const QRegularExpression re(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  const QString a = uuidV4(), b = uuidV4();
  EXPECT_TRUE(re.match(a).hasMatch()) << a.toStdString();
  EXPECT_NE(a, b);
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
  // Runs from 1000 to 4000 inclusive. The repeating a is due at 2000, 3000 and 4000, the
  // single-shot b at 2500, and each handler sees its own due time as now, not the end of the
  // advance.
  clock.advance(3000);
  EXPECT_EQ(fired, (QStringList{"a@2000", "b@2500", "a@3000", "a@4000"}));
  // Only a is left, since b stopped after its one shot.
  EXPECT_EQ(clock.activeTimerCount(), 1);
}
