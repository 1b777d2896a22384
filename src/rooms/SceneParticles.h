#pragma once
// The moving parts of a room: the ambient particles of the 900 × 650 scene
// (SceneParticle) and of the 300 × 200 space stretched behind the desk grid
// (RoomParticle), the emoji reactions rising from the seats
// (FloatingReaction), and the step that moves them all once per displayed
// frame. The room screen owns the lists (SceneMotion); the painters only read
// them.
#include <QColor>
#include <QHash>
#include <QPointF>
#include <QRandomGenerator>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "rooms/RoomRecords.h"

namespace orv {

// The random source of the scene. Draws are virtual so that a test can script
// them and check the order in which they are taken.
class SceneRandom {
 public:
  explicit SceneRandom(quint32 seed) : gen_(seed) {}
  virtual ~SceneRandom() = default;
  // Seeded from the system's randomness (a fresh generator for each step).
  static SceneRandom fromPlatform();
  virtual double real() { return gen_.generateDouble(); }  // uniform in [0, 1)
  virtual int below(int n) { return int(gen_.bounded(n)); }  // uniform in 0 … n − 1

 private:
  QRandomGenerator gen_;
};

// Position and motion in the particle's own space; when drawn, the colour's
// alpha is replaced by opacity.
struct AmbientParticle {
  double x = 0;
  double y = 0;
  double vx = 0;
  double vy = 0;  // y grows downwards: a negative vy rises
  double size = 0;  // radius
  double opacity = 0;
  double maxOpacity = 0;  // where the opacity wanders, its upper bound
  QColor color;
};
struct SceneParticle : AmbientParticle {};  // in the 900 × 650 scene
struct RoomParticle : AmbientParticle {};   // in the 300 × 200 grid backdrop

// The space of the desk grid's particles, stretched over the grid area.
inline constexpr double kGridParticleWidth = 300;
inline constexpr double kGridParticleHeight = 200;

// An emoji rising from a seat point of the scene and fading as age goes to 1.
struct FloatingReaction {
  QString emoji;
  QPointF origin;
  double age = 0;
  double scale = 1;  // font size 22 × scale
  double sway = 0;   // amplitude of the sideways swing, in scene units
  double speed = 1.2;  // how fast age grows
};

// What stepParticles reads and changes, owned by the room screen.
struct SceneMotion {
  std::optional<QString> worldId;  // none until the screen's first frame
  std::vector<SceneParticle> sceneParticles;
  std::vector<RoomParticle> gridParticles;
  std::vector<FloatingReaction> floatingReactions;
  bool showScene = true;
};

// How many particles the world keeps (lists are filled up to these and never shortened).
int sceneParticleTarget(const QString& worldId);
int gridParticleTarget(const QString& worldId);

SceneParticle spawnSceneParticle(const QString& worldId, SceneRandom& random);
RoomParticle spawnRoomParticle(const QString& worldId, SceneRandom& random);

// One step of all motion: fills and moves the scene particles, ages the
// reactions (removing those that reach age 1) and, only in the grid layout,
// fills and moves the grid particles. The first overload draws from a fresh
// platform-seeded generator.
void stepParticles(SceneMotion& motion);
void stepParticles(SceneMotion& motion, SceneRandom& random);

// A reaction starting at origin: scale, sway and speed from three draws, in that order.
FloatingReaction makeFloatingReaction(const QString& emoji, QPointF origin, SceneRandom& random);

// For each member (in the given order) whose lastReaction has a timestamp newer
// than lastReactionAt[uid]: records the timestamp and appends a reaction
// rising from the member's seat (its index in seatedUids through
// seatPositionFor, else (450, 410), below the middle of the room). A missing emoji shows "🔥";
// a reaction without a positive timestamp never shows.
void detectNewReactions(const std::vector<RoomParticipant>& members, const QStringList& seatedUids,
                        const std::function<QPointF(int)>& seatPositionFor, QHash<QString, qint64>& lastReactionAt,
                        std::vector<FloatingReaction>& reactions, SceneRandom& random);

}  // namespace orv
