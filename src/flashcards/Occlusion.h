#pragma once
// Image-occlusion cards: one picture, boxes drawn over it, and either one card
// per box (the card asks for that box) or one card that asks for every box.
// All cards of one run share the picture reference and the list of boxes.
#include <QString>
#include <utility>
#include <vector>

#include "flashcards/CardContent.h"

namespace orv::flashcards {

class RecallProvider;

// Boxes smaller than this fraction of the picture (either way) are dropped.
inline constexpr double kMinOcclusionBox = 0.02;

inline OcclusionRegion regionFromCorners(double x1, double y1, double x2, double y2) {
  return OcclusionRegion::fromCorners(x1, y1, x2, y2);
}
// Whether a dragged box is large enough to keep (strictly wider and taller than 2 %).
inline bool keepsOcclusionBox(const OcclusionRegion& r) { return r.w > kMinOcclusionBox && r.h > kMinOcclusionBox; }

// Front (reveal false) and back (reveal true) of the card asking for target
// (-1: every box).
std::pair<QString, QString> buildOcclusionCardSides(const QString& image, const std::vector<OcclusionRegion>& regions,
                                                    int target, double aspect);

// Stores the cards straight into the database (one per box, or one with target
// -1 when combine), starts each card's cloud write when auto-sync was possible
// at the start (and, per box, still is), then reloads the deck's cards once.
// Returns the number of cards stored; a store failure throws, and the cards
// stored before it stay.
int addOcclusionCards(RecallProvider& recall, const QString& deckId, const QString& image,
                      const std::vector<OcclusionRegion>& regions, bool combine, double aspect);

}  // namespace orv::flashcards
