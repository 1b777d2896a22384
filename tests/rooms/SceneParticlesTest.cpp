// The room scene's moving parts: spawning particles from a scripted generator
// (which draw sets which field), one step of motion per world, reactions
// ageing and appearing, and the worlds' decor and tile seed.
#include "rooms/SceneParticles.h"
#include "rooms/SceneWorlds.h"
#include "support/TestSupport.h"

using namespace orv;

namespace {

// Hands out the reals 0.01, 0.02, 0.03 … (or a given list, cycled) and a fixed
// integer, logging each draw as 'r' or 'i' so the order can be checked.
class ScriptedRandom : public SceneRandom {
 public:
  // An empty list selects the rising ramp 0.01, 0.02 and so on, while a given list repeats from
  // its start. The base class receives 0, which has no effect on what the two overridden draws
  // return.
  explicit ScriptedRandom(std::vector<double> reals = {}, int integer = 1)
      : SceneRandom(0), reals_(std::move(reals)), integer_(integer) {}
  double real() override {
    log += QLatin1Char('r');
    // The index is taken before the counter rises, so the first real is 0.01 × 1. The counter is
    // not reset between calls, so a test that needs the ramp from its start needs a fresh object.
    const std::size_t i = realsTaken++;
    return reals_.empty() ? 0.01 * double(i + 1) : reals_[i % reals_.size()];
  }
  int below(int n) override {
    log += QLatin1Char('i');
    // The clamp keeps the result a valid index below n. With the default integer 1 and two choices
    // it gives 1, and with one choice it gives 0.
    return std::min(integer_, n - 1);
  }
  // One letter per draw, in call order. An empty log proves that a step used no randomness at all.
  QString log;
  std::size_t realsTaken = 0;

 private:
  std::vector<double> reals_;
  int integer_;
};

// The k-th real (from 1) that ScriptedRandom hands out by default.
constexpr double nthReal(int k) { return 0.01 * k; }

// Builds a particle with known motion. White differs from the colours that the rain and ember
// spawns set, so a changed colour reveals a respawn.
SceneParticle sceneMote(double x, double y, double vx, double vy, double opacity = 0.5, double maxOpacity = 1) {
  SceneParticle p;
  p.x = x;
  p.y = y;
  p.vx = vx;
  p.vy = vy;
  p.size = 1;
  p.opacity = opacity;
  p.maxOpacity = maxOpacity;
  p.color = Qt::white;
  return p;
}

}  // namespace

