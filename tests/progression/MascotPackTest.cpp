/*
 * Pins down the rules that turn stored mascot data into a picture on screen. Pose names and
 * starter packs come first, then the parsing of a catalogue document into a MascotPack, the
 * merging of parsed packs with the starters, and the two functions that pick a pose from timer
 * state. The parts meet in the image fallback: a pose without a usable image takes the pack's
 * normal image, then a last resort path. The checks are on plain values, so no test depends on
 * another having run.
 */
#include "progression/MascotPack.h"

#include <gtest/gtest.h>

#include "common/Errors.h"
#include "platform/cloud/Value.h"
#include "support/TestSupport.h"

using namespace orv;
using cloud::Map;
using cloud::Value;

namespace {

using orv::test::s;

// Leaves the fields other than id and poses at their defaults, so an image lookup on the result
// depends on the given map alone.
MascotPack packWith(std::map<OrvyPose, QString> poses) {
  MascotPack p;
  p.id = s("x");
  p.poses = std::move(poses);
  return p;
}

}  // namespace

TEST(OrvyPose, NamesFollowTheStoredOrder) {
  const char* names[] = {"normal", "studying", "sleeping", "fire", "phone", "exhausted", "achieved"};
  for (int i = 0; i < 7; ++i) {
    // The enum's integer value has to equal its index in kAllOrvyPoses. Inserting or reordering a
    // pose in just one of the two breaks this check.
    const OrvyPose pose = kAllOrvyPoses[size_t(i)];
    EXPECT_EQ(int(pose), i);
    EXPECT_EQ(poseName(pose), s(names[i]));
    EXPECT_EQ(poseText(pose), s("OrvyPose.") + s(names[i]));
    EXPECT_EQ(poseFromName(s(names[i])), pose);
  }
  // Lookup is case-sensitive and takes the bare name. The longer form made by poseText does not
  // read back, so the two forms are not interchangeable.
  EXPECT_FALSE(poseFromName(s("Normal")).has_value());
  EXPECT_FALSE(poseFromName(s("OrvyPose.normal")).has_value());
}

TEST(StarterPacks, BoyFirstWithoutStudyingGirlWithAllSeven) {
  const auto& packs = starterPacks();
  ASSERT_EQ(packs.size(), 2u);
  const MascotPack& boy = packs[0];
  const MascotPack& girl = packs[1];
  EXPECT_EQ(boy.id, s("headphone_boy"));
  EXPECT_EQ(boy.name, s("Orvo"));
  EXPECT_EQ(boy.rarity, s("starter"));
  EXPECT_EQ(boy.price, 0);
  EXPECT_EQ(boy.sortOrder, 0);
  EXPECT_EQ(boy.poses.size(), 6u);
  // This gap is what the fallback test below relies on: asking the boy for studying has to yield
  // normal.png.
  EXPECT_FALSE(boy.hasPose(OrvyPose::studying));
  EXPECT_EQ(boy.poses.at(OrvyPose::fire), s("assets/images/orvies/headphone_boy/fire.png"));
  EXPECT_EQ(girl.id, s("headphone_girl"));
  EXPECT_EQ(girl.name, s("Orva"));
  EXPECT_EQ(girl.sortOrder, 1);
  EXPECT_EQ(girl.poses.size(), 7u);
  EXPECT_EQ(girl.poses.at(OrvyPose::studying), s("assets/images/orvies/headphone_girl/studying.png"));
  // Compares addresses, not contents: defaultPack() has to refer to the first element of the list
  // starterPacks() returns, so both must share one lasting list.
  EXPECT_EQ(&defaultPack(), &boy);
}

