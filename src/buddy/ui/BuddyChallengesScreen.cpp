/*
 * Shows the challenges shared with the study buddy in a sheet with two pages, a live list and a
 * form for a new one. listen() stores each snapshot and calls showList(), which redraws the cards;
 * deleting, logging and creating go through the provider, and none of them edits the list itself.
 * The form keeps its choices in fields such as kind_, target_ and date_, and buildForm() recreates
 * its widgets from them after a choice, except for slider moves, which update in place. Handlers
 * on form widgets that lead to a rebuild are queued, because the rebuild removes the widget that
 * sent the signal.
 */
#include "buddy/ui/BuddyChallengesScreen.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <tuple>
#include <qcoro/qcorosignal.h>
#include <QGridLayout>

#include "buddy/BuddyFormat.h"
#include "buddy/BuddyRecords.h"
#include "buddy/PartnerProvider.h"
#include "buddy/ui/BuddyScreens.h"
#include "buddy/ui/BuddyUi.h"
#include "common/Clock.h"
#include "common/ui/Focus.h"
#include "common/ui/Overlay.h"
#include "common/ui/Palette.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "studylog/ui/ReportWidgets.h"

namespace orv {

using buddyui::label;

namespace {

const QColor kBuddyRowColor{0xFF, 0xAB, 0x40};
const QColor kDoneColor{0x69, 0xF0, 0xAE};

// This QColor constructor ignores the alpha byte, so the result is opaque. Callers that want a
// tint set the alpha on their own copy.
QColor kindColor(const BuddyChallengeType& t) { return QColor(QRgb(t.color)); }

// A missing key falls back to 0, so a member without recorded progress counts as having none.
double numberAt(const cloud::Map& m, const QString& key) { return m.value(key).toDouble(0); }

// A card that reports a right-to-left swipe of more than a third of its
// width, or, from the keyboard, Delete or Backspace while it has the focus
// (Tab reaches it).
class SwipeCard : public QWidget {
 public:
  // The callback is run by both the keyboard and the swipe without a null test, so it must be
  // callable.
  SwipeCard(std::function<void()> onSwiped, QWidget* parent) : QWidget(parent), onSwiped_(std::move(onSwiped)) {
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Swipe left or press Delete to delete"));
  }
 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // A key with a modifier such as Ctrl, and every other key, goes on to the base class, so Tab
    // and shortcuts keep working.
    if ((e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) && e->modifiers() == Qt::NoModifier) {
      onSwiped_();
      return;
    }
    QWidget::keyPressEvent(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn half a pixel inside the widget, so the one pixel outline is not cut off at the edges.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The red ground is painted before the shift, so it shows only in the strip that the moved
    // card uncovers on the right.
    if (dx_ < 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(palette::red);
      p.drawRoundedRect(r, 16, 16);
    }
    p.translate(dx_, 0);
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    p.setBrush(QColor(0x26, 0x26, 0x30));
    p.drawRoundedRect(r, 16, 16);
  }
  void mousePressEvent(QMouseEvent* e) override { start_ = e->position().x(); }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (start_ < 0) return;
    // Movement to the right is held at 0. A press at x 300 dragged to 180 gives -120, which on a
    // card 330 wide passes the limit of -110 and counts as a swipe.
    dx_ = std::min(0.0, e->position().x() - start_);
    update();
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    // Decided before dx_ is cleared. The callback runs last, when the drag state has been reset,
    // so the card rests in place again before anything else opens.
    const bool swiped = dx_ < -width() / 3.0;
    dx_ = 0;
    start_ = -1;
    update();
    if (swiped) onSwiped_();
  }
 private:
  std::function<void()> onSwiped_;
  // Negative means that no press is being followed, and mouse moves are then ignored.
  double start_ = -1;
  double dx_ = 0;
};

// The log dialog: a value on a slider; closes with the value or with nothing.
class ChallengeLogDialog : public ui::DialogPanel {
 public:
  // QSlider handles only whole numbers, so position k stands for min + k * step. With a range of
  // 0.5 to 20 in steps of 0.5 there are 39 steps, and a start of 1 is position 1.
  ChallengeLogDialog(const QString& title, const QString& unit, const QColor& color, double start, double min,
                     double max, double step, bool decimal)
      : DialogPanel(title) {
    setObjectName(QStringLiteral("challengeLogDialog"));
    auto* value = label(QString(), 34, 800, color, this);
    value->setObjectName(QStringLiteral("logValue"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(value);
    row->addWidget(label(unit, 14, 500, buddyui::kGrey, this), 0, Qt::AlignBottom);
    row->addStretch(1);
    body()->addLayout(row);
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("logSlider"));
    // Rounded, not cut off, because a decimal division may land just below the whole number and
    // lose the last step.
    const int steps = int(std::lround((max - min) / step));
    slider->setRange(0, steps);
    slider->setValue(int(std::lround((start - min) / step)));
    // Copies the pointers and numbers, since it outlives the constructor as the slider's handler.
    auto show = [=] {
      const double v = min + slider->value() * step;
      value->setText(decimal ? QString::number(v, 'f', 1) : QString::number(qint64(v)));
    };
    connect(slider, &QSlider::valueChanged, this, show);
    // Fills in the first value by hand: the slider was set before the signal was connected.
    show();
    body()->addWidget(slider);
    auto* cancel = new ui::FlatButton(QStringLiteral("Cancel"));
    cancel->setFill(Qt::transparent);
    auto* ok = buddyui::filledButton(QStringLiteral("Log"), color);
    ok->setObjectName(QStringLiteral("logButton"));
    addActions({cancel, ok});
    // Closing without a value is how the waiting code recognises a cancel.
    connect(cancel, &ui::FlatButton::clicked, this, [this] { ui::closeEnclosingLayer(this); });
    connect(ok, &ui::FlatButton::clicked, this,
            [this, slider, min, step] { ui::closeEnclosingLayer(this, min + slider->value() * step); });
  }
};

}  // namespace

// Turns a stored day into text: "everyday" gets its own wording, a yyyy-MM-dd date becomes short
// month and day in English, and anything else is returned unchanged.
QString challengeDayLabel(const QString& dateStr) {
  if (dateStr == QLatin1String("everyday")) return QStringLiteral("Every day");
  const QDate d = QDate::fromString(dateStr, QStringLiteral("yyyy-MM-dd"));
  return d.isValid() ? QLocale(QLocale::English).toString(d, QStringLiteral("MMM d")) : dateStr;
}

// Gives the time of day alone, so a limit at 21:30 reads "by 9:30 PM". Empty or unreadable input
// gives an empty string, which card() takes as having no deadline to show.
QString challengeDeadlineText(const QString& timeLimit) {
  if (timeLimit.isEmpty()) return QString();
  QDateTime t = QDateTime::fromString(timeLimit, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(timeLimit, Qt::ISODate);
  if (!t.isValid()) return QString();
  return QStringLiteral("by ") + QLocale(QLocale::English).toString(t.time(), QStringLiteral("h:mm AP"));
}

// Builds the frame, then fills both pages. The segments and the page stack must exist before
// setTab(), and list_ before listen(), whose callbacks redraw the list.
BuddyChallengesScreen::BuddyChallengesScreen(PartnerProvider& partner, const QColor& accent, QWidget* parent)
    : QWidget(parent), accent_(accent), partner_(partner) {
  setObjectName(QStringLiteral("buddyChallengesScreen"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 0, 16, 16);
  col->setSpacing(10);
  col->addWidget(buddyui::dragHandle(this));
  auto* header = new QHBoxLayout;
  header->addWidget(label(QStringLiteral("🏆"), 20, 400, accent_, this));
  header->addWidget(label(QStringLiteral("Buddy Challenges"), 18, 700, Qt::white, this), 1);
  auto* close = new ui::GlyphButton(ui::Glyph::Close, QStringLiteral("Close"), this, 34);
  close->setColor(Qt::white);
  connect(close, &ui::GlyphButton::clicked, this, [this] { ui::closeEnclosingLayer(this); });
  header->addWidget(close);
  col->addLayout(header);
  auto* segs = new QHBoxLayout;
  segs->setSpacing(0);
  for (int i = 0; i < 2; ++i) {
    auto* b = new ui::FlatButton(i == 0 ? QStringLiteral("Active") : QStringLiteral("Create New"), this);
    b->setObjectName(i == 0 ? QStringLiteral("activeTab") : QStringLiteral("createTab"));
    b->setPadding(10, 12);
    // The index is copied for each button and must match the order in which the pages are added to
    // pages_: the list is 0 and the form is 1.
    connect(b, &ui::FlatButton::clicked, this, [this, i] { setTab(i); });
    segments_.append(b);
    segs->addWidget(b, 1);
  }
  col->addLayout(segs);
  pages_ = new QStackedWidget(this);
  auto* active = new QWidget;
  list_ = new QVBoxLayout(active);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(10);
  pages_->addWidget(buddyui::scrollArea(active));
  auto* createPage = new QWidget;
  form_ = new QVBoxLayout(createPage);
  form_->setContentsMargins(0, 0, 0, 0);
  form_->setSpacing(10);
  pages_->addWidget(buddyui::scrollArea(createPage));
  col->addWidget(pages_, 1);
  setTab(0);
  buildForm();
  listen();
  // Draws the state known so far, which is the spinner unless there is no buddy or a callback has
  // already run.
  showList();
  // One progress pass once the sheet is up.
  QMetaObject::invokeMethod(
      this, [&p = partner_] { buddyui::runDetached(p.updateChallengeProgress(), QStringLiteral("updateChallengeProgress error: ")); },
      Qt::QueuedConnection);
}

void BuddyChallengesScreen::paintEvent(QPaintEvent*) {
  buddyui::paintSheetBackground(this);
}

// Switches the page and recolours both segments. The pages are not rebuilt, so an unfinished form
// is still there after a look at the list.
void BuddyChallengesScreen::setTab(int index) {
  tab_ = index;
  pages_->setCurrentIndex(index);
  for (int i = 0; i < segments_.size(); ++i) {
    QColor fill = accent_;
    fill.setAlphaF(i == index ? 0.9 : 0.12);
    segments_[i]->setFill(fill);
    segments_[i]->setTextColor(i == index ? Qt::white : QColor(255, 255, 255, 170));
  }
}

void BuddyChallengesScreen::listen() {
  challenges_ = partner_.listenChallengeList(
      this,
      [this](const cloud::QuerySnapshot& snap) {
        // Each snapshot replaces the whole list and also ends an earlier failure.
        loaded_ = snap.docs;
        failed_ = false;
        showList();
      },
      [this](const cloud::CloudError&) {
        // The documents loaded before are kept, but showList() no longer shows them until a new
        // snapshot clears the flag.
        failed_ = true;
        showList();
      });
}

// Clears the list and draws exactly one state: no buddy, waiting, nothing to show, or the cards.
void BuddyChallengesScreen::showList() {
  ui::clearLayout(list_);
  PartnerProvider& p = partner_;
  auto empty = [this](const QString& title, const QString& text) {
    list_->addSpacing(30);
    auto* t = label(title, 17, 700, Qt::white);
    t->setObjectName(QStringLiteral("challengesEmptyTitle"));
    t->setAlignment(Qt::AlignCenter);
    list_->addWidget(t);
    auto* b = label(text, 13, 400, buddyui::kGrey);
    b->setAlignment(Qt::AlignCenter);
    b->setWordWrap(true);
    list_->addWidget(b);
  };
  // The order of the tests matters. Having no buddy comes first, so the spinner is not shown to a
  // user without one. The waiting case comes before the empty one, and there failed_ is tested
  // ahead of loaded_, so loaded_ is not dereferenced while unset.
  if (!p.hasBuddy()) {
    empty(QStringLiteral("No study buddy yet"), QStringLiteral("Pair up with a study buddy to start challenging each other."));
  } else if (!loaded_ && !failed_) {
    auto* spin = new ui::Spinner(nullptr, 28, 3);
    spin->setColor(accent_);
    list_->addSpacing(30);
    list_->addWidget(spin, 0, Qt::AlignCenter);
  } else if (failed_ || loaded_->empty()) {
    empty(QStringLiteral("No active challenges"),
          QStringLiteral("Tap \"Create New\" to set a target. Both of you will see live progress as you go."));
  } else {
    for (const cloud::DocumentSnapshot& d : *loaded_) list_->addWidget(card(d, nullptr));
  }
  list_->addStretch(1);
}

// Builds one card from a challenge document: title, day and deadline, then a progress row for each
// of the two members. Nothing on it changes later; a new snapshot leads to new cards.
QWidget* BuddyChallengesScreen::card(const cloud::DocumentSnapshot& doc, QWidget* parent) {
  PartnerProvider& p = partner_;
  const cloud::Map& m = doc.data;
  const QString type = m.value(QStringLiteral("type")).toString();
  const BuddyChallengeType& kind = buddyChallengeType(type);
  const QColor color = kindColor(kind);
  const double target = numberAt(m, QStringLiteral("target"));
  // Copied for the swipe callback, because the document belongs to a list that the next snapshot
  // replaces.
  const QString id = doc.id;
  auto* card = new SwipeCard([this, id] { confirmDelete(id); }, parent);
  card->setObjectName(QStringLiteral("challengeCard"));
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(14, 12, 14, 12);
  v->setSpacing(8);
  auto* head = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  auto* title = label(kind.label + QStringLiteral(" • ") + formatChallengeTarget(target, type), 15, 700, Qt::white, card);
  title->setObjectName(QStringLiteral("challengeTitle"));
  titles->addWidget(title);
  QString sub = challengeDayLabel(m.value(QStringLiteral("dateStr")).toString());
  const QString deadline = challengeDeadlineText(m.value(QStringLiteral("timeLimit")).toString());
  if (!deadline.isEmpty()) sub += QStringLiteral("  •  ") + deadline;
  auto* subtitle = label(sub, 12, 400, buddyui::kGrey, card);
  subtitle->setObjectName(QStringLiteral("challengeSubtitle"));
  titles->addWidget(subtitle);
  head->addLayout(titles, 1);
  // Only question counts and distances can be entered by hand, so cards of other kinds get no
  // button.
  if (kind.key == QLatin1String("mcqs") || kind.key == QLatin1String("km")) {
    auto* logButton = buddyui::filledButton(QStringLiteral("Log"), color, card);
    logButton->setObjectName(QStringLiteral("challengeLogButton"));
    logButton->setPadding(6, 14);
    const QString key = kind.key;
    connect(logButton, &ui::FlatButton::clicked, this,
            [this, key] { buddyui::runDetached(log(key), QStringLiteral("logChallengeEntry error: ")); });
    head->addWidget(logButton, 0, Qt::AlignTop);
  }
  v->addLayout(head);
  // Progress and completion are maps keyed by user id, so the same document serves both members
  // and the loop below looks each one up.
  const cloud::Map progress = m.value(QStringLiteral("progress")).map();
  const cloud::Map completed = m.value(QStringLiteral("completed")).map();
  const QString buddy = p.studyPartnerId().value_or(QString());
  const QString buddyName = p.partnerName().isEmpty() ? QStringLiteral("Partner") : p.partnerName();
  for (const auto& [who, name, rowColor] :
       {std::tuple{p.uid(), QStringLiteral("You"), color}, std::tuple{buddy, buddyName, kBuddyRowColor}}) {
    const double value = numberAt(progress, who);
    // Limited to 0 to 1 for the bar, and 0 if the target is not positive. With a target of 200, a
    // value of 250 fills the bar and reads 100%, while the text still shows the full value.
    const double fraction = target > 0 ? std::clamp(value / target, 0.0, 1.0) : 0.0;
    auto* row = new QHBoxLayout;
    auto* n = label(name, 13, 700, rowColor, card);
    n->setObjectName(QStringLiteral("progressName"));
    row->addWidget(n);
    // The pill follows the stored completion flag, not the fraction worked out here.
    if (completed.value(who).toBool(false)) {
      auto* done = label(QStringLiteral("Done"), 10, 800, QColor(0x10, 0x30, 0x20), card);
      done->setObjectName(QStringLiteral("donePill"));
      done->setStyleSheet(QStringLiteral("background: %1; border-radius: 7px; padding: 1px 6px;").arg(kDoneColor.name()));
      row->addWidget(done);
    }
    row->addStretch(1);
    // Rounded down so that 100% appears only once the target is reached: 199 of 200 is 99.5 and
    // reads 99%.
    auto* val = label(formatChallengeValue(value, type) + QStringLiteral("  •  ") +
                          QString::number(int(std::floor(100 * fraction))) + QStringLiteral("%"),
                      12, 600, Qt::white, card);
    val->setObjectName(QStringLiteral("progressValue"));
    row->addWidget(val);
    v->addLayout(row);
    v->addWidget(new buddyui::FractionBar(fraction, rowColor, card));
  }
  return card;
}

// The confirmed action captures the provider and the id, not the screen, so it does not depend on
// the sheet still being open. The card goes away when the listener reports the change, not here.
void BuddyChallengesScreen::confirmDelete(const QString& challengeId) {
  buddyui::confirm(this, QStringLiteral("Delete challenge?"), QStringLiteral("This challenge will be removed for both of you."),
                   QStringLiteral("Delete"), palette::red, [&p = partner_, challengeId] {
                     buddyui::runDetached(p.deleteBuddyChallenge(challengeId),
                                          QStringLiteral("deleteBuddyChallenge error: "));
                   });
}

// Asks for an amount and passes it to the provider. The kind is taken by value because a coroutine
// keeps its own copy, whereas a reference could dangle while it waits for the dialog.
QCoro::Task<void> BuddyChallengesScreen::log(QString kind) {
  ui::ScreenGuard guard(this);
  const BuddyChallengeType& t = buddyChallengeType(kind);
  ChallengeLogDialog* dialog =
      kind == QLatin1String("mcqs")
          ? new ChallengeLogDialog(QStringLiteral("Log MCQs"), QStringLiteral("MCQs"), kindColor(t), 10, 5, 200, 5, false)
          : new ChallengeLogDialog(QStringLiteral("Log distance"), QStringLiteral("km"), kindColor(t), 1, 0.5, 20, 0.5, true);
  // Without a layer nothing has taken over the dialog, so it is deleted here and nothing is
  // logged.
  ui::ModalLayer* layer = ui::showDialog(this, dialog);
  if (!layer) {
    delete dialog;
    co_return;
  }
  const QVariant r = co_await qCoro(layer, &ui::ModalLayer::closed);
  // The sheet may have been closed while the dialog was open, and partner_ is a member, so it must
  // not be read then.
  if (!guard) co_return;
  // Stays empty on cancel. The provider is called in that case too and gets no amount.
  std::optional<double> amount;
  if (r.isValid()) amount = r.toDouble();
  // No member is used after this wait, so no further guard test is needed.
  co_await partner_.logChallengeEntry(kind, amount);
}

// Resets the target to the new kind's default, since each kind has its own range and step and the
// old number need not fit.
void BuddyChallengesScreen::selectKind(const QString& key) {
  kind_ = buddyChallengeType(key).key;
  target_ = buddyChallengeType(key).defaultTarget;
  buildForm();
}

// Leaving out the date keeps the one picked before, so going to "Today" and back to the calendar
// opens it on the earlier choice.
void BuddyChallengesScreen::setFrequency(const QString& frequency, std::optional<QDate> date) {
  frequency_ = frequency;
  if (date) date_ = date;
  buildForm();
}

// An empty value removes the deadline. The rebuild also shows or hides the clear button.
void BuddyChallengesScreen::setDeadline(std::optional<QTime> deadline) {
  deadline_ = deadline;
  buildForm();
}

// Rebuilds the whole form from the fields. Any choice that must survive has to be in a field
// first, since the old widgets are cleared at the start.
void BuddyChallengesScreen::buildForm() {
  ui::clearLayout(form_);
  const BuddyChallengeType& kind = buddyChallengeType(kind_);
  const QColor color = kindColor(kind);
  auto caption = [this](const QString& text) { form_->addWidget(label(text.toUpper(), 11, 700, buddyui::kGrey)); };
  caption(QStringLiteral("Challenge Type"));
  auto* grid = new QGridLayout;
  grid->setSpacing(8);
  int i = 0;
  for (const BuddyChallengeType& t : buddyChallengeTypes()) {
    auto* cell = new ui::FlatButton(t.label);
    cell->setObjectName(QStringLiteral("kind_") + t.key);
    const QColor c = kindColor(t);
    QColor fill = c;
    fill.setAlphaF(t.key == kind_ ? 0.3 : 0.06);
    cell->setFill(fill);
    cell->setTextColor(t.key == kind_ ? c : QColor(255, 255, 255, 200));
    if (t.key == kind_) cell->setBorder(c, 1.2);
    const QString key = t.key;
    // Queued because selectKind() rebuilds the form that this cell is part of.
    connect(cell, &ui::FlatButton::clicked, this, [this, key] { QMetaObject::invokeMethod(this, [this, key] { selectKind(key); }, Qt::QueuedConnection); });
    // Fills two columns row by row, so the third type, with i at 2, goes to row 1, column 0.
    grid->addWidget(cell, i / 2, i % 2);
    ++i;
  }
  form_->addLayout(grid);
  auto* targetRow = new QHBoxLayout;
  targetRow->addWidget(label(QStringLiteral("TARGET"), 11, 700, buddyui::kGrey));
  targetRow->addStretch(1);
  auto* targetText = label(formatChallengeTarget(target_, kind_), 14, 700, color);
  targetText->setObjectName(QStringLiteral("targetText"));
  targetRow->addWidget(targetText);
  form_->addLayout(targetRow);
  auto* sliderRow = new QHBoxLayout;
  sliderRow->addWidget(label(formatChallengeTarget(kind.min, kind_), 11, 400, buddyui::kGrey));
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setObjectName(QStringLiteral("targetSlider"));
  const int steps = int(std::lround((kind.max - kind.min) / kind.step));
  slider->setRange(0, steps);
  // The slider works in whole steps above the minimum. The target is clamped for this position
  // only, and target_ itself is left as it is.
  slider->setValue(int(std::lround((std::clamp(target_, kind.min, kind.max) - kind.min) / kind.step)));
  // Updates the field and its label directly, because rebuilding here would remove the slider in
  // the middle of a drag. The minimum and step are copied for use after buildForm() has returned.
  connect(slider, &QSlider::valueChanged, this, [this, targetText, min = kind.min, step = kind.step](int v) {
    target_ = min + v * step;
    targetText->setText(formatChallengeTarget(target_, kind_));
  });
  sliderRow->addWidget(slider, 1);
  sliderRow->addWidget(label(formatChallengeTarget(kind.max, kind_), 11, 400, buddyui::kGrey));
  form_->addLayout(sliderRow);
  caption(QStringLiteral("Frequency"));
  auto* chips = new QHBoxLayout;
  const std::tuple<QString, QString, const char*> freq[] = {
      {QStringLiteral("Today"), QStringLiteral("today"), "freqToday"},
      {QStringLiteral("Every day"), QStringLiteral("everyday"), "freqEveryday"},
      {QStringLiteral("Pick date"), QStringLiteral("specific_date"), "freqPickDate"}};
  for (const auto& [text, key, object] : freq) {
    auto* chip = new ui::FlatButton(text);
    chip->setObjectName(QString::fromLatin1(object));
    chip->setPadding(8, 12);
    QColor fill = accent_;
    fill.setAlphaF(frequency_ == key ? 0.6 : 0.1);
    chip->setFill(fill);
    // A copy for the click handler: key refers to the local array, which is gone once buildForm()
    // returns.
    const QString k = key;
    connect(chip, &ui::FlatButton::clicked, this, [this, k] {
      // Today and every day apply at once. A specific date takes effect only when the calendar is
      // confirmed, so cancelling leaves the earlier frequency in place.
      if (k != QLatin1String("specific_date")) {
        QMetaObject::invokeMethod(this, [this, k] { setFrequency(k); }, Qt::QueuedConnection);
        return;
      }
      auto* panel = new ui::DialogPanel(QStringLiteral("Pick a date"));
      auto* cal = new QCalendarWidget(panel);
      const QDate today = partner_.clock().today();
      // Limits the choice to today through 365 days ahead and opens on the date picked before, if
      // there is one.
      cal->setMinimumDate(today);
      cal->setMaximumDate(today.addDays(365));
      cal->setSelectedDate(date_.value_or(today));
      // Its month arrows and month and year buttons: Tab reaches them too.
      for (QToolButton* b : cal->findChildren<QToolButton*>()) ui::makeKeyActivatable(b);
      panel->body()->addWidget(cal);
      auto* cancel = new ui::FlatButton(QStringLiteral("Cancel"));
      cancel->setFill(Qt::transparent);
      auto* ok = buddyui::filledButton(QStringLiteral("OK"), accent_);
      panel->addActions({cancel, ok});
      connect(cancel, &ui::FlatButton::clicked, panel, [panel] { ui::closeEnclosingLayer(panel); });
      connect(ok, &ui::FlatButton::clicked, panel, [panel, cal] { ui::closeEnclosingLayer(panel, cal->selectedDate()); });
      if (ui::ModalLayer* layer = ui::showDialog(this, panel)) {
        // A cancelled dialog gives an invalid value and changes nothing. The signal comes from the
        // layer and not from a form widget, so setFrequency() can be called directly.
        connect(layer, &ui::ModalLayer::closed, this, [this](const QVariant& r) {
          if (r.isValid()) setFrequency(QStringLiteral("specific_date"), r.toDate());
        });
      } else {
        // No layer was opened to take the panel, so it is deleted here, along with the calendar
        // inside it.
        delete panel;
      }
    });
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  form_->addLayout(chips);
  const QLocale en(QLocale::English);
  // A date kept from an earlier pick is shown only while that frequency is selected.
  if (frequency_ == QLatin1String("specific_date") && date_) {
    auto* d = label(en.toString(*date_, QStringLiteral("ddd, MMM d, yyyy")), 13, 600, Qt::white);
    d->setObjectName(QStringLiteral("pickedDate"));
    form_->addWidget(d);
  }
  caption(QStringLiteral("Deadline (optional)"));
  auto* deadlineRow = new QHBoxLayout;
  auto* time = new QTimeEdit;
  time->setObjectName(QStringLiteral("deadlineEdit"));
  time->setDisplayFormat(QStringLiteral("h:mm AP"));
  // With no deadline the editor is merely preset to the current time. It becomes a deadline only
  // through the "Set" button.
  time->setTime(deadline_.value_or(partner_.clock().now().time()));
  time->setStyleSheet(QStringLiteral("QTimeEdit { background: rgba(255,255,255,18); color: white; border-radius: 10px; padding: 6px; }"));
  auto* deadlineText = label(deadline_ ? QStringLiteral("Until ") + en.toString(*deadline_, QStringLiteral("h:mm AP"))
                                       : QStringLiteral("No deadline"),
                             13, 600, Qt::white);
  deadlineText->setObjectName(QStringLiteral("deadlineText"));
  auto* setButton = new ui::FlatButton(QStringLiteral("Set"));
  setButton->setPadding(6, 10);
  connect(setButton, &ui::FlatButton::clicked, this, [this, time] {
    // The time is read during the click, so the queued call carries a plain value and not a
    // pointer to an editor that may be gone by then. Building it from hour and minute drops the
    // seconds.
    const QTime t = time->time();
    QMetaObject::invokeMethod(this, [this, t] { setDeadline(QTime(t.hour(), t.minute())); }, Qt::QueuedConnection);
  });
  deadlineRow->addWidget(deadlineText, 1);
  deadlineRow->addWidget(time);
  deadlineRow->addWidget(setButton);
  if (deadline_) {
    auto* clear = new ui::GlyphButton(ui::Glyph::Close, QStringLiteral("Clear deadline"), nullptr, 30);
    clear->setObjectName(QStringLiteral("clearDeadline"));
    clear->setColor(buddyui::kGrey);
    connect(clear, &ui::GlyphButton::clicked, this,
            [this] { QMetaObject::invokeMethod(this, [this] { setDeadline(std::nullopt); }, Qt::QueuedConnection); });
    deadlineRow->addWidget(clear);
  }
  form_->addLayout(deadlineRow);
  // The preview.
  QString freqLabel = frequency_ == QLatin1String("today")      ? QStringLiteral("Today only")
                      : frequency_ == QLatin1String("everyday") ? QStringLiteral("Every day")
                      : date_                                   ? en.toString(*date_, QStringLiteral("MMM d"))
                                                                : QStringLiteral("Pick a date");
  // The deadline is added to whichever frequency is chosen, giving for example "Every day  •  by
  // 9:30 PM".
  if (deadline_) freqLabel += QStringLiteral("  •  by ") + en.toString(*deadline_, QStringLiteral("h:mm AP"));
  auto* preview = new QWidget;
  preview->setObjectName(QStringLiteral("challengePreview"));
  QColor tint = color;
  tint.setAlphaF(0.12);
  // The id selector keeps the background off the labels inside. HexArgb is needed because the
  // plain colour name leaves out the alpha, and the tint would come out solid.
  preview->setStyleSheet(QStringLiteral("#challengePreview { background: %1; border-radius: 14px; }").arg(tint.name(QColor::HexArgb)));
  auto* pv = new QVBoxLayout(preview);
  auto* pt = label(kind.label + QStringLiteral(" — ") + formatChallengeTarget(target_, kind_), 15, 700, color, preview);
  pt->setObjectName(QStringLiteral("previewTitle"));
  pv->addWidget(pt);
  auto* pf = label(freqLabel, 12, 500, QColor(255, 255, 255, 190), preview);
  pf->setObjectName(QStringLiteral("previewFrequency"));
  pv->addWidget(pf);
  form_->addWidget(preview);
  auto* createButton = buddyui::filledButton(QStringLiteral("Create Challenge"), color);
  createButton->setObjectName(QStringLiteral("createChallengeButton"));
  connect(createButton, &ui::FlatButton::clicked, this,
          [this] { buddyui::runDetached(create(), QStringLiteral("createBuddyChallenge error: ")); });
  form_->addWidget(createButton);
  form_->addStretch(1);
}

// Sends the form's fields to the provider, then returns to the list. If the call throws, the steps
// after it are skipped and the form stays on show. The new card comes through the listener.
QCoro::Task<void> BuddyChallengesScreen::create() {
  ui::ScreenGuard guard(this);
  co_await partner_.createBuddyChallenge(kind_, target_, frequency_, date_, deadline_);
  // The sheet may have been closed during the request, and both steps below use it.
  if (!guard) co_return;
  setTab(0);
  ui::showSnack(this, QStringLiteral("Challenge created!"));
}

// Opens the sheet over the given widget. Its minimum height follows the window: at 1000 pixels it
// is 850 less 8, so 842, while the options cap it at 95 percent.
void openBuddyChallenges(PartnerProvider& partner, QWidget* context, const QColor& accent) {
  auto* sheet = new BuddyChallengesScreen(partner, accent);
  if (QWidget* w = context->window()) sheet->setMinimumHeight(int(w->height() * 0.85) - 8);
  ui::LayerOptions options;
  options.maxHeightFraction = 0.95;
  // If no layer was opened, nothing has taken over the sheet, so it is deleted here.
  if (!ui::showBottomSheet(context, sheet, options)) delete sheet;
}

}  // namespace orv
