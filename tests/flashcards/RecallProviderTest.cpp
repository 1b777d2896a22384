/*
 * Runs RecallProvider against a real RecallDatabase in a test profile, with a fake sign-in and a
 * cloud that only records what it is asked. make() builds the provider and ties the recorder to it
 * and to a counter of its changed signals, so a recorded call also tells what the provider listed
 * and had announced at that moment. Cards saved straight through db_ bypass the provider; where a
 * test then looks at the provider's lists, it calls refresh() first. The provider holds raw
 * pointers to the other parts, so it is released before them.
 */
#include <qcoro/qcorotask.h>

#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"
#include "support/FakeAuth.h"
#include "support/TestSupport.h"

using namespace orv;
using namespace orv::flashcards;
using namespace orv::flashcards::recallkeys;

namespace {

// Records every cloud call together with what the holder showed at that moment.
class RecordingCloud final : public RecallCloudSync {
 public:
  // Both pointers are filled in by make() after the provider is built; the overrides use them
  // unchecked, so no cloud call may come before that.
  RecallProvider* provider = nullptr;
  int* notifications = nullptr;
  QStringList calls;
  // Grows in step with calls, so the last entries of both belong together. A test that clears only
  // calls loses the match by index, but not this one.
  QList<int> notifiedBefore;  // notifications seen when each call came
  // Makes only the two whole runs throw; the calls for single items still succeed.
  bool failRuns = false;

  void note(const QString& call) {
    calls.append(call);
    notifiedBefore.append(*notifications);
  }
  void autoSyncCard(const FlashCard& c) override {
    // Searches the provider's loaded card list, so "listed" proves that the list was updated
    // before the cloud was told.
    const bool listed = std::any_of(provider->deckCards().begin(), provider->deckCards().end(),
                                    [&](const FlashCard& k) { return k.id() == c.id(); });
    note(QStringLiteral("card ") + (listed ? QStringLiteral("listed") : QStringLiteral("unlisted")));
  }
  void autoSyncDeleteCard(const QString& id) override { note(QStringLiteral("deleteCard ") + id); }
  void autoSyncDeleteCards(const QStringList& ids) override {
    // Sorted because the order of the ids is left open; the expected text is sorted the same way.
    QStringList sorted = ids;
    sorted.sort();
    note(QStringLiteral("deleteCards ") + sorted.join(QLatin1Char(',')));
  }
  void autoSyncUploadDeck(const Deck& d) override {
    note(QStringLiteral("deck ") + (provider->deck(d.id) ? QStringLiteral("listed") : QStringLiteral("unlisted")));
  }
  void autoSyncDeleteDeck(const QString& id) override { note(QStringLiteral("deleteDeck ") + id); }
  void autoSyncUploadFolder(const DeckFolder&) override { note(QStringLiteral("folder")); }
  void autoSyncDeleteFolder(const QString& id) override { note(QStringLiteral("deleteFolder ") + id); }
  // A QCoro task runs at once up to its first suspension, so the call is on record when the caller
  // gets the task back. The exception stays in the task until someone awaits it.
  QCoro::Task<void> uploadToCloud() override {
    note(QStringLiteral("upload"));
    if (failRuns) throw AppError(QStringLiteral("quota"));
    co_return;
  }
  QCoro::Task<void> downloadFromCloud() override {
    note(QStringLiteral("download"));
    if (failRuns) throw AppError(QStringLiteral("offline"));
    co_return;
  }
};

class RecallProviderTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    db_ = std::make_unique<RecallDatabase>(RecallDatabase::defaultFilePath());
  }
  void TearDown() override {
    // Needed before the members go by themselves: auth_ and cloud_ are declared after provider_
    // and would be destroyed first, with the provider still pointing at them.
    provider_.reset();
    db_.reset();
    ProfileTest::TearDown();
  }
  RecallProvider& make() {
    // The new provider is built before the old one is released. Tests that stand for a restart
    // therefore reset provider_ first, so that two never share the store.
    provider_ = std::make_unique<RecallProvider>(
        RecallProvider::Services{prefs_.get(), clock_.get(), &auth_, db_.get(), &cloud_});
    cloud_.provider = provider_.get();
    cloud_.notifications = &notified_;
    // Connected after construction, so signals sent by the constructor are not counted. The count
    // goes on across several make() calls; tests compare it with an earlier value.
    QObject::connect(provider_.get(), &RecallProvider::changed, [this] { ++notified_; });
    return *provider_;
  }
  // The id also serves as front and back. seconds counts from the fake clock: -60 is a minute
  // overdue, 0 is due right now, 3600 is due in an hour.
  FlashCard cardDueIn(const QString& id, const QString& deck, qint64 seconds) {
    SchedulerCard s;
    s.due = clock_->now().toUTC().addSecs(seconds);
    return FlashCard(id, deck, id, id, s);
  }
  static QStringList ids(const std::vector<FlashCard>& cards) {
    QStringList out;
    for (const auto& c : cards) out.append(c.id());
    return out;
  }

  std::unique_ptr<RecallDatabase> db_;
  std::unique_ptr<RecallProvider> provider_;
  test::FakeAuth auth_;
  RecordingCloud cloud_;
  int notified_ = 0;
};

}  // namespace

