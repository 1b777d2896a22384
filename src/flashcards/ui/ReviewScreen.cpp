/*
 * Runs a flash-card review on screen, either of one deck or of all due cards. ReviewSession holds
 * the queue, the current card, the answer state and the countdown. ReviewView sends taps, swipes
 * and keys to it and redraws from it in rebuild() whenever the session reports a change, while a
 * separate timer polls the countdown. The view starts on its loading page, so a subclass has to
 * start the session and then call rebuild(). ReviewScreen does so in its constructor,
 * GlobalReviewScreen in a posted callback. The timer settings sheet edits its own copy of the
 * settings, which reaches the session through its saved signal.
 */
#include "flashcards/ui/ReviewScreen.h"

#include "flashcards/ui/CardFlipView.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <cmath>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "common/ui/Navigator.h"
#include "common/Diagnostics.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/FrameCallbacks.h"
#include "common/ui/Icons.h"
#include "common/ui/MaxWidthLayout.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "flashcards/CardContent.h"
#include "flashcards/CardImages.h"
#include "flashcards/RecallProvider.h"
#include "platform/prefs/Preferences.h"
#include "flashcards/ui/RecallWidgets.h"
#include "studylog/ui/ReportWidgets.h"
#include "telemetry/ErrorReporter.h"

namespace orv::flashcards {

namespace {

// Doubles as the red of the countdown bar, so a change here shows in both places.
const QColor kReviewAgain{0xFF, 0x52, 0x52};
const QColor kReviewHard{0xFF, 0xAB, 0x40};
const QColor kReviewGood{0x4C, 0xAF, 0x50};
const QColor kReviewEasy{0x21, 0x96, 0xF3};
const QColor kReviewBarBlue{0x44, 0x8A, 0xFF};
const QColor kReviewResumeGreen{0xB2, 0xFF, 0x59};
constexpr int kReviewDesignWidth = 760;

// The size is in pixels, not points. Letter spacing is an absolute distance and is set only when
// it is not 0, which leaves the font's own spacing alone otherwise.
QFont reviewFont(int size, int weight, double spacing = 0) {
  QFont f = QFont(QStringLiteral("Inter"));
  f.setPixelSize(size);
  f.setWeight(QFont::Weight(weight));
  if (spacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return f;
}

// White icon button for the title bar. The tooltip is its only wording, since no text is set on
// it.
QToolButton* reviewIconButton(ui::Icon icon, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setIcon(ui::makeIcon(icon, Qt::white, 24));
  b->setIconSize(QSize(24, 24));
  b->setToolTip(tip);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  ui::makeKeyActivatable(b);
  return b;
}

}  // namespace

// ---- widgets ---------------------------------------------------------------------

// The thin countdown bar: blue while more than 10 s remain, red from 10 s down.
class CountdownBar : public QWidget {
 public:
  explicit CountdownBar(QWidget* parent) : QWidget(parent) { setFixedHeight(4); }
  // value is the share of the interval still left, with 1 for a full bar. The interval is passed
  // along because color() needs seconds, not a share.
  void set(double value, int intervalSeconds) {
    value_ = value;
    interval_ = intervalSeconds;
    update();
  }
  double value() const { return value_; }
  // The share is turned back into seconds: 0.25 of 60 is 15 and gives blue, 0.1 of 60 is 6 and
  // gives red. Exactly 10 is already red, so an interval of 10 seconds or less is red from its
  // start.
  QColor color() const { return value_ * interval_ > 10 ? kReviewBarBlue : kReviewAgain; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The faint track goes first over the full width, and the remaining share is painted on top of
    // it from the left.
    p.fillRect(rect(), QColor(255, 255, 255, 25));
    p.fillRect(QRectF(0, 0, width() * value_, height()), color());
  }

