// The review screens as a user meets them: a deck reviewed through the screen
// (each rating, a flip by swipe, timer mode expiring to Again) and the global
// review ending with "All Done!".
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <cmath>

#include "app/MainWindow.h"
#include "common/ui/Navigator.h"
#include "common/ui/Widgets.h"
#include "flashcards/CardContent.h"
#include "flashcards/CardImages.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/ui/CardFlipView.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ui/ReviewScreen.h"
#include "flashcards/ReviewScreenFixture.h"

using namespace orv;
using namespace orv::flashcards;

using orv::test::ReviewScreenTest;

// Each of the three cards leaves the screen in another way: rated Good, graded by the countdown,
// and rated Easy. The title and the day's review count are checked along the way.
TEST_F(ReviewScreenTest, ADeckIsReviewedThroughTheScreen) {
  const Deck deck = seedDeck(3);
  auto* screen = new ReviewScreen(*recall_, /*cram=*/false);
  nav_->push(screen, QStringLiteral("ReviewScreen"));
  nav_->finishTransitionsForTests();
  test::processEvents();
  EXPECT_EQ(title(screen), QStringLiteral("1 / 3"));
  EXPECT_TRUE(find<QWidget>(screen, "countdownBar")->isVisible());
  EXPECT_EQ(screen->frontText(), QStringLiteral("Question 1"));

  find<ui::FlatButton>(screen, "showAnswerButton")->click();
  test::processEvents();
  EXPECT_TRUE(screen->session().showingAnswer());
  EXPECT_TRUE(find<QWidget>(screen, "ratingGood")->isVisible());
  EXPECT_EQ((QStringList{screen->ratingLabel(Rating::Again), screen->ratingLabel(Rating::Hard), screen->ratingLabel(Rating::Good)}),
            (QStringList{QStringLiteral("1m"), QStringLiteral("5m"), QStringLiteral("10m")}));
  EXPECT_TRUE(screen->ratingLabel(Rating::Easy).endsWith(QLatin1Char('d')));  // 16 days, fuzzed
  find<ui::FlatButton>(screen, "flipToQuestionButton")->click();
  EXPECT_FALSE(screen->session().showingAnswer());
  // The swipe covers 160 px in about 20 ms. It also leaves the answer showing, which the rating
  // below needs in order to be accepted.
  swipe(screen->card());  // a fast swipe shows the answer again
  EXPECT_TRUE(screen->session().showingAnswer());

  screen->session().rate(Rating::Good);
  // A rating is stored at once, but the next card comes up only when the flip back has ended.
  // Without this step the title would still read "1 / 3".
  settle();
  EXPECT_EQ(title(screen), QStringLiteral("2 / 3"));
  EXPECT_EQ(screen->frontText(), QStringLiteral("Question 2"));
  EXPECT_EQ(recall_->dailyReviews(), 1);

  // Timer mode: the unanswered card is graded Again when its minute runs out.
  clock_->advance(60000);
  // The expiry grades the card and starts the same flip back as a tap, so it needs the same wait.
  settle();
  EXPECT_EQ(title(screen), QStringLiteral("3 / 3"));
  EXPECT_EQ(recall_->dailyReviews(), 2);

  screen->session().showAnswer();
  screen->session().rate(Rating::Easy);
  settle();
  EXPECT_TRUE(find<QWidget>(screen, "congratulations")->isVisible());
  EXPECT_EQ(find<QLabel>(screen, "finishedText")->text(), QStringLiteral("You have finished this deck for now."));
  // Loads the deck again to look at the cards as they are after the run. All three must have a
  // last review, the one graded by the countdown included.
  recall_->loadDeckCards(deck.id);
  int reviewed = 0;
  for (const FlashCard& c : recall_->deckCards()) reviewed += c.lastReview() ? 1 : 0;
  EXPECT_EQ(reviewed, 3);
}

TEST_F(ReviewScreenTest, TheGlobalReviewEndsWithAllDoneAndItsEndAction) {
  seedDeck(2);
  int finished = 0;
  auto* screen = new GlobalReviewScreen(*recall_, [&] { ++finished; });
  nav_->push(screen, QStringLiteral("GlobalReviewScreen"));
  nav_->finishTransitionsForTests();
  // The global queue is not filled by the time push() returns, so the title and the ratings have
  // to wait for it.
  ASSERT_TRUE(test::waitUntil([&] { return !screen->session().queue().empty(); }));
  EXPECT_EQ(title(screen), QStringLiteral("Global Review (1/2)"));
  for (int i = 0; i < 2; ++i) {
    screen->session().showAnswer();
    screen->session().rate(Rating::Good);
    settle();
  }
  QWidget* dialog = nullptr;
  // The condition assigns the pointer while it waits, so the dialog is ready to use afterwards.
  // The search starts at the navigator's window, as the dialog need not be a child of the review
  // screen.
  ASSERT_TRUE(test::waitUntil([&] { return (dialog = nav_->window()->findChild<QWidget*>(QStringLiteral("allDoneDialog"))); }));
  // Reaching the last card is not enough: the end action runs only after the dialog's button is
  // pressed.
  EXPECT_EQ(finished, 0);
  find<ui::FlatButton>(dialog, "awesomeButton")->click();
  // Depth 1 is the root page alone, so the review has closed itself and the action has run exactly
  // once.
  EXPECT_TRUE(test::waitUntil([&] { return finished == 1 && nav_->depth() == 1; }));
}

