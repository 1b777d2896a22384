/*
 * Creates, moves and replaces the particles of a room's two layouts and runs the emoji reactions.
 * One call of stepParticles fills each list it handles up to the world's target, moves the
 * particles by the world's rule and respawns those that left their space or faded out. Reactions
 * enter through detectNewReactions, which uses the last timestamp kept for each member to start
 * each one once, and leave when stepParticles has aged them to 1. The order of random draws is
 * part of the behaviour, because a scripted SceneRandom depends on it.
 */
#include "rooms/SceneParticles.h"

#include <algorithm>
#include <cmath>

#include "rooms/RoomSeats.h"
#include "rooms/SceneWorlds.h"

namespace orv {

namespace {

bool sceneWorldIs(const QString& worldId, const char* id) { return worldId == QLatin1String(id); }

// The world's movement rule for one particle; true when it must respawn.
// Scene and grid differ only in their jitter, fade and bounds.
struct ParticleRules {
  double width, height;
  // The jitter is the full width of the random sideways step: 0.4 moves an ember by -0.2 up to
  // 0.2. The fade is the opacity lost per step, and an ember above coffeeTop respawns.
  double coffeeJitter, coffeeFade, coffeeTop;
  double sakuraDrift;
  // Also a full width: 0.02 changes the opacity by at most 0.01 per step.
  double opacityWander;
};
// The values are matched to the fields by position, so a new or moved field must be changed in
// both rows.
constexpr ParticleRules kSceneRules{kSceneWidth, kSceneHeight, 0.4, 0.005, 120, 0.4, 0.02};
constexpr ParticleRules kGridRules{kGridParticleWidth, kGridParticleHeight, 0.2, 0.003, 20, 0.2, 0.01};

bool moveParticle(AmbientParticle& p, const QString& world, const ParticleRules& rules, SceneRandom& random) {
  if (sceneWorldIs(world, "rainy_hostel")) {
    p.x += p.vx;
    p.y += p.vy;
    // Rain is spawned with a vx of 2 to 4 in both spaces, so it can't leave on the left.
    return p.y > rules.height || p.x > rules.width;
  }
  if (sceneWorldIs(world, "coffee_shop")) {
    p.x += p.vx + (random.real() - 0.5) * rules.coffeeJitter;
    p.y += p.vy;
    p.opacity -= rules.coffeeFade;
    // The fade limits an ember's life even if it never reaches the top: in the scene, an opacity
    // just under 1 falling by 0.005 lasts at most 200 steps.
    return p.y < rules.coffeeTop || p.opacity <= 0;
  }
  // The sideways swing depends on the height, not on time: one full swing takes about 126 units of
  // fall (2π × 20).
  if (sceneWorldIs(world, "sakura_night")) {
    p.x += p.vx + rules.sakuraDrift * std::sin(p.y / 20);  // the y before this step
    p.y += p.vy;
    return p.y > rules.height || p.x > rules.width;
  }
  p.x += p.vx;
  p.y += p.vy;
  // Here an opacity of 0 does not end the particle; it may brighten again, and only leaving the
  // space respawns it.
  p.opacity = std::clamp(p.opacity + (random.real() - 0.5) * rules.opacityWander, 0.0, p.maxOpacity);
  return p.x < 0 || p.x > rules.width || p.y < 0 || p.y > rules.height;
}

// Shared by both layouts. Particles left from another world keep their colour and speed until this
// world's rule respawns them, and a surplus stays: 80 rain drops remain 80 under a target of 35.
template <typename Particle, typename Spawn>
void stepParticleList(std::vector<Particle>& list, const QString& world, int target, const ParticleRules& rules,
                      SceneRandom& random, Spawn spawn) {
  while (int(list.size()) < target) list.push_back(spawn(world, random));
  // The test comes before the decrement, so the unsigned index never wraps inside the loop. A
  // respawned particle takes the same slot and first moves in the next step.
  for (auto i = list.size(); i-- > 0;) {
    if (moveParticle(list[i], world, rules, random)) list[i] = spawn(world, random);
  }
}

}  // namespace

SceneRandom SceneRandom::fromPlatform() { return SceneRandom(QRandomGenerator::system()->generate()); }

int sceneParticleTarget(const QString& worldId) {
  if (sceneWorldIs(worldId, "cyber_focus")) return 50;
  if (sceneWorldIs(worldId, "rainy_hostel")) return 80;
  return 35;
}

int gridParticleTarget(const QString& worldId) {
  if (sceneWorldIs(worldId, "rainy_hostel")) return 12;
  if (sceneWorldIs(worldId, "cyber_focus")) return 10;
  if (sceneWorldIs(worldId, "sakura_night")) return 6;
  return 8;
}

SceneParticle spawnSceneParticle(const QString& w, SceneRandom& random) {
  double r[6];
  // All six draws are taken before the world is looked at, even those a branch later replaces.
  // Drawing them only where needed would shift every later draw.
  for (double& v : r) v = random.real();
  SceneParticle p;
  p.x = kSceneWidth * r[0];
  p.y = kSceneHeight * r[1];
  p.vx = (r[2] - 0.5) * 0.15;
  p.vy = -0.15 - 0.2 * r[3];
  p.maxOpacity = 0.1 + 0.5 * r[5];
  if (sceneWorldIs(w, "midnight_library")) {
    p.color = QColor(0xFFD54F);
    p.size = 0.8 + 2 * random.real();
  } else if (sceneWorldIs(w, "dark_academia")) {
    p.color = QColor(0xFFC107);
    p.size = 0.8 + 2.2 * random.real();
  } else if (sceneWorldIs(w, "rainy_hostel")) {
    p.color = QColor(0x607D8B);
    p.x = kSceneWidth * random.real();
    p.y = kSceneHeight * 0.8 * random.real();  // the upper 80 %
    p.vx = 2 + 2 * random.real();
    p.vy = 5 + 5 * random.real();
    p.size = 0.6 + 1.8 * random.real();
  } else if (sceneWorldIs(w, "cyber_focus")) {
    p.color = QColor(random.below(2) == 0 ? 0x18FFFF : 0xFF4081);
    p.vx = (random.real() - 0.5) * 0.8;
    p.vy = -0.6 - 0.8 * random.real();
    p.size = 1.5 + 4 * random.real();
  } else if (sceneWorldIs(w, "sakura_night")) {
    p.color = QColor(0xFFC0CB);
    p.vx = 0.8 + 1.2 * random.real();
    p.vy = 0.6 + random.real();
    p.size = 3 + 5 * random.real();
  } else if (sceneWorldIs(w, "hospital_duty")) {
    p.color = QColor(0x18FFFF);
    p.size = 1 + 2.2 * random.real();
  } else if (sceneWorldIs(w, "coffee_shop")) {
    // Embers rise from the hearth, a small area at (425–475, 250–265).
    p.x = 425 + 50 * random.real();
    p.y = 250 + 15 * random.real();
    p.vx = (random.real() - 0.5) * 0.5;
    p.vy = -0.8 - random.real();
    p.color = QColor(random.below(2) == 0 ? 0xFFAB40 : 0xFF5252);
    p.size = 1 + 3 * random.real();
    // Replaces the general limit of 0.1 to 0.6 with 0.2 to 1, and must come before the starting
    // opacity is drawn from it.
    p.maxOpacity = 0.2 + 0.8 * random.real();
  } else {
    p.color = QColor(sceneWorldIs(w, "exam_mode") ? 0xBDBDBD : 0xFFFFFF);
    p.size = 1 + 3.5 * r[4];
  }
  // The last draw: particles start at different brightness, never above their own limit.
  p.opacity = random.real() * p.maxOpacity;
  return p;
}

// Follows the scene's pattern of six draws first, then the world's own. vy has no general value
// here, so each branch has to set it, or the particle would not move vertically.
RoomParticle spawnRoomParticle(const QString& w, SceneRandom& random) {
  double r[6];
  for (double& v : r) v = random.real();
  RoomParticle p;
  p.x = kGridParticleWidth * r[0];
  p.y = kGridParticleHeight * r[1];
  p.vx = (r[2] - 0.5) * 0.08;
  p.size = 0.3 + 1.2 * r[4];
  // Grid particles start at their full opacity, between 0.06 and about 0.32, without a further
  // draw.
  p.opacity = p.maxOpacity = (0.08 + 0.35 * r[5]) * 0.75;
  if (sceneWorldIs(w, "rainy_hostel")) {
    p.color = QColor(0x64B5F6);
    p.x = kGridParticleWidth * random.real();
    p.y = kGridParticleHeight * random.real();
    p.vx = 2 + 2 * random.real();
    p.vy = 5 + 5 * random.real();
    p.size = 0.3 + 1.2 * random.real();
  } else if (sceneWorldIs(w, "coffee_shop")) {
    p.color = QColor(0xFF9800);
    p.vy = -0.3 - 0.3 * random.real();
  } else if (sceneWorldIs(w, "sakura_night")) {
    p.color = QColor(0xF48FB1);
    p.size = 1.5 + 3 * random.real();
    p.vy = 0.1 + 0.2 * random.real();
  } else if (sceneWorldIs(w, "cyber_focus")) {
    p.color = QColor(random.below(2) == 0 ? 0x00BCD4 : 0xE91E63);
    p.size = 0.8 + 1.5 * random.real();
    p.vy = -0.2 - 0.2 * random.real();
  } else {
    p.color = QColor(0xFFC107);
    p.vy = -0.08 - 0.1 * r[3];
  }
  return p;
}

void stepParticles(SceneMotion& motion) {
  SceneRandom random = SceneRandom::fromPlatform();
  stepParticles(motion, random);
}

void stepParticles(SceneMotion& motion, SceneRandom& random) {
  // Until a world is known, the room moves as the Midnight Library.
  const QString world = motion.worldId.value_or(QStringLiteral("midnight_library"));
  stepParticleList(motion.sceneParticles, world, sceneParticleTarget(world), kSceneRules, random, spawnSceneParticle);
  auto& reactions = motion.floatingReactions;
  // Walking backwards keeps the indexes still to be visited valid when an element is erased.
  for (auto i = reactions.size(); i-- > 0;) {
    // Age grows per step, not per unit of time. A speed of 1.2 adds 0.018, so the reaction ends at
    // step 56; a speed near 1.9 ends it at step 36.
    reactions[i].age += reactions[i].speed * 0.015;
    if (reactions[i].age >= 1) reactions.erase(reactions.begin() + std::ptrdiff_t(i));
  }
  if (motion.showScene) return;  // the grid particles stand still while the scene shows
  stepParticleList(motion.gridParticles, world, gridParticleTarget(world), kGridRules, random, spawnRoomParticle);
}

FloatingReaction makeFloatingReaction(const QString& emoji, QPointF origin, SceneRandom& random) {
  FloatingReaction reaction{emoji, origin};
  reaction.scale = 0.9 + 0.3 * random.real();
  // From -22.5 up to 22.5; the sign decides the side to which the swing starts.
  reaction.sway = (random.real() - 0.5) * 45;
  reaction.speed = 1.2 + 0.7 * random.real();
  return reaction;
}

void detectNewReactions(const std::vector<RoomParticipant>& members, const QStringList& seatedUids,
                        const std::function<QPointF(int)>& seatPositionFor, QHash<QString, qint64>& lastReactionAt,
                        std::vector<FloatingReaction>& reactions, SceneRandom& random) {
  for (const RoomParticipant& member : members) {
    if (!member.lastReaction) continue;
    const qint64 ts = member.lastReaction->value(QStringLiteral("timestamp")).toInt(0);
    // The same record may be passed again and again: with 1000 stored, 1000 is skipped and 1001
    // shows. An unknown member counts as 0, so the first positive timestamp shows, however old it
    // is.
    if (ts <= lastReactionAt.value(member.uid, 0)) continue;
    lastReactionAt.insert(member.uid, ts);
    const auto* emojiValue = member.lastReaction->find(QStringLiteral("emoji"));
    const QString emoji = emojiValue && emojiValue->isString() ? emojiValue->toString() : QStringLiteral("🔥");
    const qsizetype seat = seatedUids.indexOf(member.uid);
    // indexOf gives -1 for a member without a seat; an empty seatPositionFor must not be called,
    // so both cases use the fixed point.
    const QPointF origin = seat >= 0 && seatPositionFor ? seatPositionFor(int(seat)) : kUnseatedReactionOrigin;
    reactions.push_back(makeFloatingReaction(emoji, origin, random));
  }
}

}  // namespace orv