TEST_F(RecallProviderTest, TheReviewQueueTakesDueCardsFirstAndTopsUpWithoutDuplicates) {
  RecallProvider& p = make();
  EXPECT_TRUE(p.getReviewQueue(1).empty());
  EXPECT_FALSE(p.hasDueCards());

  db_->saveCard(cardDueIn(QStringLiteral("later"), QStringLiteral("d"), 3600));
  db_->saveCard(cardDueIn(QStringLiteral("latest"), QStringLiteral("d"), 7200));
  EXPECT_EQ(ids(p.getReviewQueue(1)), QStringList{QStringLiteral("later")});  // nothing due: the first top-up card

  db_->saveCard(cardDueIn(QStringLiteral("due1"), QStringLiteral("d"), -60));
  db_->saveCard(cardDueIn(QStringLiteral("due2"), QStringLiteral("e"), 0));
  // The top-up query also returns the due cards; each card is queued once.
  EXPECT_EQ(ids(p.getReviewQueue(10)),
            (QStringList{QStringLiteral("due1"), QStringLiteral("due2"), QStringLiteral("later"), QStringLiteral("latest")}));
  // The limit cuts after the ordering: two due cards leave room for one top-up card, and "later"
  // comes due before "latest".
  EXPECT_EQ(ids(p.getReviewQueue(3)), (QStringList{QStringLiteral("due1"), QStringLiteral("due2"), QStringLiteral("later")}));
  EXPECT_EQ(ids(p.getAllDueCards()), (QStringList{QStringLiteral("due1"), QStringLiteral("due2")}));
  EXPECT_TRUE(p.hasDueCards());

  std::vector<FlashCard> many;
  // Due 10 to 159 seconds ago, with ids padded to three digits (m007). With due1 and due2 that
  // makes 152 due cards, more than the queue of 100 asked for below, so no top-up card may appear
  // in it.
  for (int i = 0; i < 150; ++i) many.push_back(cardDueIn(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("d"), -10 - i));
  db_->saveCards(many);
  const auto queue = p.getReviewQueue(100);
  ASSERT_EQ(queue.size(), 100u);
  for (const auto& c : queue) EXPECT_LE(c.due().toMSecsSinceEpoch(), clock_->nowMs());
}

