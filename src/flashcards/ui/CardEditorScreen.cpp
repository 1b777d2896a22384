/*
 * Builds a two-page rich-text editor for a flashcard, stores the result through the recall
 * provider, and brings picked pictures into the page on show. The constructor builds both pages
 * once in a stacked layout; from then on showingFront_ is the one state that decides which editor,
 * toolbar, colour and label are current, and showSide() applies it. Pictures go from the picker
 * through a coroutine, directly or by way of the image editor, to insertImageEmbeds(), which edits
 * the document at the cursor. Picking and editing finish later, so those steps check that the
 * screen still exists before touching it.
 */
#include "flashcards/ui/CardEditorScreen.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <memory>

#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "common/ui/FrameCallbacks.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "flashcards/CardContent.h"
#include "flashcards/CardImages.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ui/CardImageEditorScreen.h"
#include "flashcards/ui/CardImagePicker.h"
#include "flashcards/ui/CardRichText.h"
#include "flashcards/ui/RecallHomeScreen.h"

namespace orv::flashcards {

namespace {

// The side's strip: its colour at 10 %, upper corners rounded.
class CardEditorHeader : public QWidget {
 public:
  using QWidget::QWidget;
  // Must be set before the first paint; showSide() does so and then calls update(), as assigning
  // the field alone repaints nothing.
  QColor tint;

 protected:
  // Traces the outline from bottom left, clockwise. Each corner is a quarter of a 32-pixel circle,
  // giving a radius of 16; Qt counts angles counter-clockwise, so the -90 sweeps run from 9 to 12
  // o'clock and from 12 to 3 o'clock. The bottom corners stay square because the toolbar follows
  // directly below.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, 0);
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + 16);
    path.arcTo(QRectF(r.left(), r.top(), 32, 32), 180, -90);
    path.lineTo(r.right() - 16, r.top());
    path.arcTo(QRectF(r.right() - 32, r.top(), 32, 32), 90, -90);
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    QColor c = tint;
    c.setAlphaF(0.10);
    p.fillPath(path, c);
  }
};

}  // namespace

// The title is chosen from card before card_ moves out of it: base classes are initialised ahead
// of members, so the test still sees the caller's value.
CardEditorScreen::CardEditorScreen(RecallProvider& recall, QString deckId, std::optional<FlashCard> card, QWidget* parent)
    : RecallPage(card ? QStringLiteral("Edit Card") : QStringLiteral("Add Card"), /*withBack=*/true, parent),
      recall_(recall), deckId_(std::move(deckId)), card_(std::move(card)) {
  setObjectName(QStringLiteral("cardEditorScreen"));
  auto* saveButton = new ui::FlatButton(QStringLiteral("Save"), this);
  saveButton->setObjectName(QStringLiteral("cardEditorSave"));
  saveButton->setFill(Qt::transparent);
  saveButton->setTextColor(kRecallBlue);
  saveButton->setTextFont(recallFont(16, 600));
  saveButton->setPadding(8, 14);
  connect(saveButton, &ui::FlatButton::clicked, this, [this] { save(); });
  actions()->addWidget(saveButton);

  auto* panel = new RecallPanel(kEditorPanel, QColor(255, 255, 255, 26), 16, columnWidget());  // white border at 10 %
  panel->setObjectName(QStringLiteral("cardEditorPanel"));
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* header = new CardEditorHeader(panel);
  header_ = header;
  header->setObjectName(QStringLiteral("cardEditorHeader"));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(16, 10, 12, 10);
  sideLabel_ = plainLabel(QString(), recallFont(12, 700, 1.5), kRecallBlue, header);
  sideLabel_->setObjectName(QStringLiteral("cardEditorSide"));
  headerRow->addWidget(sideLabel_);
  headerRow->addStretch(1);
  swap_ = new ui::FlatButton(QString(), header);
  swap_->setObjectName(QStringLiteral("cardEditorSwap"));
  swap_->setTextColor(Qt::white);
  swap_->setTextFont(recallFont(13, 600));
  swap_->setCornerRadius(8);
  swap_->setPadding(7, 12);
  swap_->setFixedHeight(32);
  connect(swap_, &ui::FlatButton::clicked, this, &CardEditorScreen::swapSides);
  headerRow->addWidget(swap_);
  col->addWidget(header);

  auto* stackHost = new QWidget(panel);
  sides_ = new QStackedLayout(stackHost);
  // Builds one page: toolbar, a one-pixel rule, then the editor, which takes the remaining height.
  // The editor is returned and the toolbar comes back through bar, so a single call fills both
  // members of a side. The lambda captures locals by reference and may only be used inside this
  // constructor.
  auto side = [&](const QString& stored, const QString& placeholder, const char* name, CardFormatToolbar*& bar) {
    auto* page = new QWidget(stackHost);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* editor = new CardContentEditor(page);
    editor->setObjectName(QString::fromLatin1(name));
    editor->setPlaceholderText(placeholder);
    if (!stored.isEmpty()) editor->setContent(stored);
    editor->document()->setDocumentMargin(16);
    bar = new CardFormatToolbar(editor, page);
    bar->setObjectName(QString::fromLatin1(name) + QStringLiteral("Toolbar"));
    // Both toolbars share this handler; it needs no side argument because insertImageEmbeds() asks
    // for the shown editor when the pictures are ready.
    connect(bar, &CardFormatToolbar::imageRequested, this, [this] { insertPickedImages(); });
    v->addWidget(bar);
    auto* rule = new QWidget(page);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: rgba(255,255,255,20);"));
    v->addWidget(rule);
    v->addWidget(editor, 1);
    sides_->addWidget(page);
    return editor;
  };
  // The order of these two calls fixes the page indexes: front becomes 0 and back becomes 1, which
  // showSide() relies on.
  front_ = side(card_ ? card_->frontContent() : QString(), QStringLiteral("Type front content here..."), "cardFrontEditor", frontBar_);
  back_ = side(card_ ? card_->backContent() : QString(), QStringLiteral("Type back content here..."), "cardBackEditor", backBar_);
  col->addWidget(stackHost, 1);

  column()->setContentsMargins(12, 4, 12, 12);
  column()->addWidget(panel, 1);
  // Comes after both pages and the header widgets exist, since showSide() writes to all of them.
  showSide();
  // Focus waits until after a frame and is skipped when the screen is not visible by then.
  ui::postFrame(this, [this] {
    if (isVisible()) front_->setFocus();
  });
}

