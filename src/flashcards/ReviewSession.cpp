/*
 * Walks a fixed queue of cards: show the question, flip, grade, flip back, move on. A tap through
 * rate() and an expired countdown both end in grade(), which stores any new schedule and starts
 * the flip-back timer; its timeout calls advance(), the step that moves the index. grading_ is set
 * between those two calls and makes the input methods return early. The countdown has its own
 * state, a deadline while running or a saved remainder while paused, and startWithQueue() must run
 * before there is a card to show.
 */
#include "flashcards/ReviewSession.h"

#include <algorithm>
#include <random>

#include "common/Clock.h"
#include "flashcards/RecallProvider.h"
#include "platform/prefs/Preferences.h"

namespace orv::flashcards {

using namespace reviewkeys;

CardTimerSettings CardTimerSettings::load(const Preferences& prefs) {
  CardTimerSettings s;
  s.timerMode = prefs.boolOr(kTimerMode, true);
  s.intervalSeconds = int(prefs.intOr(kTimerInterval, 60));
  s.pauseControl = prefs.boolOr(kPauseButton, false);
  return s;
}

void CardTimerSettings::save(Preferences& prefs, bool withPause) const {
  QList<std::pair<QString, QVariant>> changes{{kTimerMode, QVariant(timerMode)},
                                              {kTimerInterval, QVariant(qint64(intervalSeconds))}};
  if (withPause) changes.append({kPauseButton, QVariant(pauseControl)});
  prefs.setMany(changes);
}

// A learning or relearning card counts even when its step has not elapsed, so one due in ten
// minutes is still queued.
bool isCardDueForReview(const FlashCard& card, const QDateTime& now) {
  return !card.lastReview() || card.due() < now || card.state() == CardState::Learning ||
         card.state() == CardState::Relearning;
}

ReviewSession::ReviewSession(Services services, Mode mode, QObject* parent)
    : QObject(parent), services_(services), mode_(mode), scheduler_() {
  countdown_ = clock().createTimer(this);
  // Single shot matters for both timers: a repeating flip-back timer would call advance() again
  // and skip cards.
  countdown_->setSingleShot(true);
  connect(countdown_.get(), &ClockTimer::timeout, this, &ReviewSession::onCountdownExpired);
  flipBack_ = clock().createTimer(this);
  flipBack_->setSingleShot(true);
  connect(flipBack_.get(), &ClockTimer::timeout, this, &ReviewSession::advance);
}

ReviewSession::~ReviewSession() = default;

// At least one of prefs and recall must be set, since recall is dereferenced when prefs is null.
Preferences& ReviewSession::prefs() const { return services_.prefs ? *services_.prefs : services_.recall->prefs(); }
Clock& ReviewSession::clock() const { return services_.clock ? *services_.clock : Clock::instance(); }

void ReviewSession::startWithDeckCards(const std::vector<FlashCard>& deckCards) {
  std::vector<FlashCard> queue;
  if (mode_ == Mode::Cram) {
    queue = deckCards;
    std::shuffle(queue.begin(), queue.end(), std::mt19937(std::random_device{}()));
  } else {
    const QDateTime now = clock().now();  // one instant for the whole filter
    for (const FlashCard& c : deckCards)
      if (isCardDueForReview(c, now)) queue.push_back(c);
  }
  startWithQueue(std::move(queue));
}

// Settings are read again at each start. An empty queue is finished at once: no countdown starts,
// and finishedRun() follows changed().
void ReviewSession::startWithQueue(std::vector<FlashCard> queue) {
  queue_ = std::move(queue);
  index_ = 0;
  showingAnswer_ = false;
  grading_ = false;
  previews_.reset();
  settings_ = CardTimerSettings::load(prefs());
  if (!finished() && settings_.timerMode) startCardCountdown();
  Q_EMIT changed();
  if (finished()) Q_EMIT finishedRun();
}

// ---- flipping ------------------------------------------------------------------

void ReviewSession::showAnswer() {
  // The countdown is not touched here, so it can still expire while the answer is showing.
  if (finished() || showingAnswer_ || grading_) return;
  showingAnswer_ = true;
  if (mode_ == Mode::Normal) buildPreviews();
  Q_EMIT changed();
}

void ReviewSession::flipToQuestion() {
  if (!showingAnswer_ || grading_) return;
  showingAnswer_ = false;
  Q_EMIT changed();
}

void ReviewSession::swipe() {
  if (showingAnswer_) flipToQuestion();
  else showAnswer();
}

// ---- rating ------------------------------------------------------------------------

const std::array<SchedulerCard, 4>& ReviewSession::buildPreviews() {
  // The function returns a reference, so the empty result needs static storage; past the end
  // currentCard() is null and must not be dereferenced.
  static const std::array<SchedulerCard, 4> none{};
  if (finished()) return none;
  // The results are kept because fuzzing draws random days: computing again in rate() could save a
  // different interval from the one on the button.
  previews_ = scheduler_.previews(currentCard()->toSchedulerCard(), utcFromMs(clock().nowMs()));
  return *previews_;
}

QString ReviewSession::intervalLabel(Rating rating) const {
  if (!previews_) return QString();
  const QDateTime due = (*previews_)[size_t(int(rating) - 1)].due;
  // The label is measured from the present, slightly after the preview was made, so a ten-minute
  // step with 599,995 ms left reads "9m".
  const QDateTime now = clock().now();
  return formatIntervalLabel(wholeDaysUntil(due, now), due, now);
}

bool ReviewSession::rate(Rating rating) {
  if (finished() || grading_) return false;
  if (mode_ == Mode::Cram) {
    grade(std::nullopt);
    return true;
  }
  // Flipping back to the question keeps previews_, so the side showing has to be checked as well.
  if (!showingAnswer_ || !previews_) return false;
  grade((*previews_)[size_t(int(rating) - 1)]);
  return true;
}

// An empty result, as cram mode passes, stores nothing and only runs the flip and the move to the
// next card.
void ReviewSession::grade(std::optional<SchedulerCard> result) {
  // Set before saving, so a call that re-enters during the save cannot grade the card again.
  grading_ = true;
  stopCountdown();
  if (result && services_.recall) {
    try {
      // The save comes first: if it throws, no review is recorded and the index does not move.
      services_.recall->saveCard(currentCard()->applySchedule(*result));
      services_.recall->recordReview();
    } catch (...) {
      grading_ = false;  // the card stays, showing its answer
      throw;
    }
  }
  Q_EMIT flippingBack();
  flipBack_->start(kCardFlipMs);
}

void ReviewSession::advance() {
  showingAnswer_ = false;
  // The index moves before finished() is tested, so after the last of three cards it is 3, no
  // countdown starts and finishedRun() is emitted.
  ++index_;
  previews_.reset();
  grading_ = false;
  if (!finished() && settings_.timerMode) startCardCountdown();
  Q_EMIT changed();
  if (finished()) Q_EMIT finishedRun();
}

// ---- timer mode ----------------------------------------------------------------------

void ReviewSession::startCardCountdown() {
  if (!settings_.timerMode) {
    stopCountdown();
    return;
  }
  paused_ = false;  // a new countdown runs: the control offers "Pause" again
  pausedRemainingMs_ = -1;
  // Widened before multiplying, so a large number of seconds does not overflow int.
  const qint64 ms = qint64(settings_.intervalSeconds) * 1000;
  countdownDeadlineMs_ = clock().nowMs() + ms;
  countdown_->start(ms);
}

void ReviewSession::stopCountdown() {
  countdown_->stop();
  pausedRemainingMs_ = -1;
}

bool ReviewSession::countdownRunning() const { return countdown_->isActive(); }

// A stopped countdown with nothing saved holds -1, which is reported as 0.
qint64 ReviewSession::countdownRemainingMs() const {
  if (countdown_->isActive()) return std::max<qint64>(0, countdownDeadlineMs_ - clock().nowMs());
  return std::max<qint64>(0, pausedRemainingMs_);
}

double ReviewSession::countdownValue() const {
  const qint64 total = qint64(settings_.intervalSeconds) * 1000;
  // The clamp matters after applySettings() shortens the interval while an answer shows: 50 s left
  // of a new 30 s interval gives 1.0, not 1.67. A zero interval gives 0 instead of a division by
  // zero.
  return total > 0 ? std::clamp(double(countdownRemainingMs()) / double(total), 0.0, 1.0) : 0.0;
}

void ReviewSession::onCountdownExpired() {
  if (!settings_.timerMode || grading_ || finished()) return;
  if (mode_ == Mode::Cram) {
    grade(std::nullopt);
    return;
  }
  // Running out of time counts as Again, whichever side shows. It is computed afresh because no
  // previews exist until the answer has been shown.
  grade(scheduler_.review(currentCard()->toSchedulerCard(), Rating::Again, utcFromMs(clock().nowMs())));
}

void ReviewSession::togglePause() {
  paused_ = !paused_;
  if (paused_) {
    if (countdown_->isActive()) {
      const qint64 left = std::max<qint64>(0, countdownDeadlineMs_ - clock().nowMs());
      countdown_->stop();
      pausedRemainingMs_ = left;
    }
  } else if (settings_.timerMode && !showingAnswer_ && pausedRemainingMs_ >= 0 && !grading_) {
    // The deadline is rebuilt from the saved remainder: pausing with 20 s left and resuming later
    // still gives 20 s.
    countdownDeadlineMs_ = clock().nowMs() + pausedRemainingMs_;
    countdown_->start(pausedRemainingMs_);
    pausedRemainingMs_ = -1;
  }
  Q_EMIT changed();
}

// Changes this run only; storing the settings is left to save(). A card showing its question
// restarts with the full new interval, while one showing its answer keeps its running countdown.
void ReviewSession::applySettings(const CardTimerSettings& settings) {
  settings_ = settings;
  if (!settings_.pauseControl) paused_ = false;
  if (!settings_.timerMode) stopCountdown();
  else if (!showingAnswer_ && !finished() && !grading_) startCardCountdown();
  Q_EMIT changed();
}

}  // namespace orv::flashcards
