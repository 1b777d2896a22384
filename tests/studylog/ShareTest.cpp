// The share flows: card durations, the exact captions, the daily share's
// streak, subject rows, the pose choice of packs with few or no images, and
// the PNG written without replacing any file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/Errors.h"
#include "studylog/ShareExport.h"

using namespace orv;
using namespace orv::share;

// Calls the share functions directly with literal inputs, with no window and no provider, and
// compares whole strings, so a change of one character in a caption fails here. Days and seconds
// go in as plain values; the streak test passes its day totals through a lambda, and the subject
// and pose tests build small lists by hand. Only the image test touches the disk, inside a
// temporary folder that goes away with the test. Its steps build on each other: the second write
// needs the file of the first one.
TEST(ShareTexts, DurationsAndCaptions) {
  EXPECT_EQ(formatCardDuration(0), QStringLiteral("0m"));
  EXPECT_EQ(formatCardDuration(45 * 60), QStringLiteral("45m"));
  // 2 * 3600 + 5 * 60 + 59 is 7559 seconds; the 59 left over are dropped, not rounded up to 2h 6m.
  EXPECT_EQ(formatCardDuration(2 * 3600 + 5 * 60 + 59), QStringLiteral("2h 5m"));
  // 2400 seconds are 40 minutes. This format keeps the zero hour, which formatCardDuration leaves
  // out ("45m").
  EXPECT_EQ(hoursAndMinutes(2400), QStringLiteral("0h 40m"));
  EXPECT_EQ(poseLabel(OrvyPose::exhausted), QStringLiteral("Tired"));
  EXPECT_EQ(poseLabel(OrvyPose::achieved), QStringLiteral("Win!"));

  const QDate mar2(2026, 3, 2);
  // The second date is the day of sharing. When it differs from the studied day the caption names
  // the date, when it is equal the caption says "today". 7500 seconds are 2 * 3600 + 5 * 60.
  EXPECT_EQ(dailyCaption(7500, mar2, QDate(2026, 3, 3)),
            QStringLiteral("🔥 2h 5m of focused study on Mar 2! Study with me on Orvane 📚 #OrvaneGrind #StudyWithMe"));
  EXPECT_EQ(dailyCaption(7500, mar2, mar2),
            QStringLiteral("🔥 2h 5m of focused study today! Study with me on Orvane 📚 #OrvaneGrind #StudyWithMe"));
  // Hours are cut to one decimal, 12.34 to 12.3, and a count of 0 takes its whole sentence out of
  // the caption.
  EXPECT_EQ(weeklyCaption(12.34, 0, 0), QStringLiteral("📅 12.3h studied this week on Orvane! #OrvaneGrind #WeeklyWrap"));
  EXPECT_EQ(weeklyCaption(12.34, 150, 40),
            QStringLiteral("📅 12.3h studied this week on Orvane! 150 MCQs practiced. 40 cards reviewed. #OrvaneGrind #WeeklyWrap"));
  EXPECT_EQ(monthlyCaption(45 * 3600 + 30 * 60, QDate(2026, 3, 1), 20, 6, 0, 0),
            QStringLiteral("🗓️ 45h 30m studied in March! 20 study days · 6🔥 streak. #OrvaneGrind"));
  EXPECT_EQ(monthlyCaption(3600, QDate(2026, 2, 1), 1, 1, 300, 12),
            QStringLiteral("🗓️ 1h 0m studied in February! 1 study days · 1🔥 streak · 300 MCQs · 12 Cards. #OrvaneGrind"));
}

// A day counts from 3600 seconds on. The third argument replaces the day's own total only when the
// day is shared on itself: 3600, 3600 and 4000 pass and 100 ends the run, which gives 3. Shared a
// day later, the 3599 from the lambda is used and the run ends at once.
TEST(ShareStreak, ManualSecondsCountOnlyOnTheDayItself) {
  const QDate day(2026, 3, 10);
  QMap<QDate, qint64> totals{{day, 3599}, {day.addDays(-1), 3600}, {day.addDays(-2), 4000}, {day.addDays(-3), 100}};
  auto total = [&](QDate d) { return totals.value(d, 0); };
  EXPECT_EQ(dailyShareStreak(day, day, 3600, total), 3);             // 3599 timer + 1 manual, shared that day
  EXPECT_EQ(dailyShareStreak(day, day.addDays(1), 3600, total), 0);  // the same day shared a day later
  // Starts one day earlier: 3600 and 4000 pass, 100 ends the run.
  EXPECT_EQ(dailyShareStreak(day.addDays(-1), day, 3600, total), 2);
}

