#pragma once
// The two review screens. ReviewScreen reviews the open deck's cards (due
// ones, or all of them shuffled in cram mode); GlobalReviewScreen reviews the
// due cards of every deck and ends with "All Done!", then its end callback.
// Both draw a ReviewSession: the flipping card, the rating row with each
// rating's interval, the countdown bar of timer mode and the timer settings.
#include <QWidget>
#include <functional>

#include "common/ui/GradientPage.h"
#include "flashcards/ReviewSession.h"

class QLabel;
class QVariantAnimation;
class QToolButton;
class QVBoxLayout;
class QStackedLayout;
class QTimer;

namespace orv::ui {
class FlatButton;
}

namespace orv::flashcards {

class RecallProvider;
class CardFlipView;
class CountdownBar;
class RatingButton;

// What both screens show; the title and the end differ.
class ReviewView : public ui::GradientPage {
  Q_OBJECT
 public:
  enum class Kind { Deck, Global };
  ReviewView(RecallProvider& recall, Kind kind, ReviewSession::Mode mode, QWidget* parent = nullptr);
  ~ReviewView() override;

  ReviewSession& session() { return *session_; }
  QWidget* card() const;
  // The texts on the card's two faces.
  QString frontText() const;
  QString backText() const;
  // The interval label under a rating's button.
  QString ratingLabel(Rating rating) const;
  void openTimerSettings();

 Q_SIGNALS:
  void runFinished();

 protected:
  void rebuild();
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  QLabel* title_;
  Kind kind_;

 private:
  void onChanged();
  void tick();
  void rateFromUser(Rating rating);
  void placeFocus(bool force = false, const QWidget* before = nullptr);
  bool onStepControl(const QWidget* w) const;
  RecallProvider& recall_;
  ReviewSession* session_;
  QStackedLayout* pages_;
  QWidget* reviewPage_;
  QWidget* finishedPage_;
  QWidget* loadingPage_;
  QToolButton* pauseButton_;
  CountdownBar* bar_;
  CardFlipView* card_;
  ui::FlatButton* showAnswer_;
  QWidget* backPanel_;
  QStackedLayout* panelStack_;
  QWidget* ratingRow_;
  ui::FlatButton* nextCard_;
  RatingButton* ratings_[4];
  QTimer* frame_;
  QString shownCardId_;  // card id and queue position now on the card view
};

// The deck review: the cards of RecallProvider::deckCards, read once.
class ReviewScreen : public ReviewView {
  Q_OBJECT
 public:
  ReviewScreen(RecallProvider& recall, bool cram, QWidget* parent = nullptr);
};

// The global review; onFinished runs after "Awesome!" (and at once when no
// card is due), not when the user closes the screen.
class GlobalReviewScreen : public ReviewView {
  Q_OBJECT
 public:
  GlobalReviewScreen(RecallProvider& recall, std::function<void()> onFinished, QWidget* parent = nullptr);

 private:
  void showAllDone();
  std::function<void()> onFinished_;
};

// The timer settings bottom sheet (the pause switch only for the deck review).
class CardTimerSettingsSheet : public QWidget {
  Q_OBJECT
 public:
  CardTimerSettingsSheet(const CardTimerSettings& current, bool withPause, QWidget* parent = nullptr);
  const CardTimerSettings& edited() const { return edited_; }
  bool timerModeOn() const;
  // Flips the switch row of that name ("timerModeSwitch", "pauseSwitch") as a click would.
  void flipSwitch(const QString& name);
 Q_SIGNALS:
  void saved(const CardTimerSettings& settings);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CardTimerSettings edited_;
};

}  // namespace orv::flashcards