 private:
  // A full bar until the first set(), so nothing looks expired before the session has been read.
  double value_ = 1;
  int interval_ = 60;
};

// A rating's button: the name in bold and the interval label below, on a
// tinted panel, with its key (1 to 4) in the corner. It takes the keyboard
// focus with Tab; Enter or Space presses it.
class RatingButton : public QWidget {
 public:
  // The object name is built from the rating's name, for example "ratingGood", so renaming a
  // button also changes how it is found. onTap is called unchecked from click(), the mouse and the
  // keyboard, so it must not be empty.
  RatingButton(const QString& name, const QString& key, QColor color, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), name_(name), key_(key), color_(color), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("rating") + name);
    setCursor(Qt::PointingHandCursor);
    ui::makeKeyActivatable(this, [this] { onTap_(); });
    setAccessibleName(name);
    setToolTip(QStringLiteral("%1 (key %2)").arg(name, key));
    setMinimumHeight(64);
  }
  // The label changes from card to card, so it is also stored as the accessible description, while
  // the accessible name stays the rating's name.
  void setLabel(const QString& label) {
    label_ = label;
    setAccessibleDescription(label);
    update();
  }
  QString label() const { return label_; }
  QString key() const { return key_; }
  void click() { onTap_(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Both colours start from the rating's colour and differ only in opacity. Focus raises the
    // fill from 0.10 to 0.22 and makes the border opaque and thicker, which marks the button that
    // Enter would press.
    QColor fill = color_, border = color_;
    fill.setAlphaF(hasFocus() ? 0.22 : 0.10);
    border.setAlphaF(hasFocus() ? 1.0 : 0.40);
    p.setPen(QPen(border, hasFocus() ? 2.5 : 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    p.setPen(color_);
    p.setFont(reviewFont(15, 700));
    p.drawText(QRectF(0, 10, width(), 22), Qt::AlignCenter, name_);
    p.setPen(QColor(255, 255, 255, 153));
    p.setFont(reviewFont(12, 500));
    p.drawText(QRectF(0, 34, width(), 18), Qt::AlignCenter, label_);
    // The key that gives this rating.
    p.setPen(QColor(255, 255, 255, 110));
    p.setFont(reviewFont(10, 600));
    p.drawText(QRectF(0, 5, width() - 9, 14), Qt::AlignRight | Qt::AlignVCenter, key_);
  }
  // The tap counts on release and only inside the button, so a press can be called off by dragging
  // away before letting go.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (rect().contains(e->position().toPoint())) onTap_();
  }

 private:
  QString name_, key_, label_;
  QColor color_;
  std::function<void()> onTap_;
};

// ---- the view --------------------------------------------------------------------

ReviewView::ReviewView(RecallProvider& recall, Kind kind, ReviewSession::Mode mode, QWidget* parent)
    : GradientPage(parent), kind_(kind), recall_(recall) {
  setFocusPolicy(Qt::ClickFocus);  // takes the rating keys, but is no Tab stop
  // The session is a child of the view and is deleted with it. The mode is fixed here for the
  // whole run, and the cards come later from the subclass.
  session_ = new ReviewSession(ReviewSession::Services{&recall, nullptr, nullptr}, mode, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* holder = new QWidget(this);
  auto* box = new ui::MaxWidthLayout(holder, kReviewDesignWidth);
  auto* column = new QWidget(holder);
  box->setChild(column);
  outer->addWidget(holder);
  pages_ = new QStackedLayout(column);

  // Cards.
  reviewPage_ = new QWidget(column);
  auto* col = new QVBoxLayout(reviewPage_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 8, 8, 8);
  auto* leave = reviewIconButton(kind == Kind::Global ? ui::Icon::Close : ui::Icon::ArrowBack,
                                 kind == Kind::Global ? QStringLiteral("Close") : QStringLiteral("Back"), reviewPage_);
  leave->setObjectName(QStringLiteral("reviewLeave"));
  connect(leave, &QToolButton::clicked, this, [this] {
    // Without a navigator around the view the click does nothing. The route is looked up from this
    // view, so the call names the page to remove instead of relying on what is on top.
    if (auto* nav = Navigator::of(this)) nav->popRouteOf(this);
  });
  bar->addWidget(leave);
  title_ = new QLabel(reviewPage_);
  title_->setObjectName(QStringLiteral("reviewTitle"));
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(reviewFont(18, 700));
  title_->setStyleSheet(QStringLiteral("color: white;"));
  bar->addWidget(title_, 1);
  pauseButton_ = reviewIconButton(ui::Icon::Timer, QStringLiteral("Pause"), reviewPage_);
  pauseButton_->setObjectName(QStringLiteral("reviewPause"));
  // Only the session is told. The button's icon and tooltip follow in rebuild(), so they show the
  // session's state and not a guess made here.
  connect(pauseButton_, &QToolButton::clicked, this, [this] { session_->togglePause(); });
  bar->addWidget(pauseButton_);
  auto* settings = reviewIconButton(ui::Icon::Menu, QStringLiteral("Timer Settings"), reviewPage_);
  settings->setObjectName(QStringLiteral("reviewTimerSettings"));
  connect(settings, &QToolButton::clicked, this, &ReviewView::openTimerSettings);
  bar->addWidget(settings);
  col->addLayout(bar);
  bar_ = new CountdownBar(reviewPage_);
  bar_->setObjectName(QStringLiteral("countdownBar"));
  col->addWidget(bar_);
  auto* cardBox = new QVBoxLayout;
  cardBox->setContentsMargins(24, 24, 24, 24);
  card_ = new CardFlipView(reviewPage_);
  // The view does not decide what a swipe means; the session does, and the card turns when the
  // session reports back.
  card_->onSwipe = [this] { session_->swipe(); };
  cardBox->addWidget(card_);
  col->addLayout(cardBox, 1);

  auto* panel = new QVBoxLayout;
  panel->setContentsMargins(24, 0, 24, 24);
  panel->setSpacing(12);
  // The two states of the panel share one height, so the card keeps its size
  // when the answer shows (and its pictures for the turn stay valid).
  auto* panelHost = new QWidget(reviewPage_);
  panelStack_ = new QStackedLayout(panelHost);
  auto* frontPanel = new QWidget(panelHost);
  auto* frontCol = new QVBoxLayout(frontPanel);
  frontCol->setContentsMargins(0, 0, 0, 0);
  // The answer side is usually taller than this single button. The stretch takes up the spare
  // height and keeps the button at the bottom of the shared panel.
  frontCol->addStretch(1);
  showAnswer_ = new ui::FlatButton(QStringLiteral("Show Answer"), frontPanel);
  showAnswer_->setObjectName(QStringLiteral("showAnswerButton"));
  showAnswer_->setFill(QColor(255, 255, 255, 235));
  showAnswer_->setTextColor(Qt::black);
  connect(showAnswer_, &ui::FlatButton::clicked, this, [this] { session_->showAnswer(); });
  frontCol->addWidget(showAnswer_);
  panelStack_->addWidget(frontPanel);
  backPanel_ = new QWidget(panelHost);
  auto* backCol = new QVBoxLayout(backPanel_);
  backCol->setContentsMargins(0, 0, 0, 0);
  backCol->setSpacing(12);
  auto* flipBack = new ui::FlatButton(QStringLiteral("Flip to Question"), backPanel_);
  flipBack->setObjectName(QStringLiteral("flipToQuestionButton"));
  flipBack->setFill(Qt::transparent);
  connect(flipBack, &ui::FlatButton::clicked, this, [this] { session_->flipToQuestion(); });
  backCol->addWidget(flipBack);
  // The rating row and the "Next Card" button below are both built whatever the mode. rebuild()
  // shows one of them: the button in cram mode, the ratings otherwise.
  ratingRow_ = new QWidget(backPanel_);
  auto* row = new QHBoxLayout(ratingRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  const std::pair<const char*, QColor> names[] = {{"Again", kReviewAgain}, {"Hard", kReviewHard}, {"Good", kReviewGood}, {"Easy", kReviewEasy}};
  for (int i = 0; i < 4; ++i) {
    // Ratings count from 1 and the array from 0. The third button has i = 2, the key "3" and
    // Rating(3), and sits in ratings_[2]. ratingLabel(), keyPressEvent() and placeFocus() rely on
    // this same offset and on the order of names.
    const Rating rating = Rating(i + 1);
    ratings_[i] = new RatingButton(QString::fromLatin1(names[i].first), QString::number(i + 1), names[i].second,
                                   [this, rating] { rateFromUser(rating); }, ratingRow_);
    row->addWidget(ratings_[i], 1);
  }
  backCol->addWidget(ratingRow_);
  nextCard_ = new ui::FlatButton(QStringLiteral("Next Card"), backPanel_);
  nextCard_->setObjectName(QStringLiteral("nextCardButton"));
  connect(nextCard_, &ui::FlatButton::clicked, this, [this] { session_->rate(Rating::Good); });
  backCol->addWidget(nextCard_);
  panelStack_->addWidget(backPanel_);
  panel->addWidget(panelHost);
  col->addLayout(panel);
  pages_->addWidget(reviewPage_);

  // Finished (the deck review).
  finishedPage_ = new QWidget(column);
  auto* fin = new QVBoxLayout(finishedPage_);
  fin->addStretch(1);
  auto* trophy = new QLabel(finishedPage_);
  trophy->setPixmap(ui::makeIcon(ui::Icon::Trophy, ui::currentTheme().accent, 96).pixmap(96, 96));
  trophy->setAlignment(Qt::AlignCenter);
  fin->addWidget(trophy);
  auto* congrats = new QLabel(QStringLiteral("Congratulations!"), finishedPage_);
  congrats->setObjectName(QStringLiteral("congratulations"));
  congrats->setFont(reviewFont(28, 700));
  congrats->setAlignment(Qt::AlignCenter);
  congrats->setStyleSheet(QStringLiteral("color: white;"));
  fin->addWidget(congrats);
  // The wording is chosen once, which is enough because the mode does not change after
  // construction.
  auto* done = new QLabel(mode == ReviewSession::Mode::Cram ? QStringLiteral("You have finished cramming this deck.")
                                                             : QStringLiteral("You have finished this deck for now."),
                          finishedPage_);
  done->setObjectName(QStringLiteral("finishedText"));
  done->setAlignment(Qt::AlignCenter);
  done->setFont(reviewFont(15, 400));
  done->setStyleSheet(QStringLiteral("color: rgba(255,255,255,180);"));
  fin->addWidget(done);
  auto* back = new ui::FlatButton(QStringLiteral("Back to Deck"), finishedPage_);
  back->setObjectName(QStringLiteral("finishedBack"));
  connect(back, &ui::FlatButton::clicked, this, [this] {
    if (auto* nav = Navigator::of(this)) nav->popRouteOf(this);
  });
  auto* backRow = new QHBoxLayout;
  backRow->addStretch(1);
  backRow->addWidget(back);
  backRow->addStretch(1);
  fin->addSpacing(24);
  fin->addLayout(backRow);
  fin->addStretch(1);
  pages_->addWidget(finishedPage_);

  // Loading, and under the "All Done!" dialog.
  loadingPage_ = new QWidget(column);
  auto* load = new QVBoxLayout(loadingPage_);
  auto* spinner = new ui::Spinner(loadingPage_);
  load->addStretch(1);
  load->addWidget(spinner, 0, Qt::AlignCenter);
  // Gives a way out of the loading page, which stays up when loading the due cards of a global
  // review fails.
  auto* escape = new ui::FlatButton(QStringLiteral("Close"), loadingPage_);
  escape->setObjectName(QStringLiteral("loadingClose"));
  connect(escape, &ui::FlatButton::clicked, this, [this] {
    if (auto* nav = Navigator::of(this)) nav->popRouteOf(this);
  });
  load->addWidget(escape, 0, Qt::AlignCenter);
  load->addStretch(1);
  pages_->addWidget(loadingPage_);
  // No card exists yet, so the spinner is shown until rebuild() picks another page.
  pages_->setCurrentWidget(loadingPage_);

  frame_ = new QTimer(this);
  // The bar is redrawn 20 times a second. With an interval of 60 seconds that makes 1200 small
  // steps, so it appears to glide.
  frame_->setInterval(50);
  connect(frame_, &QTimer::timeout, this, &ReviewView::tick);
  frame_->start();
  // Connected last because rebuild() touches nearly every widget made above; a change reported
  // earlier would meet pointers that are not set yet.
  connect(session_, &ReviewSession::changed, this, &ReviewView::onChanged);
  // The turn back to the question has its own signal, since rebuild() leaves the card's side alone
  // while a grading is under way.
  connect(session_, &ReviewSession::flippingBack, this, [this] { card_->turnTo(false); });
  connect(session_, &ReviewSession::finishedRun, this, &ReviewView::runFinished);
}

ReviewView::~ReviewView() = default;

// Undoes the offset of the rating buttons, so rating must be between 1 and 4. The text is empty
// until rebuild() has first shown an answer outside cram mode.
QString ReviewView::ratingLabel(Rating rating) const { return ratings_[int(rating) - 1]->label(); }
QWidget* ReviewView::card() const { return card_; }
QString ReviewView::frontText() const { return card_->front()->text(); }
QString ReviewView::backText() const { return card_->back()->text(); }

// The rating buttons and the number keys both come through here. The exception has to stop at this
// point because Qt does not support exceptions leaving an event handler.
void ReviewView::rateFromUser(Rating rating) {
  try {
    session_->rate(rating);
  } catch (const std::exception& e) {  // the card stays, showing its answer
    debugError(QStringLiteral("Review rating error: "), e);
    reportError(e, QString(), QStringLiteral("review rating failed"));
  }
}

void ReviewView::keyPressEvent(QKeyEvent* e) {
  // The keys flash-card users know: Space or Enter shows the answer, 1 to 4
  // rate Again, Hard, Good, Easy (in cram mode any of them moves on).
  const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  const ReviewSession& s = *session_;
  // Auto-repeat is ignored, otherwise holding a key down could show and rate one card after
  // another. Shift and the keypad modifier are not excluded above, so the digits of the numeric
  // keypad work too.
  if (plain && !e->isAutoRepeat() && !s.finished()) {
    const int key = e->key();
    // Once the answer shows, Space and Enter are no longer taken here; they belong to whichever
    // button has the focus.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && !s.showingAnswer()) {
      e->accept();
      session_->showAnswer();
      return;
    }
    if (key >= Qt::Key_1 && key <= Qt::Key_4 && s.showingAnswer()) {
      e->accept();
      // Relies on the digit keys having consecutive codes: Key_3 - Key_1 + 1 is 3, the value of
      // the third button.
      rateFromUser(Rating(key - Qt::Key_1 + 1));
      return;
    }
  }
  GradientPage::keyPressEvent(e);
}

void ReviewView::showEvent(QShowEvent* e) {
  GradientPage::showEvent(e);
  // Opened over the deck page, whose focused button is about to be hidden.
  QPointer<ReviewView> self(this);
  // Queued so that it runs after the page change has finished; focus set now could be moved again
  // when the old page is hidden. It is forced because the focus is still on a control of that
  // other page, which would otherwise be left alone.
  QMetaObject::invokeMethod(this, [self] {
    if (self) self->placeFocus(/*force=*/true);
  }, Qt::QueuedConnection);
}

// Tells whether w is one of the controls whose focus moves on with the card. The view itself
// counts, since it holds the focus when no button can take it.
bool ReviewView::onStepControl(const QWidget* w) const {
  if (!w) return false;
  if (w == this || w == showAnswer_ || w == nextCard_) return true;
  for (const RatingButton* r : ratings_)
    if (w == r) return true;
  return false;
}

// before is the widget that had the focus before rebuild() changed what is visible. With force the
// focus is moved no matter where it is.
void ReviewView::placeFocus(bool force, const QWidget* before) {
  // The keyboard follows the card: "Show Answer" on the front, "Good" on the
  // back (so Enter twice shows and rates, as in other flash-card programs).
  // A control the user moved to with Tab (the title bar's, "Flip to
  // Question") keeps the focus while it is shown, and so does one outside the
  // review that is shown (a sheet or dialog over it).
  QWidget* focused = QApplication::focusWidget();
  const bool ours = focused && (focused == this || isAncestorOf(focused));
  // Both widgets are checked because hiding a button already moves the focus. After "Show Answer"
  // is pressed, focused may be some other control, but before still names that button, so the
  // focus goes on to "Good".
  const bool wasStep = onStepControl(before) || onStepControl(focused);
  if (!force && !wasStep) {
    if (ours && focused->isVisible()) return;
    if (!ours && focused && focused->isVisible()) return;
  }
  const ReviewSession& s = *session_;
  QWidget* target = this;
  if (!s.finished()) {
    if (!s.showingAnswer()) target = showAnswer_;
    else target = s.mode() == ReviewSession::Mode::Cram ? static_cast<QWidget*>(nextCard_) : ratings_[2];
  }
  // Visibility is asked relative to the view, so the answer is right even before the view itself
  // is on screen. If the target lies on a hidden page, such as during loading, the view takes the
  // focus and still receives the keys.
  if (target->isVisibleTo(this)) target->setFocus(Qt::OtherFocusReason);
  else setFocus(Qt::OtherFocusReason);
}

// The value is read from the session each time and not counted here, so a late or missed tick does
// not make the bar drift.
void ReviewView::tick() { bar_->set(session_->countdownValue(), session_->settings().intervalSeconds); }

void ReviewView::onChanged() { rebuild(); }

// Brings all widgets in line with the session's state. It keeps little state of its own and can be
// called again at any time after construction.
void ReviewView::rebuild() {
  const ReviewSession& s = *session_;
  // Where the keyboard was before controls are shown or hidden (hiding the
  // focused one moves the focus elsewhere).
  const QWidget* focusBefore = QApplication::focusWidget();
  if (s.finished()) {
    // The deck review says it is done; the global review keeps its indicator under "All Done!".
    pages_->setCurrentWidget(kind_ == Kind::Deck ? finishedPage_ : loadingPage_);
    // The button that had the focus has just been hidden with the review page, so the focus is
    // placed by hand and Enter leaves the review.
    if (kind_ == Kind::Deck)
      if (auto* back = finishedPage_->findChild<QWidget*>(QStringLiteral("finishedBack"))) back->setFocus(Qt::OtherFocusReason);
    return;
  }
  pages_->setCurrentWidget(reviewPage_);
  if (kind_ == Kind::Deck)
    title_->setText(QStringLiteral("%1 / %2").arg(s.index() + 1).arg(s.queue().size()));
  else
    title_->setText(QStringLiteral("Global Review (%1/%2)").arg(s.index() + 1).arg(s.queue().size()));
  const FlashCard* card = s.currentCard();
  // The index is part of the key, so the same card at another place in the queue counts as newly
  // shown. A new card is set without animation; a turn in motion would briefly show the new card's
  // answer.
  if (card && shownCardId_ != card->id() + QString::number(s.index())) {
    shownCardId_ = card->id() + QString::number(s.index());
    card_->setCard(*card);
    card_->turnTo(s.showingAnswer(), /*instant=*/true);
  } else if (!s.grading()) {
    // The same card turns with an animation. During grading this is skipped, so that a change
    // reported then does not disturb the turn started by flippingBack.
    card_->turnTo(s.showingAnswer());
  }
  const bool timer = s.settings().timerMode;
  bar_->setVisible(timer);
  // The global review has no pause button, whatever the stored setting says.
  pauseButton_->setVisible(kind_ == Kind::Deck && s.settings().pauseControl);
  pauseButton_->setToolTip(s.paused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));
  pauseButton_->setIcon(ui::makeIcon(ui::Icon::Timer, s.paused() ? kReviewResumeGreen : QColor(Qt::white), 24));
  // The front panel is not kept as a member, so it is reached as the parent of "Show Answer".
  // Putting that button into another container would break this.
  panelStack_->setCurrentWidget(s.showingAnswer() ? backPanel_ : showAnswer_->parentWidget());
  const bool cram = s.mode() == ReviewSession::Mode::Cram;
  ratingRow_->setVisible(!cram);
  nextCard_->setVisible(cram);
  if (s.showingAnswer() && !cram && !s.grading()) {
    session_->buildPreviews();  // the rating row is (re)built: previews at this moment
    // Read after buildPreviews() so that the labels belong to the card now shown. While a grading
    // runs, the old labels stay in place.
    for (int i = 0; i < 4; ++i) ratings_[i]->setLabel(s.intervalLabel(Rating(i + 1)));
  }
  // Updates the bar at once, so a new card or interval does not wait up to 50 ms for the timer.
  tick();
  // Comes last because placeFocus() checks which controls are visible, and that has only now been
  // settled.
  placeFocus(/*force=*/false, focusBefore);
}

void ReviewView::openTimerSettings() {
  // The sheet works on a copy, so closing it without saving changes nothing. The flag adds the
  // pause switch, which has a use only in a deck review.
  auto* sheet = new CardTimerSettingsSheet(session_->settings(), kind_ == Kind::Deck);
  connect(sheet, &CardTimerSettingsSheet::saved, this, [this, sheet](const CardTimerSettings& edited) {
    // The settings are stored for later reviews and then applied to the running one. Both are
    // needed: storing alone would leave the current countdown as it was.
    edited.save(session_->prefs(), kind_ == Kind::Deck);
    session_->applySettings(edited);
    ui::closeEnclosingLayer(sheet);
  });
  ui::showBottomSheet(this, sheet);
}

// ---- the two screens ----------------------------------------------------------------

ReviewScreen::ReviewScreen(RecallProvider& recall, bool cram, QWidget* parent)
    : ReviewView(recall, Kind::Deck, cram ? ReviewSession::Mode::Cram : ReviewSession::Mode::Normal, parent) {
  setObjectName(QStringLiteral("reviewScreen"));
  // The cards are taken when the screen is built. The rebuild() after it replaces the loading page
  // with the first card, or with the finished page if the session reports that it is already done.
  session().startWithDeckCards(recall.deckCards());
  rebuild();
}

// Loading is left to a posted callback, so the constructor returns with the loading page up. It
// ends in one of three ways: a failure keeps that page, an empty result calls onFinished and
// leaves, and anything else starts the session.
GlobalReviewScreen::GlobalReviewScreen(RecallProvider& recall, std::function<void()> onFinished, QWidget* parent)
    : ReviewView(recall, Kind::Global, ReviewSession::Mode::Normal, parent), onFinished_(std::move(onFinished)) {
  setObjectName(QStringLiteral("globalReviewScreen"));
  connect(this, &ReviewView::runFinished, this, [this] {
    // A run that never had a card gets no congratulation; the empty case is handled by the
    // callback below.
    if (!session().queue().empty()) showAllDone();
  });
  ui::postFrame(this, [this, &recall] {
    std::vector<FlashCard> due;
    try {
      due = recall.getAllDueCards();
    } catch (const std::exception& e) {  // stays on the progress indicator, which has a way out
      debugError(QStringLiteral("getAllDueCards error: "), e);
      reportError(e, QString(), QStringLiteral("global review load failed"));
      return;
    }
    if (due.empty()) {
      if (onFinished_) onFinished_();
      if (auto* nav = Navigator::of(this)) nav->popRouteOf(this);
      return;
    }
    // The queue is moved in, so due must not be read after this line.
    session().startWithQueue(std::move(due));
    rebuild();
  });
}

void GlobalReviewScreen::showAllDone() {
  // Switches to the loading page first, so that the last card is not left standing behind the
  // dialog.
  rebuild();
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("allDoneDialog"));
  // The selector names the panel, which keeps the background and rounded corners from being
  // applied to the labels and the button inside it.
  panel->setStyleSheet(QStringLiteral("#allDoneDialog { background: #161622; border-radius: 16px; }"));
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(24, 24, 24, 16);
  col->setSpacing(12);
  auto* title = new QLabel(QStringLiteral("All Done!"), panel);
  title->setFont(reviewFont(20, 700));
  title->setStyleSheet(QStringLiteral("color: white;"));
  col->addWidget(title);
  auto* text = new QLabel(QStringLiteral("No more due cards left! The timer will now pause."), panel);
  text->setWordWrap(true);
  text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,200);"));
  col->addWidget(text);
  auto* ok = new ui::FlatButton(QStringLiteral("Awesome!"), panel);
  ok->setObjectName(QStringLiteral("awesomeButton"));
  col->addWidget(ok, 0, Qt::AlignRight);
  QPointer<GlobalReviewScreen> self(this);
  // The panel is the connection's context and the screen is held weakly, so a click is still
  // handled properly if the screen has gone before the dialog.
  connect(ok, &ui::FlatButton::clicked, panel, [self, panel] {
    ui::closeEnclosingLayer(panel);
    if (!self) return;
    // Copied to a local because popping the route may delete the screen and its onFinished_ with
    // it. The callback then runs with the review already removed.
    std::function<void()> done = self->onFinished_;
    if (auto* nav = Navigator::of(self)) nav->popRouteOf(self);
    if (done) done();
  });
  ui::LayerOptions options;
  // A click beside the dialog does not close it. Otherwise the user would be left on the loading
  // page with a run that is over.
  options.barrierDismissible = false;
  ui::showDialog(this, panel, options);
}

