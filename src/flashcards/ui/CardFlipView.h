#pragma once
// The flipping card: CardFace draws one side ("FRONT" or "BACK" and the
// face as rich text with its pictures and occlusion boxes, CardContentView), CardFlipView turns between the two
// about the vertical axis in 600 ms and reports fast horizontal swipes, and
// FlashCardView is the card view whose side its owner sets, with "Edit Card"
// and "Delete Card" buttons (the lock-in review shows cards with it).
#include <QElapsedTimer>
#include <QPixmap>
#include <QWidget>
#include <functional>

#include "flashcards/FlashCard.h"

class QTimer;
class QVBoxLayout;
class QVariantAnimation;
class QToolButton;

namespace orv::flashcards {

inline constexpr double kSwipeSpeed = 200.0;  // logical pixels per second

class CardFace : public QWidget {
 public:
  CardFace(const QString& side, QWidget* parent);
  void setContent(const QString& stored);
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* body_;
  QVBoxLayout* bodyLayout_;
  QString text_;
};

class CardFlipView : public QWidget {
 public:
  std::function<void()> onSwipe;
  explicit CardFlipView(QWidget* parent);
  void setCard(const FlashCard& card);
  // Turns to the back (true) or the front, animated unless instant.
  void turnTo(bool back, bool instant = false);
  bool showsBack() const { return value_ >= 0.5; }
  bool animating() const;
  CardFace* front() const { return front_; }
  CardFace* back() const { return back_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void settle();
  // The two faces as pictures for the turn. They are taken once per card and
  // size, shortly after the card is shown, so a turn (also the one back after
  // a rating) starts at once instead of first rendering both faces.
  void takeShots();
  void prepareShotsSoon();
  CardFace* front_;
  CardFace* back_;
  QVariantAnimation* anim_;
  QTimer* prepare_;
  double value_ = 0;
  QPixmap frontShot_, backShot_;
  bool shotsValid_ = false;
  double pressX_ = 0;
  QElapsedTimer pressClock_;
};

// The card view: it shows the side its owner chose (animating a change of
// side, not a change of card), calls onFlip on a fast swipe and onEdit /
// onDelete from its two buttons. It writes nothing itself.
class FlashCardView : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    FlashCard card;
    bool showBack = false;
    std::function<void()> onFlip, onEdit, onDelete;
  };
  explicit FlashCardView(Inputs inputs, QWidget* parent = nullptr);
  // The owner's rebuild: a new card (id or faces) replaces the faces on the
  // current side; a new showBack turns the card.
  void setInputs(Inputs inputs);
  const FlashCard& card() const { return inputs_.card; }
  bool showsBack() const { return flip_->showsBack(); }
  bool animating() const { return flip_->animating(); }
  // How many times the faces were built (a side change alone builds nothing).
  int facesBuilt() const { return built_; }
  QString frontText() const;
  QString backText() const;
  CardFlipView* flipView() const { return flip_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  Inputs inputs_;
  CardFlipView* flip_;
  QToolButton* edit_;
  QToolButton* delete_;
  int built_ = 0;
};

}  // namespace orv::flashcards
