// What the profile draws from its numbers: durations, shades, the ring, the
// focus-map start and the month grid.
#include <gtest/gtest.h>

#include "account/ProfileFigures.h"
#include "account/UserProfile.h"

using namespace orv;

// The three formats differ in detail: the cell has no space between hours and minutes, and the
// health text keeps 0m after full hours where the others drop it. Seconds are cut off, not
// rounded, so 59 gives 0m and 3661 gives 1h 1m. Hours are not turned into days: 90000 seconds are
// 25h.
TEST(ProfileFigures, DurationTexts) {
  struct Case {
    qint64 seconds;
    const char* tile;
    const char* cell;
    const char* health;
  };
  for (const Case& c : std::vector<Case>{{0, "0m", "0m", "0m"},
                                         {45, "0m", "0m", "0m"},
                                         {59, "0m", "0m", "0m"},
                                         {60, "1m", "1m", "1m"},
                                         {3600, "1h", "1h", "1h 0m"},
                                         {3661, "1h 1m", "1h1m", "1h 1m"},
                                         {3720, "1h 2m", "1h2m", "1h 2m"},
                                         {5400, "1h 30m", "1h30m", "1h 30m"},
                                         {7200, "2h", "2h", "2h 0m"},
                                         {12000, "3h 20m", "3h20m", "3h 20m"},
                                         {90000, "25h", "25h", "25h 0m"}}) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(formatProfileDuration(c.seconds), QString::fromUtf8(c.tile));
    EXPECT_EQ(formatCellDuration(c.seconds), QString::fromUtf8(c.cell));
    EXPECT_EQ(formatHealthDuration(c.seconds), QString::fromUtf8(c.health));
  }
  EXPECT_EQ(formatStudyingClock(17999), QStringLiteral("04:59:59"));
  EXPECT_EQ(formatStudyingClock(18000), QStringLiteral("05:00:00"));
  // The hours are padded to two digits but may grow beyond them: 360000 / 3600 = 100.
  EXPECT_EQ(formatStudyingClock(360000), QStringLiteral("100:00:00"));
  // 45000 / 3600 = 12.5, shown with one decimal place even when it is zero.
  EXPECT_EQ(monthTotalText(45000), QStringLiteral("Total: 12.5 hours"));
  EXPECT_EQ(monthTotalText(0), QStringLiteral("Total: 0.0 hours"));
}

TEST(ProfileFigures, Shades) {
  EXPECT_DOUBLE_EQ(monthIntensity(0), 0.0);
  EXPECT_DOUBLE_EQ(monthIntensity(45), 0.2);
  // The upper limit belongs to the lower shade: exactly two hours still give 0.2, and one second
  // more gives 0.5. Any study at all is visible, as 45 seconds already get 0.2.
  EXPECT_DOUBLE_EQ(monthIntensity(7200), 0.2);
  EXPECT_DOUBLE_EQ(monthIntensity(7201), 0.5);
  EXPECT_DOUBLE_EQ(monthIntensity(18001), 0.8);
  EXPECT_DOUBLE_EQ(monthIntensity(30000), 1.0);

  FocusCellLook none = focusCellLook(0);
  EXPECT_DOUBLE_EQ(none.fillOpacity, 0.0);
  EXPECT_FALSE(none.hasGlow);
  // A single second already gets a fill of 0.159 and a glow, far more than its share of a day
  // would give, so that a day with study never looks empty.
  FocusCellLook floor = focusCellLook(1);
  EXPECT_NEAR(floor.fillOpacity, 0.159, 1e-9);
  EXPECT_TRUE(floor.hasGlow);
  FocusCellLook half = focusCellLook(4 * 3600);
  EXPECT_NEAR(half.fillOpacity, 0.51, 1e-9);
  // At four hours the glow has no spread yet; by six hours it has reached 0.5.
  EXPECT_DOUBLE_EQ(half.glowSpread, 0.0);
  EXPECT_DOUBLE_EQ(focusCellLook(6 * 3600).glowSpread, 0.5);
  // Intensity is 1.0 at twelve hours, and the fill that belongs to it is 0.9, so even the
  // strongest cell stays slightly transparent.
  EXPECT_DOUBLE_EQ(focusCellIntensity(12 * 3600), 1.0);
  EXPECT_NEAR(focusCellLook(12 * 3600).fillOpacity, 0.9, 1e-9);
}

