/*
 * Shows a study card as two stacked face widgets and turns between them by rotating pictures of
 * both. One number, value_, runs from 0 (front) to 1 (back): at rest it decides which live face is
 * visible, and during a turn both faces are hidden while paintEvent draws their grabbed pictures.
 * shotsValid_ ties those pictures to the current card and size; a change of either clears it and
 * starts the timer that grabs them again. FlashCardView holds the owner's inputs and passes swipes
 * and clicks out; a swipe turns nothing until the owner answers through setInputs.
 */
#include "flashcards/ui/CardFlipView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <cmath>

#include "common/ui/Widgets.h"
#include "flashcards/CardContent.h"
#include "flashcards/CardImages.h"
#include "flashcards/ReviewSession.h"
#include "flashcards/ui/CardRichText.h"
#include "flashcards/ui/RecallWidgets.h"

namespace orv::flashcards {

CardFace::CardFace(const QString& side, QWidget* parent) : QWidget(parent) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(28, 24, 28, 24);
  col->setSpacing(16);
  auto* label = plainLabel(side, recallFont(12, 700, 2), QColor(255, 255, 255, 140), this);
  label->setObjectName(QStringLiteral("cardSide"));
  col->addWidget(label);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  ui::styleThinScrollBar(scroll->verticalScrollBar());
  // Created without a parent because setWidget() below hands it to the scroll area, which then
  // owns it.
  body_ = new QWidget;
  bodyLayout_ = new QVBoxLayout(body_);
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  bodyLayout_->setSpacing(12);
  scroll->setWidget(body_);
  col->addWidget(scroll, 1);
}

// Rebuilds the body on each call. A layout item does not own its widget, so both are deleted; for
// the stretch widget() is null, and deleting null does nothing.
void CardFace::setContent(const QString& stored) {
  while (QLayoutItem* item = bodyLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  text_ = contentPlainText(stored).trimmed();
  // The face as rich text: formatting, pictures and occlusion boxes (drawn,
  // never run as markup: faces may come from other users).
  auto* view = new CardContentView(body_);
  view->setObjectName(QStringLiteral("cardText"));
  view->setContent(stored);
  bodyLayout_->addWidget(view);
  bodyLayout_->addStretch(1);
}

void CardFace::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 30), 1));
  p.setBrush(QColor(0x1E, 0x1E, 0x2E));
  // The 1 px outline is centred on its path, so half a pixel of inset keeps it from being cut off
  // at the widget's edges.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
}

// ---- flip ------------------------------------------------------------------------

CardFlipView::CardFlipView(QWidget* parent)
    : QWidget(parent), front_(new CardFace(QStringLiteral("FRONT"), this)), back_(new CardFace(QStringLiteral("BACK"), this)) {
  setObjectName(QStringLiteral("reviewCard"));
  anim_ = new QVariantAnimation(this);
  anim_->setDuration(kCardFlipMs);
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  anim_->setEasingCurve(curve);
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    value_ = v.toDouble();
    update();
  });
  connect(anim_, &QVariantAnimation::finished, this, [this] { settle(); });
  prepare_ = new QTimer(this);
  prepare_->setSingleShot(true);
  prepare_->setInterval(60);  // after the card's first frame
  connect(prepare_, &QTimer::timeout, this, [this] {
    // Nothing is grabbed while hidden or turning; settle() tries again after a turn, and turnTo()
    // grabs for itself if the pictures are still out of date.
    if (!shotsValid_ && isVisible() && !animating()) takeShots();
  });
  // Comes last because settle() starts prepare_ while there are no pictures.
  settle();
}

void CardFlipView::setCard(const FlashCard& card) {
  front_->setContent(card.frontContent());
  back_->setContent(card.backContent());
  shotsValid_ = false;
  prepareShotsSoon();
}

void CardFlipView::takeShots() {
  // grab() also renders a hidden widget, which one of the two faces is at rest.
  frontShot_ = front_->grab();
  backShot_ = back_->grab();
  shotsValid_ = true;
}

void CardFlipView::prepareShotsSoon() { prepare_->start(); }

bool CardFlipView::animating() const { return anim_->state() == QAbstractAnimation::Running; }

