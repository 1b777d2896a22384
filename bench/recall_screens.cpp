// The flash-card screens at the size students keep their libraries: 50,000
// cards in 100 decks, one of them holding 5,000. Each screen benchmark is
// paired with the same store work done raw (the RecallDatabase call alone),
// so what the screen adds on top of the store shows.
//   - opening the 5,000-card deck: the deck screen made, its cards loaded
//     (RecallProvider::loadDeckCards) and the first frame painted;
//   - a rating to the next card: "Good" on a card of that deck in the review
//     (pushed over the deck screen, as the app does), the 600 ms flip back
//     skipped on the test clock, the next card shown and painted;
//   - memory: the process's resident size with the deck open, against the same
//     screens over an empty library, and the raw size of the visible cards;
//   - the idle deck page: the processor time it takes while the event loop
//     runs for two seconds with nothing to do.
#include "BenchMain.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include "common/Clock.h"
#include "common/ui/Navigator.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ui/DeckScreen.h"
#include "flashcards/ui/RecallHomeScreen.h"
#include "flashcards/ui/ReviewScreen.h"
#include "platform/HeapTuning.h"
#include "platform/prefs/Preferences.h"
#include "support/FakeClock.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

constexpr int kLibraryCards = 50000;
constexpr int kDecks = 100;
constexpr int kBigDeckCards = 5000;
const QString kBigDeck = QStringLiteral("deck-0");

QString benchFront(int n) {
  return QStringLiteral(R"([{"insert":"Which nerve supplies muscle %1 of the forearm, and at which level?"},)"
                        R"({"insert":"\n","attributes":{"header":2}}])")
      .arg(n);
}

QString benchBack(int n) {
  return QStringLiteral(R"([{"insert":"The "},{"insert":"median nerve","attributes":{"bold":true}},)"
                        R"({"insert":" (C%1), through the anterior interosseous branch.\n"}])")
      .arg(5 + n % 4);
}

// A library on disk: 5,000 cards in the first deck, the other 45,000 spread
// over 99 decks; the big deck's cards never reviewed (all of them come into a
// review), the others a third due.
struct BenchLibrary {
  QTemporaryDir dir;
  FakeClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch(),
                  QTimeZone("Europe/Berlin")};
  std::unique_ptr<Preferences> prefs;
  QString file;
  QString emptyFile;

  BenchLibrary() {
    Clock::setInstance(&clock);
    prefs = std::make_unique<Preferences>(dir.path() + QStringLiteral("/preferences.json"));
    prefs->setBool(QStringLiteral("recall_timer_mode"), false);  // no countdown: the rating is the user's
    file = dir.path() + QStringLiteral("/orvane_recall.db");
    emptyFile = dir.path() + QStringLiteral("/empty_recall.db");
    RecallDatabase db(file);
    const QDateTime now = clock.now();
    std::vector<FlashCard> cards;
    int n = 0;
    for (int d = 0; d < kDecks; ++d) {
      const QString deckId = QStringLiteral("deck-%1").arg(d);
      db.saveDeck(Deck{deckId, std::nullopt, QStringLiteral("Deck %1").arg(d), now, 10});
      const int count = d == 0 ? kBigDeckCards : (kLibraryCards - kBigDeckCards) / (kDecks - 1) + (d <= (kLibraryCards - kBigDeckCards) % (kDecks - 1) ? 1 : 0);
      cards.clear();
      for (int c = 0; c < count; ++c, ++n) {
        if (d == 0) {
          cards.push_back(FlashCard::createCard(QStringLiteral("card-%1").arg(n), deckId, benchFront(n), benchBack(n)));
          continue;
        }
        SchedulerCard s;
        s.state = CardState::Review;
        s.stability = 3.0 + n % 40;
        s.difficulty = 1.0 + n % 9;
        s.due = (n % 3 == 0 ? now.addSecs(-(n % 1209600)) : now.addSecs(60 + n % 5184000)).toUTC();
        s.lastReview = now.addDays(-1 - n % 30).toUTC();
        cards.emplace_back(QStringLiteral("card-%1").arg(n), deckId, benchFront(n), benchBack(n), s);
      }
      db.saveCards(cards);
    }
    db.close();
    RecallDatabase empty(emptyFile);
    empty.database();
    empty.close();
  }
  ~BenchLibrary() { Clock::setInstance(nullptr); }
  RecallProvider::Services services(RecallDatabase* db) { return {prefs.get(), &clock, nullptr, db, nullptr}; }
};

