#pragma once
// A room scene to paint, shared by the painter's tests and the screenshot
// tool: every world id (and an unknown one), and for one world nine seats,
// particles after 40 steps and a reaction on its way up.
#include <QColor>
#include <QString>

#include "rooms/RoomSeats.h"
#include "rooms/SceneParticles.h"
#include "rooms/ui/RoomScenePainter.h"

namespace orv::test {

inline const char* const kScenePainterWorlds[] = {"midnight_library", "dark_academia", "rainy_hostel",
                                                  "cyber_focus",      "sakura_night",  "hospital_duty",
                                                  "coffee_shop",      "exam_mode",     "unknown_world"};

struct ScenePainterFixture {
  SceneMotion motion;
  RoomSceneInput input;
  explicit ScenePainterFixture(const QString& world, double t = 0.37) {
    motion.worldId = world;
    for (int i = 0; i < 40; ++i) stepParticles(motion);
    motion.floatingReactions.push_back({QStringLiteral("🔥"), seatPositionFor(0), 0.3, 1.1, 12, 1.5});
    input.worldId = world;
    input.seatedCount = 9;
    input.seatPositionFor = seatPositionFor;
    input.sceneParticles = &motion.sceneParticles;
    input.floatingReactions = &motion.floatingReactions;
    input.animationValue = t;
    input.tint = QColor(0x28, 0x35, 0x93, 28);
  }
};

}  // namespace orv::test