// Checks both the number and the order of the draws. As each default real has its own value, two
// draws that trade places change a field even when the log still reads the same.
TEST(SceneParticleSpawn, EachWorldDrawsItsValuesInTheGivenOrder) {
  struct Case {
    const char* world;
    const char* draws;
    double x, y, vx, vy, size, maxOpacity, opacity;
    QRgb colour;
  };
  // These are the values a world gets when it sets no own position or speed. With the ramp, x =
  // 900 × 0.01 = 9, y = 650 × 0.02 = 13, vx = -0.47 × 0.15 = -0.0705 and vy = -0.158.
  const double defX = 900 * nthReal(1), defY = 650 * nthReal(2), defVx = (nthReal(3) - 0.5) * 0.15, defVy = -0.15 - 0.2 * nthReal(4);
  // The sixth real sets the brightness limit, 0.1 + 0.5 × 0.06 = 0.13, for the rows other than
  // coffee_shop, which draws a limit of its own.
  const double defMax = 0.1 + 0.5 * nthReal(6);
  // The common values are drawn first even where a world then replaces them. Rain's x therefore
  // comes from the seventh real, 900 × 0.07 = 63, yet its limit still comes from the sixth. The
  // starting opacity uses the last real as a fraction of the limit.
  const Case cases[] = {
      {"midnight_library", "rrrrrrrr", defX, defY, defVx, defVy, 0.8 + 2 * nthReal(7), defMax, nthReal(8) * defMax, 0xFFD54F},
      {"dark_academia", "rrrrrrrr", defX, defY, defVx, defVy, 0.8 + 2.2 * nthReal(7), defMax, nthReal(8) * defMax, 0xFFC107},
      {"rainy_hostel", "rrrrrrrrrrrr", 900 * nthReal(7), 650 * 0.8 * nthReal(8), 2 + 2 * nthReal(9), 5 + 5 * nthReal(10), 0.6 + 1.8 * nthReal(11),
       defMax, nthReal(12) * defMax, 0x607D8B},
      // The colour's integer comes first; the integer 1 picks the second colour.
      {"cyber_focus", "rrrrrrirrrr", defX, defY, (nthReal(7) - 0.5) * 0.8, -0.6 - 0.8 * nthReal(8), 1.5 + 4 * nthReal(9), defMax,
       nthReal(10) * defMax, 0xFF4081},
      {"sakura_night", "rrrrrrrrrr", defX, defY, 0.8 + 1.2 * nthReal(7), 0.6 + nthReal(8), 3 + 5 * nthReal(9), defMax, nthReal(10) * defMax,
       0xFFC0CB},
      {"hospital_duty", "rrrrrrrr", defX, defY, defVx, defVy, 1 + 2.2 * nthReal(7), defMax, nthReal(8) * defMax, 0x18FFFF},
      // Embers: four reals, then the colour's integer, then size and brightness.
      {"coffee_shop", "rrrrrrrrrrirrr", 425 + 50 * nthReal(7), 250 + 15 * nthReal(8), (nthReal(9) - 0.5) * 0.5, -0.8 - nthReal(10),
       1 + 3 * nthReal(11), 0.2 + 0.8 * nthReal(12), nthReal(13) * (0.2 + 0.8 * nthReal(12)), 0xFF5252},
      {"exam_mode", "rrrrrrr", defX, defY, defVx, defVy, 1 + 3.5 * nthReal(5), defMax, nthReal(7) * defMax, 0xBDBDBD},
      {"a_world_of_tomorrow", "rrrrrrr", defX, defY, defVx, defVy, 1 + 3.5 * nthReal(5), defMax, nthReal(7) * defMax, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world);
    // A new generator for each row restarts the ramp at 0.01, which the nthReal indices in the
    // table rely on.
    ScriptedRandom random;
    const SceneParticle p = spawnSceneParticle(QString::fromLatin1(c.world), random);
    EXPECT_EQ(random.log, QString::fromLatin1(c.draws));
    EXPECT_DOUBLE_EQ(p.x, c.x);
    EXPECT_DOUBLE_EQ(p.y, c.y);
    EXPECT_DOUBLE_EQ(p.vx, c.vx);
    EXPECT_DOUBLE_EQ(p.vy, c.vy);
    EXPECT_DOUBLE_EQ(p.size, c.size);
    EXPECT_DOUBLE_EQ(p.maxOpacity, c.maxOpacity);
    EXPECT_DOUBLE_EQ(p.opacity, c.opacity);
    // QColor::rgb() includes an opaque alpha byte, while the table holds only red, green and blue,
    // so the alpha is added before comparing.
    EXPECT_EQ(p.color.rgb(), 0xFF000000 | c.colour);
  }
  // Sharing this generator between two spawns is harmless: its one real repeats and its integer is
  // fixed, so the second call sees the same values as the first.
  ScriptedRandom first({0.5}, 0);  // the integer 0 picks the first colour
  EXPECT_EQ(spawnSceneParticle(QStringLiteral("cyber_focus"), first).color, QColor(0x18FFFF));
  EXPECT_EQ(spawnSceneParticle(QStringLiteral("coffee_shop"), first).color, QColor(0xFFAB40));
}

