// The deck screen at thousands of cards and the review and its sheet from the
// keyboard: only the tiles in view exist, a change remakes only its tile and
// nothing below a review changes until it closes; Tab walks the cards past
// the tiles made so far; Space/Enter show the answer, 1 to 4 rate; the timer
// settings sheet is drawn opaque and works from the keyboard.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTextDocument>
#include <QToolButton>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ReviewScreenFixture.h"
#include "flashcards/ui/CardEditorScreen.h"
#include "flashcards/ui/CardRichText.h"
#include "flashcards/ui/DeckScreen.h"
#include "flashcards/ui/ReviewScreen.h"
#include "platform/prefs/Preferences.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

class RecallKeyboardTest : public test::ReviewScreenTest {
 protected:
  void SetUp() override {
    ReviewScreenTest::SetUp();
    nav_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav_.get()));
  }
  // A deck of count new cards, stored in one go.
  Deck bigDeck(int count) {
    const Deck d = recall_->createDeck(QStringLiteral("Anatomy"));
    std::vector<FlashCard> cards;
    for (int i = 0; i < count; ++i)
      cards.push_back(FlashCard::createCard(QStringLiteral("c%1").arg(i, 5, 10, QLatin1Char('0')), d.id,
                                            QStringLiteral(R"([{"insert":"Question %1\n"}])").arg(i),
                                            QStringLiteral(R"([{"insert":"Answer %1\n"}])").arg(i)));
    db_->saveCards(cards);
    return d;
  }
  DeckScreen* openDeck(const Deck& d) {
    auto* screen = new DeckScreen(*recall_, d);
    nav_->push(screen, QStringLiteral("DeckScreen"), Navigator::Transition::None);
    nav_->finishTransitionsForTests();
    test::processEvents();
    test::processEvents();
    return screen;
  }
  static CardTile* tileOf(DeckScreen* screen, int index) {
    for (CardTile* t : screen->cardList()->tiles())
      if (t->property("cardIndex").toInt() == index) return t;
    return nullptr;
  }
};

TEST_F(RecallKeyboardTest, AThousandsCardDeckMakesOnlyTheTilesInViewAndRemakesOnlyAChangedOne) {
  const Deck d = bigDeck(3000);
  DeckScreen* screen = openDeck(d);
  CardTileList* list = screen->cardList();
  ASSERT_EQ(list->count(), 3000);
  const int made = int(list->tiles().size());
  EXPECT_GT(made, 3);
  EXPECT_LT(made, 80);
  EXPECT_EQ(find<QWidget>(screen, "reviewButton")->property("active").toBool(), true);

  // Saving one card remakes its tile only.
  QPointer<CardTile> first = tileOf(screen, 0), second = tileOf(screen, 1);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->due());
  FlashCard changed = first->card();
  recall_->saveCard(changed.withContent(QStringLiteral(R"([{"insert":"Edited question\n"}])"), changed.backContent()));
  test::processEvents();
  EXPECT_TRUE(second);
  EXPECT_EQ(tileOf(screen, 1), second.data());
  ASSERT_TRUE(tileOf(screen, 0));
  EXPECT_EQ(tileOf(screen, 0)->headerText(), QStringLiteral("Edited question"));

  // A review on top: its ratings change nothing below until it closes.
  auto* review = new ReviewScreen(*recall_, /*cram=*/false);
  nav_->push(review, QStringLiteral("ReviewScreen"), Navigator::Transition::None);
  nav_->finishTransitionsForTests();
  test::processEvents();
  QPointer<CardTile> shownFirst = tileOf(screen, 0);
  for (int i = 0; i < 3; ++i) {
    review->session().showAnswer();
    ASSERT_TRUE(review->session().rate(Rating::Good));
    settle();
  }
  EXPECT_TRUE(shownFirst);
  EXPECT_EQ(tileOf(screen, 0), shownFirst.data());
  EXPECT_TRUE(tileOf(screen, 0)->due());  // still as before the review
  EXPECT_EQ(recall_->deckCards()[0].state(), CardState::Learning);
  nav_->pop();
  nav_->finishTransitionsForTests();
  test::processEvents();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(tileOf(screen, i)) << i;
    EXPECT_FALSE(tileOf(screen, i)->due()) << i;  // rated Good: learning, due in 10 minutes
  }
  EXPECT_EQ(qobject_cast<DeckStatsCard*>(find<QWidget>(screen, "deckStatsCard"))->counts().learning, 3);

  // Scrolled to the end: the last cards' tiles, still only a screenful or so.
  QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
  bar->setValue(bar->maximum());
  test::processEvents();
  EXPECT_TRUE(tileOf(screen, 2999));
  EXPECT_LT(int(list->tiles().size()), 80);
}