// ---- timer settings sheet ----------------------------------------------------------------

namespace {

// A row of the timer settings sheet: the title (and a subtitle), the switch at
// its right. A click anywhere on it, or Enter/Space while it has the focus,
// flips the switch.
class ReviewSwitchRow : public QWidget {
 public:
  ReviewSwitchRow(const QString& title, const QString& subtitle, bool on, std::function<void(bool)> onToggle, QWidget* parent)
      : QWidget(parent), onToggle_(std::move(onToggle)) {
    ui::makeKeyActivatable(this, [this] { flip(); });
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* t = new QLabel(title, this);
    t->setTextFormat(Qt::PlainText);
    t->setFont(reviewFont(15, 500));
    t->setStyleSheet(QStringLiteral("color: white;"));
    texts->addWidget(t);
    if (!subtitle.isEmpty()) {
      auto* sub = new QLabel(subtitle, this);
      sub->setTextFormat(Qt::PlainText);
      sub->setWordWrap(true);
      sub->setFont(reviewFont(13, 400));
      sub->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150);"));
      texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    switch_ = new ui::ToggleSwitch(ui::currentTheme().accent, this);
    switch_->setOn(on);
    switch_->setAttribute(Qt::WA_TransparentForMouseEvents);  // the row takes the click and the focus
    switch_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
  }
  bool isOn() const { return switch_->isOn(); }
  // The switch changes first and the callback gets the new state. The mouse, the keyboard and
  // flipSwitch() all come through here, so they have the same effect.
  void flip() {
    switch_->setOn(!switch_->isOn());
    setAccessibleDescription(switch_->isOn() ? QStringLiteral("on") : QStringLiteral("off"));
    onToggle_(switch_->isOn());
  }