TEST(SceneParticleSpawn, GridParticlesDrawTheirValuesInTheGivenOrder) {
  struct Case {
    const char* world;
    const char* draws;
    double x, y, vx, vy, size;
    QRgb colour;
  };
  // The grid has its own 300 × 200 space and slower drift than the scene: vx = -0.47 × 0.08 =
  // -0.0376, and the default size is 0.3 + 1.2 × 0.05 = 0.36.
  const double defX = 300 * nthReal(1), defY = 200 * nthReal(2), defVx = (nthReal(3) - 0.5) * 0.08, defSize = 0.3 + 1.2 * nthReal(5);
  // Worlds differ in which draw feeds which field after the first six: sakura_night takes size
  // from the seventh and vy from the eighth. The empty name gives the same result as
  // midnight_library.
  const Case cases[] = {
      {"rainy_hostel", "rrrrrrrrrrr", 300 * nthReal(7), 200 * nthReal(8), 2 + 2 * nthReal(9), 5 + 5 * nthReal(10), 0.3 + 1.2 * nthReal(11), 0x64B5F6},
      {"coffee_shop", "rrrrrrr", defX, defY, defVx, -0.3 - 0.3 * nthReal(7), defSize, 0xFF9800},
      {"sakura_night", "rrrrrrrr", defX, defY, defVx, 0.1 + 0.2 * nthReal(8), 1.5 + 3 * nthReal(7), 0xF48FB1},
      {"cyber_focus", "rrrrrrirr", defX, defY, defVx, -0.2 - 0.2 * nthReal(8), 0.8 + 1.5 * nthReal(7), 0xE91E63},
      {"midnight_library", "rrrrrr", defX, defY, defVx, -0.08 - 0.1 * nthReal(4), defSize, 0xFFC107},
      {"", "rrrrrr", defX, defY, defVx, -0.08 - 0.1 * nthReal(4), defSize, 0xFFC107},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world);
    ScriptedRandom random;
    const RoomParticle p = spawnRoomParticle(QString::fromLatin1(c.world), random);
    EXPECT_EQ(random.log, QString::fromLatin1(c.draws));
    EXPECT_DOUBLE_EQ(p.x, c.x);
    EXPECT_DOUBLE_EQ(p.y, c.y);
    EXPECT_DOUBLE_EQ(p.vx, c.vx);
    EXPECT_DOUBLE_EQ(p.vy, c.vy);
    EXPECT_DOUBLE_EQ(p.size, c.size);
    // The limit is scaled down by a quarter in every world listed: (0.08 + 0.35 × 0.06) × 0.75 =
    // 0.07575.
    EXPECT_DOUBLE_EQ(p.maxOpacity, (0.08 + 0.35 * nthReal(6)) * 0.75);
    EXPECT_DOUBLE_EQ(p.opacity, p.maxOpacity);  // grid particles start at full brightness
    EXPECT_EQ(p.color.rgb(), 0xFF000000 | c.colour);
  }
}

TEST(SceneParticleStep, FillsToTheWorldsTargetAndNeverShortensTheList) {
  SceneMotion m;
  m.worldId = QStringLiteral("no_such_world");
  stepParticles(m);
  ASSERT_EQ(m.sceneParticles.size(), 35u);
  for (const auto& p : m.sceneParticles) EXPECT_EQ(p.color, QColor(Qt::white));
  EXPECT_TRUE(m.gridParticles.empty()) << "the grid particles stand still while the scene shows";
  m.showScene = false;
  stepParticles(m);
  ASSERT_EQ(m.gridParticles.size(), 8u);
  for (const auto& p : m.gridParticles) {
    EXPECT_EQ(p.color, QColor(0xFFC107));
    EXPECT_LT(p.vy, 0);  // rising slowly
  }

  SceneMotion rain;
  rain.worldId = QStringLiteral("rainy_hostel");
  stepParticles(rain);
  EXPECT_EQ(rain.sceneParticles.size(), 80u);
  rain.worldId = QStringLiteral("midnight_library");
  // Rain falls at least 5 per step, so even a drop starting at the top crosses the 650 of the
  // scene in about 130 steps. 300 steps leave room for every drop to be replaced.
  for (int i = 0; i < 300; ++i) stepParticles(rain);
  // The library alone fills to 35, but a list that is already longer is kept, because particles
  // are replaced in place and not erased.
  EXPECT_EQ(rain.sceneParticles.size(), 80u);
  // The rain fell off the bottom and came back as the library's rising motes.
  for (const auto& p : rain.sceneParticles) EXPECT_EQ(p.color, QColor(0xFFD54F));

  SceneMotion unset;  // before the first frame the world reads as the library
  stepParticles(unset);
  EXPECT_EQ(unset.sceneParticles.size(), 35u);
  EXPECT_EQ(unset.sceneParticles.front().color, QColor(0xFFD54F));
}

