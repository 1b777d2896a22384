// Moving flash cards in and out: parsing and importing an Anki package of
// 50,000 basic notes (no media), exporting and restoring a backup of 50,000
// cards with 200 pictures, and uploading 1,000 cards to the embedded store.
#include "BenchMain.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "common/Clock.h"
#include "common/Format.h"
#include "flashcards/AnkiImportService.h"
#include "flashcards/AnkiPackageBuilder.h"
#include "flashcards/RecallBackupService.h"
#include "flashcards/RecallCloud.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"
#include "platform/AppPaths.h"
#include "platform/ZipArchive.h"
#include "platform/prefs/Preferences.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "support/FakeAuth.h"
#include "support/FakeClock.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

// Times bulk moves of flash cards against a real SQLite store on disk. One fixture, built on first
// use and kept for the whole process, supplies the generated package, the pictures, the
// preferences and a fake clock. The import benchmarks make a new database in each iteration, while
// export and restore start from one store imported once and shared. Preparation sits before the
// timed loop or between PauseTiming and ResumeTiming, so the figures leave it out.
constexpr int kTransferNotes = 50000;
constexpr int kTransferPictures = 200;

// dir is declared first and so destroyed last, after prefs, whose file lies inside it. The clock
// is fixed at 9:00 on 10 March 2026, Berlin time.
struct TransferSetup {
  QTemporaryDir dir;
  FakeClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch(),
                  QTimeZone("Europe/Berlin")};
  std::unique_ptr<Preferences> prefs;
  QString package;
  QString docs;

  TransferSetup() {
    Clock::setInstance(&clock);
    prefs = std::make_unique<Preferences>(dir.path() + QStringLiteral("/preferences.json"));
    test::AnkiPackageBuilder b;
    qint64 decks[10];
    for (int d = 0; d < 10; ++d) decks[d] = b.deck(QStringLiteral("Pharmacology::Block %1").arg(d));
    // The remainders spread the notes evenly, 5,000 to a deck, and vary the backs. Note 25 goes to
    // deck 5 with subscript 2 (25 % 3 + 1) and a half-life of 1 h (25 % 24).
    for (int n = 0; n < kTransferNotes; ++n)
      b.basic(decks[n % 10], QStringLiteral("Which receptor does <b>drug %1</b> act on?").arg(n),
              QStringLiteral("<div>The &beta;<sub>%1</sub> receptor</div><ul><li>onset: fast</li><li>half-life: %2 h</li></ul>")
                  .arg(n % 3 + 1)
                  .arg(n % 24));
    package = dir.path() + QStringLiteral("/pharmacology.apkg");
    b.save(package);
    docs = dir.path() + QStringLiteral("/documents");
    QDir().mkpath(docs);
    QByteArray picture(48 * 1024, '\0');
    // The product wraps at 32 bits and its top byte is kept: i = 1 gives 158, i = 2 gives 60. Such
    // varied bytes don't shrink the way a run of zeros would in a compressor. The pictures all
    // share this content, 200 times 48 KiB, about 9.8 MB.
    for (int i = 0; i < picture.size(); ++i) picture[i] = char((i * 2654435761u) >> 24);
    for (int p = 0; p < kTransferPictures; ++p) {
      QFile f(docs + QStringLiteral("/picture-%1.png").arg(p));
      f.open(QIODevice::WriteOnly);
      f.write(picture);
    }
  }
  // Runs before the members are destroyed, so the global clock never points at a dead FakeClock.
  ~TransferSetup() { Clock::setInstance(nullptr); }
};

TransferSetup& setup() {
  static TransferSetup s;
  return s;
}

