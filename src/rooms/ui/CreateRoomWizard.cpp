/*
 * Leads through a two-step form and creates a room from it. The controls write into the shared
 * inputs_ as they change, and the checks and the creation read inputs_, not the widgets. One
 * button drives both steps: validateCreateStep() checks step 1 and calls showStep(2), or on step 2
 * hands over to submitCreateRoom(), which replaces the wizard with the new room's screen. busy_
 * blocks the button and back() while a request runs, and after each wait a ScreenGuard is asked
 * whether the page still exists.
 */
#include "rooms/ui/CreateRoomWizard.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/ui/Navigator.h"
#include "common/Diagnostics.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "rooms/RoomProvider.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "rooms/ui/RoomScreens.h"

namespace orv {

using ui::FlatButton;
using ui::TextBlock;

namespace {

// The two segments beside "STEP 0n / 02": segment i in the accent while i < step.
class WizardStepBar : public QWidget {
 public:
  explicit WizardStepBar(QWidget* parent) : QWidget(parent) { setFixedHeight(6); }
  void setStep(int step) {
    step_ = step;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal gap = 6;
    // With a width of 206 both segments are 100 wide, at 0 and 106. Step 1 fills the first, step 2
    // both.
    const qreal w = (width() - gap) / 2;
    for (int i = 0; i < 2; ++i) {
      p.setPen(Qt::NoPen);
      p.setBrush(i < step_ ? ui::currentTheme().accent : QColor(255, 255, 255, 36));
      p.drawRoundedRect(QRectF(i * (w + gap), 0, w, height()), 3, 3);
    }
  }