void CardFlipView::turnTo(bool back, bool instant) {
  const double target = back ? 1.0 : 0.0;
  if (instant) {
    // Stopping midway does not emit finished, so settle() is called by hand.
    anim_->stop();
    value_ = target;
    settle();
    return;
  }
  // The animation check matters: a turn just started from the front still has value_ 0, and a call
  // for the front must then turn it back.
  if (value_ == target && !animating()) return;
  if (!shotsValid_) takeShots();
  front_->hide();
  back_->hide();
  anim_->stop();
  // Starting from the current value lets a reversal at 0.4 run from 0.4 to 0 without a jump, over
  // the full duration.
  anim_->setStartValue(value_);
  anim_->setEndValue(target);
  anim_->start();
}

void CardFlipView::resizeEvent(QResizeEvent*) {
  front_->setGeometry(rect());
  back_->setGeometry(rect());
  shotsValid_ = false;
  prepareShotsSoon();
}

void CardFlipView::paintEvent(QPaintEvent*) {
  if (!animating()) return;
  const double angle = value_ * 180.0;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QTransform t;
  t.translate(width() / 2.0, height() / 2.0);
  // The translations put the turning axis through the middle of the card. From 90 degrees on the
  // back is drawn at angle - 180 so that it is not mirrored: value_ 0.75 gives 135, drawn at -45.
  t.rotate(angle < 90 ? angle : angle - 180, Qt::YAxis);
  t.translate(-width() / 2.0, -height() / 2.0);
  p.setTransform(t);
  p.drawPixmap(0, 0, angle < 90 ? frontShot_ : backShot_);
}

void CardFlipView::mousePressEvent(QMouseEvent* e) {
  pressX_ = e->position().x();
  pressClock_.start();
}

void CardFlipView::mouseReleaseEvent(QMouseEvent* e) {
  // Average speed over the whole press, in either horizontal direction; the 1 ms minimum avoids a
  // division by zero. 30 px in 100 ms is 300 and swipes, 30 px in 200 ms is 150 and does not.
  const double seconds = std::max<qint64>(1, pressClock_.elapsed()) / 1000.0;
  if (std::abs(e->position().x() - pressX_) / seconds > kSwipeSpeed && onSwipe) onSwipe();
}

void CardFlipView::settle() {
  front_->setVisible(value_ < 0.5);
  back_->setVisible(value_ >= 0.5);
  update();
  if (!shotsValid_) prepareShotsSoon();  // a resize during the turn
}

// ---- card view -------------------------------------------------------------------

FlashCardView::FlashCardView(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("flashCardView"));
  flip_ = new CardFlipView(this);
  flip_->onSwipe = [this] {
    if (inputs_.onFlip) inputs_.onFlip();
  };
  flip_->setCard(inputs_.card);
  ++built_;
  flip_->turnTo(inputs_.showBack, /*instant=*/true);  // the back shows without animation
  edit_ = recallIconButton(RecallIcon::Edit, QStringLiteral("Edit Card"), this);
  edit_->setObjectName(QStringLiteral("editCardButton"));
  // The callback is read from inputs_ at click time, so setInputs() can replace it without
  // reconnecting.
  connect(edit_, &QToolButton::clicked, this, [this] {
    if (inputs_.onEdit) inputs_.onEdit();
  });
  delete_ = recallIconButton(RecallIcon::Delete, QStringLiteral("Delete Card"), this);
  delete_->setObjectName(QStringLiteral("deleteCardButton"));
  connect(delete_, &QToolButton::clicked, this, [this] {
    if (inputs_.onDelete) inputs_.onDelete();
  });
}

void FlashCardView::setInputs(Inputs inputs) {
  // Both comparisons need the old inputs_, so they come before the move.
  const bool newCard = inputs.card.id() != inputs_.card.id() || inputs.card.frontContent() != inputs_.card.frontContent() ||
                       inputs.card.backContent() != inputs_.card.backContent();
  const bool newSide = inputs.showBack != inputs_.showBack;
  inputs_ = std::move(inputs);
  if (newCard) {
    // The faces are replaced before the turn, so turnTo() finds the pictures invalid and grabs the
    // new card's.
    flip_->setCard(inputs_.card);
    ++built_;
  }
  if (newSide) flip_->turnTo(inputs_.showBack);
}

QString FlashCardView::frontText() const { return flip_->front()->text(); }
QString FlashCardView::backText() const { return flip_->back()->text(); }

void FlashCardView::resizeEvent(QResizeEvent*) {
  flip_->setGeometry(rect());
  const int y = 16;
  delete_->adjustSize();
  edit_->adjustSize();
  delete_->move(width() - delete_->width() - 16, y);
  edit_->move(delete_->x() - edit_->width() - 4, y);
  edit_->raise();
  delete_->raise();
}

}  // namespace orv::flashcards
