// The lock-in screen in a real (offscreen) window: the choice view, the wait
// countdown ending in an unlock request, the card review with its cycling
// queue, edits and deletes, and the study session a completed review logs.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include "app/AppHolders.h"
#include "common/ui/ScreenGuard.h"

#include "common/ui/AppContext.h"
#include "app/MainWindow.h"
#include "common/ui/Navigator.h"
#include "common/ui/GradientPage.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "flashcards/CardContent.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ui/CardEditorScreen.h"
#include "flashcards/ui/CardFlipView.h"
#include "flashcards/ui/CardRichText.h"
#include "flashcards/ui/DeckScreen.h"
#include "lockin/LockInProvider.h"
#include "lockin/LockInReview.h"
#include "lockin/ui/LockInScreen.h"
#include "platform/lockin/LockInPlatform.h"
#include "studylog/StudyDataProvider.h"
#include "support/TestSupport.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

class LockInScreenPlatform final : public lockin::LockInPlatform {
 public:
  bool grant = false;
  int requests = 0;
  QCoro::Task<lockin::LockInStatus> queryLockStatus() override { co_return lockin::LockInStatus{}; }
  QCoro::Task<bool> requestUnlock(int) override {
    ++requests;
    co_return grant;
  }
};

class LockInScreenTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    context_ = std::make_unique<AppHolders>();
    lockIn_ = std::make_unique<LockInProvider>(LockInProvider::Services{prefs_.get(), &platform_});
    // The provider loads asynchronously. Opening a screen before it has finished would let the
    // test run against settings that are not there yet.
    ASSERT_TRUE(test::waitUntil([&] { return lockIn_->loaded(); }));
    window_ = std::make_unique<MainWindow>();
    window_->resize(1000, 800);
    window_->setRootView(new ui::GradientPage);
    window_->show();
  }
  // The window owns the screens, and those hold raw pointers to the lock-in provider and the
  // holders' services, so it has to be destroyed before both.
  void TearDown() override {
    window_.reset();
    lockIn_.reset();
    context_.reset();
    ProfileTest::TearDown();
  }
  RecallProvider& recall() { return context_->recall(); }
  // Pushes a new screen and lets the navigator finish, so the caller gets one that is ready to
  // query. Without logStudy the screen receives a null study log.
  LockInScreen* open(bool logStudy = false) {
    auto* screen = new LockInScreen({lockIn_.get(), &recall(), logStudy ? &context_->studyData() : nullptr, clock_.get()});
    window_->navigator()->push(screen, QStringLiteral("LockInScreen"), Navigator::Transition::None);
    window_->navigator()->finishTransitionsForTests();
    test::processEvents();
    return screen;
  }
  // Finds a widget by object name, passing over hidden ones and those no longer mounted, since a
  // screen may keep several views under one window. Returns null if none qualifies, which lets the
  // tests check that an option is absent.
  template <class T = QWidget>
  T* visible(const char* name) const {
    for (T* w : window_->findChildren<T*>(QString::fromLatin1(name)))
      if (w->isVisibleTo(window_.get()) && ui::isMounted(w)) return w;
    return nullptr;
  }
  // Makes one deck whose cards read Q1/A1, Q2/A2 and so on, so the front text tells which card is
  // shown.
  void seedCards(int n) {
    const Deck d = recall().createDeck(QStringLiteral("Lock"));
    for (int i = 1; i <= n; ++i)
      recall().addCard(d.id, plainTextContent(QStringLiteral("Q%1").arg(i)), plainTextContent(QStringLiteral("A%1").arg(i)));
  }
  // Steps the clock one second at a time instead of in one jump, so a countdown meets every second
  // in turn, then handles the events this caused.
  void seconds(int n) {
    for (int i = 0; i < n; ++i) clock_->advance(1000);
    test::processEvents();
  }
  // Gives an empty string while there is no overlay host or no snack bar, so it can be polled
  // until a message appears.
  QString snackText() const {
    auto* host = ui::OverlayHost::find(window_.get());
    return host && host->snack() ? host->snack()->text() : QString();
  }

  // Declared before the provider that points to it: members are destroyed in reverse order, so the
  // platform outlives its user.
  LockInScreenPlatform platform_;
  std::unique_ptr<AppContext> context_;
  std::unique_ptr<LockInProvider> lockIn_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace

TEST(LockInFormatTest, WaitsAndCountdownsReadAsTheScreenWritesThem) {
  // Exact multiples of 60 read as minutes, with a singular for one; other values stay in seconds.
  // So 120 gives "2 minutes" but 90 gives "90 seconds", and 0 is not turned into minutes.
  const std::pair<int, const char*> waits[] = {{45, "45 seconds"}, {60, "1 minute"}, {90, "90 seconds"}, {120, "2 minutes"}, {0, "0 seconds"}};
  for (const auto& [s, text] : waits) EXPECT_EQ(formatWait(s), QString::fromLatin1(text)) << s;
  // Minutes are not padded but seconds take two digits: 65 is one minute and 5 seconds, hence
  // "1:05".
  const std::pair<int, const char*> clocks[] = {{65, "1:05"}, {600, "10:00"}, {1, "0:01"}, {0, "0:00"}};
  for (const auto& [s, text] : clocks) EXPECT_EQ(formatCountdown(s), QString::fromLatin1(text)) << s;
}

TEST_F(LockInScreenTest, WithoutCardsOnlyTheWaitIsOfferedAndItsEndAsksForTheUnlock) {
  LockInScreen* screen = open();
  EXPECT_FALSE(screen->checkingReview());
  // The wait here is 60 seconds, which the invitation words as "1 minute"; the tick counts below
  // depend on it.
  EXPECT_EQ(visible<QLabel>("lockInInvitation")->text(), QStringLiteral("Earn your apps back with a focused 1 minute."));
  EXPECT_FALSE(visible<QWidget>("reviewOption"));
  ASSERT_TRUE(visible<QWidget>("waitOption"));

  screen->enterStudyMode();
  EXPECT_EQ(visible<QLabel>("lockInCountdown")->text(), QStringLiteral("1:00"));
  EXPECT_FALSE(visible<QWidget>("reviewInsteadButton"));
  // Stops one tick short of the end, to show that no request goes out early.
  seconds(59);
  EXPECT_EQ(visible<QLabel>("lockInCountdown")->text(), QStringLiteral("0:01"));
  EXPECT_EQ(platform_.requests, 0);
  seconds(1);  // the 60th tick ends it
  // The request is a coroutine and its outcome may show up only after more events, so the test
  // waits for the message before it looks at the state.
  ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }));
  EXPECT_EQ(platform_.requests, 1);
  EXPECT_EQ(snackText(), QStringLiteral("Could not unlock. Try again."));  // refused: the screen stays
  EXPECT_FALSE(screen->unlocking());
  EXPECT_EQ(screen->mode(), LockInScreen::Mode::Study);
  EXPECT_EQ(screen->countdownRemaining(), 0);

  // "Cancel Timer" goes back to the choice; a granted unlock closes the screen.
  visible<QToolButton>("cancelStudyTimer")->click();
  EXPECT_EQ(screen->mode(), LockInScreen::Mode::Choose);
  platform_.grant = true;
  // Entering study mode again starts a full wait, although the last one had run down to 0, so
  // another 60 seconds are needed.
  screen->enterStudyMode();
  seconds(60);
  // A depth of 1 means that only the root page is left, so the lock-in screen has been popped.
  ASSERT_TRUE(test::waitUntil([&] { return window_->navigator()->depth() == 1; }));
}

TEST_F(LockInScreenTest, AReviewCyclesItsCardsAndACompletedOneIsLoggedAsStudy) {
  seedCards(2);
  LockInScreen* screen = open(/*logStudy=*/true);
  ASSERT_TRUE(screen->reviewAvailable());
  ASSERT_TRUE(visible<QWidget>("reviewOption"));
  screen->startReview();
  ASSERT_EQ(screen->mode(), LockInScreen::Mode::Review);
  // The same pointer is used after each rating, so the test also relies on the screen updating
  // this view in place when the card changes.
  auto* view = visible<FlashCardView>("flashCardView");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->frontText(), QStringLiteral("Q1"));
  EXPECT_FALSE(view->showsBack());
  visible<ui::FlatButton>("lockInShowAnswer")->click();
  EXPECT_TRUE(screen->review().showAnswer());
  visible<ui::FlatButton>("lockInRateGood")->click();
  // One second is enough to get past the 600 ms pause after a rating. It also uses up review time,
  // which is why 58 seconds remain after two of these steps.
  seconds(1);
  EXPECT_EQ(visible<QLabel>("reviewedCount")->text(), QStringLiteral("1 reviewed"));
  EXPECT_EQ(view->frontText(), QStringLiteral("Q2"));
  // Turns the card through the review object instead of the button; the rating buttons must follow
  // that state as well.
  screen->review().setShowAnswer(true);
  visible<ui::FlatButton>("lockInRateEasy")->click();
  seconds(1);
  EXPECT_EQ(view->frontText(), QStringLiteral("Q1"));  // the queue repeats
  EXPECT_EQ(recall().dailyReviews(), 2);

  seconds(58);  // the 60th second ends the review: the study time is logged first
  ASSERT_TRUE(test::waitUntil([&] { return platform_.requests == 1; }));
  const QList<StudySession>& sessions = context_->studyData().sessions();
  ASSERT_TRUE(test::waitUntil([&] { return !context_->studyData().sessions().isEmpty(); }));
  const StudySession& logged = sessions.back();
  EXPECT_EQ(logged.subjectId, QStringLiteral("orvane_recall"));
  // The clock moved 1 + 1 + 58 = 60 seconds during the review; the tolerance allows one second
  // either way.
  EXPECT_NEAR(double(logged.durationSeconds), 60.0, 1.0);
  EXPECT_FALSE(logged.isManual);
}

