#include "flashcards/ui/ReviewScreen.h"

#include "flashcards/ui/CardFlipView.h"

#include <QCheckBox>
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
#include "telemetry/ErrorReporter.h"

namespace orv::flashcards {

namespace {

const QColor kReviewAgain{0xFF, 0x52, 0x52};
const QColor kReviewHard{0xFF, 0xAB, 0x40};
const QColor kReviewGood{0x4C, 0xAF, 0x50};
const QColor kReviewEasy{0x21, 0x96, 0xF3};
const QColor kReviewBarBlue{0x44, 0x8A, 0xFF};
const QColor kReviewResumeGreen{0xB2, 0xFF, 0x59};
constexpr int kReviewDesignWidth = 760;

QFont reviewFont(int size, int weight, double spacing = 0) {
  QFont f = QFont(QStringLiteral("Inter"));
  f.setPixelSize(size);
  f.setWeight(QFont::Weight(weight));
  if (spacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return f;
}

QToolButton* reviewIconButton(ui::Icon icon, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setIcon(ui::makeIcon(icon, Qt::white, 24));
  b->setIconSize(QSize(24, 24));
  b->setToolTip(tip);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

// ---- widgets ---------------------------------------------------------------------

// The thin countdown bar: blue while more than 10 s remain, red from 10 s down.
class CountdownBar : public QWidget {
 public:
  explicit CountdownBar(QWidget* parent) : QWidget(parent) { setFixedHeight(4); }
  void set(double value, int intervalSeconds) {
    value_ = value;
    interval_ = intervalSeconds;
    update();
  }
  double value() const { return value_; }
  QColor color() const { return value_ * interval_ > 10 ? kReviewBarBlue : kReviewAgain; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(255, 255, 255, 25));
    p.fillRect(QRectF(0, 0, width() * value_, height()), color());
  }

 private:
  double value_ = 1;
  int interval_ = 60;
};

// A rating's button: the name in bold and the interval label below, on a tinted panel.
class RatingButton : public QWidget {
 public:
  RatingButton(const QString& name, QColor color, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), name_(name), color_(color), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("rating") + name);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(64);
  }
  void setLabel(const QString& label) {
    label_ = label;
    update();
  }
  QString label() const { return label_; }
  void click() { onTap_(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = color_, border = color_;
    fill.setAlphaF(0.10);
    border.setAlphaF(0.40);
    p.setPen(QPen(border, 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    p.setPen(color_);
    p.setFont(reviewFont(15, 700));
    p.drawText(QRectF(0, 10, width(), 22), Qt::AlignCenter, name_);
    p.setPen(QColor(255, 255, 255, 153));
    p.setFont(reviewFont(12, 500));
    p.drawText(QRectF(0, 34, width(), 18), Qt::AlignCenter, label_);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (rect().contains(e->position().toPoint())) onTap_();
  }

 private:
  QString name_, label_;
  QColor color_;
  std::function<void()> onTap_;
};

// ---- the view --------------------------------------------------------------------

ReviewView::ReviewView(RecallProvider& recall, Kind kind, ReviewSession::Mode mode, QWidget* parent)
    : GradientPage(parent), kind_(kind), recall_(recall) {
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
  card_->onSwipe = [this] { session_->swipe(); };
  cardBox->addWidget(card_);
  col->addLayout(cardBox, 1);

  auto* panel = new QVBoxLayout;
  panel->setContentsMargins(24, 0, 24, 24);
  panel->setSpacing(12);
  showAnswer_ = new ui::FlatButton(QStringLiteral("Show Answer"), reviewPage_);
  showAnswer_->setObjectName(QStringLiteral("showAnswerButton"));
  showAnswer_->setFill(QColor(255, 255, 255, 235));
  showAnswer_->setTextColor(Qt::black);
  connect(showAnswer_, &ui::FlatButton::clicked, this, [this] { session_->showAnswer(); });
  panel->addWidget(showAnswer_);
  backPanel_ = new QWidget(reviewPage_);
  auto* backCol = new QVBoxLayout(backPanel_);
  backCol->setContentsMargins(0, 0, 0, 0);
  backCol->setSpacing(12);
  auto* flipBack = new ui::FlatButton(QStringLiteral("Flip to Question"), backPanel_);
  flipBack->setObjectName(QStringLiteral("flipToQuestionButton"));
  flipBack->setFill(Qt::transparent);
  connect(flipBack, &ui::FlatButton::clicked, this, [this] { session_->flipToQuestion(); });
  backCol->addWidget(flipBack);
  ratingRow_ = new QWidget(backPanel_);
  auto* row = new QHBoxLayout(ratingRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  const std::pair<const char*, QColor> names[] = {{"Again", kReviewAgain}, {"Hard", kReviewHard}, {"Good", kReviewGood}, {"Easy", kReviewEasy}};
  for (int i = 0; i < 4; ++i) {
    const Rating rating = Rating(i + 1);
    ratings_[i] = new RatingButton(QString::fromLatin1(names[i].first), names[i].second, [this, rating] {
      try {
        session_->rate(rating);
      } catch (const std::exception& e) {  // the card stays, showing its answer
        debugError(QStringLiteral("Review rating error: "), e);
        reportError(e, QString(), QStringLiteral("review rating failed"));
      }
    }, ratingRow_);
    row->addWidget(ratings_[i], 1);
  }
  backCol->addWidget(ratingRow_);
  nextCard_ = new ui::FlatButton(QStringLiteral("Next Card"), backPanel_);
  nextCard_->setObjectName(QStringLiteral("nextCardButton"));
  connect(nextCard_, &ui::FlatButton::clicked, this, [this] { session_->rate(Rating::Good); });
  backCol->addWidget(nextCard_);
  panel->addWidget(backPanel_);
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
  auto* escape = new ui::FlatButton(QStringLiteral("Close"), loadingPage_);
  escape->setObjectName(QStringLiteral("loadingClose"));
  connect(escape, &ui::FlatButton::clicked, this, [this] {
    if (auto* nav = Navigator::of(this)) nav->popRouteOf(this);
  });
  load->addWidget(escape, 0, Qt::AlignCenter);
  load->addStretch(1);
  pages_->addWidget(loadingPage_);
  pages_->setCurrentWidget(loadingPage_);

  frame_ = new QTimer(this);
  frame_->setInterval(50);
  connect(frame_, &QTimer::timeout, this, &ReviewView::tick);
  frame_->start();
  connect(session_, &ReviewSession::changed, this, &ReviewView::onChanged);
  connect(session_, &ReviewSession::flippingBack, this, [this] { card_->turnTo(false); });
  connect(session_, &ReviewSession::finishedRun, this, &ReviewView::runFinished);
}

ReviewView::~ReviewView() = default;

QString ReviewView::ratingLabel(Rating rating) const { return ratings_[int(rating) - 1]->label(); }
QWidget* ReviewView::card() const { return card_; }
QString ReviewView::frontText() const { return card_->front()->text(); }
QString ReviewView::backText() const { return card_->back()->text(); }

void ReviewView::tick() { bar_->set(session_->countdownValue(), session_->settings().intervalSeconds); }

void ReviewView::onChanged() { rebuild(); }

void ReviewView::rebuild() {
  const ReviewSession& s = *session_;
  if (s.finished()) {
    // The deck review says it is done; the global review keeps its indicator under "All Done!".
    pages_->setCurrentWidget(kind_ == Kind::Deck ? finishedPage_ : loadingPage_);
    return;
  }
  pages_->setCurrentWidget(reviewPage_);
  if (kind_ == Kind::Deck)
    title_->setText(QStringLiteral("%1 / %2").arg(s.index() + 1).arg(s.queue().size()));
  else
    title_->setText(QStringLiteral("Global Review (%1/%2)").arg(s.index() + 1).arg(s.queue().size()));
  const FlashCard* card = s.currentCard();
  if (card && shownCardId_ != card->id() + QString::number(s.index())) {
    shownCardId_ = card->id() + QString::number(s.index());
    card_->setCard(*card);
    card_->turnTo(s.showingAnswer(), /*instant=*/true);
  } else if (!s.grading()) {
    card_->turnTo(s.showingAnswer());
  }
  const bool timer = s.settings().timerMode;
  bar_->setVisible(timer);
  pauseButton_->setVisible(kind_ == Kind::Deck && s.settings().pauseControl);
  pauseButton_->setToolTip(s.paused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));
  pauseButton_->setIcon(ui::makeIcon(ui::Icon::Timer, s.paused() ? kReviewResumeGreen : QColor(Qt::white), 24));
  showAnswer_->setVisible(!s.showingAnswer());
  backPanel_->setVisible(s.showingAnswer());
  const bool cram = s.mode() == ReviewSession::Mode::Cram;
  ratingRow_->setVisible(!cram);
  nextCard_->setVisible(cram);
  if (s.showingAnswer() && !cram && !s.grading()) {
    session_->buildPreviews();  // the rating row is (re)built: previews at this moment
    for (int i = 0; i < 4; ++i) ratings_[i]->setLabel(s.intervalLabel(Rating(i + 1)));
  }
  tick();
}

void ReviewView::openTimerSettings() {
  auto* sheet = new CardTimerSettingsSheet(session_->settings(), kind_ == Kind::Deck);
  connect(sheet, &CardTimerSettingsSheet::saved, this, [this, sheet](const CardTimerSettings& edited) {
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
  session().startWithDeckCards(recall.deckCards());
  rebuild();
}

GlobalReviewScreen::GlobalReviewScreen(RecallProvider& recall, std::function<void()> onFinished, QWidget* parent)
    : ReviewView(recall, Kind::Global, ReviewSession::Mode::Normal, parent), onFinished_(std::move(onFinished)) {
  setObjectName(QStringLiteral("globalReviewScreen"));
  connect(this, &ReviewView::runFinished, this, [this] {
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
    session().startWithQueue(std::move(due));
    rebuild();
  });
}

void GlobalReviewScreen::showAllDone() {
  rebuild();
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("allDoneDialog"));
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
  connect(ok, &ui::FlatButton::clicked, panel, [self, panel] {
    ui::closeEnclosingLayer(panel);
    if (!self) return;
    std::function<void()> done = self->onFinished_;
    if (auto* nav = Navigator::of(self)) nav->popRouteOf(self);
    if (done) done();
  });
  ui::LayerOptions options;
  options.barrierDismissible = false;
  ui::showDialog(this, panel, options);
}

// ---- timer settings sheet ----------------------------------------------------------------

CardTimerSettingsSheet::CardTimerSettingsSheet(const CardTimerSettings& current, bool withPause, QWidget* parent)
    : QWidget(parent), edited_(current) {
  setObjectName(QStringLiteral("cardTimerSettingsSheet"));
  setStyleSheet(QStringLiteral("#cardTimerSettingsSheet { background: #161622; border-top-left-radius: 20px;"
                               " border-top-right-radius: 20px; } QLabel, QCheckBox { color: white; }"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 24, 24, 24);
  col->setSpacing(14);
  auto* title = new QLabel(QStringLiteral("Timer Settings"), this);
  title->setFont(reviewFont(20, 700));
  col->addWidget(title);
  auto* timer = new QCheckBox(QStringLiteral("Enable Timer Mode"), this);
  timer->setObjectName(QStringLiteral("timerModeSwitch"));
  timer->setChecked(edited_.timerMode);
  col->addWidget(timer);
  auto* interval = new QLabel(this);
  auto* slider = new QSlider(Qt::Horizontal, this);
  slider->setObjectName(QStringLiteral("intervalSlider"));
  slider->setRange(1, 24);  // 5 to 120 in steps of 5
  slider->setValue(std::clamp(edited_.intervalSeconds / 5, 1, 24));
  auto showInterval = [this, interval, slider, timer] {
    interval->setText(QStringLiteral("Interval: %1 seconds").arg(edited_.intervalSeconds));
    interval->setVisible(timer->isChecked());
    slider->setVisible(timer->isChecked());
  };
  connect(slider, &QSlider::valueChanged, this, [this, showInterval](int v) {
    edited_.intervalSeconds = v * 5;
    showInterval();
  });
  connect(timer, &QCheckBox::toggled, this, [this, showInterval](bool on) {
    edited_.timerMode = on;
    showInterval();
  });
  col->addWidget(interval);
  col->addWidget(slider);
  showInterval();
  if (withPause) {
    auto* pause = new QCheckBox(QStringLiteral("Enable pause button"), this);
    pause->setObjectName(QStringLiteral("pauseSwitch"));
    pause->setChecked(edited_.pauseControl);
    connect(pause, &QCheckBox::toggled, this, [this](bool on) { edited_.pauseControl = on; });
    col->addWidget(pause);
    auto* sub = new QLabel(QStringLiteral("Show a pause/resume control during review"), this);
    sub->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150);"));
    col->addWidget(sub);
  }
  auto* save = new ui::FlatButton(QStringLiteral("Save Settings"), this);
  save->setObjectName(QStringLiteral("saveTimerSettings"));
  connect(save, &ui::FlatButton::clicked, this, [this] { Q_EMIT saved(edited_); });
  col->addWidget(save);
}

}  // namespace orv::flashcards