TEST(SceneParticleStep, MovesFromTheLastParticleToTheFirstAndRespawnsInPlace) {
  // Other worlds: the opacity wanders by (r − 0.5) × 0.02 and stays in [0, maxOpacity].
  SceneMotion m;
  m.worldId = QStringLiteral("midnight_library");
  // The list starts at its target of 35, so the step spawns nothing and the scripted reals go to
  // the opacity changes alone.
  for (int i = 0; i < 35; ++i) m.sceneParticles.push_back(sceneMote(100, 100, 0.5, -1, 0.3, 0.6));
  m.sceneParticles[0].opacity = 0.599;  // first particle, last in the step: draws 0.99
  m.sceneParticles[34].opacity = 0.005;  // last particle, first in the step: draws 0.0
  // A real of 0.5 gives (0.5 − 0.5) × 0.02 = 0, so particles without a special draw keep their
  // opacity.
  std::vector<double> reals(35, 0.5);
  // The first draw goes to particle 34: 0.005 − 0.01 = -0.005, which is clamped to 0.
  reals[0] = 0.0;
  // The last draw goes to particle 0: 0.599 + 0.49 × 0.02 = 0.6088, which is clamped to its limit
  // of 0.6. Walking the list the other way would swap the two draws and fail both checks.
  reals[34] = 0.99;
  ScriptedRandom random(reals);
  stepParticles(m, random);
  // One draw per particle also shows that reaching opacity 0 does not cause a respawn in this
  // world.
  EXPECT_EQ(random.log, QString(35, QLatin1Char('r')));
  EXPECT_DOUBLE_EQ(m.sceneParticles[34].opacity, 0.0);
  EXPECT_DOUBLE_EQ(m.sceneParticles[0].opacity, 0.6);
  EXPECT_DOUBLE_EQ(m.sceneParticles[17].opacity, 0.3);
  EXPECT_DOUBLE_EQ(m.sceneParticles[17].x, 100.5);
  EXPECT_DOUBLE_EQ(m.sceneParticles[17].y, 99);

  // Rain: one drop leaves the bottom and is replaced in its place; the others only move.
  SceneMotion rain;
  rain.worldId = QStringLiteral("rainy_hostel");
  for (int i = 0; i < 80; ++i) rain.sceneParticles.push_back(sceneMote(10, 10, 2, 5));
  // 648 + 5 = 653 lies beyond the bottom at 650, so only this drop is replaced.
  rain.sceneParticles[5] = sceneMote(10, 648, 2, 5);
  ScriptedRandom rainRandom;
  stepParticles(rain, rainRandom);
  EXPECT_EQ(rainRandom.log, QString(12, QLatin1Char('r')));  // one spawn, no other draw
  // Exactly 63 means the new drop is not also moved in the step that creates it, as its vx of at
  // least 2 would shift it.
  EXPECT_DOUBLE_EQ(rain.sceneParticles[5].x, 900 * nthReal(7));
  EXPECT_EQ(rain.sceneParticles[5].color, QColor(0x607D8B));
  EXPECT_DOUBLE_EQ(rain.sceneParticles[4].y, 15);
  EXPECT_DOUBLE_EQ(rain.sceneParticles[4].x, 12);
}