TEST_F(RecallProviderTest, TheDailyCountBelongsToItsDateAcrossMidnight) {
  // Two minutes before local midnight: the count goes by the local date.
  clock_->setNow(test::localTime(2026, 3, 10, 23, 58));
  RecallProvider& p = make();
  p.recordReview();
  p.recordReview();
  const QDate day1(2026, 3, 10), day2(2026, 3, 11);
  EXPECT_EQ(p.recallDailyReviewsFor(day1), 2);
  EXPECT_EQ(prefs_->intOr(kDailyReviewsPrefix + QStringLiteral("2026-03-10")), 2);

  // The app stays open past midnight; nothing has been reviewed on the new day.
  clock_->setNow(test::localTime(2026, 3, 11, 0, 5));
  // The running count is still 2 here, but it carries the date of day1. Asked for day2 it must
  // give 0, not the 2 of yesterday.
  EXPECT_EQ(p.recallDailyReviewsFor(day2), 0);
  EXPECT_EQ(p.recallDailyReviewsFor(day1), 2);
  EXPECT_EQ(p.recallDailyReviewsFor(QDate(2026, 3, 9)), 0);

  p.recordReview();  // the first review of the new day starts its count
  // The count starts again at 1 instead of going on to 3, while day1 keeps its 2 under its own
  // dated key.
  EXPECT_EQ(p.dailyReviews(), 1);
  EXPECT_EQ(p.lastReviewDate(), QStringLiteral("2026-03-11"));
  EXPECT_EQ(p.recallDailyReviewsFor(day2), 1);
  EXPECT_EQ(p.recallDailyReviewsFor(day1), 2);
  EXPECT_EQ(prefs_->intOr(kDailyReviewsPrefix + QStringLiteral("2026-03-11")), 1);
  EXPECT_EQ(prefs_->intOr(kDailyReviews), 1);
  EXPECT_EQ(prefs_->stringOr(kLastReviewDate), QStringLiteral("2026-03-11"));

  // A start on a later day rolls the count over at once and keeps the history.
  provider_.reset();
  clock_->setNow(test::localTime(2026, 3, 12, 8, 0));
  simulateRestart();
  RecallProvider& again = make();
  // The stored count of 1 belongs to the 11th, so a start on the 12th shows 0, and the dated key
  // still answers 1 for the 11th.
  EXPECT_EQ(again.dailyReviews(), 0);
  EXPECT_EQ(again.recallDailyReviewsFor(QDate(2026, 3, 12)), 0);
  EXPECT_EQ(again.recallDailyReviewsFor(day2), 1);
}