BenchLibrary& library() {
  static BenchLibrary l;
  return l;
}

void benchSettle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// The event loop left to itself for ms, as between the user's keys.
void benchIdle(int ms) {
  QEventLoop idle;
  QTimer::singleShot(ms, &idle, &QEventLoop::quit);
  idle.exec();
}

// The window as the app shows a flash-card page: a navigator with the page as its root.
struct BenchWindow {
  QWidget window;
  Navigator* nav;
  explicit BenchWindow(QWidget* root) {
    window.resize(1100, 800);
    nav = new Navigator(&window);
    nav->setGeometry(window.rect());
    nav->setRoot(root, QStringLiteral("root"));
    window.show();
    benchSettle();
  }
  void paint() {
    window.repaint();
    benchSettle();
  }
};

// The big deck's screen open in a window over the library.
struct BenchOpenDeck {
  RecallDatabase db;
  RecallProvider recall;
  DeckScreen* screen;
  BenchWindow window;
  explicit BenchOpenDeck(BenchLibrary& l)
      : db(l.file), recall(l.services(&db)), screen(openedDeck(recall)), window(screen) {
    window.paint();
    if (recall.deckCards().size() != size_t(kBigDeckCards)) recall.loadDeckCards(kBigDeck);  // the screen's load after its first frame
    window.paint();
  }
  static DeckScreen* openedDeck(RecallProvider& recall) {
    recall.refresh();
    return new DeckScreen(recall, *recall.deck(kBigDeck));
  }
};

qint64 residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ---- opening the deck --------------------------------------------------------------

void BM_OpenDeckOf5000_Screen(benchmark::State& state) {
  BenchLibrary& l = library();
  RecallDatabase db(l.file);
  RecallProvider recall(l.services(&db));
  recall.refresh();
  const Deck deck = *recall.deck(kBigDeck);
  for (auto _ : state) {
    recall.loadDeckCards(QStringLiteral("deck-1"));  // another deck was open before
    auto* screen = new DeckScreen(recall, deck);
    BenchWindow w(screen);  // the first frame; the load runs after it
    w.paint();
    if (screen->cardList()->count() != kBigDeckCards) state.SkipWithError("cards missing");
    state.PauseTiming();
    state.counters["tiles_made"] = screen->cardList()->tiles().size();
    state.ResumeTiming();
  }
  state.SetLabel("screen made, 5,000 cards loaded, painted");
}
BENCHMARK(BM_OpenDeckOf5000_Screen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OpenDeckOf5000_Raw(benchmark::State& state) {
  BenchLibrary& l = library();
  RecallDatabase db(l.file);
  db.database();
  for (auto _ : state) {
    const std::vector<FlashCard> cards = db.getCardsForDeck(kBigDeck);
    if (cards.size() != size_t(kBigDeckCards)) state.SkipWithError("cards missing");
    benchmark::DoNotOptimize(cards.data());
  }
  state.SetLabel("RecallDatabase::getCardsForDeck");
}
BENCHMARK(BM_OpenDeckOf5000_Raw)->Unit(benchmark::kMillisecond);

// ---- rating --------------------------------------------------------------------------

void BM_RateToNextCard_Screen(benchmark::State& state) {
  BenchLibrary& l = library();
  BenchOpenDeck open(l);
  BenchWindow& w = open.window;
  auto* review = new ReviewScreen(open.recall, /*cram=*/false);
  w.nav->push(review, QStringLiteral("ReviewScreen"), Navigator::Transition::None);
  w.nav->finishTransitionsForTests();
  w.paint();
  ReviewSession& session = review->session();
  int rated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (session.finished()) {
      state.SkipWithError("queue ran out");
      break;
    }
    session.showAnswer();
    w.paint();
    benchIdle(100);  // the user reads the answer; the page is idle meanwhile
    state.ResumeTiming();
    session.rate(Rating::Good);    // stores the card, counts the review, starts the flip back
    l.clock.advance(kCardFlipMs);  // the flip back's 600 ms (an animation, not work)
    w.window.repaint();            // the next card drawn
    state.PauseTiming();
    benchSettle();
    benchIdle(100);  // the user reads the next card
    state.ResumeTiming();
    ++rated;
  }
  state.counters["rated"] = rated;
  state.SetLabel("save + count + next card painted, deck screen below");
}
BENCHMARK(BM_RateToNextCard_Screen)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_RateToNextCard_Raw(benchmark::State& state) {
  BenchLibrary& l = library();
  RecallDatabase db(l.file);
  const std::vector<FlashCard> cards = db.getCardsForDeck(kBigDeck);
  FsrsScheduler scheduler;
  size_t i = 0;
  for (auto _ : state) {
    const FlashCard& card = cards[i++ % cards.size()];
    const SchedulerCard next = scheduler.review(card.toSchedulerCard(), Rating::Good, l.clock.now().toUTC());
    db.saveCard(card.applySchedule(next));
    l.prefs->setMany({{QStringLiteral("recall_daily_reviews"), QVariant(qint64(i))},
                      {QStringLiteral("recall_last_review_date"), QVariant(QStringLiteral("2026-03-10"))},
                      {QStringLiteral("recall_daily_reviews_2026-03-10"), QVariant(qint64(i))}});
  }
  state.SetLabel("FSRS step + RecallDatabase::saveCard + the count's preference");
}
BENCHMARK(BM_RateToNextCard_Raw)->Unit(benchmark::kMillisecond)->Iterations(100);