TEST(SceneParticleStep, WorldRulesForEmbersPetalsAndBounds) {
  // An ember respawns as soon as its opacity reaches 0 wherever it is, and as
  // soon as it rises above y = 120 however bright it is.
  SceneMotion coffee;
  coffee.worldId = QStringLiteral("coffee_shop");
  for (int i = 0; i < 35; ++i) coffee.sceneParticles.push_back(sceneMote(450, 300, 0.1, -1, 0.5));
  // Embers fade by 0.005 a step, so 0.004 runs out at once while y is still far below the upper
  // limit.
  coffee.sceneParticles[1] = sceneMote(450, 400, 0, -1, 0.004);
  // 121 − 2 = 119 crosses the limit of 120 at full brightness, which separates the height rule
  // from the fading rule.
  coffee.sceneParticles[2] = sceneMote(450, 121, 0, -2, 1.0);
  // With every real equal to 0.75, the extra draws of a respawn cannot change what the other
  // embers receive.
  ScriptedRandom random({0.75});
  stepParticles(coffee, random);
  for (const int respawned : {1, 2}) {
    // The spawn height is 250 + 15 × r, here 261.25, so the range holds for any real from 0 to 1.
    EXPECT_GE(coffee.sceneParticles[std::size_t(respawned)].y, 250);  // back at the hearth
    EXPECT_LE(coffee.sceneParticles[std::size_t(respawned)].y, 265);
  }
  // An ember's x gets its speed plus a random jitter of (r − 0.5) × 0.4, here 0.1 + 0.1, giving
  // 450.2.
  EXPECT_DOUBLE_EQ(coffee.sceneParticles[3].x, 450 + 0.1 + 0.25 * 0.4);
  EXPECT_DOUBLE_EQ(coffee.sceneParticles[3].opacity, 0.495);

  // Petals drift by 0.4 × sin(y / 20) with the y before the step.
  SceneMotion sakura;
  sakura.worldId = QStringLiteral("sakura_night");
  for (int i = 0; i < 35; ++i) sakura.sceneParticles.push_back(sceneMote(100, 200, 1, 0.5));
  ScriptedRandom none;
  stepParticles(sakura, none);
  // Petals move without any draw, so their opacity does not wander as the library's motes do.
  EXPECT_TRUE(none.log.isEmpty());
  // sin(200 / 20) is about -0.544, so x is about 100.782. Using the moved y of 200.5 would give a
  // different sine and fail.
  EXPECT_DOUBLE_EQ(sakura.sceneParticles[0].x, 101 + 0.4 * std::sin(10.0));
  EXPECT_DOUBLE_EQ(sakura.sceneParticles[0].y, 200.5);

  // Grid rules use the 300 × 200 bounds: a mote leaving the top respawns.
  SceneMotion grid;
  grid.worldId = QStringLiteral("exam_mode");
  grid.showScene = false;
  for (int i = 0; i < 35; ++i) grid.sceneParticles.push_back(sceneMote(100, 100, 0, 0));
  RoomParticle top;
  top.x = 150;
  // 0.05 − 0.1 = -0.05 is above the top edge, so this mote must respawn in the next step.
  top.y = 0.05;
  top.vy = -0.1;
  top.maxOpacity = 0.2;
  // Eight is the grid's target, so no motes are added and each index still refers to the mote
  // placed here.
  grid.gridParticles.assign(8, top);
  // This one mote stays well inside the bounds and shows plain movement next to seven respawns.
  grid.gridParticles[0].y = 150;
  ScriptedRandom gridRandom({0.5});
  stepParticles(grid, gridRandom);
  EXPECT_DOUBLE_EQ(grid.gridParticles[0].y, 149.9);
  for (std::size_t i = 1; i < 8; ++i) EXPECT_DOUBLE_EQ(grid.gridParticles[i].y, 100) << "respawned at 200 × 0.5";
}

