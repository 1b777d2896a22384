/*
 * Tests how a lock-in review steps through the cards and saves each rating through the recall
 * provider into the database. The fixture opens a database at its default path and lends it, with
 * the profile's preferences and clock, to a provider; each test then builds its own review on that
 * provider. Time moves when a test advances the clock, so the pause after a rating can be stepped
 * over exactly.
 */
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"
#include "lockin/LockInReview.h"
#include "support/TestSupport.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

class LockInReviewTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    db_ = std::make_unique<RecallDatabase>(RecallDatabase::defaultFilePath());
    recall_ = std::make_unique<RecallProvider>(RecallProvider::Services{prefs_.get(), clock_.get(), nullptr, db_.get(), nullptr});
  }
  // Goes in reverse order of SetUp: the provider was given raw pointers to the database and to the
  // base fixture's preferences and clock, so it must go before them.
  void TearDown() override {
    recall_.reset();
    db_.reset();
    ProfileTest::TearDown();
  }
  std::unique_ptr<RecallDatabase> db_;
  std::unique_ptr<RecallProvider> recall_;
};

}  // namespace

TEST_F(LockInReviewTest, ARatingOnALaterLapBuildsOnTheCardsSavedSchedule) {
  const Deck deck = recall_->createDeck(QStringLiteral("D"));
  const FlashCard first = recall_->addCard(deck.id, QStringLiteral("1"), QStringLiteral("1"));
  recall_->addCard(deck.id, QStringLiteral("2"), QStringLiteral("2"));
  LockInReview review(*recall_, clock_.get());
  EXPECT_TRUE(review.reviewAvailable());
  ASSERT_TRUE(review.load());
  ASSERT_EQ(review.cards().size(), 2u);

  review.flip();
  EXPECT_TRUE(review.rateCurrentCard(Rating::Good));  // learning step 0 → 1
  EXPECT_FALSE(review.rateCurrentCard(Rating::Good)); // during the 600 ms: ignored
  EXPECT_FALSE(review.showAnswer());
  clock_->advance(600);
  EXPECT_EQ(review.cardIndex(), 1);
  EXPECT_TRUE(review.rateCurrentCard(Rating::Good));
  clock_->advance(600);
  EXPECT_EQ(review.cardIndex(), 0);  // the queue repeats

  // The third rating is given to the first card again, from its stored step 1:
  // Good now graduates it (from the loaded step 0 it would only reach step 1).
  EXPECT_TRUE(review.rateCurrentCard(Rating::Good));
  // Read back from the database, not from the review's own list, so the check covers what was
  // really saved.
  const FlashCard stored = *db_->getCard(first.id());
  EXPECT_EQ(stored.state(), CardState::Review);
  EXPECT_FALSE(stored.step());
  clock_->advance(600);
  // Ratings are counted, not distinct cards: two cards with three ratings give 3.
  EXPECT_EQ(review.reviewedCount(), 3);
  EXPECT_EQ(recall_->dailyReviews(), 3);
}

TEST_F(LockInReviewTest, DeletingTheLastCardEndsTheReview) {
  const Deck deck = recall_->createDeck(QStringLiteral("D"));
  recall_->addCard(deck.id, QStringLiteral("only"), QStringLiteral("only"));
  LockInReview review(*recall_, clock_.get());
  ASSERT_TRUE(review.load());
  EXPECT_FALSE(review.deleteCurrentCard());
  EXPECT_TRUE(review.cards().empty());
  EXPECT_FALSE(review.reviewAvailable());
  EXPECT_FALSE(review.load());
}
