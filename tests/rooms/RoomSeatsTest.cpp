// The rules the room screen derives its seats from: today's seconds, the seat
// order and the nine scene seats, desk levels, the scene's tint, fit and grid.
#include <gtest/gtest.h>

#include "rooms/RoomSeats.h"
#include "support/FakeClock.h"

using namespace orv;

namespace {

// 2026-03-10 in UTC+1 (the local midnight is not the UTC one).
const QTimeZone kSeatsZone(3600);
// Gives the epoch milliseconds of a wall-clock time in the test's zone. That zone is an hour ahead
// of UTC, so seatsLocalMs(0, 0) is 23:00 UTC on 9 March. dayOffset moves the date, -1 being
// yesterday.
qint64 seatsLocalMs(int h, int m, int s = 0, int dayOffset = 0) {
  return QDateTime(QDate(2026, 3, 10).addDays(dayOffset), QTime(h, m, s), kSeatsZone).toMSecsSinceEpoch();
}

// The uid doubles as the name; the nickname, poses and join date keep their defaults until a test
// sets them.
RoomParticipant seatsMember(const QString& uid, qint64 seconds, bool running, qint64 updatedMs) {
  RoomParticipant p;
  p.uid = uid;
  p.name = uid;
  p.secondsElapsed = seconds;
  p.isRunning = running;
  p.lastUpdatedMs = updatedMs;
  return p;
}

// A live member gets the time since its last update added, capped at the seconds since local
// midnight: 600 + 90 gives 690, while 3600 + 60 at 00:05 is cut to 300. At 180 s old an update no
// longer makes a running member live, so nothing is added. A last update on an earlier local day
// gives 0.
TEST(RoomSeats, SecondsTodayFollowTheLocalDayAndTheLiveState) {
  FakeClock clock(0, kSeatsZone);
  struct Case {
    const char* what;
    qint64 now;
    RoomParticipant p;
    qint64 expected;
  } cases[] = {
      {"running, updated yesterday 23:59", seatsLocalMs(0, 30), seatsMember("a", 5000, true, seatsLocalMs(23, 59, 0, -1)), 0},
      {"live, 600 s reported 90 s ago", seatsLocalMs(10, 0), seatsMember("a", 600, true, seatsLocalMs(9, 58, 30)), 690},
      {"just after midnight, a stale 3600", seatsLocalMs(0, 5), seatsMember("a", 3600, true, seatsLocalMs(0, 4)), 300},
      {"not live: exactly what it reported", seatsLocalMs(12, 0), seatsMember("a", 1234, false, seatsLocalMs(11, 0)), 1234},
      {"running but 180 s old: not live", seatsLocalMs(12, 0), seatsMember("a", 100, true, seatsLocalMs(11, 57)), 100},
      {"an update on a later day counts as today", seatsLocalMs(12, 0), seatsMember("a", 50, false, seatsLocalMs(8, 0, 0, 1)), 50},
  };
  for (const Case& c : cases) {
    // The clock was built at epoch 0, so each case has to set its own time before the call.
    clock.setNow(c.now);
    EXPECT_EQ(participantSecondsToday(c.p, clock), c.expected) << c.what;
  }
}

// 23:30 UTC is already 11 March in the test's zone, and 00:30 in that zone is still 9 March in
// UTC, so cutting the time off in the wrong zone would give the wrong day in both halves.
TEST(RoomSeats, DateOnlyKeepsTheTimeZoneOfItsArgument) {
  const QDateTime utc(QDate(2026, 3, 10), QTime(23, 30), Qt::UTC);
  EXPECT_EQ(dateOnly(utc), QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::UTC));
  // QDateTime compares instants, so the equality above would also hold for a result in another
  // zone.
  EXPECT_EQ(dateOnly(utc).timeSpec(), Qt::UTC);
  const QDateTime zoned(QDate(2026, 3, 10), QTime(0, 30), kSeatsZone);
  EXPECT_EQ(dateOnly(zoned).toMSecsSinceEpoch(), seatsLocalMs(0, 0));
}