TEST_F(ReviewScreenTest, WithNothingDueTheGlobalReviewEndsAtOnceAndClosingDoesNotEnd) {
  int finished = 0;
  // The store has no cards yet, so the end action comes without any rating or button.
  nav_->push(new GlobalReviewScreen(*recall_, [&] { ++finished; }), QStringLiteral("GlobalReviewScreen"));
  EXPECT_TRUE(test::waitUntil([&] { return finished == 1; }));

  seedDeck(2);
  // Both screens count into this variable. Starting again from 0 lets the last check speak for the
  // second screen only.
  finished = 0;
  auto* screen = new GlobalReviewScreen(*recall_, [&] { ++finished; });
  nav_->push(screen, QStringLiteral("GlobalReviewScreen"));
  nav_->finishTransitionsForTests();
  ASSERT_TRUE(test::waitUntil([&] { return !screen->session().queue().empty(); }));
  find<QWidget>(screen, "reviewLeave")->setFocus();
  // The lookup gives a plain QWidget, which has no click() to call, so the slot is invoked by its
  // name.
  QMetaObject::invokeMethod(find<QWidget>(screen, "reviewLeave"), "click");
  EXPECT_TRUE(test::waitUntil([&] { return nav_->depth() == 1; }));
  EXPECT_EQ(finished, 0);
}

TEST_F(ReviewScreenTest, AFaceWithAPictureAfterItsTextIsAsTallAsItsContent) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("bone.png"));
  // 800 by 500 is the 8:5 shape that the expected height below is worked out from. A picture of
  // another shape would need another factor there.
  QImage bone(800, 500, QImage::Format_RGB32);
  bone.fill(QColor(0x1B, 0x5E, 0x20));
  ASSERT_TRUE(bone.save(file));
  const QString ref = saveCardImageFile(file);
  const Deck d = recall_->createDeck(QStringLiteral("Anatomy"));
  struct Case {
    const char* what;
    QString front;
    int textLines, pictures;
    bool scrolls;
  };
  // Here %1 becomes the picture's reference. In the fronts below, %1 stands for this whole insert,
  // and arg() fills every place with that number, so the last case gets its two pictures from one
  // call.
  const QString picture = QStringLiteral(R"({"insert":{"image":"%1"}})").arg(ref);
  const std::vector<Case> cases = {
      {"text, then the picture", QStringLiteral(R"([{"insert":"Which bone is this?\n"},%1,{"insert":"\n"}])").arg(picture), 1, 1, false},
      // As the card editor writes a picture put in after the typed text: on the text's line.
      {"text and the picture on one line", QStringLiteral(R"([{"insert":"Which joint is this?"},%1,{"insert":"\n"}])").arg(picture), 1, 1, false},
      {"the picture, then text", QStringLiteral(R"([%1,{"insert":"\nName it.\n"}])").arg(picture), 1, 1, false},
      {"more than the face holds", QStringLiteral(R"([{"insert":"Which bones?\n"},%1,{"insert":"\n"},%1,{"insert":"\n"}])").arg(picture), 1, 2, true},
  };
  for (const Case& c : cases) recall_->addCard(d.id, c.front, QStringLiteral("Answer"));
  recall_->loadDeckCards(d.id);
  // Cram takes the whole deck, so all four fronts come up in one run.
  auto* screen = new ReviewScreen(*recall_, /*cram=*/true);
  nav_->push(screen, QStringLiteral("ReviewScreen"));
  nav_->finishTransitionsForTests();
  test::processEvents();
  for (size_t i = 0; i < cases.size(); ++i) {
    // Cram order is random: find the case by the shown front.
    const QString shown = screen->frontText();
    // Works because the four fronts have different words. Trimming removes the line breaks around
    // the text and the picture, which would otherwise spoil the comparison.
    const auto it = std::find_if(cases.begin(), cases.end(), [&](const Case& c) {
      return contentPlainText(c.front).trimmed() == shown;
    });
    ASSERT_NE(it, cases.end()) << shown.toStdString();
    SCOPED_TRACE(it->what);
    auto* face = static_cast<CardFlipView*>(screen->card())->front();
    auto* view = face->findChild<QTextEdit*>(QStringLiteral("cardText"));
    auto* scroll = face->findChild<QScrollArea*>();
    ASSERT_TRUE(view && scroll);
    // The face is as tall as its lines and pictures (each picture fitted to the
    // width, 8:5): no empty band beside the text or under the picture.
    QTextDocument* doc = view->document();
    // The picture fills the text width less both margins and 4 px. With a width of 412 and a
    // margin of 4 that is 400 px, and so 250 px of height.
    const qreal pictureHeight = (doc->textWidth() - 2 * doc->documentMargin() - 4) * 5 / 8;
    const qreal expected = it->textLines * QFontMetricsF(view->font()).lineSpacing() + it->pictures * pictureHeight +
                           2 * doc->documentMargin();
    // Allows 8 px for each line and picture: 16 px for one of each, 24 px for a line with two
    // pictures. An empty band as tall as a picture is far beyond that.
    EXPECT_NEAR(doc->size().height(), expected, 8 * (it->textLines + it->pictures));
    EXPECT_NEAR(view->height(), doc->size().height(), 4) << "the text box ends where its content ends";
    QScrollBar* bar = scroll->verticalScrollBar();
    // Only the front with two pictures may be taller than the face. A bar on one of the others
    // would mean its content was measured too tall.
    EXPECT_EQ(bar->isVisible(), it->scrolls);
    if (it->scrolls) {
      EXPECT_EQ(bar->width(), 8) << "the app's thin scrollbar";
    }
    find<ui::FlatButton>(screen, "showAnswerButton")->click();
    // In cram the answer side offers "nextCardButton" to move on. The flip must then settle before
    // the next pass reads the new front.
    find<ui::FlatButton>(screen, "nextCardButton")->click();
    settle();
  }
}
