/*
 * Drives ReviewSession without a screen, over a real database in the test profile. stored() writes
 * cards in a chosen state, deck() reads them back for the session to start with, and grades are
 * checked by reading the database again. The countdown and the flip back run on clock_, so nothing
 * expires until a test moves it. After a rating or an expiry, 600 ms must pass before the session
 * goes on to the next card or ends.
 */
#include <QRegularExpression>

#include "common/Clock.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ReviewSession.h"
#include "support/TestSupport.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

class ReviewSessionTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    db_ = std::make_unique<RecallDatabase>(RecallDatabase::defaultFilePath());
    recall_ = std::make_unique<RecallProvider>(RecallProvider::Services{prefs_.get(), clock_.get(), nullptr, db_.get(), nullptr});
  }
  void TearDown() override {
    // The provider holds a bare pointer to the database, so it goes first.
    recall_.reset();
    db_.reset();
    ProfileTest::TearDown();
  }
  // Makes a session but doesn't start it, which leaves room to connect to its signals before
  // startWithDeckCards().
  std::unique_ptr<ReviewSession> session(ReviewSession::Mode mode = ReviewSession::Mode::Normal) {
    return std::make_unique<ReviewSession>(ReviewSession::Services{recall_.get(), prefs_.get(), clock_.get()}, mode);
  }
  // A card stored in deck "d".
  FlashCard stored(const QString& id, CardState state, qint64 dueInSeconds, bool reviewed = true) {
    SchedulerCard s;
    s.state = state;
    // Only learning and relearning cards are on a step, here the first one. A card in review has
    // none.
    s.step = state == CardState::Review ? std::nullopt : std::optional<int>(0);
    s.stability = reviewed ? std::optional<double>(5.0) : std::nullopt;
    s.difficulty = reviewed ? std::optional<double>(5.0) : std::nullopt;
    // Counted from the test clock: -60 is a minute overdue, 3600 is due in an hour.
    s.due = clock_->now().toUTC().addSecs(dueInSeconds);
    // A card with no last review, stability or difficulty is a new one.
    if (reviewed) s.lastReview = clock_->now().toUTC().addDays(-5);
    const FlashCard c(id, QStringLiteral("d"), id, id, s);
    db_->saveCard(c);
    return c;
  }
  std::vector<FlashCard> deck() { return db_->getCardsForDeck(QStringLiteral("d")); }
  static QStringList ids(const std::vector<FlashCard>& cards) {
    QStringList out;
    for (const auto& c : cards) out.append(c.id());
    return out;
  }

  std::unique_ptr<RecallDatabase> db_;
  std::unique_ptr<RecallProvider> recall_;
};

}  // namespace

TEST_F(ReviewSessionTest, TheNormalQueueHoldsDueNewAndLearningCardsInDeckOrder) {
  stored(QStringLiteral("future"), CardState::Review, 3600);
  stored(QStringLiteral("learning-soon"), CardState::Learning, 600);
  stored(QStringLiteral("overdue"), CardState::Review, -60);
  stored(QStringLiteral("new"), CardState::Learning, 3600, false);
  stored(QStringLiteral("relearning"), CardState::Relearning, 600);
  auto s = session();
  // Only "future" is left out, a review card due in an hour. "new" is due just as late, and the
  // learning and relearning cards in ten minutes, yet they are queued: the due time holds back
  // review cards alone.
  s->startWithDeckCards(deck());
  EXPECT_EQ(ids(s->queue()), (QStringList{QStringLiteral("learning-soon"), QStringLiteral("overdue"), QStringLiteral("new"),
                                          QStringLiteral("relearning")}));

  auto cram = session(ReviewSession::Mode::Cram);
  cram->startWithDeckCards(deck());
  EXPECT_EQ(cram->queue().size(), 5u);

  // Everything reviewed and due later: the run is over at once.
  db_->deleteDeck(QStringLiteral("d"));
  stored(QStringLiteral("a"), CardState::Review, 3600);
  auto done = session();
  bool finished = false;
  // Connected before the start because the signal comes from within startWithDeckCards(). A
  // connection made afterwards would miss it.
  QObject::connect(done.get(), &ReviewSession::finishedRun, [&] { finished = true; });
  done->startWithDeckCards(deck());
  EXPECT_TRUE(done->finished());
  EXPECT_TRUE(finished);
}

TEST_F(ReviewSessionTest, ATapAppliesItsPreviewOnceAndTheFlipBackIgnoresFurtherInput) {
  stored(QStringLiteral("c1"), CardState::Learning, 0, false);
  stored(QStringLiteral("c2"), CardState::Learning, 0, false);
  auto s = session();
  s->startWithDeckCards(deck());
  EXPECT_FALSE(s->rate(Rating::Good));  // the front is shown: no rating row
  s->showAnswer();
  ASSERT_TRUE(s->previews());
  // Previews follow the order Again, Hard, Good, Easy, so 2 is Good. The copy is taken now to
  // compare with what is stored 20 seconds later.
  const SchedulerCard preview = (*s->previews())[2];
  EXPECT_EQ(s->intervalLabel(Rating::Again), QStringLiteral("1m"));
  EXPECT_EQ(s->intervalLabel(Rating::Hard), QStringLiteral("5m"));
  EXPECT_EQ(s->intervalLabel(Rating::Good), QStringLiteral("10m"));
  // Easy graduates to 16 days, fuzzed to 13..19.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^1[3-9]d$")).match(s->intervalLabel(Rating::Easy)).hasMatch())
      << s->intervalLabel(Rating::Easy).toStdString();

  clock_->advance(20000);  // the user hesitates: the tap still applies what the button showed
  EXPECT_TRUE(s->rate(Rating::Good));
  // Had the tap worked out the interval anew, the due time would be 20 seconds later than the
  // preview's.
  EXPECT_EQ(db_->getCard(QStringLiteral("c1"))->toSchedulerCard().due, preview.due);
  EXPECT_EQ(recall_->dailyReviews(), 1);
  EXPECT_EQ(s->index(), 0);
  EXPECT_FALSE(s->rate(Rating::Easy));  // a second tap during the flip back
  // With the 20 seconds before, 79 seconds have passed since the first card appeared, so its
  // one-minute countdown would have expired had it kept running. The 59 seconds are also too short
  // for the second card's own minute, which leaves that card ungraded.
  clock_->advance(59000);               // nor does the countdown, stopped on rating
  EXPECT_EQ(s->index(), 1);
  EXPECT_FALSE(s->showingAnswer());
  EXPECT_EQ(recall_->dailyReviews(), 1);
  // One Good moves the card from step 0 to step 1. A second grade would have taken it further.
  EXPECT_EQ(db_->getCard(QStringLiteral("c1"))->step(), 1);
  EXPECT_EQ(db_->getCard(QStringLiteral("c2"))->lastReview(), std::nullopt);
}