void BM_ImportAnkiPackage50kNotes(benchmark::State& state) {
  TransferSetup& s = setup();
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The run number gives every iteration its own directory, so each import starts with an empty
    // database.
    const QString dbDir = s.dir.path() + QStringLiteral("/import-%1").arg(run++);
    QDir().mkpath(dbDir);
    RecallDatabase db(dbDir + QStringLiteral("/orvane_recall.db"));
    RecallProvider provider({s.prefs.get(), &s.clock, nullptr, &db, nullptr});
    provider.refresh();
    state.ResumeTiming();
    const AnkiImportResult result = provider.importAnkiPackage(s.package);
    // An import that dropped cards would look fast, so a wrong count is reported as an error.
    if (result.cardCount != kTransferNotes) state.SkipWithError("cards missing");
    state.PauseTiming();
    // Closed first, so the directory isn't removed under an open database.
    db.close();
    QDir(dbDir).removeRecursively();
    state.ResumeTiming();
  }
  state.SetLabel("parse + 10 decks + 50,000 cards saved");
}
BENCHMARK(BM_ImportAnkiPackage50kNotes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor the import is held against: the same package's collection
// inflated to a file, its 50,000 notes read with one query and stored as
// 50,000 cards whose faces are the raw field texts, in one transaction; no
// conversion of any kind.
void BM_AnkiImportFloor50kNotes(benchmark::State& state) {
  TransferSetup& s = setup();
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString dbDir = s.dir.path() + QStringLiteral("/floor-%1").arg(run++);
    QDir().mkpath(dbDir);
    RecallDatabase db(dbDir + QStringLiteral("/orvane_recall.db"));
    // The result is dropped: the call puts the first access to the database before the timed part.
    db.getDecks();
    state.ResumeTiming();
    const auto package = zip::ZipReader::open(s.package);
    const QString collection = dbDir + QStringLiteral("/collection.anki2");
    package->extractTo(*package->findFile(QStringLiteral("collection.anki2")), collection);
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(collection).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* q = nullptr;
    // Starting from cards yields one row per card, here also one per note, since each basic note
    // has a single card.
    sqlite3_prepare_v2(raw, "SELECT n.flds FROM cards c JOIN notes n ON n.id = c.nid ORDER BY c.nid, c.ord, c.id", -1, &q, nullptr);
    const Deck deck{QStringLiteral("floor"), std::nullopt, QStringLiteral("Floor"), s.clock.now(), 10};
    std::vector<FlashCard> cards;
    cards.reserve(kTransferNotes);
    while (sqlite3_step(q) == SQLITE_ROW) {
      // SQLite's text pointer is valid only until the next step, and fromUtf8 copies the bytes
      // before that.
      const QString flds = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), sqlite3_column_bytes(q, 0));
      // The unit separator divides a note's fields: for "Q", 0x1f, "A" sep is 1, so left gives "Q"
      // and mid(2) gives "A". Without a separator sep is -1 and both faces get the whole text.
      const qsizetype sep = flds.indexOf(QChar(0x1f));
      cards.push_back(FlashCard::createCard(uuidV4(), deck.id, flds.left(sep), flds.mid(sep + 1)));
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has one
    // open.
    sqlite3_finalize(q);
    sqlite3_close(raw);
    db.saveImport({}, {deck}, cards);
    if (cards.size() != size_t(kTransferNotes)) state.SkipWithError("cards missing");
    state.PauseTiming();
    db.close();
    QDir(dbDir).removeRecursively();
    state.ResumeTiming();
  }
  state.SetLabel("inflate + read 50,000 notes + save 50,000 cards, no conversion");
}
BENCHMARK(BM_AnkiImportFloor50kNotes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The store that the backup benchmarks copy: the imported 50,000 cards.
QString backupStore() {
  // The static initialiser runs the import once, for whichever caller comes first. Callers ask for
  // the path before their loops, so that import isn't timed.
  static const QString file = [] {
    TransferSetup& s = setup();
    const QString dbDir = s.dir.path() + QStringLiteral("/store");
    QDir().mkpath(dbDir);
    RecallDatabase db(dbDir + QStringLiteral("/orvane_recall.db"));
    RecallProvider provider({s.prefs.get(), &s.clock, nullptr, &db, nullptr});
    provider.importAnkiPackage(s.package);
    db.close();
    return db.filePath();
  }();
  return file;
}

void BM_ExportBackup50kCards200Pictures(benchmark::State& state) {
  TransferSetup& s = setup();
  RecallDatabase db(backupStore());
  // Opens the database ahead of the loop, keeping that cost out of the first export.
  db.database();
  RecallBackupService backup(db, s.docs);
  const QString target = s.dir.path() + QStringLiteral("/backup.zip");
  for (auto _ : state) backup.exportBackupTo(target);
  // Read after the loop, when the archive exists. Megabytes are decimal: 12,345,678 bytes would
  // show as 12.3 MB.
  state.SetLabel(QStringLiteral("%1 MB archive").arg(QFileInfo(target).size() / 1e6, 0, 'f', 1).toStdString());
}
BENCHMARK(BM_ExportBackup50kCards200Pictures)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RestoreBackup50kCards200Pictures(benchmark::State& state) {
  TransferSetup& s = setup();
  const QString zipPath = s.dir.path() + QStringLiteral("/restore.zip");
  {
    RecallDatabase source(backupStore());
    RecallBackupService(source, s.docs).exportBackupTo(zipPath);
  }
  const QString dbDir = s.dir.path() + QStringLiteral("/restored");
  QDir().mkpath(dbDir);
  RecallDatabase db(dbDir + QStringLiteral("/orvane_recall.db"));
  db.database();
  const QString docs = s.dir.path() + QStringLiteral("/restored-documents");
  QDir().mkpath(docs);
  RecallBackupService backup(db, docs);
  // The target isn't reset between iterations: the first restore meets a new database, the later
  // ones replace what the previous one left.
  for (auto _ : state) backup.restoreBackupFrom(zipPath);
  if (db.getDecks().size() != 10u) state.SkipWithError("decks missing");
  state.SetLabel("check + replace the database + 200 pictures");
}
BENCHMARK(BM_RestoreBackup50kCards200Pictures)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Upload1000Cards(benchmark::State& state) {
  TransferSetup& s = setup();
  const QString storeFile = s.dir.path() + QStringLiteral("/cloud/store.sqlite");
  QDir().mkpath(QFileInfo(storeFile).absolutePath());
  cloud::EmbeddedDocumentStore store(storeFile, s.clock);
  test::FakeAuth auth(&store, storeFile);
  auth.signIn(QStringLiteral("bench"));
  const QString dbDir = s.dir.path() + QStringLiteral("/upload");
  QDir().mkpath(dbDir);
  RecallDatabase db(dbDir + QStringLiteral("/orvane_recall.db"));
  RecallCloud cloud({&store, nullptr});
  RecallProvider provider({s.prefs.get(), &s.clock, &auth, &db, &cloud});
  // Provider and cloud refer to each other, so this second link can be made only once both exist.
  cloud.attach(&provider);
  std::vector<FlashCard> cards;
  for (int d = 0; d < 10; ++d) {
    const Deck deck = provider.createDeck(QStringLiteral("Deck %1").arg(d));
    // Ids such as card-3-7 are unique across decks. In the raw strings \n stays a backslash and an
    // n, as JSON needs for an escaped line break.
    for (int c = 0; c < 100; ++c)
      cards.push_back(FlashCard::createCard(QStringLiteral("card-%1-%2").arg(d).arg(c), deck.id,
                                            QStringLiteral(R"([{"insert":"Question %1 of deck %2\n"}])").arg(c).arg(d),
                                            QStringLiteral(R"([{"insert":"Answer","attributes":{"bold":true}},{"insert":"\n"}])")));
  }
  db.saveCards(cards);
  // waitFor runs an event loop until the coroutine finishes, so the whole upload is timed. The
  // store keeps its documents, so later iterations send the same ids again.
  for (auto _ : state) QCoro::waitFor(provider.uploadToCloud());
  state.SetLabel("10 decks, 1,000 cards, one batch + the clean-up reads");
}
BENCHMARK(BM_Upload1000Cards)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  return orv::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