// Brings everything that depends on the side into line with showingFront_. It changes neither the
// flag nor the focus, so a caller sets the flag first and moves the focus afterwards.
void CardEditorScreen::showSide() {
  const QColor colour = showingFront_ ? kRecallBlue : kRecallOrange;
  // header_ is held as a plain QWidget because its class is local to this source file; the cast
  // holds as long as the constructor assigns nothing but a CardEditorHeader.
  static_cast<CardEditorHeader*>(header_)->tint = colour;
  header_->update();
  sideLabel_->setText(showingFront_ ? QStringLiteral("FRONT") : QStringLiteral("BACK"));
  sideLabel_->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(colour.name()));
  swap_->setText(showingFront_ ? QStringLiteral("\u21C4  Swap to Back") : QStringLiteral("\u21C4  Swap to Front"));
  swap_->setFill(colour);
  sides_->setCurrentIndex(showingFront_ ? 0 : 1);
}

void CardEditorScreen::swapSides() {
  showingFront_ = !showingFront_;
  showSide();
  // Without this the focus would not follow to the page now on top, and typing would not reach it.
  if (isVisible()) shownEditor()->setFocus();
}

// Takes the focus from both editors, then from whatever else inside this screen still holds it,
// such as a button, and finally asks the platform's input method to close. Focus outside this
// screen is left alone.
void CardEditorScreen::hideEditorKeyboard() {
  front_->clearFocus();
  back_->clearFocus();
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
  if (QInputMethod* im = QGuiApplication::inputMethod()) im->hide();
}

// A hide event also comes when the screen is only covered or its window is hidden; as long as it
// is still mounted, the focus is kept.
void CardEditorScreen::hideEvent(QHideEvent* event) {
  RecallPage::hideEvent(event);
  if (!ui::isMounted(this)) hideEditorKeyboard();  // left by the back action
}

bool CardEditorScreen::save() {
  hideEditorKeyboard();
  // Both sides must be empty for the write to be skipped; a card with text on one side alone is
  // stored. Emptying both sides of an existing card therefore leaves its stored content as it was.
  const bool empty = isEmptyCardDocument(*front_->document()) && isEmptyCardDocument(*back_->document());
  if (!empty) {
    const QString front = front_->content(), back = back_->content();
    try {
      if (card_)
        recall_.saveCard(card_->withContent(front, back));
      else
        recall_.addCard(deckId_, front, back);
    } catch (const std::exception& e) {
      // The card is not stored: say so and keep everything the user wrote.
      ui::showSnack(this, QStringLiteral("Failed to save: ") + recallErrorText(e));
      return false;
    }
  }
  // Reached after a successful write or with nothing to write. The failure path has returned
  // already, so the route is never popped over unsaved text.
  if (auto* nav = Navigator::of(this)) nav->popRouteOf(this);
  return true;
}

