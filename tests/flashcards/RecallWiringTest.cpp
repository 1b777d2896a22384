// The flash cards as the rest of the app reaches them: the seventh holder of
// the registration, the reports' review counts and the timer page's
// flash-card activity.
#include "app/AppHolders.h"
#include "common/ui/AppContext.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"
#include "studylog/RecallBridge.h"
#include "support/TestSupport.h"
#include "timer/ui/TimerPage.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

template <class T>
T awaitTask(QCoro::Task<T> task) {
  std::optional<T> out;
  auto run = [&]() -> QCoro::Task<void> { out = co_await task; };
  auto t = run();
  EXPECT_TRUE(test::waitUntil([&] { return out.has_value(); }));
  return out.value_or(T{});
}

using RecallWiringTest = test::ProfileTest;

}  // namespace

TEST_F(RecallWiringTest, ReportsAndTheTimerPageReadTheHolderCreatedAtItsFirstRead) {
  AppHolders ctx;
  const timerpage::RecallActivity& activity = ctx.timerPageHooks().recall;
  EXPECT_EQ(ctx.recallIfCreated(), nullptr);
  EXPECT_FALSE(activity.hasDueCards());  // creates the holder; the store is empty
  ASSERT_NE(ctx.recallIfCreated(), nullptr);
  EXPECT_TRUE(ctx.createdHolders().contains(QStringLiteral("RecallProvider")));
  RecallProvider& recall = ctx.recall();
  EXPECT_EQ(&recall, ctx.recallIfCreated());

  recall.recordReview();
  recall.recordReview();
  EXPECT_EQ(awaitTask(ctx.recallBridge().dailyReviewsFor(clock_->today())), 2);

  // Past midnight the reports ask for the new day before any review on it.
  clock_->setNow(test::localTime(2026, 3, 11, 0, 1));
  EXPECT_EQ(awaitTask(ctx.recallBridge().dailyReviewsFor(clock_->today())), 0);
  EXPECT_EQ(awaitTask(ctx.recallBridge().dailyReviewsFor(QDate(2026, 3, 10))), 2);

  const Deck deck = recall.createDeck(QStringLiteral("Pharmacology"));
  recall.addCard(deck.id, QStringLiteral("Q"), QStringLiteral("A"));
  EXPECT_TRUE(activity.hasDueCards());
  EXPECT_EQ(recall.database().filePath(), paths_.dataDir + QStringLiteral("/databases/orvane_recall.db"));

  // Another registration's wiring reads its own holder, created at its own first read.
  AppHolders other;
  EXPECT_EQ(other.recallIfCreated(), nullptr);
  (void)awaitTask(other.recallBridge().dailyReviewsFor(clock_->today()));
  ASSERT_NE(other.recallIfCreated(), nullptr);
  EXPECT_NE(other.recallIfCreated(), ctx.recallIfCreated());
}