// m0 to m10 have 100 to 1100 seconds and me has 1, so me sorts last, at index 11. The scene takes
// index 11 first and then 0 to 7, that is m10 down to m3, which leaves m2, m1 and m0 without a
// scene seat.
TEST(RoomSeats, TheOwnSeatComesFirstInTheSceneThenEightOthersByToday) {
  FakeClock clock(seatsLocalMs(12, 0), kSeatsZone);
  std::vector<RoomParticipant> members;
  for (int i = 0; i < 11; ++i)
    members.push_back(seatsMember(QStringLiteral("m%1").arg(i), 100 * (i + 1), false, seatsLocalMs(11, 0)));
  members.push_back(seatsMember(QStringLiteral("me"), 1, false, seatsLocalMs(11, 0)));
  const auto seats = seatsByTodaySeconds(members, QStringLiteral("me"), clock);
  ASSERT_EQ(seats.size(), 12u);
  EXPECT_EQ(seats.front().uid, QStringLiteral("m10"));  // most seconds first
  EXPECT_EQ(seats.back().uid, QStringLiteral("me"));    // the grid follows today's seconds only
  const auto seated = seatedSeatIndices(seats);
  ASSERT_EQ(seated.size(), 9u);
  // The entries are indices into the sorted seats, not into members.
  EXPECT_EQ(seats[size_t(seated[0])].uid, QStringLiteral("me"));
  EXPECT_EQ(seats[size_t(seated[1])].uid, QStringLiteral("m10"));
  EXPECT_EQ(seats[size_t(seated[8])].uid, QStringLiteral("m3"));
  // A visitor who is not a member: the first eight only.
  const auto visitor = seatsByTodaySeconds(members, QStringLiteral("someone"), clock);
  EXPECT_EQ(seatedSeatIndices(visitor).size(), 8u);
  EXPECT_TRUE(seatedSeatIndices({}).empty());
}

// A level spans 18000 s and counting starts at 1: 539999 holds 29 full steps, so level 30. The
// level stops at 31, where 10000000 would otherwise reach 556, and a negative time gives 1.
TEST(RoomSeats, DeskLevelsBandsAndGlow) {
  const std::pair<qint64, int> levels[] = {{0, 1},       {17999, 1},  {18000, 2},        {539999, 30},
                                           {540000, 31}, {10000000, 31}, {-5, 1}};
  for (const auto& [seconds, level] : levels) EXPECT_EQ(deskLevelFor(seconds), level) << seconds;
  EXPECT_EQ(deskLevelBand(2), DeskBand::Grey);
  EXPECT_EQ(deskLevelBand(3), DeskBand::Orange);
  EXPECT_EQ(deskLevelBand(5), DeskBand::Orange);
  EXPECT_EQ(deskLevelBand(6), DeskBand::Red);
  EXPECT_DOUBLE_EQ(deskGlowFraction(0), 0);
  EXPECT_DOUBLE_EQ(deskGlowFraction(9000), 0.5);
  EXPECT_DOUBLE_EQ(deskGlowFraction(18000), 1);
  EXPECT_DOUBLE_EQ(deskGlowFraction(90000), 1);
}