 private:
  int step_ = 1;
};

// "Open door" / "You decide": a card with a selection mark, filled when selected.
class WizardDoorCard : public QWidget {
 public:
  // The card does not select itself: a click or key calls onPressed, the wizard changes
  // inputs_.requiresApproval, and refreshDoorPolicy() sets the mark on both cards, so the two stay
  // opposite. onPressed is called without a test and must not be empty.
  WizardDoorCard(const QString& title, const QString& body, std::function<void()> onPressed, QWidget* parent)
      : QWidget(parent), onPressed_(std::move(onPressed)) {
    setCursor(Qt::PointingHandCursor);
    ui::makeKeyActivatable(this, [this] { onPressed_(); });
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(6);
    // Leaves room for the mark that paintEvent draws from 16 to 36 below the top: with the margin
    // of 16, these 26 start the heading no higher than 42.
    col->addSpacing(26);
    auto* heading = new TextBlock(title, this);
    heading->setTextFont(ui::uiFont(16, 800));
    auto* text = new TextBlock(body, this);
    text->setTextFont(ui::uiFont(13));
    text->setColor(QColor(255, 255, 255, 150));
    text->setLineHeight(1.35);
    col->addWidget(heading);
    col->addWidget(text);
    col->addStretch();
    setMinimumHeight(130);
    setMaximumHeight(170);
  }
  void setSelected(bool selected) {
    selected_ = selected;
    update();
  }
  bool isSelected() const { return selected_; }
  void press() { onPressed_(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = ui::currentTheme().accent;
    QColor fill = selected_ ? accent : QColor(255, 255, 255, 12);
    if (selected_) fill.setAlpha(40);
    p.setBrush(fill);
    p.setPen(QPen(selected_ ? accent : QColor(255, 255, 255, 30), selected_ ? 2 : 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 20, 20);
    const QRectF mark(16, 16, 20, 20);
    p.setBrush(selected_ ? accent : Qt::transparent);
    p.setPen(QPen(selected_ ? accent : QColor(255, 255, 255, 90), 2));
    p.drawEllipse(mark);
    if (selected_) {
      p.setBrush(Qt::white);
      p.setPen(Qt::NoPen);
      p.drawEllipse(mark.center(), 4, 4);
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onPressed_();
  }

 private:
  std::function<void()> onPressed_;
  bool selected_ = false;
};

// Chips laid out left to right, wrapping to further lines.
class WizardChipFlow : public QWidget {
 public:
  explicit WizardChipFlow(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  void add(QWidget* chip) {
    chip->setParent(this);
    chips_.append(chip);
  }
  bool hasHeightForWidth() const override { return true; }
  // Measuring and placing run through the same place(), so the height told to the layout is the
  // one the chips take.
  int heightForWidth(int width) const override { return place(width, false); }
  QSize sizeHint() const override { return {400, heightForWidth(400)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  // Fills a line until the next chip would pass the width, then goes down by that line's tallest
  // chip plus the gap. At a width of 200, chips 90, 90 and 80 wide and 30 high go to x 0, to x 98
  // and to a second line at y 38; the result is 68. Without chips it is 0.
  int place(int width, bool apply) const {
    const int gap = 8;
    int x = 0, y = 0, line = 0;
    for (QWidget* chip : chips_) {
      const QSize s = chip->sizeHint();
      // The test for x > 0 keeps a chip wider than the whole line from leaving an empty line above
      // it; such a chip stands alone at its own width.
      if (x > 0 && x + s.width() > width) {
        x = 0;
        y += line + gap;
        line = 0;
      }
      if (apply) chip->setGeometry(x, y, s.width(), s.height());
      x += s.width() + gap;
      line = std::max(line, s.height());
    }
    return y + line;
  }
  QList<QWidget*> chips_;
};

QVBoxLayout* wizardSection(QVBoxLayout* into, const QString& caption, QWidget* parent) {
  into->addSpacing(18);
  into->addWidget(ui::roomSectionCaption(caption, parent));
  auto* section = new QVBoxLayout;
  section->setSpacing(10);
  section->setContentsMargins(0, 10, 0, 0);
  into->addLayout(section);
  return section;
}

QLineEdit* wizardLineEdit(const QString& hint, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setPlaceholderText(hint);
  edit->setStyleSheet(ui::roomFieldStyle());
  return edit;
}

}  // namespace

// The order counts: the questions are set before buildStepTwo() makes their fields, and showStep()
// comes last because it writes to the title, counter, bar, button and scroll area made here.
CreateRoomWizard::CreateRoomWizard(RoomProvider& rooms, QWidget* parent, AppContext* app)
    : GradientPage(parent), rooms_(rooms), app_(app) {
  setObjectName(QStringLiteral("createRoomWizard"));
  inputs_.questions = kDefaultSignupQuestions;
  // A column of at most 640 in the middle of the page.
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* column = new QWidget(this);
  column->setMaximumWidth(640);
  column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(24, 20, 24, 20);
  col->setSpacing(0);
  outer->addStretch(1);
  // The stretch of 1 to 100 to 1 gives the column nearly all of a narrow page. Once it reaches its
  // maximum the two outer stretches share the rest, so a page 1000 wide has 180 on either side.
  outer->addWidget(column, 100);
  outer->addStretch(1);

  auto* back = ui::roomBackButton(column);
  back->setObjectName(QStringLiteral("createRoomBack"));
  connect(back, &FlatButton::clicked, this, &CreateRoomWizard::back);
  col->addWidget(back, 0, Qt::AlignLeft);
  col->addSpacing(18);
  auto* caption = ui::roomSectionCaption(QStringLiteral("FOCUS PROTOCOL"), column);
  caption->setColor(ui::currentTheme().accent);
  col->addWidget(caption);
  col->addSpacing(6);
  title_ = new TextBlock(QString(), column);
  title_->setObjectName(QStringLiteral("createRoomTitle"));
  title_->setTextFont(ui::uiFont(30, 800));
  col->addWidget(title_);
  col->addSpacing(4);
  subtitle_ = new TextBlock(QString(), column);
  subtitle_->setTextFont(ui::uiFont(14));
  subtitle_->setColor(QColor(255, 255, 255, 150));
  col->addWidget(subtitle_);
  col->addSpacing(16);
  auto* counterRow = new QHBoxLayout;
  stepCounter_ = new TextBlock(QString(), column);
  stepCounter_->setObjectName(QStringLiteral("createRoomStepCounter"));
  stepCounter_->setTextFont(ui::uiFont(12, 800, 1.4));
  stepCounter_->setColor(QColor(255, 255, 255, 170));
  stepCounter_->setFixedWidth(110);
  stepBar_ = new WizardStepBar(column);
  counterRow->addWidget(stepCounter_);
  counterRow->addWidget(stepBar_, 1, Qt::AlignVCenter);
  col->addLayout(counterRow);
  col->addSpacing(6);

  steps_ = new QStackedWidget(column);
  // The order of adding fixes the index: showStep() takes the page at step - 1.
  steps_->addWidget(buildStepOne());
  steps_->addWidget(buildStepTwo());
  scroll_ = ui::roomScrollArea(column);
  scroll_->setObjectName(QStringLiteral("createRoomScroll"));
  ui::setRoomScrollContent(scroll_, steps_);
  col->addWidget(scroll_, 1);
  col->addSpacing(14);

  stepButton_ = new FlatButton(QString(), column);
  stepButton_->setObjectName(QStringLiteral("createRoomStepButton"));
  stepButton_->setFill(ui::currentTheme().accent);
  stepButton_->setTextColor(ui::currentTheme().onPrimary);
  stepButton_->setTextFont(ui::uiFont(16, 800));
  stepButton_->setCornerRadius(18);
  stepButton_->setPadding(16, 16);
  // The dropped task goes on running, as a QCoro task starts at once and does not need its handle.
  connect(stepButton_, &FlatButton::clicked, this, [this] { (void)validateCreateStep(); });
  ui::markFloating(stepButton_);  // messages sit above it
  col->addWidget(stepButton_);

  busyLayer_ = new ui::RoomBusyLayer(this);
  showStep(1, false);
}

CreateRoomWizard::~CreateRoomWizard() = default;

// Builds the page with name, category, goal, size, passcode and description. It stays in the stack
// when step 2 is shown, so coming back finds the fields as they were left.
QWidget* CreateRoomWizard::buildStepOne() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("createRoomStep1"));
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 6, 12);
  col->setSpacing(0);

  name_ = wizardLineEdit(QString::fromUtf8("e.g. NEET Night Owls 🦉"), page);
  name_->setObjectName(QStringLiteral("createRoomName"));
  name_->setMaxLength(kRoomNameMaxLength);
  connect(name_, &QLineEdit::textChanged, this, [this](const QString& t) { inputs_.name = t; });
  wizardSection(col, QStringLiteral("NAME IT"), page)->addWidget(name_);

  auto* flow = new WizardChipFlow(page);
  flow->setObjectName(QStringLiteral("createRoomCategories"));
  for (const RoomCategory& c : roomCategories()) {
    auto* chip = new ui::RoomChip(c.label, flow);
    chip->setObjectName(QStringLiteral("createRoomCategory_") + c.label);
    flow->add(chip);
    categoryChips_.append(chip);
    // The handler holds a copy of the category's value. A click selects this chip and clears the
    // others, so at most one is selected; none is at the start.
    connect(chip, &ui::RoomChip::clicked, this, [this, chip, value = c.value] {
      inputs_.category = value;
      for (ui::RoomChip* other : categoryChips_) other->setSelected(other == chip);
    });
  }
  wizardSection(col, QStringLiteral("WHO'S THIS FOR?"), page)->addWidget(flow);

  auto* steppers = new QHBoxLayout;
  steppers->setSpacing(12);
  dailyGoal_ = new ui::RoomStepper(QStringLiteral("Daily goal"), QStringLiteral("Hours to keep the streak"),
                                   QStringLiteral("hr"), page);
  dailyGoal_->setObjectName(QStringLiteral("createRoomDailyGoal"));
  capacity_ = new ui::RoomStepper(QStringLiteral("Room size"), QStringLiteral("Max members allowed"),
                                  QStringLiteral("seats"), page);
  capacity_->setObjectName(QStringLiteral("createRoomCapacity"));
  // The stepper reports a step d; steppedDailyGoal() works out the new value from inputs_, and
  // refreshSteppers() hands it back for display.
  connect(dailyGoal_, &ui::RoomStepper::stepped, this, [this](int d) {
    inputs_.dailyGoal = steppedDailyGoal(inputs_.dailyGoal, d);
    refreshSteppers();
  });
  connect(capacity_, &ui::RoomStepper::stepped, this, [this](int d) {
    inputs_.capacity = steppedRoomCapacity(inputs_.capacity, d);
    refreshSteppers();
  });
  steppers->addWidget(dailyGoal_);
  steppers->addWidget(capacity_);
  wizardSection(col, QStringLiteral("THE GROUND RULES"), page)->addLayout(steppers);
  refreshSteppers();

  passcode_ = wizardLineEdit(QStringLiteral("Add a passcode, or leave open"), page);
  passcode_->setObjectName(QStringLiteral("createRoomPasscode"));
  passcode_->setEchoMode(QLineEdit::Password);
  connect(passcode_, &QLineEdit::textChanged, this, [this](const QString& t) { inputs_.passcode = t; });
  wizardSection(col, QStringLiteral("LOCK IT? (OPTIONAL)"), page)->addWidget(passcode_);

  description_ = new QPlainTextEdit(page);
  description_->setObjectName(QStringLiteral("createRoomDescription"));
  description_->setPlaceholderText(
      QStringLiteral("What's the energy here? Drop the rules, the goals, and a warm welcome for new members."));
  description_->setStyleSheet(ui::roomFieldStyle());
  description_->setFixedHeight(4 * 22 + 28);
  descriptionCounter_ = new TextBlock(QStringLiteral("0/300"), page);
  descriptionCounter_->setObjectName(QStringLiteral("createRoomDescriptionCounter"));
  descriptionCounter_->setTextFont(ui::uiFont(12));
  descriptionCounter_->setColor(QColor(255, 255, 255, 120));
  descriptionCounter_->setAlignment(Qt::AlignRight);
  connect(description_, &QPlainTextEdit::textChanged, this, [this] {
    // The length counts UTF-16 units, so most emoji use up two of the 300.
    QString text = description_->toPlainText();
    if (text.size() > kRoomDescriptionMaxLength) {
      // Accepts no more than 300 characters: the excess of a paste or a key is cut.
      text.truncate(kRoomDescriptionMaxLength);
      // setPlainText would emit textChanged and run this handler inside itself, and it puts the
      // cursor at the start, hence the blocker and the move to the end. With 295 characters and 10
      // pasted, the last 5 of the whole text go, even if the paste was in the middle, and the
      // counter shows 300/300.
      const QSignalBlocker block(description_);
      description_->setPlainText(text);
      description_->moveCursor(QTextCursor::End);
    }
    inputs_.description = text;
    descriptionCounter_->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kRoomDescriptionMaxLength));
  });
  auto* tone = wizardSection(col, QStringLiteral("SET THE TONE"), page);
  tone->addWidget(description_);
  tone->addWidget(descriptionCounter_);

