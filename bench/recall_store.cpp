// The flash-card store at 50,000 cards in 200 decks (in 20 folders), a third
// of them due, with realistic faces: opening the file and loading the deck
// list, one deck's due queue, every due card, and saving one reviewed card
// (WAL with full sync: durable when the call returns).
#include "BenchMain.h"
#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "platform/HeapTuning.h"
#include "common/Clock.h"
#include "support/FakeClock.h"
#include "flashcards/CardContent.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"
#include "platform/prefs/Preferences.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

// 200 decks of 250 cards give the 50,000 cards.
constexpr int kDecks = 200;
constexpr int kCardsPerDeck = 250;

// Writes the library to a temporary file once and closes it; each benchmark then opens its own
// RecallDatabase on that file. What one benchmark saves is therefore seen by those that run after
// it.
struct FullStore {
  QTemporaryDir dir;
  FakeClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch(),
                  QTimeZone("Europe/Berlin")};
  std::unique_ptr<Preferences> prefs;
  QString file;

  FullStore() {
    Clock::setInstance(&clock);
    prefs = std::make_unique<Preferences>(dir.path() + QStringLiteral("/preferences.json"));
    file = dir.path() + QStringLiteral("/orvane_recall.db");
    RecallDatabase db(file);
    const QDateTime now = clock.now();
    for (int f = 0; f < 20; ++f)
      db.saveFolder(DeckFolder{QStringLiteral("folder-%1").arg(f), std::nullopt, QStringLiteral("Folder %1").arg(f), now});
    std::vector<FlashCard> cards;
    cards.reserve(kCardsPerDeck);
    for (int d = 0; d < kDecks; ++d) {
      const QString deckId = QStringLiteral("deck-%1").arg(d);
      // Decks go round the 20 folders, ten to each: deck-37 lands in folder-17.
      db.saveDeck(Deck{deckId, QStringLiteral("folder-%1").arg(d % 20), QStringLiteral("Deck %1").arg(d), now, 10});
      cards.clear();
      for (int c = 0; c < kCardsPerDeck; ++c) {
        // Numbers the cards across all decks, so ids stay unique: deck 16, card 242 gives 16 * 250
        // + 242 = 4242. The schedule and the text below derive from this number, so each run
        // builds the same cards.
        const int n = d * kCardsPerDeck + c;
        SchedulerCard s;
        s.state = CardState::Review;
        s.stability = 3.0 + n % 40;
        s.difficulty = 1.0 + n % 9;
        s.step = std::nullopt;
        // A third due (up to two weeks overdue), the rest within the next two months.
        s.due = (n % 3 == 0 ? now.addSecs(-(n % 1209600)) : now.addSecs(60 + n % 5184000)).toUTC();
        s.lastReview = now.addDays(-1 - n % 30).toUTC();
        const QString front = QStringLiteral(
                                  R"([{"insert":"Which nerve supplies muscle %1 of the forearm?"},{"insert":"\n","attributes":{"header":2}}])")
                                  .arg(n);
        // Each arg call fills the lowest marker left, so the order of the two calls matters: the
        // first sets the C number, 5 to 8, the second the zero-padded end of the image name. Card
        // 4242 gets C7 and 000000004242, and no two cards share an image name.
        const QString back = QStringLiteral(
                                 R"([{"insert":"The "},{"insert":"median nerve","attributes":{"bold":true}},{"insert":" (C%1)\n"},)"
                                 R"({"insert":{"image":"local://3f2a9c1e-7b1d-4e55-9a0b-%2.png"}},{"insert":"\n"}])")
                                 .arg(5 + n % 4)
                                 .arg(n, 12, 10, QLatin1Char('0'));
        cards.emplace_back(QStringLiteral("card-%1").arg(n), deckId, front, back, s);
      }
      // One batch per deck; the vector is cleared and refilled, so its reserved room is reused.
      db.saveCards(cards);
    }
    db.close();
  }
  // The installed clock is a member, so the global pointer is cleared before it dies.
  ~FullStore() { Clock::setInstance(nullptr); }
  // Lends raw pointers to the preferences, clock and database. All three must outlive the
  // provider, which is why the benchmarks declare db before it.
  RecallProvider::Services services(RecallDatabase* db) { return {prefs.get(), &clock, nullptr, db, nullptr}; }
};