TEST(ImageForPose, FallsBackToNormalThenToTheFreeMascot) {
  EXPECT_EQ(imageForPose(defaultPack(), OrvyPose::studying), s("assets/images/orvies/headphone_boy/normal.png"));
  EXPECT_EQ(imageForPose(defaultPack(), OrvyPose::phone), s("assets/images/orvies/headphone_boy/phone.png"));
  const MascotPack onlyFire = packWith({{OrvyPose::fire, s("assets/f.png")}});
  EXPECT_EQ(onlyFire.imageForPose(OrvyPose::fire), s("assets/f.png"));
  // The fallback goes to normal and nowhere else. The fire image is present, yet sleeping skips it
  // and ends at the free mascot.
  EXPECT_EQ(onlyFire.imageForPose(OrvyPose::sleeping), s("assets/images/orvy_free.png"));
  EXPECT_EQ(packWith({}).imageForPose(OrvyPose::normal), s("assets/images/orvy_free.png"));
}

TEST(MascotImageSource, OnlyBundledAssetsAndWebAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"assets/images/orvies/headphone_boy/normal.png", true},
      {"assets/images/tier_images/tier 1.png", true},
      {"https://storage.example.com/v0/b/x/o/pose.png?alt=media", true},
      {"http://cdn.example.com/a.png", true},
      {"HTTP://cdn.example.com/a.png", false},
      {"", false},
      {"https://", false},
      {"/etc/passwd", false},
      {"file:///etc/passwd", false},
      {"assets/../../home/user/.ssh/id_rsa", false},
      {"assets/images/./x.png", false},
      {"assets//x.png", false},
      {"assets\\images\\x.png", false},
      {"assets/C:/x.png", false},
      {"qrc:/assets/images/x.png", false},
      {":/assets/images/x.png", false},
      {"javascript:alert(1)", false},
      {"images/orvy_free.png", false},
  };
  for (auto [text, ok] : cases) EXPECT_EQ(isMascotImageSource(s(text)), ok) << text;
}

TEST(ParseMascotPack, DefaultsForMissingFields) {
  const MascotPack p = parseMascotPack(s("p1"), Map{});
  EXPECT_EQ(p.id, s("p1"));
  EXPECT_EQ(p.name, s("Mystery Orvie"));
  EXPECT_EQ(p.description, QString());
  EXPECT_EQ(p.rarity, s("common"));
  EXPECT_EQ(p.price, 0);
  EXPECT_TRUE(p.isActive);
  // 999 places a pack without a sort order behind those with smaller numbers, instead of ahead of
  // the starters at 0 and 1.
  EXPECT_EQ(p.sortOrder, 999);
  EXPECT_TRUE(p.poses.empty());
  EXPECT_EQ(p.imageForPose(OrvyPose::fire), s("assets/images/orvy_free.png"));
}

TEST(ParseMascotPack, FullDocumentAndPricePrecedence) {
  const MascotPack p = parseMascotPack(
      s("nova"), Map{{s("name"), "Nova"},
                     {s("description"), "Starry."},
                     {s("rarity"), "rare"},
                     {s("priceSynapse"), 300},
                     {s("priceCoins"), 500},
                     {s("isActive"), true},
                     {s("sortOrder"), 20},
                     {s("poses"), Map{{s("normal"), "https://cdn.example.com/n.png"}, {s("fire"), "assets/f.png"}}}});
  EXPECT_EQ(p.name, s("Nova"));
  EXPECT_EQ(p.description, s("Starry."));
  EXPECT_EQ(p.rarity, s("rare"));
  // With both prices present, priceSynapse (300) wins over priceCoins (500). The coin price counts
  // when the other is absent, as the last check of this test shows.
  EXPECT_EQ(p.price, 300);
  EXPECT_EQ(p.sortOrder, 20);
  EXPECT_EQ(p.poses.size(), 2u);
  EXPECT_EQ(p.imageForPose(OrvyPose::studying), s("https://cdn.example.com/n.png"));
  EXPECT_EQ(parseMascotPack(s("c"), Map{{s("priceCoins"), 500}}).price, 500);
}