TEST_F(RecallKeyboardTest, TabWalksEveryCardInOrderAndEnterOpensIt) {
  const Deck d = bigDeck(400);
  DeckScreen* screen = openDeck(d);
  auto* cram = find<QWidget>(screen, "cramButton");
  ASSERT_TRUE(cram);
  cram->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  auto* tile = qobject_cast<CardTile*>(QApplication::focusWidget());
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->property("cardIndex").toInt(), 0);
  // Far past the tiles made at first; the page scrolls along.
  for (int i = 0; i < 120; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  tile = qobject_cast<CardTile*>(QApplication::focusWidget());
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->property("cardIndex").toInt(), 120);
  EXPECT_EQ(tile->headerText(), QStringLiteral("Question 120"));
  EXPECT_TRUE(tile->visibleRegion().boundingRect().height() > 20);  // scrolled into view
  QTest::keyClick(tile, Qt::Key_Return);
  EXPECT_TRUE(tile->expanded());
  // Into its buttons, then on to the next card.
  QTest::keyClick(tile, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("cardDetailsButton"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("cardEditButton"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  tile = qobject_cast<CardTile*>(QApplication::focusWidget());
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->property("cardIndex").toInt(), 121);
  // Shift+Tab goes back the same way.
  QTest::keyClick(tile, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("cardEditButton"));
}

TEST_F(RecallKeyboardTest, TheReviewGoesBySpaceEnterAndTheKeysOneToFour) {
  prefs_->setBool(QStringLiteral("recall_timer_mode"), false);
  seedDeck(3);
  auto* screen = new ReviewScreen(*recall_, /*cram=*/false);
  nav_->push(screen, QStringLiteral("ReviewScreen"));
  nav_->finishTransitionsForTests();
  test::processEvents();
  // Each rating shows its key and is reached with Tab.
  for (const auto& [name, key] : {std::pair{"ratingAgain", "1"}, {"ratingHard", "2"}, {"ratingGood", "3"}, {"ratingEasy", "4"}}) {
    auto* b = find<QWidget>(screen, name);
    EXPECT_TRUE(b->focusPolicy() & Qt::TabFocus) << name;
    EXPECT_TRUE(b->toolTip().endsWith(QStringLiteral("(key %1)").arg(QLatin1String(key)))) << name;
  }
  EXPECT_EQ(QApplication::focusWidget(), find<QWidget>(screen, "showAnswerButton"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_TRUE(screen->session().showingAnswer());
  EXPECT_EQ(QApplication::focusWidget(), find<QWidget>(screen, "ratingGood"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_3);
  settle();
  EXPECT_EQ(title(screen), QStringLiteral("2 / 3"));
  EXPECT_EQ(recall_->dailyReviews(), 1);
  EXPECT_EQ(recall_->deckCards()[0].state(), CardState::Learning);

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(screen->session().showingAnswer());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_4);  // during the flip back: ignored
  settle();
  EXPECT_EQ(title(screen), QStringLiteral("3 / 3"));
  EXPECT_EQ(recall_->dailyReviews(), 2);
  // A number on the front rates nothing.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_4);
  EXPECT_EQ(recall_->dailyReviews(), 2);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_4);
  settle();
  EXPECT_TRUE(find<QWidget>(screen, "congratulations")->isVisible());
  EXPECT_EQ(recall_->dailyReviews(), 3);
}

TEST_F(RecallKeyboardTest, TheTimerSettingsSheetIsOpaqueAndWorksFromTheKeyboard) {
  seedDeck(2);
  auto* screen = new ReviewScreen(*recall_, /*cram=*/false);
  nav_->push(screen, QStringLiteral("ReviewScreen"));
  nav_->finishTransitionsForTests();
  test::processEvents();
  screen->openTimerSettings();
  nav_->finishTransitionsForTests();
  QTest::qWait(200);  // the sheet slides in
  QPointer<CardTimerSettingsSheet> sheet =
      nav_->window()->findChild<CardTimerSettingsSheet*>(QStringLiteral("cardTimerSettingsSheet"));
  ASSERT_TRUE(sheet);
  // Its own surface: nothing of the review shows through it.
  QImage drawn(sheet->size(), QImage::Format_ARGB32);
  drawn.fill(Qt::transparent);
  sheet->render(&drawn, QPoint(), QRegion(), QWidget::DrawWindowBackground);
  EXPECT_EQ(drawn.pixelColor(sheet->width() / 2, sheet->height() - 4).alpha(), 255);
  EXPECT_EQ(drawn.pixelColor(8, sheet->height() / 2).alpha(), 255);
  // The first switch has the focus; Space flips it, Tab reaches "Save Settings", Enter saves.
  test::processEvents();
  QWidget* timer = sheet->findChild<QWidget*>(QStringLiteral("timerModeSwitch"));
  ASSERT_EQ(QApplication::focusWidget(), timer);
  QTest::keyClick(timer, Qt::Key_Space);
  EXPECT_FALSE(sheet->edited().timerMode);
  QWidget* at = timer;
  for (int i = 0; i < 4 && at->objectName() != QLatin1String("saveTimerSettings"); ++i) {
    QTest::keyClick(at, Qt::Key_Tab);
    at = QApplication::focusWidget();
  }
  ASSERT_EQ(at->objectName(), QStringLiteral("saveTimerSettings"));
  QTest::keyClick(at, Qt::Key_Return);
  QTest::qWait(250);
  EXPECT_FALSE(prefs_->boolOr(QStringLiteral("recall_timer_mode"), true));
  EXPECT_FALSE(screen->session().settings().timerMode);
  EXPECT_TRUE(!sheet || !ui::isMounted(sheet));  // closed
}

TEST_F(RecallKeyboardTest, TheEditorKeepsTheCaretThroughBoldAndItalicAndOffersTheColours) {
  const Deck d = seedDeck(0);
  auto* editor = new CardEditorScreen(*recall_, d.id, std::nullopt);
  nav_->push(editor, QStringLiteral("CardEditorScreen"), Navigator::Transition::None);
  nav_->finishTransitionsForTests();
  test::processEvents();
  CardContentEditor* front = editor->frontEditor();
  front->setFocus(Qt::OtherFocusReason);
  QTest::keyClicks(front, QStringLiteral("Heart "));
  CardFormatToolbar* bar = editor->shownToolbar();
  for (const char* action : {"bold", "italic"}) {
    QToolButton* b = bar->button(QString::fromLatin1(action));
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(front->hasFocus()) << action;  // the next letters go into the text
    EXPECT_EQ(QApplication::focusWidget(), front) << action;
  }
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("sounds"));
  EXPECT_EQ(front->toPlainText(), QStringLiteral("Heart sounds"));
  QTextCursor end(front->document());
  end.movePosition(QTextCursor::End);
  EXPECT_EQ(end.charFormat().fontWeight(), QFont::Bold);  // "sounds" took both
  EXPECT_TRUE(end.charFormat().fontItalic());

  // Text and highlight colours, as the content format keeps them.
  QMenu* colours = bar->button(QStringLiteral("color"))->menu();
  ASSERT_TRUE(colours);
  EXPECT_EQ(colours->actions().size(), int(cardTextColours().size()) + 1);  // and "Default colour"
  ASSERT_TRUE(bar->button(QStringLiteral("background"))->menu());
  QTextCursor c = front->textCursor();
  c.setPosition(0);
  c.setPosition(5, QTextCursor::KeepAnchor);
  front->setTextCursor(c);
  colours->findChild<QAction*>(QStringLiteral("colour_ff5252"))->trigger();
  bar->applyColour(/*text=*/false, QColor(0xFF, 0xD7, 0x40));
  EXPECT_TRUE(front->hasFocus());
  const QString stored = front->content();
  EXPECT_TRUE(stored.contains(QStringLiteral(R"("color":"#ff5252")"))) << stored.toStdString();
  EXPECT_TRUE(stored.contains(QStringLiteral(R"("background":"#ffd740")"))) << stored.toStdString();
  // The view of the face draws what the editor stored.
  QTextDocument shown;
  setCardContent(shown, stored);
  EXPECT_EQ(cardContentOf(shown), stored);
}

}  // namespace