  auto* tip = new ui::RoomCard(page, 18);
  auto* tipCol = new QVBoxLayout(tip);
  tipCol->setContentsMargins(16, 14, 16, 14);
  auto* tipTitle = new TextBlock(QStringLiteral("Rooms that explain themselves fill up faster."), tip);
  tipTitle->setTextFont(ui::uiFont(14, 700));
  auto* tipText = new TextBlock(
      QString::fromUtf8("Mention the rules and the kind of grinders you want — newcomers know instantly if they belong."),
      tip);
  tipText->setTextFont(ui::uiFont(13));
  tipText->setColor(QColor(255, 255, 255, 150));
  tipText->setLineHeight(1.35);
  tipCol->addWidget(tipTitle);
  tipCol->addWidget(tipText);
  col->addSpacing(18);
  col->addWidget(tip);
  col->addStretch();
  return page;
}

// Builds the content for both door policies at once, and refreshDoorPolicy() shows the part that
// fits: the "Doors wide open" card or the questions. Switching back and forth therefore keeps the
// questions already typed.
QWidget* CreateRoomWizard::buildStepTwo() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("createRoomStep2"));
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 6, 12);
  col->setSpacing(0);

  auto* cards = new QHBoxLayout;
  cards->setSpacing(12);
  auto* open = new WizardDoorCard(QStringLiteral("Open door"), QStringLiteral("Anyone can pull up a chair and start."),
                                  [this] {
                                    inputs_.requiresApproval = false;
                                    refreshDoorPolicy();
                                  },
                                  page);
  open->setObjectName(QStringLiteral("createRoomOpenDoor"));
  auto* decide = new WizardDoorCard(QStringLiteral("You decide"), QStringLiteral("Review every request before they join."),
                                    [this] {
                                      inputs_.requiresApproval = true;
                                      refreshDoorPolicy();
                                    },
                                    page);
  decide->setObjectName(QStringLiteral("createRoomYouDecide"));
  // The order is fixed: refreshDoorPolicy() takes index 0 as the open door and index 1 as the
  // approval, and rebuildQuestions() starts its Tab order after the last.
  doorCards_ = {open, decide};
  cards->addWidget(open);
  cards->addWidget(decide);
  wizardSection(col, QStringLiteral("THE DOOR POLICY"), page)->addLayout(cards);

  auto* wide = new ui::RoomCard(page, 18);
  wide->setObjectName(QStringLiteral("createRoomDoorsWideOpen"));
  auto* wideCol = new QVBoxLayout(wide);
  wideCol->setContentsMargins(16, 14, 16, 14);
  auto* wideTitle = new TextBlock(QStringLiteral("Doors wide open"), wide);
  wideTitle->setTextFont(ui::uiFont(15, 700));
  auto* wideText = new TextBlock(QStringLiteral("Anyone can drop in and start grinding the moment you go live."), wide);
  wideText->setTextFont(ui::uiFont(13));
  wideText->setColor(QColor(255, 255, 255, 150));
  wideCol->addWidget(wideTitle);
  wideCol->addWidget(wideText);
  openDoorCard_ = wide;
  col->addSpacing(18);
  col->addWidget(wide);

  questionsBox_ = new QWidget(page);
  questionsBox_->setObjectName(QStringLiteral("createRoomQuestions"));
  auto* qcol = new QVBoxLayout(questionsBox_);
  qcol->setContentsMargins(0, 0, 0, 0);
  qcol->setSpacing(0);
  qcol->addSpacing(18);
  qcol->addWidget(ui::roomSectionCaption(QStringLiteral("ASK BEFORE THEY ENTER"), questionsBox_));
  qcol->addSpacing(6);
  auto* upTo = new TextBlock(QStringLiteral("Up to 5 questions every applicant answers."), questionsBox_);
  upTo->setTextFont(ui::uiFont(13));
  upTo->setColor(QColor(255, 255, 255, 150));
  qcol->addWidget(upTo);
  // A layout of its own, so rebuildQuestions() can empty it without touching the caption above or
  // the button below.
  questionsLayout_ = new QVBoxLayout;
  questionsLayout_->setSpacing(12);
  questionsLayout_->setContentsMargins(0, 12, 0, 12);
  qcol->addLayout(questionsLayout_);
  addQuestion_ = new FlatButton(QStringLiteral("+  Add a question"), questionsBox_);
  addQuestion_->setObjectName(QStringLiteral("createRoomAddQuestion"));
  addQuestion_->setTextFont(ui::uiFont(14, 700));
  addQuestion_->setBorder(QColor(255, 255, 255, 50), 1);
  connect(addQuestion_, &FlatButton::clicked, this, [this] {
    if (inputs_.questions.size() >= kMaxSignupQuestions) return;
    inputs_.questions.append(QString());
    rebuildQuestions();
  });
  qcol->addWidget(addQuestion_);
  col->addWidget(questionsBox_);
  col->addStretch();
  // Both calls use the door cards, the questions box and the add button, so they come after all of
  // these are made.
  rebuildQuestions();
  refreshDoorPolicy();
  return page;
}