TEST_F(RecallProviderTest, InitReadsTheStoredKeysAndIgnoresAMalformedUploadCache) {
  // The 7 survives the start only while the clock is not on a later day than the stored date;
  // otherwise it would roll over to 0.
  prefs_->setInt(kDailyReviews, 7);
  prefs_->setString(kLastReviewDate, QStringLiteral("2026-03-10"));
  prefs_->setBool(kAutoSyncEnabled, true);
  prefs_->setString(kImageUploadCache, QStringLiteral(R"({"local://a.png":"https://s/a","n":5})"));
  RecallProvider& p = make();
  EXPECT_EQ(p.dailyReviews(), 7);
  EXPECT_TRUE(p.autoSyncEnabled());
  EXPECT_EQ(p.imageUploadCache().value(QStringLiteral("local://a.png")), QStringLiteral("https://s/a"));
  // A value that is not text is kept as its text form: the number 5 reads back as "5".
  EXPECT_EQ(p.imageUploadCache().value(QStringLiteral("n")), QStringLiteral("5"));

  provider_.reset();
  // Well-formed JSON, but a list instead of an object: the cache comes up empty and the start does
  // not fail.
  prefs_->setString(kImageUploadCache, QStringLiteral("[1,2]"));
  EXPECT_TRUE(make().imageUploadCache().isEmpty());
}

TEST_F(RecallProviderTest, TheFirstRefreshMovesOrphansIntoRecoveredCardsOncePerRun) {
  db_->saveDeck(Deck{QStringLiteral("d"), std::nullopt, QStringLiteral("Kept"), clock_->now(), 10});
  db_->saveCard(cardDueIn(QStringLiteral("ok"), QStringLiteral("d"), 0));
  db_->saveCard(cardDueIn(QStringLiteral("o1"), QStringLiteral("deleted-elsewhere"), 0));
  db_->saveCard(cardDueIn(QStringLiteral("o2"), QStringLiteral("deleted-elsewhere"), 60));
  RecallProvider& p = make();
  // Must exist before refresh(), or the recovery message would be logged unseen.
  DiagnosticsCapture diag;
  p.refresh();
  EXPECT_TRUE(diag.contains(QStringLiteral("Recovered 2 orphaned recall card(s).")));
  const auto recovered = p.deck(kRecoveredDeckId);
  ASSERT_TRUE(recovered);
  EXPECT_EQ(recovered->name, QStringLiteral("Recovered Cards"));
  EXPECT_FALSE(recovered->folderId);
  EXPECT_EQ(recovered->cardsPerSession, 10);
  EXPECT_EQ(p.decks().size(), 2u);
  // o1 is due now and o2 only in 60 seconds, so one of the two recovered cards counts as due.
  EXPECT_EQ(p.dueCount(kRecoveredDeckId), 1);
  EXPECT_EQ(p.dueCount(QStringLiteral("d")), 1);
  p.loadDeckCards(kRecoveredDeckId);
  EXPECT_EQ(ids(p.deckCards()), (QStringList{QStringLiteral("o1"), QStringLiteral("o2")}));

  db_->saveCard(cardDueIn(QStringLiteral("o3"), QStringLiteral("gone"), 0));
  // Without this the message of the first refresh would still be found and the check below would
  // fail.
  diag.clear();
  p.refresh();
  EXPECT_FALSE(diag.containsPrefix(QStringLiteral("Recovered")));
  EXPECT_EQ(db_->countOrphanCards(), 1);  // left for the next run
}

TEST_F(RecallProviderTest, EachChangeIsStoredThenListedThenNotifiedThenSentToTheCloud) {
  RecallProvider& p = make();
  const Deck deck = p.createDeck(QStringLiteral("Anatomy"));
  EXPECT_EQ(cloud_.calls.last(), QStringLiteral("deck listed"));
  // "listed" and a count above zero together show the order: the deck was in the provider's list
  // and changed had been sent when the cloud was called.
  EXPECT_GT(cloud_.notifiedBefore.last(), 0);
  EXPECT_EQ(db_->getDecks().at(0).name, QStringLiteral("Anatomy"));

  const int before = notified_;
  const FlashCard card = p.addCard(deck.id, QStringLiteral("Q"), QStringLiteral("A"));
  EXPECT_EQ(cloud_.calls.last(), QStringLiteral("card listed"));
  // Exactly one notification for one added card, and it came before the cloud call.
  EXPECT_EQ(cloud_.notifiedBefore.last(), before + 1);
  EXPECT_EQ(card.state(), CardState::Learning);
  EXPECT_EQ(db_->getCard(card.id())->frontContent(), QStringLiteral("Q"));

  p.renameDeck(deck.id, QStringLiteral("Anatomy II"));
  EXPECT_EQ(p.deck(deck.id)->name, QStringLiteral("Anatomy II"));
  // A rename sends the whole deck to the store, so the fields it does not touch must come through
  // unchanged.
  EXPECT_EQ(p.deck(deck.id)->lastReviewed, deck.lastReviewed);
  p.setCardsPerSession(deck.id, 25);
  EXPECT_EQ(db_->getDecks().at(0).cardsPerSession, 25);
  // A deck id the provider does not know must end without a cloud call.
  const QStringList beforeUnknown = cloud_.calls;
  p.renameDeck(QStringLiteral("unknown"), QStringLiteral("x"));
  EXPECT_EQ(cloud_.calls, beforeUnknown);

  // Deletes reach the cloud only while auto-sync is possible.
  p.deleteCard(card.id(), deck.id);
  EXPECT_TRUE(p.deckCards().empty());
  // The uploads above were recorded with auto-sync off, so the provider hands those over
  // regardless; deletes it holds back itself.
  EXPECT_FALSE(cloud_.calls.last().startsWith(QStringLiteral("delete")));
  auth_.signIn(QStringLiteral("u1"));
  prefs_->setBool(kAutoSyncEnabled, true);
  // The provider keeps its own copy of the setting, read at the start. Writing the preference
  // behind its back changes nothing until setAutoSync() is called.
  EXPECT_FALSE(p.canAutoSync());
  p.setAutoSync(true);
  EXPECT_TRUE(p.canAutoSync());
  const FlashCard second = p.addCard(deck.id, QStringLiteral("Q2"), QStringLiteral("A2"));
  p.deleteCard(second.id(), deck.id);
  EXPECT_EQ(cloud_.calls.last(), QStringLiteral("deleteCard ") + second.id());
  // Signing in again as an anonymous user ends auto-sync although the setting is still on.
  auth_.signIn(QStringLiteral("anon"), true);
  EXPECT_FALSE(p.canAutoSync());
}

TEST_F(RecallProviderTest, DeletingANestedFolderRemovesItAllLocallyAndInTheCloud) {
  RecallProvider& p = make();
  auth_.signIn(QStringLiteral("u1"));
  const DeckFolder top = p.createFolder(QStringLiteral("Top"));
  const DeckFolder a = p.createFolder(QStringLiteral("A"), top.id);
  const DeckFolder a1 = p.createFolder(QStringLiteral("A1"), a.id);
  const DeckFolder b = p.createFolder(QStringLiteral("B"), top.id);
  const DeckFolder other = p.createFolder(QStringLiteral("Other"));
  // Depth first and without the folder itself: A, then its child A1, and only then B.
  EXPECT_EQ(p.collectDescendantFolderIds(top.id), (QStringList{a.id, a1.id, b.id}));
  const Deck deep = p.createDeck(QStringLiteral("Deep"), a1.id);
  const Deck kept = p.createDeck(QStringLiteral("Kept"), other.id);
  const FlashCard c1 = p.addCard(deep.id, QStringLiteral("1"), QStringLiteral("1"));
  const FlashCard c2 = p.addCard(deep.id, QStringLiteral("2"), QStringLiteral("2"));
  p.addCard(kept.id, QStringLiteral("3"), QStringLiteral("3"));
  p.setAutoSync(true);  // decks exist: the first run is an upload
  EXPECT_EQ(cloud_.calls.last(), QStringLiteral("upload"));

  // Leaves only the calls of the delete, so the whole sequence can be compared: folders from the
  // parent down, then decks, then all cards in one call.
  cloud_.calls.clear();
  p.deleteFolder(top.id);
  QStringList cards{c1.id(), c2.id()};
  cards.sort();
  EXPECT_EQ(cloud_.calls, (QStringList{QStringLiteral("deleteFolder ") + top.id, QStringLiteral("deleteFolder ") + a.id,
                                       QStringLiteral("deleteFolder ") + a1.id, QStringLiteral("deleteFolder ") + b.id,
                                       QStringLiteral("deleteDeck ") + deep.id, QStringLiteral("deleteCards ") + cards.join(QLatin1Char(','))}));
  ASSERT_EQ(p.folders().size(), 1u);
  EXPECT_EQ(p.folders()[0].id, other.id);
  ASSERT_EQ(p.decks().size(), 1u);
  // Reads cards of all decks straight from the store: only the card of "Kept" is left.
  EXPECT_EQ(db_->getTopUpCards(10).size(), 1u);

  // Parent links that form a circle (as a damaged download could hold) end the walk.
  db_->saveFolder(DeckFolder{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("X"), clock_->now()});
  db_->saveFolder(DeckFolder{QStringLiteral("y"), QStringLiteral("x"), QStringLiteral("Y"), clock_->now()});
  p.refresh();
  // The walk goes from x to y, meets x again and stops; x is not listed as its own descendant.
  EXPECT_EQ(p.collectDescendantFolderIds(QStringLiteral("x")), QStringList{QStringLiteral("y")});
  p.deleteFolder(QStringLiteral("x"));
  EXPECT_EQ(p.folders().size(), 1u);
}

TEST_F(RecallProviderTest, TurningAutoSyncOnDownloadsIntoAnEmptyStoreAndLogsAFailedRun) {
  RecallProvider& p = make();
  auth_.signIn(QStringLiteral("u1"));
  cloud_.failRuns = true;
  DiagnosticsCapture diag;
  // No deck exists, so the first run is a download; with decks it would be an upload.
  p.setAutoSync(true);
  EXPECT_EQ(cloud_.calls, QStringList{QStringLiteral("download")});
  EXPECT_TRUE(test::waitUntil([&] { return diag.contains(QStringLiteral("Auto-sync initial download failed: offline")); }));
  // A failed first run leaves auto-sync switched on.
  EXPECT_TRUE(prefs_->boolOr(kAutoSyncEnabled));
  p.setAutoSync(true);  // unchanged: nothing
  EXPECT_EQ(cloud_.calls.size(), 1);

  p.setSyncProgress(QStringLiteral("Uploading"), 1.7);
  // Progress is capped at 1: 1.7 reads back as 1.0.
  EXPECT_EQ(p.syncProgress(), 1.0);
  EXPECT_EQ(p.syncMessage(), QStringLiteral("Uploading"));

  auth_.signOutNow();
  bool refused = false;
  // The coroutine reads its captures through the closure, so run needs a name that lives as long
  // as the task; a lambda called on the spot would leave it dangling.
  auto run = [&]() -> QCoro::Task<void> {
    try {
      co_await p.uploadToCloud();
    } catch (const AppError& e) {
      refused = e.message() == QStringLiteral("User not logged in.");
    }
  };
  auto task = run();
  EXPECT_TRUE(test::waitUntil([&] { return refused; }));
}