TEST_F(LockInScreenTest, EditingAndDeletingTheShownCardAndCancellingLogNothing) {
  seedCards(1);
  LockInScreen* screen = open(/*logStudy=*/true);
  screen->startReview();
  auto* view = visible<FlashCardView>("flashCardView");
  ASSERT_TRUE(view);
  // Edit: the card as stored after the editor takes its place.
  screen->editCurrentCard();
  window_->navigator()->finishTransitionsForTests();
  auto* editor = visible<CardEditorScreen>("cardEditorScreen");
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->titleLabel()->text(), QStringLiteral("Edit Card"));
  editor->frontEditor()->setContent(plainTextContent(QStringLiteral("Q1 edited")));
  ASSERT_TRUE(editor->save());
  window_->navigator()->finishTransitionsForTests();
  test::processEvents();
  // The view fetched before the edit now shows the new text, so saving in the editor reached the
  // running review.
  EXPECT_EQ(view->frontText(), QStringLiteral("Q1 edited"));
  // Delete the only card: the wait begins afresh and nothing is logged.
  seconds(10);
  screen->deleteCurrentCard();
  ASSERT_TRUE(visible<ui::FlatButton>("confirmDelete"));
  visible<ui::FlatButton>("confirmDelete")->click();
  test::processEvents();
  EXPECT_EQ(screen->mode(), LockInScreen::Mode::Study);
  // Ten seconds of review had already passed, yet the full 60 are back: time spent reviewing does
  // not shorten the wait that follows a deletion.
  EXPECT_EQ(screen->countdownRemaining(), 60);
  EXPECT_TRUE(recall().getReviewQueue(5).empty());
  visible<QToolButton>("cancelStudyTimer")->click();
  // Twice the length of the wait, so a timer that survived the cancel would have asked for an
  // unlock by now.
  seconds(120);
  EXPECT_EQ(platform_.requests, 0);
  EXPECT_TRUE(context_->studyData().sessions().isEmpty());
}

TEST_F(LockInScreenTest, TheCardViewAnimatesASideChangeButNotANewCard) {
  seedCards(2);
  // Taken from the queue, so cards[0] is Q1 and cards[1] is Q2, two different cards for the view
  // to tell apart.
  const std::vector<FlashCard> cards = recall().getReviewQueue(2);
  int flips = 0;
  FlashCardView view({cards[0], /*showBack=*/true, [&] { ++flips; }, nullptr, nullptr});
  view.resize(500, 400);
  view.show();
  EXPECT_TRUE(view.showsBack());  // at once, without animation
  EXPECT_FALSE(view.animating());
  // Same card, other side: this is the case that animates. The faces built for the card are used
  // again, so the build count stays at 1.
  view.setInputs({cards[0], false, [&] { ++flips; }, nullptr, nullptr});
  EXPECT_TRUE(view.animating());
  EXPECT_EQ(view.facesBuilt(), 1);
  ASSERT_TRUE(test::waitUntil([&] { return !view.animating(); }, 10000));  // 600 ms, longer on a busy machine
  EXPECT_FALSE(view.showsBack());
  // Another card replaces the content at once. Animating here would turn from one card's face to a
  // different card's, so the faces are built anew and the count goes to 2.
  view.setInputs({cards[1], false, [&] { ++flips; }, nullptr, nullptr});
  EXPECT_FALSE(view.animating());
  EXPECT_EQ(view.facesBuilt(), 2);
  EXPECT_EQ(view.frontText(), QStringLiteral("Q2"));
  // A fast horizontal drag asks the owner to flip; a tap does not.
  QWidget* card = view.flipView();
  // Moves 160 pixels to the right with a 20 ms delay before the release, which is quick enough to
  // count as a swipe.
  QTest::mousePress(card, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(260, 100), 20);
  EXPECT_EQ(flips, 1);
  QTest::qWait(600);  // not a double click
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_EQ(flips, 1);
  EXPECT_FALSE(view.showsBack());  // the view never flips itself
}