// Makes one block for each entry of inputs_.questions. Numbers, object names and handlers are
// bound to an index, so all blocks are replaced instead of a single one: with question 2 of 3
// removed, the third comes back as "Question 2" with index 1.
void CreateRoomWizard::rebuildQuestions() {
  while (QLayoutItem* item = questionsLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();  // out of sight and out of the Tab order until it is deleted
      w->deleteLater();
    }
    delete item;
  }
  questionInputs_.clear();
  // The new questions take Tab where they show, after the door cards and
  // before "Add a question" and the step button (Qt puts new widgets at the end).
  QWidget* tabBefore = doorCards_.empty() ? nullptr : doorCards_.back();
  // Links each control to the one before it: the "You decide" card, then each question's Remove,
  // if it has one, and its field, then the add button.
  const auto inTabOrder = [&tabBefore](QWidget* w) {
    if (tabBefore) QWidget::setTabOrder(tabBefore, w);
    tabBefore = w;
  };
  for (int i = 0; i < inputs_.questions.size(); ++i) {
    auto* block = new QWidget(questionsBox_);
    auto* bcol = new QVBoxLayout(block);
    bcol->setContentsMargins(0, 0, 0, 0);
    bcol->setSpacing(6);
    auto* head = new QHBoxLayout;
    auto* label = new TextBlock(QStringLiteral("Question %1").arg(i + 1), block);
    label->setTextFont(ui::uiFont(13, 700));
    head->addWidget(label, 1);
    // A single question has no Remove, so the list cannot be emptied from here. The handler tests
    // index and count again, as a second click may come before the rebuild.
    if (inputs_.questions.size() >= 2) {
      auto* remove = new FlatButton(QStringLiteral("Remove"), block);
      remove->setObjectName(QStringLiteral("createRoomRemoveQuestion%1").arg(i + 1));
      remove->setTextFont(ui::uiFont(12, 600));
      remove->setPadding(4, 10);
      remove->setTextColor(QColor(0xFF, 0x52, 0x52));
      connect(remove, &FlatButton::clicked, this, [this, i] {
        if (i < inputs_.questions.size() && inputs_.questions.size() >= 2) inputs_.questions.removeAt(i);
        // The entry goes at once, the blocks a turn later, when the click on this button has been
        // dealt with.
        QMetaObject::invokeMethod(this, [this] { rebuildQuestions(); }, Qt::QueuedConnection);
      });
      head->addWidget(remove);
      inTabOrder(remove);
    }
    bcol->addLayout(head);
    auto* edit = wizardLineEdit(QString::fromUtf8("Type your question…"), block);
    edit->setObjectName(QStringLiteral("createRoomQuestion%1").arg(i + 1));
    edit->setText(inputs_.questions[i]);
    // Connected after setText, so filling the field does not write back. The index test covers the
    // turn between a removal and the queued rebuild, when the last field's index is past the end.
    connect(edit, &QLineEdit::textChanged, this, [this, i](const QString& t) {
      if (i < inputs_.questions.size()) inputs_.questions[i] = t;
    });
    bcol->addWidget(edit);
    inTabOrder(edit);
    questionInputs_.append(edit);
    questionsLayout_->addWidget(block);
  }
  addQuestion_->setVisible(inputs_.questions.size() < kMaxSignupQuestions);
  inTabOrder(addQuestion_);
}

