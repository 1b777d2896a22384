/*
 * Lets the user earn an unlock by sitting out a countdown or by reviewing flash cards for the same
 * time. The constructor builds the pages once; after that, handlers change a few state fields and
 * call rebuild(), which alone picks the visible page. A one-second tick lowers the countdown and
 * at zero runs the callback given to startCountdown(): waiting unlocks directly, reviewing logs
 * its time first. A review that fails to load or runs out of cards falls back to waiting. Work
 * that finishes later holds a QPointer, because the screen may be gone by then.
 */
#include "lockin/ui/LockInScreen.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <algorithm>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/ui/AppContext.h"
#include "common/ui/Navigator.h"
#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/Diagnostics.h"
#include "common/Format.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Icons.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ui/CardFlipView.h"
#include "flashcards/ui/DeckScreen.h"
#include "flashcards/ui/RecallWidgets.h"
#include "lockin/LockInProvider.h"
#include "lockin/LockInReview.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/StudyRecords.h"

namespace orv {

using namespace flashcards;

// Whole minutes read as minutes and everything else as seconds, so no time is rounded: 120 gives
// "2 minutes", 150 gives "150 seconds".
QString formatWait(int seconds) {
  if (seconds < 60 || seconds % 60 != 0) return QString::number(seconds) + QStringLiteral(" seconds");
  if (seconds == 60) return QStringLiteral("1 minute");
  return QString::number(seconds / 60) + QStringLiteral(" minutes");
}

// Minutes are not split into hours, so 3725 gives "62:05"; the 5 left over is padded to two
// digits.
QString formatCountdown(int seconds) {
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// The wait view's ring: the filled share is 1 − remaining ÷ total.
class LockInRing : public QWidget {
 public:
  explicit LockInRing(QWidget* parent) : QWidget(parent) { setFixedSize(220, 220); }
  void set(double filled) {
    filled_ = std::clamp(filled, 0.0, 1.0);
    update();
  }
  double filled() const { return filled_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 8 leaves room for the 10-wide pen, which reaches 5 pixels beyond the circle's
    // line.
    const QRectF r = QRectF(rect()).adjusted(8, 8, -8, -8);
    p.setPen(QPen(QColor(255, 255, 255, 30), 10));
    p.drawEllipse(r);
    p.setPen(QPen(ui::currentTheme().accent, 10, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. 90 * 16
    // therefore starts at the top and the minus sign runs clockwise: a share of 0.25 gives -1440,
    // a quarter turn.
    p.drawArc(r, 90 * 16, -int(filled_ * 360 * 16));
  }

 private:
  double filled_ = 0;
};

// The review view's thin bar, filled like the ring.
class LockInBar : public QWidget {
 public:
  explicit LockInBar(QWidget* parent) : QWidget(parent) { setFixedHeight(4); }
  void set(double filled) {
    filled_ = std::clamp(filled, 0.0, 1.0);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(255, 255, 255, 25));
    p.fillRect(QRectF(0, 0, width() * filled_, height()), ui::currentTheme().accent);
  }

 private:
  double filled_ = 0;
};

// A choice card: an icon, the title, the subtitle and an arrow.
class LockInOption : public QWidget {
 public:
  // onTap runs on a mouse release or through click(). It must not delete this card while it runs;
  // buildChoice() deletes the cards, so a tap must not lead there directly.
  LockInOption(RecallIcon icon, const QString& title, const QString& subtitle, bool highlighted, std::function<void()> onTap,
               QWidget* parent)
      : QWidget(parent), highlighted_(highlighted), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 16, 16, 16);
    row->setSpacing(14);
    auto* glyph = new QLabel(this);
    glyph->setPixmap(recallIcon(icon, highlighted ? ui::currentTheme().accent : QColor(Qt::white), 28).pixmap(28, 28));
    row->addWidget(glyph);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(title, recallFont(16, 700), Qt::white, this));
    auto* sub = plainLabel(subtitle, recallFont(13, 400), QColor(255, 255, 255, 160), this);
    sub->setObjectName(QStringLiteral("optionSubtitle"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    auto* arrow = new QLabel(this);
    arrow->setPixmap(recallIcon(RecallIcon::Chevron, QColor(255, 255, 255, 140), 20).pixmap(20, 20));
    row->addWidget(arrow);
  }
  bool highlighted() const { return highlighted_; }
  void click() { onTap_(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = ui::currentTheme().accent;
    p.setPen(QPen(highlighted_ ? ui::withAlpha(accent, 0.6) : QColor(255, 255, 255, 30), 1.2));
    p.setBrush(highlighted_ ? ui::withAlpha(accent, 0.12) : QColor(255, 255, 255, 12));
    // Half of the 1.2-wide pen lies outside the outline, so an inset of 0.6 keeps the border from
    // being cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 18, 18);
  }
  void mouseReleaseEvent(QMouseEvent*) override { onTap_(); }

 private:
  bool highlighted_;
  std::function<void()> onTap_;
};

QLabel* lockInText(const QString& text, int size, int weight, QColor color, QWidget* parent) {
  auto* l = plainLabel(text, recallFont(size, weight), color, parent);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  return l;
}

// Returns the page and hands back its content column through the reference. The stretches share
// the width 1:3:1, with the middle held between 320 and 520: in a 1000-wide page its share would
// be about 600, so it stops at 520. Widgets added to the column become children of the inner
// widget, even when created with the page as parent.
QWidget* lockInCentered(QWidget* parent, QVBoxLayout*& column) {
  auto* page = new QWidget(parent);
  auto* outer = new QHBoxLayout(page);
  outer->addStretch(1);
  auto* inner = new QWidget(page);
  inner->setMaximumWidth(520);
  inner->setMinimumWidth(320);
  column = new QVBoxLayout(inner);
  column->setSpacing(14);
  outer->addWidget(inner, 3);
  outer->addStretch(1);
  return page;
}

}  // namespace

LockInScreen::LockInScreen(Services services, QWidget* parent) : QWidget(parent), services_(services) {
  setObjectName(QStringLiteral("lockInScreen"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#lockInScreen { background: #08080C; }"));
  review_ = new LockInReview(*services_.recall, services_.clock, this);
  countdown_ = clock().createTimer(this);
  stopwatch_ = clock().createTimer(this);
  connect(countdown_.get(), &ClockTimer::timeout, this, [this] {
    if (!ui::isMounted(this)) return;
    // With a wait of 3 the ticks leave 2, 1 and 0, and the third one ends the countdown.
    --countdownRemaining_;
    if (countdownRemaining_ < 1) {
      countdownRemaining_ = std::max(countdownRemaining_, 0);
      countdown_->stop();
      // The callback is copied so that it stays valid while it runs, even if a new
      // startCountdown() replaces the member.
      std::function<void()> end = onCountdownEnd_;
      rebuild();
      if (end) end();
      return;
    }
    rebuild();
  });
  connect(stopwatch_.get(), &ClockTimer::timeout, this, [this] { ++reviewSeconds_; });
  // The answer and rating buttons change only the review object and rely on this signal to bring
  // the page up to date.
  connect(review_, &LockInReview::changed, this, &LockInScreen::rebuild);
  connect(services_.lockIn, &LockInProvider::changed, this, &LockInScreen::rebuild);

  pages_ = new QStackedLayout(this);
  QVBoxLayout* col = nullptr;

  // Unlocking.
  unlockingPage_ = lockInCentered(this, col);
  col->addStretch(1);
  auto* lockIcon = new QLabel(unlockingPage_);
  lockIcon->setPixmap(recallIcon(RecallIcon::Check, ui::currentTheme().accent, 56).pixmap(56, 56));
  lockIcon->setAlignment(Qt::AlignCenter);
  col->addWidget(lockIcon);
  col->addWidget(new ui::Spinner(unlockingPage_), 0, Qt::AlignCenter);
  col->addWidget(lockInText(QStringLiteral("Unlocking…"), 18, 600, Qt::white, unlockingPage_));
  col->addStretch(1);
  pages_->addWidget(unlockingPage_);

  // Choice.
  choosePage_ = lockInCentered(this, col);
  col->addStretch(1);
  auto* badge = new QLabel(choosePage_);
  badge->setFixedSize(88, 88);
  badge->setAlignment(Qt::AlignCenter);
  badge->setPixmap(ui::makeIcon(ui::Icon::Timer, Qt::white, 40).pixmap(40, 40));
  badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 44px;").arg(ui::withAlpha(ui::currentTheme().accent, 0.25).name(QColor::HexArgb)));
  col->addWidget(badge, 0, Qt::AlignCenter);
  col->addWidget(lockInText(QStringLiteral("You're locked in"), 28, 800, Qt::white, choosePage_));
  invitation_ = lockInText(QString(), 15, 400, QColor(255, 255, 255, 180), choosePage_);
  invitation_->setObjectName(QStringLiteral("lockInInvitation"));
  col->addWidget(invitation_);
  col->addSpacing(12);
  // Starts empty; buildChoice() fills it and refills it once the queue has been checked.
  choiceOptions_ = new QWidget(choosePage_);
  new QVBoxLayout(choiceOptions_);
  choiceOptions_->layout()->setContentsMargins(0, 0, 0, 0);
  col->addWidget(choiceOptions_);
  auto* keep = new ui::FlatButton(QStringLiteral("Keep them locked"), choosePage_);
  keep->setObjectName(QStringLiteral("keepLockedButton"));
  keep->setFill(Qt::transparent);
  keep->setTextColor(QColor(255, 255, 255, 170));
  // Closing here passes no result, unlike unlockApps(), which passes true after a grant.
  connect(keep, &ui::FlatButton::clicked, this, [this] {
    Navigator* nav = Navigator::of(this);
    if (nav && nav->canPop()) nav->popRouteOf(this);
  });
  col->addWidget(keep, 0, Qt::AlignCenter);
  col->addStretch(1);
  pages_->addWidget(choosePage_);

  // Wait.
  studyPage_ = new QWidget(this);
  auto* studyOuter = new QVBoxLayout(studyPage_);
  auto* studyTop = new QHBoxLayout;
  studyTop->addStretch(1);
  auto* cancelStudy = recallIconButton(RecallIcon::Plus, QStringLiteral("Cancel Timer"), studyPage_);
  cancelStudy->setIcon(ui::makeIcon(ui::Icon::Close, Qt::white, 24));
  cancelStudy->setObjectName(QStringLiteral("cancelStudyTimer"));
  connect(cancelStudy, &QToolButton::clicked, this, &LockInScreen::cancelTimer);
  studyTop->addWidget(cancelStudy);
  studyOuter->addLayout(studyTop);
  QVBoxLayout* studyCol = nullptr;
  QWidget* studyCenter = lockInCentered(studyPage_, studyCol);
  studyCol->addStretch(1);
  ring_ = new LockInRing(studyCenter);
  ring_->setObjectName(QStringLiteral("lockInRing"));
  // The labels sit in a layout on the ring itself, so the countdown appears inside the painted
  // circle.
  auto* ringCol = new QVBoxLayout(ring_);
  ringCol->addStretch(1);
  ringTime_ = lockInText(QString(), 40, 800, Qt::white, ring_);
  ringTime_->setObjectName(QStringLiteral("lockInCountdown"));
  ringCol->addWidget(ringTime_);
  ringCol->addWidget(lockInText(QStringLiteral("remaining"), 13, 500, QColor(255, 255, 255, 150), ring_));
  ringCol->addStretch(1);
  studyCol->addWidget(ring_, 0, Qt::AlignCenter);
  studyCol->addSpacing(8);
  studyCol->addWidget(lockInText(QStringLiteral("Stay with it"), 22, 700, Qt::white, studyCenter));
  studyCol->addWidget(lockInText(QStringLiteral("The apps unlock the moment the timer ends."), 14, 400,
                                 QColor(255, 255, 255, 160), studyCenter));
  studyReviewInstead_ = new ui::FlatButton(QStringLiteral("Review flashcards instead"), studyCenter);
  studyReviewInstead_->setObjectName(QStringLiteral("reviewInsteadButton"));
  connect(studyReviewInstead_, &ui::FlatButton::clicked, this, &LockInScreen::startReview);
  studyCol->addWidget(studyReviewInstead_, 0, Qt::AlignCenter);
  studyCol->addStretch(1);
  studyOuter->addWidget(studyCenter, 1);
  pages_->addWidget(studyPage_);

  // Review.
  reviewPage_ = new QWidget(this);
  // A second stack inside the page switches between the spinner and the card. rebuild() finds it
  // through reviewPage_->layout() and casts it, so the layout type here and the cast there must
  // agree.
  auto* reviewStack = new QStackedLayout(reviewPage_);
  reviewLoading_ = new QWidget(reviewPage_);
  auto* loadCol = new QVBoxLayout(reviewLoading_);
  loadCol->addWidget(new ui::Spinner(reviewLoading_), 0, Qt::AlignCenter);
  reviewStack->addWidget(reviewLoading_);
  reviewBody_ = new QWidget(reviewPage_);
  auto* body = new QVBoxLayout(reviewBody_);
  body->setContentsMargins(24, 12, 24, 24);
  body->setSpacing(12);
  auto* header = new QHBoxLayout;
  reviewClock_ = plainLabel(QString(), recallFont(20, 800), Qt::white, reviewBody_);
  reviewClock_->setObjectName(QStringLiteral("reviewCountdown"));
  header->addWidget(reviewClock_);
  header->addSpacing(16);
  reviewCount_ = plainLabel(QString(), recallFont(14, 500), QColor(255, 255, 255, 160), reviewBody_);
  reviewCount_->setObjectName(QStringLiteral("reviewedCount"));
  header->addWidget(reviewCount_, 1);
  auto* cancelReview = recallIconButton(RecallIcon::Plus, QStringLiteral("Cancel Timer"), reviewBody_);
  cancelReview->setIcon(ui::makeIcon(ui::Icon::Close, Qt::white, 24));
  cancelReview->setObjectName(QStringLiteral("cancelReviewTimer"));
  connect(cancelReview, &QToolButton::clicked, this, &LockInScreen::cancelTimer);
  header->addWidget(cancelReview);
  body->addLayout(header);
  reviewBar_ = new LockInBar(reviewBody_);
  body->addWidget(reviewBar_);
  cardHolder_ = new QWidget(reviewBody_);
  cardHolder_->setLayout(new QVBoxLayout);
  cardHolder_->layout()->setContentsMargins(0, 8, 0, 8);
  body->addWidget(cardHolder_, 1);
  showAnswer_ = new ui::FlatButton(QStringLiteral("Show Answer"), reviewBody_);
  showAnswer_->setObjectName(QStringLiteral("lockInShowAnswer"));
  showAnswer_->setFill(QColor(255, 255, 255, 235));
  showAnswer_->setTextColor(Qt::black);
  connect(showAnswer_, &ui::FlatButton::clicked, this, [this] { review_->setShowAnswer(true); });
  body->addWidget(showAnswer_);
  ratingRow_ = new QWidget(reviewBody_);
  auto* ratings = new QHBoxLayout(ratingRow_);
  ratings->setContentsMargins(0, 0, 0, 0);
  const std::pair<const char*, QColor> names[] = {
      {"Again", kRecallRed}, {"Hard", kRecallOrange}, {"Good", kRecallGreen}, {"Easy", QColor(0x21, 0x96, 0xF3)}};
  for (int i = 0; i < 4; ++i) {
    auto* b = new ui::FlatButton(QString::fromLatin1(names[i].first), ratingRow_);
    b->setObjectName(QStringLiteral("lockInRate") + QString::fromLatin1(names[i].first));
    b->setFill(ui::withAlpha(names[i].second, 0.15));
    b->setBorder(ui::withAlpha(names[i].second, 0.5), 1.5);
    b->setTextColor(names[i].second);
    // The button order sets the rating: index 0, Again, becomes value 1 and index 3, Easy, becomes
    // 4. Reordering names would change which rating each button saves.
    const Rating rating = Rating(i + 1);
    connect(b, &ui::FlatButton::clicked, this, [this, rating] {
      // A failed save keeps the card on its answer.
      runRecallChange(QStringLiteral("Lock-in rating"), [&] { review_->rateCurrentCard(rating); });
    });
    ratings->addWidget(b, 1);
  }
  body->addWidget(ratingRow_);
  reviewStack->addWidget(reviewBody_);
  pages_->addWidget(reviewPage_);

  // rebuild() touches the pages, so it has to wait until they exist. The queue check is left to
  // the event loop, so the constructor returns without reading the queue and the choice page
  // starts with a spinner.
  rebuild();
  QPointer<LockInScreen> self(this);
  QMetaObject::invokeMethod(this, [self] {
    if (self) self->checkReviewAvailable();
  }, Qt::QueuedConnection);
}

LockInScreen::~LockInScreen() { stopTimers(); }

Clock& LockInScreen::clock() const { return services_.clock ? *services_.clock : Clock::instance(); }

// A failed check counts as no cards, which leaves waiting as the one way to an unlock.
// checkingReview_ has to be cleared before buildChoice(), or that would put the spinner back.
void LockInScreen::checkReviewAvailable() {
  try {
    reviewAvailable_ = review_->reviewAvailable();
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Lock-in review probe failed: "), e);
    reviewAvailable_ = false;
  }
  checkingReview_ = false;
  buildChoice();
  rebuild();
}

// Begins a full wait, dropping any countdown under way and its callback. A wait of zero or less
// becomes 1, so the total is not zero and onEnd still comes from a tick, not from inside this
// call. Total and remaining start equal, which makes the filled share 0.
void LockInScreen::startCountdown(std::function<void()> onEnd) {
  countdown_->stop();
  const int wait = services_.lockIn->unlockWaitSeconds();
  countdownTotal_ = countdownRemaining_ = wait > 0 ? wait : 1;
  onCountdownEnd_ = std::move(onEnd);
  countdown_->start(1000);
}

// The counters and the end callback keep their values; without ticks the callback simply does not
// run.
void LockInScreen::stopTimers() {
  if (countdown_) countdown_->stop();
  if (stopwatch_) stopwatch_->stop();
}

// This is also the fallback from a review, so the stopwatch is stopped here. The countdown starts
// again at the full wait, and its callback unlocks without looking at reviewSeconds_.
void LockInScreen::enterStudyMode() {
  stopwatch_->stop();
  mode_ = Mode::Study;
  startCountdown([this] { unlockApps(); });
  rebuild();
}

// Both timers stop before the load, so a wait already under way does not count towards the review.
// The first rebuild() moves to the review page, which shows the spinner as long as there is no
// current card. A load that throws or returns false goes to enterStudyMode(); otherwise stopwatch
// and countdown start together.
void LockInScreen::startReview() {
  mode_ = Mode::Review;
  stopTimers();
  rebuild();
  bool loaded = false;
  try {
    loaded = review_->load();
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Lock-in review load failed: "), e);
  }
  if (!loaded) {
    enterStudyMode();
    return;
  }
  reviewSeconds_ = 0;
  stopwatch_->start(1000);
  startCountdown([this] {
    // The log is started before the unlock is asked for, so the review time counts even if the
    // unlock is refused.
    logLockInStudy();
    unlockApps();
  });
  rebuild();
}

void LockInScreen::cancelTimer() {
  stopTimers();
  mode_ = Mode::Choose;
  rebuild();
}

// Builds one session from the stopwatch, ending now: 120 seconds ending at 10:02:00 start at
// 10:00:00. The day key is taken from the end, so a review across midnight belongs to the new day.
// Zero seconds are not logged.
void LockInScreen::logLockInStudy() {
  stopwatch_->stop();
  if (reviewSeconds_ <= 0 || !services_.studyData) return;
  const QDateTime now = clock().now();
  StudySession session;
  session.id = uuidV4();
  session.dateStr = dayKey(now.date());
  session.subjectId = QStringLiteral("orvane_recall");
  session.startTime = now.addSecs(-reviewSeconds_);
  session.endTime = now;
  session.durationSeconds = reviewSeconds_;
  session.isManual = false;
  // The coroutine takes what it needs as parameters, which are kept in its own frame. Captures
  // would live in the temporary lambda and be gone after the first suspension. The screen is not
  // among them, so the save can finish after the screen has closed, as long as the provider still
  // exists.
  StudyDataProvider* study = services_.studyData;
  (void)[](StudyDataProvider* study, StudySession session) -> QCoro::Task<void> {
    try {
      co_await study->upsertStudySession(std::move(session));
      study->saveSubjectStatsLocal();
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Lock-in study log failed: "), e);
    }
  }(study, std::move(session));
}

// The unlocking_ flag lets one request run at a time; a second call returns at once. On a refusal
// or an error the flag is cleared and the mode is left alone, so the page of the finished
// countdown comes back with its timers stopped.
void LockInScreen::unlockApps() {
  if (unlocking_) return;
  stopTimers();
  unlocking_ = true;
  rebuild();
  QPointer<LockInScreen> self(this);
  (void)[](QPointer<LockInScreen> self, LockInProvider* lockIn) -> QCoro::Task<void> {
    bool granted = false;
    try {
      granted = co_await lockIn->grantUnlock();
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Unlock failed: "), e);
    }
    // The screen may have been closed or deleted during the wait, so nothing of it is touched
    // before this check.
    if (!self || !ui::isMounted(self)) co_return;
    if (granted) {
      if (auto* nav = Navigator::of(self)) nav->popRouteOf(self, true);
      co_return;
    }
    self->unlocking_ = false;
    self->rebuild();
    if (ui::SnackMessage* snack = ui::showSnack(self, QStringLiteral("Could not unlock. Try again.")))
      snack->setColors(kRecallRed, Qt::white);
  }(self, services_.lockIn);
}

void LockInScreen::editCurrentCard() {
  const FlashCard* card = review_->currentCard();
  Navigator* nav = Navigator::of(this);
  if (!card || !nav || !recallEditors().cardEditor) return;
  QWidget* editor = recallEditors().cardEditor(*services_.recall, card->deckId(), *card);
  QPointer<LockInScreen> self(this);
  // The connection is held in a shared pointer so that the lambda can end it itself. Pops of other
  // pages are passed over by comparing addresses, and the link is dropped once this editor closes,
  // so finished edits leave no listener behind.
  auto popped = std::make_shared<QMetaObject::Connection>();
  *popped = connect(nav, &Navigator::routePopped, this, [self, editor, popped](QWidget* page) {
    if (page != editor) return;
    QObject::disconnect(*popped);
    if (self && ui::isMounted(self)) self->review_->reloadCurrentCard();
  });
  // Pushed after connecting, so the editor's pop cannot be missed.
  nav->push(editor, QStringLiteral("CardEditorScreen"));
}

void LockInScreen::deleteCurrentCard() {
  if (!review_->currentCard()) return;
  QPointer<LockInScreen> self(this);
  confirmDelete(this, QStringLiteral("Delete Card"), QStringLiteral("Are you sure you want to delete this card?"), [self] {
    if (!self || !ui::isMounted(self)) return;
    // Stays false when the delete fails as well as when no card is left, so the current card is
    // checked too: if one is still there the review goes on, if not a full new wait begins.
    bool left = false;
    runRecallChange(QStringLiteral("Delete card"), [&] { left = self->review_->deleteCurrentCard(); });
    if (!left && !self->review_->currentCard()) self->enterStudyMode();  // the review seconds are not logged
  });
}

// Shows a spinner until the queue has been checked. After that waiting is always offered and
// reviewing only when there are cards. Exactly one option is highlighted: reviewing if offered,
// otherwise waiting.
void LockInScreen::buildChoice() {
  auto* layout = static_cast<QVBoxLayout*>(choiceOptions_->layout());
  // takeAt() gives up the layout item but does not delete its widget, so both are deleted here.
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (checkingReview_) {
    layout->addWidget(new ui::Spinner(choiceOptions_), 0, Qt::AlignCenter);
    return;
  }
  const QString wait = formatWait(services_.lockIn->unlockWaitSeconds());
  if (reviewAvailable_) {
    auto* review = new LockInOption(RecallIcon::Deck, QStringLiteral("Review flashcards"),
                                    QStringLiteral("Review cards for ") + wait + QStringLiteral(" · counts as study"), true,
                                    [this] { startReview(); }, choiceOptions_);
    review->setObjectName(QStringLiteral("reviewOption"));
    layout->addWidget(review);
  }
  auto* waitOption = new LockInOption(RecallIcon::Play, QStringLiteral("Wait it out"),
                                      QStringLiteral("Step away and focus for ") + wait, !reviewAvailable_,
                                      [this] { enterStudyMode(); }, choiceOptions_);
  waitOption->setObjectName(QStringLiteral("waitOption"));
  layout->addWidget(waitOption);
}

void LockInScreen::rebuild() {
  // With a total of 300 and 225 remaining this gives 1 - 0.75 = 0.25. Before the first countdown
  // the total is 0, and the test avoids dividing by it.
  const double filled = countdownTotal_ > 0 ? 1.0 - double(countdownRemaining_) / countdownTotal_ : 0.0;
  // Unlocking comes before the mode, so a late signal cannot bring another page back while the
  // request runs.
  if (unlocking_) {
    pages_->setCurrentWidget(unlockingPage_);
    return;
  }
  switch (mode_) {
    case Mode::Choose: {
      invitation_->setText(QStringLiteral("Earn your apps back with a focused ") +
                           formatWait(services_.lockIn->unlockWaitSeconds()) + QStringLiteral("."));
      // Filled only when empty, so the options stay in place across repeated rebuilds.
      if (choiceOptions_->layout()->count() == 0) buildChoice();
      pages_->setCurrentWidget(choosePage_);
      break;
    }
    case Mode::Study:
      static_cast<LockInRing*>(ring_)->set(filled);
      ringTime_->setText(formatCountdown(countdownRemaining_));
      studyReviewInstead_->setVisible(reviewAvailable_);
      pages_->setCurrentWidget(studyPage_);
      break;
    case Mode::Review: {
      pages_->setCurrentWidget(reviewPage_);
      auto* stack = static_cast<QStackedLayout*>(reviewPage_->layout());
      const FlashCard* card = review_->currentCard();
      if (!card) {
        stack->setCurrentWidget(reviewLoading_);
        break;
      }
      stack->setCurrentWidget(reviewBody_);
      reviewClock_->setText(formatCountdown(countdownRemaining_));
      reviewCount_->setText(QString::number(review_->reviewedCount()) + QStringLiteral(" reviewed"));
      static_cast<LockInBar*>(reviewBar_)->set(filled);
      // The callbacks capture this; the card view is a descendant of the screen and does not
      // outlive it.
      FlashCardView::Inputs inputs{*card, review_->showAnswer(), [this] { review_->flip(); },
                                   [this] { editCurrentCard(); }, [this] { deleteCurrentCard(); }};
      // The view is made for the first card and then reused; later rebuilds, such as the one on
      // each countdown tick, only pass new inputs.
      if (!cardView_) {
        cardView_ = new FlashCardView(std::move(inputs), cardHolder_);
        cardHolder_->layout()->addWidget(cardView_);
        cardView_->show();
      } else {
        cardView_->setInputs(std::move(inputs));
      }
      // The answer button and the rating row take turns, so the rating buttons appear only once
      // the answer is showing.
      showAnswer_->setVisible(!review_->showAnswer());
      ratingRow_->setVisible(review_->showAnswer());
      break;
    }
  }
}

// The screen keeps plain pointers to the services of ctx, so these must outlive it. The null clock
// selects Clock::instance().
QWidget* createLockInScreen(AppContext& ctx) {
  return new LockInScreen(LockInScreen::Services{&ctx.lockIn(), &ctx.recall(), &ctx.studyData(), nullptr});
}

}  // namespace orv
