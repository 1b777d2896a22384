#pragma once
// The rooms' two small ambient painters: the thin drift of particles behind
// the desk grid (RoomParticlePainter, the 300 × 200 particle space stretched
// over the area) and the still pattern on a world's tile of the atmosphere
// sheet (ThemeTilePainter).
#include <QSizeF>
#include <QString>
#include <vector>

#include "rooms/SceneParticles.h"

class QPainter;

namespace orv {

class RoomParticlePainter {
 public:
  // particles must outlive the painter (the room screen's list, not a copy).
  RoomParticlePainter(const std::vector<RoomParticle>& particles, double animationValue)
      : particles_(&particles), animationValue_(animationValue) {}
  void paint(QPainter& p, QSizeF size) const;
  bool shouldRepaint(const RoomParticlePainter& old) const {
    return old.particles_->size() != particles_->size() || old.animationValue_ != animationValue_;
  }

 private:
  const std::vector<RoomParticle>* particles_;
  double animationValue_;
};

// The same pattern at every paint for a world id (its generator is seeded with
// stableWorldSeed); nothing for an unknown id.
class ThemeTilePainter {
 public:
  explicit ThemeTilePainter(QString worldId) : worldId_(std::move(worldId)) {}
  void paint(QPainter& p, QSizeF size) const;
  bool shouldRepaint(const ThemeTilePainter& old) const { return old.worldId_ != worldId_; }

 private:
  QString worldId_;
};

}  // namespace orv