TEST(ParseMascotPack, SkipsPoseImagesThatCannotBeShown) {
  const MascotPack p = parseMascotPack(s("bad"), Map{{s("poses"), Map{{s("normal"), "file:///etc/passwd"},
                                                                     {s("studying"), ""},
                                                                     {s("sleeping"), 7},
                                                                     {s("fire"), "assets/../secret.png"},
                                                                     {s("phone"), "assets/images/p.png"},
                                                                     {s("dancing"), "assets/images/d.png"}}}});
  // Of six entries one survives. Bad pose entries, even the number 7 for sleeping and the unknown
  // name dancing, are dropped one by one instead of failing the pack, unlike the top-level fields
  // in the next test.
  ASSERT_EQ(p.poses.size(), 1u);
  EXPECT_EQ(p.poses.at(OrvyPose::phone), s("assets/images/p.png"));
  // No normal image of its own: other poses fall back to the free mascot.
  EXPECT_EQ(p.imageForPose(OrvyPose::fire), s("assets/images/orvy_free.png"));
}

TEST(ParseMascotPack, PresentFieldsOfTheWrongTypeThrow) {
  // Integer fields take no doubles: 1.0 is refused for sortOrder although it is whole, just as 2.5
  // is for priceCoins. The text "300" is not converted either.
  const std::pair<const char*, Value> cases[] = {
      {"name", Value(5)},           {"description", Value(true)}, {"rarity", Value(Map{})},
      {"priceSynapse", Value("300")}, {"priceCoins", Value(2.5)},  {"isActive", Value("yes")},
      {"sortOrder", Value(1.0)},     {"poses", Value(cloud::Array{Value("assets/a.png")})},
  };
  for (const auto& [field, value] : cases) {
    // One field per map, so the error can come from that field alone and the message check proves
    // the right name is reported.
    Map data;
    data.set(s(field), value);
    try {
      parseMascotPack(s("p"), data);
      ADD_FAILURE() << field << " accepted";
    } catch (const AppError& e) {
      EXPECT_EQ(e.code(), s("invalid-argument")) << field;
      EXPECT_TRUE(e.message().contains(s(field))) << e.message().toStdString();
    }
  }
}

TEST(MergePacks, CloudOverlaysStartersAndSortsBySortOrder) {
  auto pack = [](const char* id, qint64 sortOrder, const char* name = "") {
    MascotPack p;
    p.id = s(id);
    p.name = s(name);
    p.sortOrder = sortOrder;
    return p;
  };
  // Two ids occur twice: headphone_girl replaces the built-in starter, and the later "a" replaces
  // the earlier one along with its sort order.
  const std::vector<MascotPack> merged = mergePacks({pack("late", 999), pack("headphone_girl", 1, "Cloud Orva"),
                                                    pack("a", 5), pack("b", 5), pack("a", 3, "second a")});
  std::vector<QString> ids;
  for (const auto& p : merged) ids.push_back(p.id);
  // The orders are 0, 1, 3, 5 and 999. "a" stands before "b" because its second entry moved it
  // from 5 to 3.
  EXPECT_EQ(ids, (std::vector<QString>{s("headphone_boy"), s("headphone_girl"), s("a"), s("b"), s("late")}));
  EXPECT_EQ(merged[1].name, s("Cloud Orva"));
  EXPECT_EQ(merged[2].name, s("second a"));
  EXPECT_EQ(mergePacks({}), starterPacks());
}

