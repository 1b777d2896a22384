#pragma once
// The logic of a review run, shared by the deck review, the global review and
// their tests; the screens draw it and forward the user's input.
//
// The queue is fixed when the run starts. The rating row's four previews are
// computed when the back is shown (and again whenever the screen asks), and a
// rating applies exactly the preview it showed. Once a card's grading has
// started, further taps and an expiring countdown are ignored until the flip
// back (600 ms) has moved on to the next card, so no card is graded twice and
// no position past the queue's end is graded.
#include <QObject>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "flashcards/FlashCard.h"
#include "flashcards/Scheduler.h"

namespace orv {
class Clock;
class ClockTimer;
class Preferences;
}  // namespace orv

namespace orv::flashcards {

class RecallProvider;

namespace reviewkeys {
inline const QString kTimerMode = QStringLiteral("recall_timer_mode");
inline const QString kTimerInterval = QStringLiteral("recall_timer_interval");
inline const QString kPauseButton = QStringLiteral("recall_pause_button");
}  // namespace reviewkeys

inline constexpr int kCardFlipMs = 600;

struct CardTimerSettings {
  bool timerMode = true;
  int intervalSeconds = 60;
  bool pauseControl = false;

  static CardTimerSettings load(const Preferences& prefs);
  // Writes the timer keys; the pause key only when withPause (the global review has none).
  void save(Preferences& prefs, bool withPause) const;
};

// Never reviewed, due strictly before now, or in a learning state.
bool isCardDueForReview(const FlashCard& card, const QDateTime& now);

class ReviewSession : public QObject {
  Q_OBJECT
 public:
  enum class Mode { Normal, Cram };
  struct Services {
    RecallProvider* recall = nullptr;
    Preferences* prefs = nullptr;  // null: the recall holder's
    Clock* clock = nullptr;        // null: Clock::instance()
  };
  ReviewSession(Services services, Mode mode, QObject* parent = nullptr);
  ~ReviewSession() override;

  // Normal: the due cards of the list in its order; cram: all of them shuffled.
  void startWithDeckCards(const std::vector<FlashCard>& deckCards);
  // The global review: the queue as given (every due card).
  void startWithQueue(std::vector<FlashCard> queue);

  Mode mode() const { return mode_; }
  const std::vector<FlashCard>& queue() const { return queue_; }
  int index() const { return index_; }
  bool finished() const { return index_ >= int(queue_.size()); }
  const FlashCard* currentCard() const { return finished() ? nullptr : &queue_[size_t(index_)]; }
  bool showingAnswer() const { return showingAnswer_; }
  bool grading() const { return grading_; }

  // ---- flipping ----
  void showAnswer();
  void flipToQuestion();
  // A horizontal swipe: flips whichever way the card faces.
  void swipe();

  // ---- rating ----
  // Recomputes the four previews at the current time (the rating row is built).
  const std::array<SchedulerCard, 4>& buildPreviews();
  const std::optional<std::array<SchedulerCard, 4>>& previews() const { return previews_; }
  // The label under a rating's button, from its preview.
  QString intervalLabel(Rating rating) const;
  // A tap on a rating (normal mode) or "Next Card" (cram, any rating). False when ignored.
  bool rate(Rating rating);

  // ---- timer mode ----
  const CardTimerSettings& settings() const { return settings_; }
  void applySettings(const CardTimerSettings& settings);
  bool paused() const { return paused_; }
  void togglePause();
  bool countdownRunning() const;
  // Milliseconds left on the shown card's countdown (the bar's value × interval).
  qint64 countdownRemainingMs() const;
  double countdownValue() const;

 // The preference store the session reads its timer settings from.
  Preferences& prefs() const;

 Q_SIGNALS:
  void changed();
  // The flip back has started (600 ms); the screen animates it.
  void flippingBack();
  void finishedRun();

 private:
  Clock& clock() const;
  void startCardCountdown();
  void stopCountdown();
  void onCountdownExpired();
  void advance();
  void grade(std::optional<SchedulerCard> result);

  Services services_;
  Mode mode_;
  FsrsScheduler scheduler_;
  std::vector<FlashCard> queue_;
  int index_ = 0;
  bool showingAnswer_ = false;
  bool grading_ = false;
  std::optional<std::array<SchedulerCard, 4>> previews_;
  CardTimerSettings settings_;
  bool paused_ = false;
  std::unique_ptr<ClockTimer> countdown_;
  std::unique_ptr<ClockTimer> flipBack_;
  qint64 countdownDeadlineMs_ = 0;
  qint64 pausedRemainingMs_ = -1;  // >= 0 while paused mid-countdown
};

}  // namespace orv::flashcards
