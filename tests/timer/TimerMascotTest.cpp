/*
 * Checks the helpers that choose the timer mascot's pose, the images to try for it, and its tint.
 * They are called directly with plain values, so no provider or clock is needed. The image list is
 * in order of preference and ends with the free mascot, so a pack with nothing usable still yields
 * a picture.
 */
#include "timer/ui/TimerMascot.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace orv;

namespace {
using orv::test::s;
}  // namespace

// Being stopped wins over the elapsed time, even at 20000 s. While running, each limit belongs to
// the later pose: 7199 is still studying, 7200 is fire and 10800 is exhausted.
TEST(FocusPoseFor, StoppedSleepsRunningFollowsTheSegment) {
  const struct {
    bool running;
    qint64 elapsed;
    OrvyPose want;
  } cases[] = {
      {false, 0, OrvyPose::sleeping},      {false, 20000, OrvyPose::sleeping}, {true, 0, OrvyPose::studying},
      {true, 7199, OrvyPose::studying},    {true, 7200, OrvyPose::fire},       {true, 10799, OrvyPose::fire},
      {true, 10800, OrvyPose::exhausted},  {true, 50000, OrvyPose::exhausted},
  };
  for (const auto& c : cases) EXPECT_EQ(focusPoseFor(c.running, c.elapsed), c.want) << c.running << " " << c.elapsed;
}

TEST(PoseImageCandidates, PoseThenNormalThenTheFreeMascot) {
  const QString free = s("assets/images/orvy_free.png");
  // The default pack has no studying image: its normal image comes first.
  EXPECT_EQ(poseImageCandidates(defaultPack(), OrvyPose::studying),
            (QStringList{s("assets/images/orvies/headphone_boy/normal.png"), free}));
  EXPECT_EQ(poseImageCandidates(starterPacks()[1], OrvyPose::studying),
            (QStringList{s("assets/images/orvies/headphone_girl/studying.png"),
                         s("assets/images/orvies/headphone_girl/normal.png"), free}));
  // The normal pose itself is listed once.
  EXPECT_EQ(poseImageCandidates(defaultPack(), OrvyPose::normal),
            (QStringList{s("assets/images/orvies/headphone_boy/normal.png"), free}));

  // A pack without images, or with texts that cannot be shown, still gives a picture.
  MascotPack empty;
  EXPECT_EQ(poseImageCandidates(empty, OrvyPose::fire), QStringList{free});
  MascotPack junk;
  // Neither text becomes a candidate: a file URL and an asset path that climbs with ".." are both
  // left out, while the https address below is kept unchanged.
  junk.poses[OrvyPose::fire] = s("file:///etc/passwd");
  junk.poses[OrvyPose::normal] = s("assets/../../secret.png");
  EXPECT_EQ(poseImageCandidates(junk, OrvyPose::fire), QStringList{free});
  MascotPack web;
  web.poses[OrvyPose::fire] = s("https://storage.example.com/fire.png");
  EXPECT_EQ(poseImageCandidates(web, OrvyPose::fire), (QStringList{s("https://storage.example.com/fire.png"), free}));
}

TEST(MascotTint, ActiveSubjectColourElseAccent) {
  const QColor accent(0x7C, 0x4D, 0xFF);
  EXPECT_EQ(mascotTint(std::nullopt, accent), accent);
  // The colour is packed as alpha, red, green, blue in a qint64, since 0xFF26C6DA does not fit a
  // signed 32-bit integer.
  EXPECT_EQ(mascotTint(qint64(0xFF26C6DA), accent), QColor::fromRgba(0xFF26C6DA));
  // The alpha byte is kept.
  EXPECT_EQ(mascotTint(qint64(0x80FF0000), accent).alpha(), 0x80);
}
