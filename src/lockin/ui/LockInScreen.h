#pragma once
// The lock-in screen, where locked apps are earned back by waiting out a
// countdown ("Wait it out") or by reviewing due flash cards for the same time
// ("Review flashcards"; the review time is logged as a study session of the
// flash-card activity). When the countdown ends it asks LockInProvider for
// the unlock and closes with true when granted. The home shell pushes it as a
// full-screen route when the runner calls "openUnlock".
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QStackedLayout;

namespace orv {

class AppContext;
class Clock;
class ClockTimer;
class LockInProvider;
class LockInReview;
class StudyDataProvider;
namespace flashcards {
class RecallProvider;
class FlashCardView;
}
namespace ui {
class FlatButton;
}

// "45 seconds", "1 minute", "2 minutes", "90 seconds".
QString formatWait(int seconds);
// "1:05", "10:00".
QString formatCountdown(int seconds);

class LockInScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Mode { Choose, Study, Review };
  struct Services {
    LockInProvider* lockIn = nullptr;            // required
    flashcards::RecallProvider* recall = nullptr;  // required
    StudyDataProvider* studyData = nullptr;      // null: review time is not logged
    Clock* clock = nullptr;                      // null: Clock::instance()
  };
  explicit LockInScreen(Services services, QWidget* parent = nullptr);
  ~LockInScreen() override;

  Mode mode() const { return mode_; }
  bool unlocking() const { return unlocking_; }
  bool checkingReview() const { return checkingReview_; }
  bool reviewAvailable() const { return reviewAvailable_; }
  int countdownTotal() const { return countdownTotal_; }
  int countdownRemaining() const { return countdownRemaining_; }
  int reviewSeconds() const { return reviewSeconds_; }
  LockInReview& review() const { return *review_; }

  void checkReviewAvailable();
  void enterStudyMode();
  void startReview();
  void cancelTimer();
  void editCurrentCard();
  void deleteCurrentCard();
  void unlockApps();

 private:
  void startCountdown(std::function<void()> onEnd);
  void stopTimers();
  void logLockInStudy();
  void rebuild();
  void buildChoice();
  Clock& clock() const;

  Services services_;
  LockInReview* review_;
  Mode mode_ = Mode::Choose;
  bool unlocking_ = false;
  bool checkingReview_ = true;
  bool reviewAvailable_ = false;
  int countdownTotal_ = 0;
  int countdownRemaining_ = 0;
  int reviewSeconds_ = 0;
  std::function<void()> onCountdownEnd_;
  std::unique_ptr<ClockTimer> countdown_;
  std::unique_ptr<ClockTimer> stopwatch_;

  QStackedLayout* pages_;
  QWidget* unlockingPage_;
  QWidget* choosePage_;
  QWidget* studyPage_;
  QWidget* reviewPage_;
  QWidget* choiceOptions_;
  QLabel* invitation_;
  QWidget* ring_;
  QLabel* ringTime_;
  ui::FlatButton* studyReviewInstead_;
  QWidget* reviewLoading_;
  QWidget* reviewBody_;
  QLabel* reviewClock_;
  QLabel* reviewCount_;
  QWidget* reviewBar_;
  flashcards::FlashCardView* cardView_ = nullptr;
  QWidget* cardHolder_;
  ui::FlatButton* showAnswer_;
  QWidget* ratingRow_;
};

// The screen on the lock-in, flash cards and study data of app.
QWidget* createLockInScreen(AppContext& app);

}  // namespace orv
