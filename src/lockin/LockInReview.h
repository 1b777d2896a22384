#pragma once
// The card review of the lock-in screen: up to 100 cards from the review
// queue, cycled until the countdown ends. Each rating reschedules the card from
// its latest saved state (read back from the store), so a card rated a second
// time in one review builds on its first rating instead of overwriting it.
// While a rating is being applied and for the 600 ms until the next card,
// further ratings are ignored.
#include <QObject>
#include <memory>
#include <vector>

#include "flashcards/FlashCard.h"
#include "flashcards/Scheduler.h"

namespace orv {
class Clock;
class ClockTimer;
namespace flashcards {
class RecallProvider;
}

class LockInReview : public QObject {
  Q_OBJECT
 public:
  explicit LockInReview(flashcards::RecallProvider& recall, Clock* clock = nullptr, QObject* parent = nullptr);
  ~LockInReview() override;

  // Whether reviewing is offered: the queue has at least one card.
  bool reviewAvailable();
  // Loads the queue (at most 100 cards); false when there is none.
  bool load();

  const std::vector<flashcards::FlashCard>& cards() const { return cards_; }
  const flashcards::FlashCard* currentCard() const { return cards_.empty() ? nullptr : &cards_[size_t(index_)]; }
  int cardIndex() const { return index_; }
  int reviewedCount() const { return reviewed_; }
  bool showAnswer() const { return showAnswer_; }
  void setShowAnswer(bool show);
  // The card view's flip gesture.
  void flip() { setShowAnswer(!showAnswer_); }

  // Saves the rated card and counts the review; false when ignored.
  bool rateCurrentCard(flashcards::Rating rating);
  // After the editor closed: the card as stored now takes the current place.
  void reloadCurrentCard();
  // Deletes the current card (after the user confirmed); false when none is left.
  bool deleteCurrentCard();

 Q_SIGNALS:
  void changed();

 private:
  Clock& clock() const;
  flashcards::RecallProvider& recall_;
  Clock* clock_;
  flashcards::FsrsScheduler scheduler_;
  std::vector<flashcards::FlashCard> cards_;
  int index_ = 0;
  int reviewed_ = 0;
  bool showAnswer_ = false;
  bool rating_ = false;
  std::unique_ptr<ClockTimer> next_;
};

}  // namespace orv