// Starts the coroutine without waiting for it. The task is dropped, so pickAndInsertImages() has
// to catch and log its own failures.
void CardEditorScreen::insertPickedImages() { (void)pickAndInsertImages(); }

// Several pictures are stored and inserted straight away; a single one is handed to the image
// editor, and the rest of the work happens in that editor's callback after this coroutine has
// ended.
QCoro::Task<void> CardEditorScreen::pickAndInsertImages() {
  // The screen can be destroyed while the picker is open. The QPointer turns null then, and it has
  // to be tested before any member is used after the await.
  QPointer<CardEditorScreen> self(this);
  PickedImages picked;
  try {
    picked = co_await pickCardImages(this, /*multiple=*/true);
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Picking card pictures failed: "), e);
    co_return;
  }
  if (picked.isEmpty() || !self || !ui::isMounted(this)) co_return;
  if (picked.size() > 1) {
    QStringList refs;
    try {
      // All references are gathered before the document is touched, so a failure on the third of
      // five pictures inserts none of them.
      for (const QString& path : picked.paths()) refs.append(saveCardImageFile(path));
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Storing card pictures failed: "), e);
      co_return;
    }
    insertImageEmbeds(refs);
    co_return;
  }
  // Exactly one picture: it goes through the image editor on its way in (the
  // copy stays until the editor is done with it).
  auto kept = std::make_shared<PickedImages>(std::move(picked));
  // The shared pointer is captured by the callback below, which keeps the picked copy alive after
  // this coroutine returns.
  const QString path = kept->first();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    debugLine(QStringLiteral("Reading the picked picture failed: ") + file.errorString());
    co_return;
  }
  const QByteArray bytes = file.readAll();
  file.close();
  // With a value, the edited bytes are stored as a new PNG; without one, the picked file is stored
  // unchanged. In both cases the picture is then inserted.
  openCardImageEditor(this, bytes, [self, kept](std::optional<QByteArray> edited) {
    const QString path = kept->first();
    if (!self || !ui::isMounted(self)) return;
    QString ref;
    try {
      ref = edited ? saveDownloadedImage(QStringLiteral("png"),
                                         [&](const QString& target) {
                                           QFile out(target);
                                           // A short write counts as a failure too, so a truncated
                                           // picture never gets a reference in the card.
                                           if (!out.open(QIODevice::WriteOnly) || out.write(*edited) != edited->size())
                                             throw AppError(QStringLiteral("Could not write the edited picture: ") + out.errorString());
                                         })
                   : saveCardImageFile(path);
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Storing the card picture failed: "), e);
      return;
    }
    // Given up only after storing, because the branch without an edit still reads the picked file.
    kept->discard();
    self->insertImageEmbeds({ref});
  });
}

// Works on cursors of its own and sets the editor's caret at the end. For the text "hello" with 1
// to 3 selected and two pictures: the first replaces "el" at 1, the second goes in at 2, and the
// caret ends at 3.
void CardEditorScreen::insertImageEmbeds(const QStringList& references) {
  if (references.isEmpty()) return;
  CardContentEditor* editor = shownEditor();
  QTextCursor sel = editor->textCursor();
  QTextDocument* doc = editor->document();
  // Qt counts the closing paragraph separator as a character: "hello" has a count of 6, so 5 is
  // the last valid position, and an empty document gives 0.
  const int docEnd = doc->characterCount() - 1;  // before the final line break
  int index = sel.anchor();
  int length = sel.position() > sel.anchor() ? sel.position() - sel.anchor() : 0;  // only a forward selection is replaced
  index = std::clamp(index, 0, docEnd);
  QTextCursor c(doc);
  // One edit block makes the whole batch a single undo step.
  c.beginEditBlock();
  for (const QString& ref : references) {
    c.setPosition(index);
    if (length > 0) c.setPosition(std::min(index + length, docEnd), QTextCursor::KeepAnchor);
    insertEmbed(c, Map{{"image", ref.toStdString()}});
    // Only the first picture may replace the selection; a length kept for the second would swallow
    // the text behind it. The index moves by one because an embed takes one character.
    length = 0;
    ++index;
  }
  c.endEditBlock();
  QTextCursor caret(doc);
  // Clamped against the new count, as the document's length has changed since docEnd was taken.
  caret.setPosition(std::min(index, doc->characterCount() - 1));
  editor->setTextCursor(caret);
}

}  // namespace orv::flashcards
