/*
 * Turns one typed fact into flash cards by way of {{cN::…}} marks kept in plain text. The text
 * field is the only store of the fact: an edit runs refresh(), which counts the cloze numbers anew
 * and sets the count label and both create buttons from that count and from saving_. makeCloze()
 * rewrites the text around the selection; createClozeCards() reads the trimmed text, builds
 * question and answer deltas and hands them to the provider one card at a time. On success the
 * page leaves the navigator; on an exception it stays, with its text, ready for another try.
 */
#include "flashcards/ui/ClozeEditorScreen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include "common/ui/FrameCallbacks.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "flashcards/Cloze.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ui/RecallHomeScreen.h"

namespace orv::flashcards {

namespace {

// The tip panel and the dimmed fill in refresh() spell out these same channel values with an alpha
// of their own, so a new purple has to be entered there too.
const QColor kClozePurple{0x7C, 0x4D, 0xFF};
const QColor kClozeLavender{0xB7, 0x94, 0xF6};

QString clozeCardsText(int n) { return QStringLiteral("%1 card%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")); }

}  // namespace

ClozeEditorScreen::ClozeEditorScreen(RecallProvider& recall, QString deckId, QWidget* parent)
    : RecallPage(QStringLiteral("New Cloze Card"), /*withBack=*/true, parent), recall_(recall), deckId_(std::move(deckId)) {
  setObjectName(QStringLiteral("clozeEditorScreen"));
  titleLabel()->setFont(recallFont(18, 700));

  // The tip: purple at 10 % with a purple border at 25 %, corners of 14.
  auto* tip = new RecallPanel(QColor(0x7C, 0x4D, 0xFF, 26), QColor(0x7C, 0x4D, 0xFF, 64), 14, columnWidget());
  tip->setObjectName(QStringLiteral("clozeTip"));
  auto* tipRow = new QHBoxLayout(tip);
  tipRow->setContentsMargins(14, 12, 14, 12);
  tipRow->setSpacing(10);
  auto* tipIcon = new QLabel(tip);
  tipIcon->setPixmap(recallIcon(RecallIcon::Info, kClozeLavender, 20).pixmap(20, 20));
  tipIcon->setAlignment(Qt::AlignTop);
  tipRow->addWidget(tipIcon);
  auto* tipText = plainLabel(QStringLiteral("Type a fact, select the part to hide, then tap \"Make Cloze\". Each blank becomes its "
                                            "own card. Example: The {{c1::heart}} pumps blood."),
                             recallFont(12, 400), QColor(255, 255, 255, 179), tip);
  tipText->setObjectName(QStringLiteral("clozeTipText"));
  tipText->setWordWrap(true);
  tipRow->addWidget(tipText, 1);
  column()->addWidget(tip);

  field_ = new QPlainTextEdit(columnWidget());
  field_->setObjectName(QStringLiteral("clozeField"));
  field_->setPlaceholderText(QStringLiteral("Type your fact here\u2026"));
  field_->setFont(recallFont(15, 400));
  // Tab moves on to the buttons instead of putting a tab character into the fact.
  field_->setTabChangesFocus(true);
  // The height follows the font: with a line spacing of 20 the field is 20 * 6 + 28 = 148 high.
  // The 28 covers the style sheet's padding of 10 above and below, with 8 to spare.
  const int line = QFontMetrics(field_->font()).lineSpacing();
  field_->setFixedHeight(line * 6 + 28);  // up to 6 visible lines
  field_->setStyleSheet(QStringLiteral("QPlainTextEdit { color: white; background: #161622; border: none; border-radius: 14px;"
                                       " padding: 10px; }"));
  // refresh() uses count_, createAll_ and create_, which are made further down, so nothing may
  // change the field's text between this line and the end of the constructor.
  connect(field_, &QPlainTextEdit::textChanged, this, &ClozeEditorScreen::refresh);
  column()->addWidget(field_);

  auto* row = new QHBoxLayout;
  auto* make = new ui::FlatButton(QStringLiteral("{ }  Make Cloze"), columnWidget());
  make->setObjectName(QStringLiteral("makeClozeButton"));
  make->setFill(Qt::transparent);
  make->setTextColor(kClozeLavender);
  make->setBorder(kClozeLavender, 1);
  make->setCornerRadius(12);
  make->setTextFont(recallFont(14, 600));
  make->setPadding(10, 16);
  connect(make, &ui::FlatButton::clicked, this, &ClozeEditorScreen::makeCloze);
  row->addWidget(make);
  row->addStretch(1);
  count_ = plainLabel(QString(), recallFont(12, 400), QColor(255, 255, 255, 138), columnWidget());
  count_->setObjectName(QStringLiteral("clozeCount"));
  row->addWidget(count_);
  column()->addLayout(row);
  column()->addStretch(1);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(16, 16, 16, 16);
  bar->setSpacing(12);
  createAll_ = new ui::FlatButton(QStringLiteral("Create 1 card (all)"), columnWidget());
  createAll_->setObjectName(QStringLiteral("clozeCreateAll"));
  createAll_->setFill(Qt::transparent);
  createAll_->setTextColor(Qt::white);
  createAll_->setBorder(QColor(255, 255, 255, 51), 1);
  createAll_->setCornerRadius(14);
  createAll_->setTextFont(recallFont(13, 600));
  createAll_->setFixedHeight(52);
  connect(createAll_, &ui::FlatButton::clicked, this, [this] { createClozeCards(true); });
  bar->addWidget(createAll_, 1);
  create_ = new ui::FlatButton(QString(), columnWidget());
  create_->setObjectName(QStringLiteral("clozeCreate"));
  create_->setFill(kClozePurple);
  create_->setTextColor(Qt::white);
  create_->setCornerRadius(14);
  create_->setTextFont(recallFont(15, 700));
  create_->setFixedHeight(52);
  connect(create_, &ui::FlatButton::clicked, this, [this] { createClozeCards(false); });
  bar->addWidget(create_, 1);
  column()->addLayout(bar);

  // Gives the create button its first text and hides the "all" button; it has to wait until all
  // four widgets exist.
  refresh();
  // The page is not on screen yet while it is being constructed, so the focus is asked for later,
  // and only if the page is visible by then.
  ui::postFrame(this, [this] {
    if (isVisible()) field_->setFocus();
  });
}