FullStore& store() {
  static FullStore s;
  return s;
}

void BM_OpenStoreAndLoadDeckList(benchmark::State& state) {
  FullStore& s = store();
  for (auto _ : state) {
    // Made anew in each pass, so opening and closing the store are part of the measured time.
    RecallDatabase db(s.file);
    RecallProvider provider(s.services(&db));
    provider.refresh();  // folders, decks, the orphan check, due counts per deck
    if (provider.decks().size() != size_t(kDecks)) state.SkipWithError("decks missing");
    benchmark::DoNotOptimize(provider.dueCounts().size());
  }
  state.SetLabel("refresh incl. orphan check and due counts");
}
BENCHMARK(BM_OpenStoreAndLoadDeckList)->Unit(benchmark::kMillisecond);

void BM_OneDecksDueQueue(benchmark::State& state) {
  FullStore& s = store();
  RecallDatabase db(s.file);
  // Called ahead of the loop to keep any first-use work out of the timed passes.
  db.database();
  int deck = 0;
  size_t cards = 0;
  for (auto _ : state) {
    // Moves on one deck per pass and wraps after 200. Every third card number is due, so a deck
    // holds 84 due cards (deck-0) or 83 (deck-1); the label shows the count from the last pass
    // only.
    const auto due = db.getDueCardsForDeck(QStringLiteral("deck-%1").arg(deck++ % kDecks), s.clock.now());
    cards = due.size();
    benchmark::DoNotOptimize(due.data());
  }
  state.SetLabel(QStringLiteral("%1 due cards").arg(cards).toStdString());
}
BENCHMARK(BM_OneDecksDueQueue)->Unit(benchmark::kMillisecond);

void BM_GetAllDueCards(benchmark::State& state) {
  FullStore& s = store();
  RecallDatabase db(s.file);
  RecallProvider provider(s.services(&db));
  size_t cards = 0;
  for (auto _ : state) {
    // The result is local to the pass, so freeing the cards is timed along with loading them. The
    // library is built with 16,667 due cards.
    const auto due = provider.getAllDueCards();
    cards = due.size();
    benchmark::DoNotOptimize(due.data());
  }
  state.SetLabel(QStringLiteral("%1 due cards").arg(cards).toStdString());
}
BENCHMARK(BM_GetAllDueCards)->Unit(benchmark::kMillisecond);

// Registered last for a reason that shows in the data: card-4242 is due when the library is built
// (4242 is a multiple of 3), and the saves here move it 1 to 30 days ahead, which would change the
// due counts of benchmarks run later.
void BM_SaveReviewedCard(benchmark::State& state) {
  FullStore& s = store();
  RecallDatabase db(s.file);
  const FlashCard card = *db.getCard(QStringLiteral("card-4242"));
  int n = 0;
  for (auto _ : state) {
    SchedulerCard next = card.toSchedulerCard();
    next.stability = 10.0 + (n % 7);
    // The counter rises here, after the stability line has used it, so both values come from the
    // same n. Consecutive saves thus write different values: n = 0 gives stability 10 and one day,
    // n = 1 gives 11 and two days.
    next.due = s.clock.now().addDays(1 + n++ % 30).toUTC();
    next.lastReview = s.clock.now().toUTC();
    db.saveCard(card.applySchedule(next));
  }
  state.SetLabel("one upsert, WAL, synchronous=FULL");
}
BENCHMARK(BM_SaveReviewedCard)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  keepFreedHeapForReuse();  // as the app's start-up does
  return orv::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