TEST(TimerMascotPose, RunningAndStoppedThresholds) {
  const QDateTime now = orv::test::localTime(2026, 3, 10, 12, 0, 0);
  struct Case {
    bool running;
    qint64 elapsed;
    std::optional<qint64> stoppedMsAgo;
    OrvyPose want;
  } cases[] = {
      {true, 0, std::nullopt, OrvyPose::studying},       {true, 7199, std::nullopt, OrvyPose::studying},
      {true, 7200, std::nullopt, OrvyPose::fire},        {true, 10799, std::nullopt, OrvyPose::fire},
      {true, 10800, 10, OrvyPose::exhausted},            {false, 0, std::nullopt, OrvyPose::sleeping},
      {false, 50000, 0, OrvyPose::phone},                {false, 0, 3599 * 1000, OrvyPose::phone},
      {false, 0, 3599 * 1000 + 999, OrvyPose::phone},    {false, 0, 3600 * 1000, OrvyPose::sleeping},
      {false, 0, 86400 * 1000, OrvyPose::sleeping},
  };
  // While running, only elapsed counts: 7199 is studying, 7200 fire, 10800 exhausted, even with a
  // stop 10 ms ago. While stopped, elapsed is ignored and the age of the last stop decides:
  // 3599999 ms is still phone, 3600000 ms is sleeping.
  for (const Case& c : cases) {
    std::optional<QDateTime> lastStop;
    if (c.stoppedMsAgo) lastStop = now.addMSecs(-*c.stoppedMsAgo);
    EXPECT_EQ(timerMascotPose(c.running, c.elapsed, lastStop, now), c.want)
        << c.running << " " << c.elapsed << " " << c.stoppedMsAgo.value_or(-1);
  }
}

TEST(ResolveMascotPose, PoseFromTheMirroredState) {
  Map poses;
  // Gives each pose its own path, so the returned image tells which pose was chosen.
  for (OrvyPose pose : kAllOrvyPoses) poses.set(poseName(pose), s("assets/p/") + poseName(pose) + s(".png"));
  struct Case {
    bool live, running;
    qint64 today, sinceUpdate;
    const char* want;
  } cases[] = {
      {true, true, 17999, 0, "studying"}, {true, true, 18000, 0, "fire"},   {true, false, 0, 999, "studying"},
      {false, true, 30000, 0, "phone"},   {false, false, 18000, 0, "exhausted"},
      {false, false, 17999, 299, "normal"}, {false, false, 0, 300, "sleeping"},
  };
  // Live is tested first and splits on today's total at 18000, ignoring running and sinceUpdate.
  // When not live, running gives phone before the total is looked at, hence phone at 30000. After
  // that 18000 gives exhausted, and below it sinceUpdate separates normal (299) from sleeping
  // (300).
  for (const Case& c : cases)
    EXPECT_EQ(resolveMascotPose(s("assets/d.png"), c.live, c.running, poses, c.today, c.sinceUpdate),
              s("assets/p/") + s(c.want) + s(".png"))
        << c.want;
}

TEST(ResolveMascotPose, FallbackChainSkipsUnusableTexts) {
  const QString def = s("assets/default.png");
  // The pose is missing: its normal image.
  EXPECT_EQ(resolveMascotPose(def, true, true, Map{{s("normal"), "assets/n.png"}}, 0), s("assets/n.png"));
  // Empty, non-text and unsafe entries count as missing.
  const Map junk{{s("studying"), ""}, {s("normal"), 42}};
  EXPECT_EQ(resolveMascotPose(def, true, true, junk, 0), def);
  const Map unsafe{{s("studying"), "/home/me/secret.png"}, {s("normal"), "file:///x"}};
  EXPECT_EQ(resolveMascotPose(def, true, true, unsafe, 0), def);
  EXPECT_EQ(resolveMascotPose(QString(), true, true, unsafe, 0), s("assets/images/orvy_free.png"));
  // The default passes the same image check as the pose entries, so an unusable default also gives
  // way to the free mascot.
  EXPECT_EQ(resolveMascotPose(s("../../x.png"), false, false, Map{}, 0), s("assets/images/orvy_free.png"));
  // The variant-map form reads the same way and skips non-text values.
  const QVariantMap vposes{{s("fire"), s("https://cdn.example.com/f.png")}, {s("normal"), QVariant(3)}};
  EXPECT_EQ(resolveMascotPose(def, true, true, vposes, 20000), s("https://cdn.example.com/f.png"));
  // A total of 0 asks for studying, which is missing, and normal holds a number, so the default is
  // used. 20000 above reached the fire entry.
  EXPECT_EQ(resolveMascotPose(def, true, true, vposes, 0), def);
}
