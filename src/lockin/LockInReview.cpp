/*
 * Runs an endless review over a snapshot of the due cards: load() fills the queue, and index_
 * wraps round at its end. A rating is stored at once through RecallProvider, but the move to the
 * next card waits for a single-shot timer. Until that fires, rating_ refuses further ratings.
 */
#include "lockin/LockInReview.h"

#include "common/Clock.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ReviewSession.h"

namespace orv {

using namespace flashcards;

namespace {
constexpr int kLockInQueueLimit = 100;
}

LockInReview::LockInReview(RecallProvider& recall, Clock* clock, QObject* parent)
    : QObject(parent), recall_(recall), clock_(clock) {
  // The parameter hides the method of the same name, hence this->, which also covers a null clock.
  next_ = this->clock().createTimer(this);
  next_->setSingleShot(true);
  connect(next_.get(), &ClockTimer::timeout, this, [this] {
    // Cleared before the empty test, so a queue emptied during the wait does not leave ratings
    // blocked.
    rating_ = false;
    if (cards_.empty()) return;
    ++reviewed_;
    // With three cards, index 2 is followed by 0.
    index_ = (index_ + 1) % int(cards_.size());
    Q_EMIT changed();
  });
}

LockInReview::~LockInReview() = default;

Clock& LockInReview::clock() const { return clock_ ? *clock_ : Clock::instance(); }

bool LockInReview::reviewAvailable() { return !recall_.getReviewQueue(1).empty(); }

bool LockInReview::load() {
  cards_ = recall_.getReviewQueue(kLockInQueueLimit);
  index_ = 0;
  reviewed_ = 0;
  showAnswer_ = false;
  rating_ = false;
  Q_EMIT changed();
  return !cards_.empty();
}

void LockInReview::setShowAnswer(bool show) {
  if (show == showAnswer_ || cards_.empty()) return;
  showAnswer_ = show;
  Q_EMIT changed();
}

bool LockInReview::rateCurrentCard(Rating rating) {
  if (cards_.empty() || rating_) return false;
  rating_ = true;
  const FlashCard& queued = cards_[size_t(index_)];
  // The queue holds cards as loaded; a card seen again on a later lap has a
  // newer schedule in the store.
  const FlashCard latest = recall_.database().getCard(queued.id()).value_or(queued);
  try {
    const SchedulerCard next = scheduler_.review(latest.toSchedulerCard(), rating, utcFromMs(clock().nowMs()));
    recall_.saveCard(latest.applySchedule(next));
    recall_.recordReview();
  } catch (...) {
    // No advance is scheduled after a failure, so the flag is released here to let the user rate
    // the card again.
    rating_ = false;
    throw;
  }
  // The answer is hidden now, while index_ stays on this card for kCardFlipMs.
  showAnswer_ = false;
  Q_EMIT changed();
  next_->start(kCardFlipMs);
  return true;
}

void LockInReview::reloadCurrentCard() {
  if (cards_.empty()) return;
  if (auto card = recall_.database().getCard(cards_[size_t(index_)].id())) {
    cards_[size_t(index_)] = *card;
    Q_EMIT changed();
  }
}

bool LockInReview::deleteCurrentCard() {
  if (cards_.empty()) return false;
  const FlashCard card = cards_[size_t(index_)];
  recall_.deleteCard(card.id(), card.deckId());
  cards_.erase(cards_.begin() + index_);
  if (cards_.empty()) {
    index_ = 0;
    Q_EMIT changed();
    return false;
  }
  // After the erase index_ already points at the following card; removing the last of three gives
  // 2 % 2 = 0, the first.
  index_ %= int(cards_.size());
  showAnswer_ = false;
  Q_EMIT changed();
  return true;
}

}  // namespace orv