int ClozeEditorScreen::clozeCount() const { return int(clozeNumbersOf(field_->toPlainText()).size()); }

// Derives every label and state from the text, so there is no count to keep in step. With no cloze
// the create button reads "Add a cloze" and is disabled; with 1 it reads "Create 1 card"; from 2
// up the "all" button appears as well.
void ClozeEditorScreen::refresh() {
  const int n = clozeCount();
  count_->setText(n >= 1 ? clozeCardsText(n) : QStringLiteral("No cloze yet"));
  createAll_->setVisible(n >= 2);
  createAll_->setEnabled(!saving_);
  create_->setText(saving_ ? QStringLiteral("\u2026") : n >= 1 ? QStringLiteral("Create ") + clozeCardsText(n) : QStringLiteral("Add a cloze"));
  create_->setEnabled(!saving_ && n >= 1);
  // Reads the enabled state set on the line above, so the two must stay in this order.
  create_->setFill(create_->isEnabled() ? kClozePurple : QColor(0x7C, 0x4D, 0xFF, 90));
}

void ClozeEditorScreen::makeCloze() {
  QTextCursor c = field_->textCursor();
  const int start = c.selectionStart(), end = c.selectionEnd();  // a right-to-left selection reads the same
  if (start < 0 || end < 0 || start == end) {
    ui::showSnack(this, QStringLiteral("Select the word(s) you want to hide first."), 4000);
    return;
  }
  const QString before = field_->toPlainText();
  const QString after = wrapSelectionAsCloze(before, start, end);
  // Replacing the whole text loses the cursor and its selection, which is why the caret is placed
  // by hand below.
  field_->setPlainText(after);
  QTextCursor caret(field_->document());
  // In "The heart pumps" with "heart" selected (4 to 9), the marks "{{c1::" and "}}" add 8
  // characters, so the caret goes to 9 + 8 = 17.
  caret.setPosition(end + int(after.size() - before.size()));  // right after the new "}}"
  field_->setTextCursor(caret);
  refresh();
}

void ClozeEditorScreen::createClozeCards(bool all) {
  if (saving_) return;
  const QString text = field_->toPlainText().trimmed();
  // Taken from the same trimmed text the deltas are built from, so each number is one that text
  // contains.
  const QList<int> numbers = clozeNumbersOf(text);
  if (numbers.isEmpty()) {
    ui::showSnack(this, QStringLiteral("Add at least one cloze \u2014 select a word and tap \"Make Cloze\"."), 4000);
    return;
  }
  // From here until the flag is cleared a second call returns at once, and refresh() shows both
  // buttons disabled.
  saving_ = true;
  refresh();
  try {
    if (all) {
      // -1 in place of a cloze number asks for the card that hides all the blanks.
      recall_.addCard(deckId_, buildClozeQuestionDelta(text, -1), buildClozeAnswerDelta(text, -1));
    } else {
      for (int n : numbers) recall_.addCard(deckId_, buildClozeQuestionDelta(text, n), buildClozeAnswerDelta(text, n));
    }
  } catch (const std::exception& e) {
    // The cards added before the failure stay; the fact stays for another try.
    if (!ui::isMounted(this)) return;
    // Cleared before refresh(), which reads it to enable the buttons again.
    saving_ = false;
    refresh();
    ui::showSnack(this, QStringLiteral("Failed to save: ") + recallErrorText(e), 4000);
    return;
  }
  const QString done = all ? QStringLiteral("Created 1 cloze card.")
                           : QStringLiteral("Created %1 cloze card%2.").arg(numbers.size()).arg(numbers.size() == 1 ? QString() : QStringLiteral("s"));
  auto* nav = Navigator::of(this);
  // saving_ stays set on this path, so the page takes no second save while it leaves. The message
  // goes on the navigator because this page is on its way out.
  if (nav) nav->popRouteOf(this);
  ui::showSnack(nav ? static_cast<QWidget*>(nav) : this, done, 4000);
}

void ClozeEditorScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x0A, 0x0A, 0x14));
}

}  // namespace orv::flashcards