// The ring steps up at 50, 200, 500 and 1000 hours, and the glow rises by 0.15 with each step. The
// limit belongs to the higher step: 179999 seconds are one short of 50 hours and keep the first
// ring, 180000 get the second.
TEST(ProfileFigures, AvatarRingByLifetimeHours) {
  EXPECT_EQ(avatarRingFor(179999).colors[0], QColor::fromRgba(0xFF9CA3AF));
  EXPECT_DOUBLE_EQ(avatarRingFor(179999).glow, 0.3);
  EXPECT_EQ(avatarRingFor(180000).colors[0], QColor::fromRgba(0xFF34D399));
  EXPECT_DOUBLE_EQ(avatarRingFor(180000).glow, 0.45);
  EXPECT_DOUBLE_EQ(avatarRingFor(200 * 3600).glow, 0.6);
  EXPECT_DOUBLE_EQ(avatarRingFor(500 * 3600).glow, 0.75);
  EXPECT_DOUBLE_EQ(avatarRingFor(1000 * 3600).glow, 0.9);
  // 7200000 seconds are 2000 hours; the third colour of the ring is checked here, not the first.
  EXPECT_EQ(avatarRingFor(7200000).colors[2], QColor::fromRgba(0xFF7C3AED));
}

TEST(ProfileFigures, FocusMapAndMonthGrid) {
  // A Wednesday: the 12-week map starts on the Monday eleven weeks before this week's.
  EXPECT_EQ(focusMapFirstDay(QDate(2024, 2, 14), 12), QDate(2023, 11, 27));
  // A Monday with a single week is its own first day, so the current week counts as one of the
  // weeks.
  EXPECT_EQ(focusMapFirstDay(QDate(2024, 2, 12), 1), QDate(2024, 2, 12));
  // Weeks begin on Monday, so Sunday the 18th still belongs to the week of the 12th. With 52 weeks
  // the start lies 51 weeks before that.
  EXPECT_EQ(focusMapFirstDay(QDate(2024, 2, 18), 52), QDate(2024, 2, 12).addDays(-7 * 51));

  EXPECT_EQ(daysInMonth(2024, 2), 29);
  // 2100 is divisible by 100 but not by 400 and has no leap day, while 2000 has one.
  EXPECT_EQ(daysInMonth(2100, 2), 28);
  EXPECT_EQ(daysInMonth(2000, 2), 29);
  EXPECT_EQ(leadingBlanks(2024, 9), 0);   // starts on a Sunday
  EXPECT_EQ(leadingBlanks(2025, 3), 6);   // starts on a Saturday, 31 days: all six rows
  // The day is the cell index minus the leading blanks plus one: 6 - 6 + 1 = 1, and 36 - 6 + 1 =
  // 31. Cells before the first and after the last day give 0, up to index 41, the last of 42
  // cells.
  EXPECT_EQ(monthCellDay(2025, 3, 6), 1);
  EXPECT_EQ(monthCellDay(2025, 3, 36), 31);
  EXPECT_EQ(monthCellDay(2025, 3, 5), 0);
  EXPECT_EQ(monthCellDay(2025, 3, 41), 0);
  const QMap<QDate, qint64> days{{QDate(2025, 1, 31), 40000}, {QDate(2025, 1, 1), 5000}, {QDate(2025, 2, 1), 99}};
  // Both ends of January are counted, 40000 + 5000 = 45000, and the 99 seconds of 1 February are
  // left out.
  EXPECT_EQ(monthTotalSeconds(days, 2025, 1), 45000);
  EXPECT_EQ(monthLabel(2024, 12), QStringLiteral("December 2024"));
}

TEST(ProfileFigures, AvatarImage) {
  UserProfile p;
  p.orvy = QString();
  // An empty image falls back to the free mascot, so the avatar always has something to draw here.
  EXPECT_EQ(profileAvatarImage(p), QStringLiteral("assets/images/orvy_free.png"));
  p.orvy = QStringLiteral("assets/images/orvies/headphone_girl/normal.png");
  p.orvyPoses = {{"studying", "assets/images/orvies/headphone_girl/studying.png"},
                 {"fire", "assets/images/orvies/headphone_girl/fire.png"}};
  // While no timer runs, the chosen image is shown even though poses are stored.
  EXPECT_EQ(profileAvatarImage(p), p.orvy);
  p.isRunning = true;
  p.secondsElapsed = 17999;
  EXPECT_EQ(profileAvatarImage(p), QStringLiteral("assets/images/orvies/headphone_girl/studying.png"));
  // From 18000 seconds, five hours, a running session shows the fire pose in place of the studying
  // one; 17999 is still below that.
  p.secondsElapsed = 18000;
  EXPECT_EQ(profileAvatarImage(p), QStringLiteral("assets/images/orvies/headphone_girl/fire.png"));
}
