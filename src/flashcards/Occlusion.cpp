/*
 * Turns one picture and its boxes into stored flash cards: the two faces are built for a target,
 * saved under a new UUID, then handed to the cloud write if auto-sync allows, with one reload of
 * the deck at the end.
 */
#include "flashcards/Occlusion.h"

#include "common/Format.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"

namespace orv::flashcards {

std::pair<QString, QString> buildOcclusionCardSides(const QString& image, const std::vector<OcclusionRegion>& regions,
                                                    int target, double aspect) {
  return occlusionFaces(OcclusionCardData{image, aspect, target, false, regions});
}

int addOcclusionCards(RecallProvider& recall, const QString& deckId, const QString& image,
                      const std::vector<OcclusionRegion>& regions, bool combine, double aspect) {
  // Without this, combine would store a card with no box to ask for.
  if (regions.empty()) return 0;
  const bool couldSync = recall.canAutoSync();
  auto store = [&](int target) {
    const auto [front, back] = buildOcclusionCardSides(image, regions, target, aspect);
    const FlashCard card = FlashCard::createCard(uuidV4(), deckId, front, back);
    recall.database().saveCard(card);
    return card;
  };
  if (combine) {
    const FlashCard card = store(-1);
    if (couldSync) recall.autoSyncCard(card);
    recall.loadDeckCards(deckId);
    return 1;
  }
  for (int j = 0; j < int(regions.size()); ++j) {
    const FlashCard card = store(j);
    // Asked again for each card because auto-sync may stop during the run; couldSync keeps it from
    // starting midway.
    if (couldSync && recall.canAutoSync()) recall.autoSyncCard(card);
  }
  recall.loadDeckCards(deckId);
  return int(regions.size());
}

}  // namespace orv::flashcards