TEST_F(ReviewSessionTest, AnExpiringCountdownGradesAgainOnceAndTheLastCardEndsTheRun) {
  prefs_->setInt(reviewkeys::kTimerInterval, 5);
  stored(QStringLiteral("c1"), CardState::Review, -60);
  auto s = session();
  int endings = 0;
  QObject::connect(s.get(), &ReviewSession::finishedRun, [&] { ++endings; });
  s->startWithDeckCards(deck());
  EXPECT_TRUE(s->countdownRunning());
  // The preference is in seconds, the remaining time in milliseconds.
  EXPECT_EQ(s->countdownRemainingMs(), 5000);
  s->showAnswer();  // showing the answer neither stops nor restarts it
  clock_->advance(4000);
  EXPECT_EQ(s->countdownRemainingMs(), 1000);
  clock_->advance(1000);
  EXPECT_TRUE(s->grading());
  EXPECT_FALSE(s->rate(Rating::Easy));  // a tap just after expiry is ignored
  const FlashCard after = *db_->getCard(QStringLiteral("c1"));
  EXPECT_EQ(after.state(), CardState::Relearning);
  // The relearning step is ten minutes, counted from the moment of expiry: the clock has not moved
  // since.
  EXPECT_EQ(after.due().toMSecsSinceEpoch(), clock_->nowMs() + 600000);
  clock_->advance(600);
  EXPECT_TRUE(s->finished());
  EXPECT_FALSE(s->countdownRunning());
  EXPECT_EQ(endings, 1);
  EXPECT_EQ(recall_->dailyReviews(), 1);
}

TEST_F(ReviewSessionTest, CramNeverWritesOrCounts) {
  prefs_->setInt(reviewkeys::kTimerInterval, 5);
  // The stored cards are kept to compare with the database after the run.
  const FlashCard a = stored(QStringLiteral("a"), CardState::Review, 3600);
  const FlashCard b = stored(QStringLiteral("b"), CardState::Review, 7200);
  auto s = session(ReviewSession::Mode::Cram);
  s->startWithDeckCards(deck());
  s->showAnswer();
  // Cram schedules nothing, so there are no intervals to preview. rate() still moves on to the
  // next card.
  EXPECT_FALSE(s->previews());
  EXPECT_TRUE(s->rate(Rating::Good));  // "Next Card"
  // The flip back has to end first, as the second card's 5 seconds start only when it is shown.
  clock_->advance(600);
  clock_->advance(5000);  // the second card's countdown runs out
  clock_->advance(600);
  EXPECT_TRUE(s->finished());
  // Compares every field the card writes out, so a change to the due time, step or last review
  // would show.
  EXPECT_EQ(db_->getCard(QStringLiteral("a"))->toMap().dump(), a.toMap().dump());
  EXPECT_EQ(db_->getCard(QStringLiteral("b"))->toMap().dump(), b.toMap().dump());
  EXPECT_EQ(recall_->dailyReviews(), 0);
}

TEST_F(ReviewSessionTest, PauseHoldsTheCountdownAndSettingsApplyAtOnce) {
  prefs_->setBool(reviewkeys::kPauseButton, true);
  stored(QStringLiteral("a"), CardState::Review, -1);
  stored(QStringLiteral("b"), CardState::Review, -1);
  auto s = session();
  s->startWithDeckCards(deck());
  EXPECT_TRUE(s->settings().pauseControl);
  clock_->advance(20000);
  s->togglePause();
  EXPECT_TRUE(s->paused());
  // Twice the whole minute passes while paused. The card stays, with 60 - 20 = 40 seconds left.
  clock_->advance(120000);
  EXPECT_EQ(s->index(), 0);
  EXPECT_EQ(s->countdownRemainingMs(), 40000);
  s->togglePause();
  // One millisecond short of the 40 seconds left, so the next step shows that the countdown goes
  // on from exactly where it was paused.
  clock_->advance(39999);
  EXPECT_FALSE(s->grading());
  clock_->advance(1);
  EXPECT_TRUE(s->grading());
  clock_->advance(600);

  CardTimerSettings off = s->settings();
  off.timerMode = false;
  off.save(*prefs_, true);
  // Saving writes the preferences. The running session is told separately, and its countdown for
  // the second card stops at once.
  s->applySettings(off);
  EXPECT_FALSE(s->countdownRunning());
  // The fallback is true, so false can only come from a value that was really saved.
  EXPECT_FALSE(prefs_->boolOr(reviewkeys::kTimerMode, true));
  s->showAnswer();
  s->rate(Rating::Good);
  clock_->advance(600);
  EXPECT_TRUE(s->finished());
  EXPECT_FALSE(s->countdownRunning());
}