// ---- memory and the idle page ------------------------------------------------------------

// Resident size with the Recall page and a deck screen open, over the empty
// library and over the 50,000 cards with the 5,000-card deck open.
void BM_MemoryWithDeckOpen(benchmark::State& state) {
  BenchLibrary& l = library();
  for (auto _ : state) {
    qint64 emptyBytes = 0, fullBytes = 0, visibleRaw = 0;
    int tiles = 0;
    {
      RecallDatabase db(l.emptyFile);
      RecallProvider recall(l.services(&db));
      const Deck none{QStringLiteral("none"), std::nullopt, QStringLiteral("Empty"), l.clock.now(), 10};
      auto* home = new RecallHomeScreen(recall);
      BenchWindow w(home);
      recall.refresh();
      w.nav->push(new DeckScreen(recall, none), QStringLiteral("DeckScreen"), Navigator::Transition::None);
      w.nav->finishTransitionsForTests();
      w.paint();
      emptyBytes = residentBytes();
    }
    {
      RecallDatabase db(l.file);
      RecallProvider recall(l.services(&db));
      auto* home = new RecallHomeScreen(recall);
      BenchWindow w(home);
      recall.refresh();
      w.paint();
      auto* deck = new DeckScreen(recall, *recall.deck(kBigDeck));
      w.nav->push(deck, QStringLiteral("DeckScreen"), Navigator::Transition::None);
      w.nav->finishTransitionsForTests();
      w.paint();
      w.paint();
      fullBytes = residentBytes();
      for (CardTile* t : deck->cardList()->tiles()) {
        visibleRaw += (t->card().frontContent().size() + t->card().backContent().size()) * qint64(sizeof(QChar));
        ++tiles;
      }
    }
    state.counters["rss_empty_MB"] = double(emptyBytes) / 1048576.0;
    state.counters["rss_deck_MB"] = double(fullBytes) / 1048576.0;
    state.counters["visible_raw_KB"] = double(visibleRaw) / 1024.0;
    state.counters["tiles"] = tiles;
    state.counters["ratio"] = double(fullBytes) / double(emptyBytes + visibleRaw);
  }
}
BENCHMARK(BM_MemoryWithDeckOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

// Processor time of the open deck page over two seconds of an idle event loop.
void BM_IdleDeckPage(benchmark::State& state) {
  BenchOpenDeck open(library());
  for (auto _ : state) {
    const double before = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    benchIdle(2000);  // sleeps until an event comes, as the app's loop does
    state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - before) / (double(wall.elapsed()) / 1000.0);
  }
}
BENCHMARK(BM_IdleDeckPage)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  keepFreedHeapForReuse();  // as the app's start-up does
  return orv::bench::runBenchmarks<QApplication>(argc, argv);
}