// The two comparisons tell the stepper whether a step down and a step up are left: at
// kMinRoomCapacity the first is false. The upper end of the room size is kDefaultRoomCapacity.
void CreateRoomWizard::refreshSteppers() {
  dailyGoal_->setValue(inputs_.dailyGoal, inputs_.dailyGoal > kMinDailyGoalHours,
                       inputs_.dailyGoal < kMaxDailyGoalHours);
  capacity_->setValue(inputs_.capacity, inputs_.capacity > kMinRoomCapacity, inputs_.capacity < kDefaultRoomCapacity);
}

// The casts hold because buildStepTwo() puts two WizardDoorCards into doorCards_; it has to fill
// the list before this runs.
void CreateRoomWizard::refreshDoorPolicy() {
  static_cast<WizardDoorCard*>(doorCards_[0])->setSelected(!inputs_.requiresApproval);
  static_cast<WizardDoorCard*>(doorCards_[1])->setSelected(inputs_.requiresApproval);
  openDoorCard_->setVisible(!inputs_.requiresApproval);
  questionsBox_->setVisible(inputs_.requiresApproval);
}

// Shows step 1 or 2 with all that depends on it: texts, bar, page and scroll position. inputs_ is
// not touched, so a change of step loses no entry.
void CreateRoomWizard::showStep(int step, bool animate) {
  // Each step keeps its own scroll position (the second starts at its top),
  // and a message about the step that is left goes with it.
  QScrollBar* bar = scroll_->verticalScrollBar();
  // Runs while step_ still holds the old step: leaving step 1 at an offset of 420 puts 420 in
  // scrollOf_[0], and coming back sets it again.
  if (step != step_) {
    scrollOf_[step_ - 1] = bar->value();
    if (message_) message_->dismiss();
  }
  step_ = step;
  title_->setText(step == 1 ? QStringLiteral("Build your room") : QStringLiteral("Who gets in?"));
  subtitle_->setText(step == 1 ? QStringLiteral("Set the vibe, gather your crew, lock in.")
                               : QStringLiteral("Open the doors wide or vet every knock."));
  stepCounter_->setText(QStringLiteral("STEP 0%1 / 02").arg(step));
  static_cast<WizardStepBar*>(stepBar_)->setStep(step);
  stepButton_->setText(step == 1 ? QStringLiteral("Continue  →") : QString::fromUtf8("Go live  ⚡"));
  // The stack is as tall as the shown step, not as the taller of the two.
  for (int i = 0; i < steps_->count(); ++i)
    steps_->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == step - 1 ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  steps_->setCurrentIndex(step - 1);
  steps_->updateGeometry();
  bar->setValue(scrollOf_[step - 1]);
  // Again once the scroll range follows the new step's height.
  QTimer::singleShot(0, this, [this, step, value = scrollOf_[step - 1]] {
    // The wizard may have changed step before the timer fires, and this offset must not go to the
    // other page.
    if (step_ == step) scroll_->verticalScrollBar()->setValue(value);
  });
  if (animate) {
    // The page owns its effect, and setting a new one deletes the one before it together with its
    // animation.
    auto* fade = new QGraphicsOpacityEffect(steps_->currentWidget());
    steps_->currentWidget()->setGraphicsEffect(fade);
    auto* anim = new QPropertyAnimation(fade, "opacity", fade);
    anim->setDuration(250);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    QWidget* shown = steps_->currentWidget();
    // The effect (the animation's parent) goes once the animation is over.
    connect(anim, &QPropertyAnimation::finished, shown, [shown] {
      // Taking the effect off deletes it and the animation under it, which is the sender of
      // finished; the queued call waits until that signal is done.
      QMetaObject::invokeMethod(shown, [shown] { shown->setGraphicsEffect(nullptr); }, Qt::QueuedConnection);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
  }
}

// back() and validateCreateStep() test busy_; the layer and the button text show it. Leaving the
// busy state sets the text from step_, with the same two texts as in showStep(), so they have to
// be changed in both places.
void CreateRoomWizard::setBusy(bool busy) {
  busy_ = busy;
  busyLayer_->setBusy(busy);
  stepButton_->setText(busy ? QString::fromUtf8("…")
                            : (step_ == 1 ? QStringLiteral("Continue  →") : QString::fromUtf8("Go live  ⚡")));
}

void CreateRoomWizard::showWizardMessage(const QString& text) {
  // Kept so that showStep() can dismiss it; a newer message takes the older one's place in
  // message_.
  message_ = ui::roomSnack(this, text, QColor(0x1C1C2E));
}

// From step 2 it returns to step 1, and from step 1 it leaves the screen. While a request runs it
// does nothing, so step_ cannot change during the wait in validateCreateStep().
void CreateRoomWizard::back() {
  if (busy_) return;
  if (step_ == 2) {
    showStep(1, true);
    return;
  }
  if (auto* nav = Navigator::of(this)) nav->popRouteOf(this);
}

// The checks that need no request come first, then the name lookup, then the step itself. A second
// press while busy_ is set returns at once. guard is made before the first wait and asked after
// it, before a member is used again.
QCoro::Task<void> CreateRoomWizard::validateCreateStep() {
  if (busy_) co_return;
  ui::ScreenGuard guard(this);
  if (step_ == 1) {
    if (const auto problem = createStepOneProblem(inputs_.name, inputs_.category)) {
      showWizardMessage(*problem);
      co_return;
    }
    setBusy(true);
    // Stays false when the lookup throws, so a failed check does not hold the wizard on step 1.
    bool taken = false;
    try {
      taken = co_await rooms_.isRoomNameTaken(inputs_.name.trimmed());
    } catch (const std::exception& e) {
      if (!guard) co_return;
      // The name is checked again by the creation itself.
      showWizardMessage(QStringLiteral("Couldn't check that name: ") + errorText(e));
    }
    if (!guard) co_return;
    setBusy(false);
    if (taken) {
      showWizardMessage(QString::fromUtf8("That name is taken — try another."));
      co_return;
    }
  }
  if (step_ >= 2)
    co_await submitCreateRoom();
  else
    showStep(2, true);
}

// Works in a fixed order: the creator's profile, the room, the change of screen. guard is asked
// after both waits, so a page closed meanwhile shows nothing and moves nowhere, even though the
// room may already exist.
QCoro::Task<void> CreateRoomWizard::submitCreateRoom() {
  ui::ScreenGuard guard(this);
  setBusy(true);
  std::exception_ptr failure;
  try {
    const CreatorProfile creator = co_await rooms_.loadCreatorProfile();
    if (!guard) co_return;
    const QString code = co_await rooms_.createRoom(newRoomFromInputs(inputs_, creator));
    if (!guard) co_return;
    showWizardMessage(QStringLiteral("You're live! Share code ") + code);
    // The room's screen takes the wizard's place in the stack, so going back from the room does
    // not lead to the filled form.
    if (auto* nav = Navigator::of(this))
      nav->replaceTop(createStudyRoomScreen(rooms_, code, app_), QStringLiteral("StudyRoomScreen"));
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!guard) co_return;
  showWizardMessage(QStringLiteral("Something went wrong: ") + roomErrorDescription(failure));
  // Gives the button its "Go live" text back; inputs_ is unchanged, so another press sends the
  // same entries.
  setBusy(false);
}

}  // namespace orv
