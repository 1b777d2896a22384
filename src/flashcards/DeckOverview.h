#pragma once
// What the deck and folder screens show of the cards, decks and folders:
// the New / Due / Learning counts of a deck, each card's Due chip, the text
// preview of a face, the "Last reviewed" line and the due total of a folder
// with everything below it. Pure functions of their inputs and "now".
#include <QDateTime>
#include <QHash>
#include <QString>
#include <vector>

#include "flashcards/FlashCard.h"

namespace orv::flashcards {

struct DeckCounts {
  int fresh = 0;     // never reviewed
  int due = 0;       // reviewed, due strictly before now
  int learning = 0;  // reviewed, not due, still in (re)learning
  int total() const { return fresh + due + learning; }
  // Flex weights of the bar's segments New, Due, Learning (0: no segment).
  std::vector<int> barWeights() const;
};

// Each card counted once, in the order New, Due, Learning.
DeckCounts deckCounts(const std::vector<FlashCard>& cards, const QDateTime& now);
// The tile's chip: "Due" when due strictly before now or never reviewed.
bool showsDueChip(const FlashCard& card, const QDateTime& now);

// The preview of a face: its trimmed text, else "Image Card" (a picture) or
// "Empty Card"; "Card" when the face is not a delta document.
QString cardPreviewText(const QString& content);
// The first picture of a face: {"image": ref} or {"occlusion": payload text}.
struct FacePicture {
  enum class Kind { None, Image, Occlusion } kind = Kind::None;
  QString value;  // the image reference, or the occlusion payload's JSON text
};
FacePicture firstFacePicture(const QString& content);

// Whole 24-hour periods from time to now: "Today", "Yesterday", "5d ago".
QString formatLastReviewed(const QDateTime& time, const QDateTime& now);

// The due cards of the decks in a folder and, recursively, in every folder below it.
int folderDueTotal(const QString& folderId, const std::vector<DeckFolder>& folders, const std::vector<Deck>& decks,
                   const QHash<QString, int>& dueCounts);

// "Review 1 card", "Review 12 cards".
QString reviewButtonText(int total);
// A "Cards per Session" entry: the trimmed text as an integer above 0, else 0.
int parseCardsPerSession(const QString& text);

}  // namespace orv::flashcards