TEST(ShareSubjects, LargestFirstUnknownIdsByName) {
  const QList<Subject> subjects{{QStringLiteral("a"), QStringLiteral("Anatomy"), 0xFFFF6B6B, true}};
  const QList<QPair<QString, double>> secs{{QStringLiteral("a"), 100}, {QStringLiteral("gone"), 900},
                                           {QStringLiteral("running"), 5000}, {QStringLiteral("z"), 0},
                                           {QStringLiteral("b"), 50}};
  // With true the "running" entry is left out, although it is the largest; gone 900, a 100 and b
  // 50 remain.
  auto rows = topSubjects(secs, subjects, 3, true);
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].subject.name, QStringLiteral("gone"));
  EXPECT_EQ(rows[0].subject.colorValue, 0xFF888888);
  EXPECT_EQ(rows[1].subject.name, QStringLiteral("Anatomy"));  // archived subjects keep their name
  rows = topSubjects(secs, subjects, 5, false);
  // Four of the five entries: "running" is back, and z with its 0 seconds stays out even though
  // the limit of 5 has room.
  EXPECT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0].subject.id, QStringLiteral("running"));
}

TEST(SharePoses, FallBackToTheFirstPoseOrKeepTheChoiceWithoutImages) {
  MascotPack pack;
  pack.id = QStringLiteral("p");
  pack.poses = {{OrvyPose::sleeping, QStringLiteral("assets/images/a.png")}, {OrvyPose::fire, QStringLiteral("b")}};
  EXPECT_EQ(availablePoses(pack), (QList<OrvyPose>{OrvyPose::sleeping, OrvyPose::fire}));
  // The pack has no achieved pose, so the first entry of its list is taken; the order of poses
  // therefore matters.
  EXPECT_EQ(resolvePose(pack, OrvyPose::achieved), OrvyPose::sleeping);
  EXPECT_EQ(resolvePose(pack, OrvyPose::fire), OrvyPose::fire);
  MascotPack empty;
  EXPECT_TRUE(availablePoses(empty).isEmpty());
  EXPECT_EQ(resolvePose(empty, OrvyPose::achieved), OrvyPose::achieved);
  EXPECT_EQ(empty.imageForPose(OrvyPose::achieved), QStringLiteral("assets/images/orvy_free.png"));
}

TEST(ShareImage, NeverReplacesAFileAndFailsCleanly) {
  QTemporaryDir dir;
  // Not a decodable image: the writer stores the bytes as they are given.
  const QByteArray png("\x89PNG fake", 9);
  const QString first = writeShareImage(png, dir.path(), 1773136800123);
  EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("orvane_grind_1773136800123.png"));
  // The same millisecond gives the same name as before, so the writer has to find another one.
  const QString second = writeShareImage(QByteArray("other"), dir.path(), 1773136800123);
  EXPECT_NE(second, first);
  QFile f(first);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), png);  // the first image is untouched

  EXPECT_THROW(writeShareImage(png, dir.path() + QStringLiteral("/missing"), 1), AppError);
  // A read-only folder; with rights that ignore folder permissions, /proc stands in.
  QString locked = dir.path() + QStringLiteral("/locked");
  ASSERT_TRUE(QDir().mkpath(locked));
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
  QFile probe(locked + QStringLiteral("/probe"));
  if (probe.open(QIODevice::WriteOnly)) {
    probe.close();
    probe.remove();
    locked = QStringLiteral("/proc");
  }
  EXPECT_THROW(writeShareImage(png, locked, 2), AppError);
  // The failed write leaves no file behind under the name it would have used.
  EXPECT_FALSE(QFile::exists(locked + QStringLiteral("/orvane_grind_2.png")));
}