 protected:
  // Only a left click released inside the row counts; dragging off the row before release cancels
  // it.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) flip();
  }

 private:
  ui::ToggleSwitch* switch_;
  std::function<void(bool)> onToggle_;
};

}  // namespace

CardTimerSettingsSheet::CardTimerSettingsSheet(const CardTimerSettings& current, bool withPause, QWidget* parent)
    : QWidget(parent), edited_(current) {
  setObjectName(QStringLiteral("cardTimerSettingsSheet"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 12, 24, 24);
  col->setSpacing(10);
  auto* title = new QLabel(QStringLiteral("Timer Settings"), this);
  title->setObjectName(QStringLiteral("timerSettingsTitle"));
  title->setFont(reviewFont(20, 700));
  title->setStyleSheet(QStringLiteral("color: white;"));
  col->addSpacing(12);  // below the drag handle
  col->addWidget(title);
  auto* interval = new QLabel(this);
  interval->setObjectName(QStringLiteral("intervalText"));
  interval->setFont(reviewFont(14, 500));
  interval->setStyleSheet(QStringLiteral("color: rgba(255,255,255,200);"));
  auto* slider = new QSlider(Qt::Horizontal, this);
  slider->setObjectName(QStringLiteral("intervalSlider"));
  slider->setAccessibleName(QStringLiteral("Interval"));
  slider->setRange(1, 24);  // 5 to 120 in steps of 5
  slider->setSingleStep(1);
  slider->setPageStep(2);
  slider->setFocusPolicy(Qt::StrongFocus);
  // The slider holds fifths of the seconds: 60 gives 12, while 0 is raised to 1 and 300 is cut to
  // 24. The value is set before valueChanged is connected, so opening the sheet does not round or
  // clamp edited_; only moving the slider does.
  slider->setValue(std::clamp(edited_.intervalSeconds / 5, 1, 24));
  // The label and the slider are created before this row because its callback shows and hides
  // them, although they stand below it in the layout.
  auto* timer = new ReviewSwitchRow(QStringLiteral("Enable Timer Mode"), QString(), edited_.timerMode, [this, interval, slider](bool on) {
    edited_.timerMode = on;
    interval->setVisible(on);
    slider->setVisible(on);
  }, this);
  timer->setObjectName(QStringLiteral("timerModeSwitch"));
  col->addWidget(timer);
  auto showInterval = [this, interval] { interval->setText(QStringLiteral("Interval: %1 seconds").arg(edited_.intervalSeconds)); };
  connect(slider, &QSlider::valueChanged, this, [this, showInterval](int v) {
    edited_.intervalSeconds = v * 5;
    showInterval();
  });
  col->addWidget(interval);
  col->addWidget(slider);
  showInterval();
  // The callback runs only on a flip, so the starting visibility has to be set separately.
  interval->setVisible(edited_.timerMode);
  slider->setVisible(edited_.timerMode);
  // Tracks the control that comes just before "Save Settings" in the Tab order: the slider, or the
  // pause switch if there is one.
  QWidget* last = slider;
  if (withPause) {
    auto* pause = new ReviewSwitchRow(QStringLiteral("Enable pause button"), QStringLiteral("Show a pause/resume control during review"),
                                      edited_.pauseControl, [this](bool on) { edited_.pauseControl = on; }, this);
    pause->setObjectName(QStringLiteral("pauseSwitch"));
    col->addWidget(pause);
    last = pause;
  }
  col->addSpacing(6);
  auto* save = new ui::FlatButton(QStringLiteral("Save Settings"), this);
  save->setObjectName(QStringLiteral("saveTimerSettings"));
  save->setFill(ui::currentTheme().accent);
  save->setTextColor(Qt::black);
  save->setTextFont(reviewFont(15, 700));
  // The sheet neither stores the settings nor closes itself; whoever receives saved does both.
  connect(save, &ui::FlatButton::clicked, this, [this] { Q_EMIT saved(edited_); });
  col->addWidget(save);
  // By default Tab follows the order of creation, which would put the slider before the timer
  // switch. These calls restore the order seen on the sheet.
  QWidget::setTabOrder(timer, slider);
  if (last != slider) QWidget::setTabOrder(slider, last);
  QWidget::setTabOrder(last, save);
  // The first control has the focus when the sheet opens.
  QMetaObject::invokeMethod(timer, [timer] { timer->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

// Finds the row by name and casts it without a check, as ReviewSwitchRow has no Q_OBJECT for a
// qobject_cast. The name must therefore stay on a widget of that class.
bool CardTimerSettingsSheet::timerModeOn() const {
  auto* row = findChild<QWidget*>(QStringLiteral("timerModeSwitch"));
  return row && static_cast<ReviewSwitchRow*>(row)->isOn();
}

// name has to be "timerModeSwitch" or "pauseSwitch", because the cast is unchecked. A name that is
// not found, such as the pause switch in a global review, does nothing.
void CardTimerSettingsSheet::flipSwitch(const QString& name) {
  if (auto* row = findChild<QWidget*>(name)) static_cast<ReviewSwitchRow*>(row)->flip();
}

void CardTimerSettingsSheet::paintEvent(QPaintEvent*) {
  // The sheet's own surface with rounded top corners and the drag handle, so
  // nothing of the review shows through it.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const QRectF r = QRectF(rect());
  const qreal radius = 20;
  // The outline runs clockwise from the bottom left. Each top corner is a curve with the corner
  // point as its control point, and the bottom corners stay square where the sheet meets the
  // window's edge.
  path.moveTo(r.left(), r.bottom());
  path.lineTo(r.left(), r.top() + radius);
  path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
  path.lineTo(r.right() - radius, r.top());
  path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
  path.lineTo(r.right(), r.bottom());
  path.closeSubpath();
  p.fillPath(path, QColor(0x16, 0x16, 0x22));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 60));
  // The handle is centred: on a sheet 400 wide it reaches from 180 to 220, and from 10 to 14 below
  // the top. The spacing above the title leaves room for it.
  p.drawRoundedRect(QRectF(r.center().x() - 20, 10, 40, 4), 2, 2);
}

}  // namespace orv::flashcards