TEST(SceneReactions, AgeWithTheirSpeedAndAreRemovedAtTheEndOfTheirLife) {
  // Counts the steps a reaction lives from age 0. Each step adds speed × 0.015, and the reaction
  // goes once its age reaches the end at 1.
  const auto stepsToRemoval = [](double speed) {
    SceneMotion m;
    m.sceneParticles.assign(35, {});
    m.floatingReactions.push_back({QStringLiteral("🔥"), {}, 0, 1, 0, speed});
    int steps = 0;
    // The cap turns a reaction that is never removed into a failed count instead of an endless
    // loop.
    while (!m.floatingReactions.empty() && steps < 1000) {
      ++steps;
      stepParticles(m);
    }
    return steps;
  };
  // 1 / (1.2 × 0.015) = 55.6, so the 56th step ends it. At speed 1.9 the quotient is 35.1, hence
  // 36.
  EXPECT_EQ(stepsToRemoval(1.2), 56);
  EXPECT_EQ(stepsToRemoval(1.9), 36);

  SceneMotion m;
  m.sceneParticles.assign(35, {});
  // Only b passes 1, with 0.99 + 0.018 = 1.008. Placing it in the middle checks that its
  // neighbours survive and keep their order.
  m.floatingReactions = {{QStringLiteral("a"), {}, 0.5, 1, 0, 1.2},
                         {QStringLiteral("b"), {}, 0.99, 1, 0, 1.2},
                         {QStringLiteral("c"), {}, 0.1, 1, 0, 1.2}};
  stepParticles(m);
  ASSERT_EQ(m.floatingReactions.size(), 2u);
  EXPECT_EQ(m.floatingReactions[0].emoji, QStringLiteral("a"));
  EXPECT_EQ(m.floatingReactions[1].emoji, QStringLiteral("c"));
  EXPECT_DOUBLE_EQ(m.floatingReactions[1].age, 0.1 + 1.2 * 0.015);
}

TEST(SceneReactions, NewReactionsRiseFromTheMembersSeatOnce) {
  const auto member = [](const char* uid, std::optional<cloud::Map> reaction) {
    RoomParticipant p;
    p.uid = QString::fromLatin1(uid);
    p.lastReaction = std::move(reaction);
    return p;
  };
  std::vector<RoomParticipant> members{
      member("ana", cloud::Map{{"emoji", "👏"}, {"timestamp", qint64(1000)}}),
      member("ben", cloud::Map{{"timestamp", qint64(2000)}}),   // no emoji: a flame
      member("cy", cloud::Map{{"emoji", "😴"}}),                // no timestamp: never shown
      member("dee", std::nullopt),
      member("eve", cloud::Map{{"emoji", "💯"}, {"timestamp", qint64(5)}}),  // not seated
  };
  // The seat index is the position in this list, not in members: ana comes first among the members
  // but sits at seat 1.
  const QStringList seated{QStringLiteral("ben"), QStringLiteral("ana"), QStringLiteral("cy")};
  const auto seatPoint = [](int i) { return QPointF(100 + i, 200 + i); };
  // Holds the timestamp last shown for each uid. The caller keeps it between calls, and a reaction
  // appears only when it is newer than the stored one.
  QHash<QString, qint64> shown;
  std::vector<FloatingReaction> reactions;
  ScriptedRandom random;
  detectNewReactions(members, seated, seatPoint, shown, reactions, random);
  // ana, ben and eve appear in the order of members. cy is seated but has no timestamp, and dee
  // has no reaction.
  ASSERT_EQ(reactions.size(), 3u);
  EXPECT_EQ(reactions[0].emoji, QStringLiteral("👏"));
  EXPECT_EQ(reactions[0].origin, QPointF(101, 201));
  EXPECT_DOUBLE_EQ(reactions[0].age, 0);
  // Each new reaction takes its scale, sway and speed from three reals in turn, for ana 0.903,
  // -21.6 and 1.221.
  EXPECT_DOUBLE_EQ(reactions[0].scale, 0.9 + 0.3 * nthReal(1));
  EXPECT_DOUBLE_EQ(reactions[0].sway, (nthReal(2) - 0.5) * 45);
  EXPECT_DOUBLE_EQ(reactions[0].speed, 1.2 + 0.7 * nthReal(3));
  EXPECT_EQ(reactions[1].emoji, QStringLiteral("🔥"));
  EXPECT_EQ(reactions[1].origin, QPointF(100, 200));
  // eve has no seat, so her reaction rises from the fixed point (450, 410) instead of being
  // dropped.
  EXPECT_EQ(reactions[2].origin, QPointF(450, 410));

  // The same timestamps never show twice; a newer one does.
  detectNewReactions(members, seated, seatPoint, shown, reactions, random);
  EXPECT_EQ(reactions.size(), 3u);
  members[0].lastReaction->set(QStringLiteral("timestamp"), qint64(1001));
  detectNewReactions(members, seated, seatPoint, shown, reactions, random);
  ASSERT_EQ(reactions.size(), 4u);
  EXPECT_EQ(shown.value(QStringLiteral("ana")), 1001);
}