TEST(RoomSeats, SeatPointsTintFitAndGrid) {
  EXPECT_EQ(seatPositionFor(9), QPointF(440, 258));
  EXPECT_EQ(seatPositionFor(10), QPointF(317, 325));
  // rgb() leaves out the tint's alpha, so the strength has a check of its own below.
  EXPECT_EQ(sceneTimeTint(4).rgb(), QColor(0x283593).rgb());
  EXPECT_EQ(sceneTimeTint(5).rgb(), QColor(0xFFCC80).rgb());
  EXPECT_EQ(sceneTimeTint(20).rgb(), QColor(0x283593).rgb());
  EXPECT_NEAR(sceneTimeTint(20).alphaF(), 0.11, 0.005);
  // Area heights that give a usable height h of 650 and 100 (top 95, bottom 130).
  EXPECT_NEAR(fitSceneToViewport(QSizeF(1800, 650 + 225)).scale, 2.04, 1e-9);
  // The scale is 1.02 times the larger of width / 900 and h / 650, so the scene covers the area:
  // 1800 / 900 gives 2.04, and here 300 / 900 beats 100 / 650 and gives 0.34.
  EXPECT_NEAR(fitSceneToViewport(QSizeF(300, 100 + 225)).scale, 0.34, 1e-9);
  // The margins alone take 225 of the height and the width would give about 0.113, so this is the
  // lower limit of the scale.
  EXPECT_NEAR(fitSceneToViewport(QSizeF(100, 100)).scale, 0.3, 1e-9);
  const SceneFit fit = fitSceneToViewport(QSizeF(1800, 875));
  EXPECT_NEAR(fit.offset.x(), (1800 - 900 * 2.04) / 2, 1e-9);
  // The scaled scene is 1836 by 1326, larger than the 1800 by 650 it is centred in, so both
  // offsets are negative: -18 across and 95 - 338 = -243 down.
  EXPECT_NEAR(fit.offset.y(), 95 + (650 - 650 * 2.04) / 2, 1e-9);
  // One column per full 90 of width, held between 4 and 8: 359 has room for 3 but gets 4, and 810
  // has room for 9 but gets 8.
  const std::pair<double, int> columns[] = {{359, 4}, {450, 5}, {719, 7}, {720, 8}, {810, 8}, {2000, 8}};
  for (const auto& [width, n] : columns) EXPECT_EQ(roomGridColumns(width), n) << width;
}

TEST(RoomSeats, NamesAreCutPerSeatKind) {
  // A desk card shows nine characters whole and cuts ten to eight plus the ellipsis; a scene seat
  // already cuts at nine.
  EXPECT_EQ(deskCardName(QStringLiteral("Abcdefghi")), QStringLiteral("Abcdefghi"));
  EXPECT_EQ(deskCardName(QStringLiteral("Abcdefghij")), QString::fromUtf8("Abcdefgh…"));
  RoomParticipant p = seatsMember("u", 0, false, 0);
  p.name = QStringLiteral("Abcdefgh");
  EXPECT_EQ(sceneSeatName(p), QStringLiteral("Abcdefgh"));
  p.nickname = QStringLiteral("Abcdefghi");
  EXPECT_EQ(sceneSeatName(p), QString::fromUtf8("Abcdefgh…"));
  // The scene skips the nickname "You" and falls back to the name, while seatDisplayName keeps it.
  p.nickname = QStringLiteral("You");
  p.name = QStringLiteral("Rahul");
  EXPECT_EQ(sceneSeatName(p), QStringLiteral("Rahul"));
  EXPECT_EQ(seatDisplayName(p), QStringLiteral("You"));
}

TEST(RoomSeats, SleepingZzzRisesAndFades) {
  const ZzzFrame start = sleepingZzz(0, 0);
  EXPECT_EQ(start.text, QStringLiteral("z"));
  EXPECT_DOUBLE_EQ(start.opacity, 1);
  EXPECT_NEAR(start.offset.x(), 15, 1e-9);
  EXPECT_NEAR(start.offset.y(), -15, 1e-9);
  const ZzzFrame late = sleepingZzz(0.4, 0);
  EXPECT_EQ(late.text, QStringLiteral("Zzz"));
  EXPECT_NEAR(late.opacity, 0.2, 1e-9);
}

TEST(RoomSeats, ThePoseFollowsTheLiveState) {
  FakeClock clock(seatsLocalMs(12, 0), kSeatsZone);
  RoomParticipant p = seatsMember("u", 100, true, seatsLocalMs(11, 50));  // running, 600 s old: not live
  p.orvy = QStringLiteral("assets/images/orvy_free.png");
  p.orvyPoses = {{QStringLiteral("phone"), QStringLiteral("assets/images/packs/phone.png")},
                 {QStringLiteral("studying"), QStringLiteral("assets/images/packs/studying.png")}};
  EXPECT_EQ(seatMascotImage(buildSeatView(p, {}, clock)), QStringLiteral("assets/images/packs/phone.png"));
  // Only the timestamp moves, to 60 s ago; isRunning was true before as well, so the age of the
  // update alone changes the pose.
  p.lastUpdatedMs = seatsLocalMs(11, 59);
  EXPECT_EQ(seatMascotImage(buildSeatView(p, {}, clock)), QStringLiteral("assets/images/packs/studying.png"));
}

}  // namespace