TEST(SceneWorlds, DecorMatrixInColumnOrder) {
  using enum WallDecorItem;
  // The vectors are compared element by element, so order counts as well as content. Names are
  // case-sensitive, and one that matches no world gets an empty list.
  const std::pair<const char*, std::vector<WallDecorItem>> rows[] = {
      {"midnight_library", {window, notice, bookshelf}},
      {"dark_academia", {window, notice, bookshelf, anatomyChart}},
      {"rainy_hostel", {window}},
      {"cyber_focus", {codeScreen}},
      {"sakura_night", {window, zigZag}},
      {"hospital_duty", {anatomyChart, heartMonitor}},
      {"coffee_shop", {window, bookshelf, fireplace}},
      {"exam_mode", {clock}},
      {"Midnight_Library", {}},
      {"", {}},
  };
  for (const auto& [world, items] : rows) EXPECT_EQ(wallDecorItems(QString::fromLatin1(world)), items) << world;
}

TEST(SceneWorlds, ColoursFallBackToTheLibraryAndTileSeedsAreStable) {
  EXPECT_EQ(floorColorForTheme(QStringLiteral("hospital_duty")), QColor(0x061E26));
  EXPECT_EQ(leftWallColorForTheme(QStringLiteral("coffee_shop")), QColor(0x38231E));
  EXPECT_EQ(rightWallColorForTheme(QStringLiteral("exam_mode")), QColor(0x1A1A1A));
  for (const char* other : {"", "rooftop", "MIDNIGHT_LIBRARY"}) {
    EXPECT_EQ(floorColorForTheme(QString::fromLatin1(other)), QColor(0x090D18));
    EXPECT_EQ(leftWallColorForTheme(QString::fromLatin1(other)), QColor(0x1B233A));
    EXPECT_EQ(rightWallColorForTheme(QString::fromLatin1(other)), QColor(0x121727));
    // floorPlankColors gives an empty result here instead of falling back to the library, unlike
    // the three colours above.
    EXPECT_FALSE(floorPlankColors(QString::fromLatin1(other)));
  }
  EXPECT_TRUE(floorPlankColors(QStringLiteral("rainy_hostel")));
  // A known world may lack planks too, so an empty result does not mean that the name is unknown.
  EXPECT_FALSE(floorPlankColors(QStringLiteral("cyber_focus")));
  // FNV-1a: the same value in every run and on every machine (a per-process
  // hash seed would give a tile another pattern at each start).
  EXPECT_EQ(stableWorldSeed(QStringLiteral("midnight_library")), 443865053u);
  EXPECT_NE(stableWorldSeed(QStringLiteral("midnight_library")), stableWorldSeed(QStringLiteral("dark_academia")));
}
