/*
 * Checks the flash-card database against real SQLite files: what is saved, queried and deleted,
 * and what happens when the file found on disk is old, damaged or too new. A RecallDatabase opens
 * its file at the first operation and not in its constructor, so a test can first put a file in
 * place, with writeFile() or by hand, and set handlers before anything is read. Small builders
 * make records whose texts follow from their id, and ids() reduces a result to its ids in query
 * order, so one comparison covers both selection and sorting. Times come from the fixture's clock,
 * which stands at 09:00 Berlin time on 10 March 2026.
 */
#include <QDir>
#include <QFile>
#include <sqlite3.h>

#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "flashcards/RecallDatabase.h"
#include "support/TestSupport.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

class RecallDatabaseTest : public test::ProfileTest {
 protected:
  QString file() const { return RecallDatabase::defaultFilePath(); }

  // Only the due time is set; the rest of the scheduling state keeps its defaults.
  FlashCard card(const QString& id, const QString& deck, const QDateTime& due) const {
    SchedulerCard s;
    s.due = due;
    return FlashCard(id, deck, QStringLiteral("front ") + id, QStringLiteral("back ") + id, s);
  }
  Deck deck(const QString& id, std::optional<QString> folder = std::nullopt) const {
    // The 10 is also what the upgrade test expects for decks from older files, whose tables have
    // no column for this field.
    return Deck{id, std::move(folder), QStringLiteral("Deck ") + id, clock_->now(), 10};
  }
  DeckFolder folder(const QString& id, std::optional<QString> parent = std::nullopt) const {
    return DeckFolder{id, std::move(parent), QStringLiteral("Folder ") + id, clock_->now()};
  }
  static QStringList ids(const std::vector<FlashCard>& cards) {
    QStringList out;
    for (const auto& c : cards) out.append(c.id());
    return out;
  }

  // Writes an older schema with sqlite directly.
  void writeFile(const char* sql) {
    // SQLite creates a missing file but not a missing folder. The function returns void because
    // the ASSERT macros leave it with a plain return.
    QDir().mkpath(QFileInfo(file()).absolutePath());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().toUtf8().constData(), &db), SQLITE_OK);
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    // Closed here, so that the RecallDatabase of the test finds a finished file that no other
    // connection holds.
    sqlite3_close(db);
  }
};

}  // namespace

TEST_F(RecallDatabaseTest, AFreshFileIsCreatedEmptyAtVersionThreeInTheDatabasesFolder) {
  RecallDatabase db(file());
  // Constructing the object touches nothing; getFolders() below is what opens and creates the
  // file.
  EXPECT_FALSE(db.isOpen());
  EXPECT_TRUE(db.getFolders().empty());
  EXPECT_TRUE(db.getDecks().empty());
  EXPECT_TRUE(db.isOpen());
  EXPECT_EQ(db.schemaVersion(), 3);
  EXPECT_EQ(file(), paths_.dataDir + QStringLiteral("/databases/orvane_recall.db"));
  EXPECT_TRUE(QFile::exists(file()));
}

TEST_F(RecallDatabaseTest, RecordsReadBackAsSavedAndSavingAgainReplaces) {
  RecallDatabase db(file());
  SchedulerCard s;
  // The values are chosen to show losses: milliseconds in a UTC time here, many decimals in the
  // stability, and a local time for the last review. Both forms of time must come back as they
  // were.
  s.due = QDateTime(QDate(2026, 3, 12), QTime(7, 30, 0, 250), QTimeZone::utc());
  s.state = CardState::Review;
  s.step = 2;
  s.stability = 12.345678901234;
  s.difficulty = 4.5;
  s.lastReview = test::localTime(2026, 3, 10, 8, 59, 59);
  const FlashCard c(QStringLiteral("c"), QStringLiteral("d"), QStringLiteral(R"([{"insert":"x","attributes":{"size":12}}])"),
                    QStringLiteral("b"), s);
  // Saved before the folder it names: the database accepts a deck whose folder is not there yet.
  db.saveDeck(deck(QStringLiteral("d"), QStringLiteral("f")));
  db.saveFolder(folder(QStringLiteral("f")));
  db.saveCard(c);
  db.close();  // the next operation opens the file again

  const auto back = db.getCard(QStringLiteral("c"));
  ASSERT_TRUE(back);
  // Comparing the dumped maps checks all the mapped fields at once.
  EXPECT_EQ(back->toMap().dump(), c.toMap().dump());
  // The builder is called a second time for the expected record, which works only while the clock
  // has not moved since the save.
  EXPECT_EQ(db.getDecks().at(0).toMap().dump(), deck(QStringLiteral("d"), QStringLiteral("f")).toMap().dump());
  EXPECT_EQ(db.getFolders().at(0).toMap().dump(), folder(QStringLiteral("f")).toMap().dump());

  // Same id with new content: the row is replaced, so the deck still has one card.
  db.saveCard(c.withContent(QStringLiteral("new"), QStringLiteral("b")));
  const auto cards = db.getCardsForDeck(QStringLiteral("d"));
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].frontContent(), QStringLiteral("new"));
  EXPECT_FALSE(db.getCard(QStringLiteral("nope")));
}

TEST_F(RecallDatabaseTest, DueCardsCompareInstantsWhateverFormTheDueTimeHas) {
  RecallDatabase db(file());
  const QDateTime now = clock_->now();  // 09:00 Berlin = 08:00 UTC
  db.saveCard(card(QStringLiteral("utc-past"), QStringLiteral("a"), now.toUTC().addSecs(-60)));
  // One second short of an hour ago: 08:00:01 local, or 07:00:01 UTC. Like the 08:30 card below,
  // it is past as an instant but sorts after "08:00:00.000Z" as text.
  db.saveCard(card(QStringLiteral("local-past"), QStringLiteral("a"), now.addSecs(-3599)));
  // Due exactly now counts as due; the card one second later does not.
  db.saveCard(card(QStringLiteral("exact"), QStringLiteral("b"), now));
  // 08:30 local is earlier than now but "…08:30:00.000" sorts after "…08:00:00.000Z" as text.
  db.saveCard(card(QStringLiteral("local-text-later"), QStringLiteral("b"), test::localTime(2026, 3, 10, 8, 30)));
  db.saveCard(card(QStringLiteral("future-utc"), QStringLiteral("b"), now.toUTC().addSecs(1)));
  db.saveCard(card(QStringLiteral("future-local"), QStringLiteral("a"), now.addDays(1)));

  // Sorted by instant, in local time: 08:00:01, 08:30, 08:59 and 09:00.
  EXPECT_EQ(ids(db.getDueCards(now)),
            (QStringList{QStringLiteral("local-past"), QStringLiteral("local-text-later"), QStringLiteral("utc-past"), QStringLiteral("exact")}));
  EXPECT_EQ(ids(db.getDueCardsForDeck(QStringLiteral("b"), now)), (QStringList{QStringLiteral("local-text-later"), QStringLiteral("exact")}));
  const auto counts = db.getDueCountsByDeck(now);
  EXPECT_EQ(counts.value(QStringLiteral("a")), 2);
  EXPECT_EQ(counts.value(QStringLiteral("b")), 2);
  // Only four of the six cards are due, so five means that top-up cards include some that are not
  // due yet. The argument is an upper limit, and 0 gives none.
  EXPECT_EQ(db.getTopUpCards(5).size(), 5u);
  EXPECT_EQ(db.getTopUpCards(0).size(), 0u);
}

TEST_F(RecallDatabaseTest, DeletingAFolderRemovesEverythingBelowItAndNothingBeside) {
  RecallDatabase db(file());
  // top ─ mid ─ leaf, and a sibling folder; a deck at each level and one at the top level.
  for (const auto& f : {folder(QStringLiteral("top")), folder(QStringLiteral("mid"), QStringLiteral("top")),
                        folder(QStringLiteral("leaf"), QStringLiteral("mid")), folder(QStringLiteral("sibling"))})
    db.saveFolder(f);
  const QString decks[][2] = {{"dTop", "top"}, {"dMid", "mid"}, {"dLeaf", "leaf"}, {"dSib", "sibling"}};
  for (const auto& d : decks) {
    db.saveDeck(deck(d[0], d[1]));
    db.saveCard(card(d[0] + QStringLiteral("-card"), d[0], clock_->now()));
  }
  // A deck outside all folders, which the deletion must not mistake for part of the tree.
  db.saveDeck(deck(QStringLiteral("dRoot")));
  db.saveCard(card(QStringLiteral("rootCard"), QStringLiteral("dRoot"), clock_->now()));

  // Has to reach three levels down: mid and leaf go with top, and so do dTop, dMid and dLeaf with
  // their cards.
  db.deleteFolder(QStringLiteral("top"));
  QStringList folders, left;
  for (const auto& f : db.getFolders()) folders.append(f.id);
  for (const auto& d : db.getDecks()) left.append(d.id);
  EXPECT_EQ(folders, QStringList{QStringLiteral("sibling")});
  EXPECT_EQ(left, (QStringList{QStringLiteral("dSib"), QStringLiteral("dRoot")}));
  // The limit of 10 is above the number of cards left, so this lists every card still stored, due
  // or not.
  EXPECT_EQ(ids(db.getTopUpCards(10)), (QStringList{QStringLiteral("dSib-card"), QStringLiteral("rootCard")}));
  // The cards of the deleted decks are really gone, not left behind without a deck.
  EXPECT_EQ(db.countOrphanCards(), 0);

  db.deleteDeck(QStringLiteral("dSib"));
  EXPECT_EQ(ids(db.getTopUpCards(10)), QStringList{QStringLiteral("rootCard")});
}

TEST_F(RecallDatabaseTest, OrphanCardsAreCountedAndMovedToTheRecoveryDeck) {
  RecallDatabase db(file());
  db.saveDeck(deck(QStringLiteral("d")));
  db.saveCard(card(QStringLiteral("kept"), QStringLiteral("d"), clock_->now()));
  // An orphan is a card whose deck id matches no stored deck, as with this one and the next.
  db.saveCard(card(QStringLiteral("o1"), QStringLiteral("gone"), clock_->now()));
  db.saveCard(card(QStringLiteral("o2"), QStringLiteral(""), clock_->now()));
  EXPECT_EQ(db.countOrphanCards(), 2);
  EXPECT_EQ(db.moveOrphanCards(), 2);
  EXPECT_EQ(ids(db.getCardsForDeck(kRecoveredDeckId)), (QStringList{QStringLiteral("o1"), QStringLiteral("o2")}));
  // Still orphans until the recovery deck itself is stored (RecallProvider does both).
  EXPECT_EQ(db.countOrphanCards(), 2);
}

TEST_F(RecallDatabaseTest, VersionOneAndTwoFilesAreUpgradedKeepingEveryRecord) {
  // The same deck and card in both older layouts. Version 1 has no folders at all, so its deck
  // must come out without one; version 2 must keep the folder link.
  struct Case {
    const char* name;
    const char* sql;
    std::optional<QString> folderOfDeck;
  } cases[] = {
      {"v1",
       "CREATE TABLE decks(id TEXT PRIMARY KEY, name TEXT, last_reviewed TEXT);"
       "CREATE TABLE cards(id TEXT PRIMARY KEY, deck_id TEXT, front_content TEXT, back_content TEXT, due TEXT, state INTEGER,"
       " step INTEGER, stability REAL, difficulty REAL, last_review TEXT);"
       "INSERT INTO decks VALUES('d', 'Old deck', '2025-01-02T03:04:05.000');"
       "INSERT INTO cards VALUES('c', 'd', 'F', 'B', '2025-02-01T10:00:00.000Z', 2, NULL, 7.5, 3.25, '2025-01-20T10:00:00.000Z');"
       "PRAGMA user_version=1;",
       std::nullopt},
      {"v2",
       "CREATE TABLE folders(id TEXT PRIMARY KEY, parent_id TEXT, name TEXT, created_at TEXT);"
       "CREATE TABLE decks(id TEXT PRIMARY KEY, folder_id TEXT, name TEXT, last_reviewed TEXT);"
       "CREATE TABLE cards(id TEXT PRIMARY KEY, deck_id TEXT, front_content TEXT, back_content TEXT, due TEXT, state INTEGER,"
       " step INTEGER, stability REAL, difficulty REAL, last_review TEXT);"
       "INSERT INTO folders VALUES('f', NULL, 'Old folder', '2024-12-31T23:00:00.000Z');"
       "INSERT INTO decks VALUES('d', 'f', 'Old deck', '2025-01-02T03:04:05.000');"
       "INSERT INTO cards VALUES('c', 'd', 'F', 'B', '2025-02-01T10:00:00.000Z', 2, NULL, 7.5, 3.25, '2025-01-20T10:00:00.000Z');"
       "PRAGMA user_version=2;",
       QStringLiteral("f")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases use the same path, so the file of the previous round has to go first.
    QFile::remove(file());
    writeFile(c.sql);
    RecallDatabase db(file());
    EXPECT_EQ(db.schemaVersion(), 3);
    const auto decks = db.getDecks();
    ASSERT_EQ(decks.size(), 1u);
    // The old time has no "Z" and is read as local time, 03:04:05. The last field has no column in
    // either old table and comes out as 10.
    EXPECT_EQ(decks[0].toMap().dump(),
              Deck({QStringLiteral("d"), c.folderOfDeck, QStringLiteral("Old deck"), test::localTime(2025, 1, 2, 3, 4, 5), 10}).toMap().dump());
    // The card comes through unchanged, including the NULL step, which stays null and does not
    // turn into 0.
    EXPECT_EQ(db.getCard(QStringLiteral("c"))->toMap().dump(),
              R"({"id":"c","deckId":"d","frontContent":"F","backContent":"B","due":"2025-02-01T10:00:00.000Z","state":2,)"
              R"("step":null,"stability":7.5,"difficulty":3.25,"lastReview":"2025-01-20T10:00:00.000Z"})");
    EXPECT_EQ(db.getDueCards(clock_->now()).size(), 1u);  // due as an instant after the upgrade
    EXPECT_EQ(db.getFolders().size(), c.folderOfDeck ? 1u : 0u);
    db.saveFolder(folder(QStringLiteral("new")));  // the upgraded file takes new records
    db.close();
  }
}

TEST_F(RecallDatabaseTest, ADamagedFileIsKeptAsideAndReportedNeverOverwritten) {
  QDir().mkpath(QFileInfo(file()).absolutePath());
  const QByteArray garbage(8192, 'x');
  {
    // The inner block closes the file, so all the bytes are on disk before the database looks at
    // it.
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(garbage);
  }
  RecallDatabase db(file());
  QString reported;
  // Set before the first operation, because that is when the file is opened and the damage is
  // found.
  db.setCorruptFileHandler([&](const QString& movedTo) { reported = movedTo; });
  DiagnosticsCapture diag;
  EXPECT_TRUE(db.getDecks().empty());
  // The suffix is the clock's local time: 10 March 2026, 09:00:00 becomes 20260310-090000.
  const QString kept = file() + QStringLiteral(".corrupt-20260310-090000");
  EXPECT_EQ(db.corruptFileMovedTo(), kept);
  EXPECT_EQ(reported, kept);
  EXPECT_TRUE(diag.containsPrefix(QStringLiteral("RecallDatabase open error: ")));
  QFile f(kept);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), garbage);
  EXPECT_EQ(db.schemaVersion(), 3);  // a new, empty database took its place
}

TEST_F(RecallDatabaseTest, AFileOfANewerVersionIsRefusedUntouched) {
  // One version above the 3 this code writes.
  writeFile("CREATE TABLE future(x); PRAGMA user_version=4;");
  RecallDatabase db(file());
  EXPECT_THROW(db.getDecks(), AppError);
  EXPECT_FALSE(db.isOpen());
  // Unlike a damaged file, a newer one is not moved aside: it stays where it is and the caller
  // gets an error.
  EXPECT_TRUE(db.corruptFileMovedTo().isEmpty());
  // A second object meets the same refusal, so the first attempt neither lowered the version nor
  // put an empty database in its place.
  RecallDatabase again(file());
  EXPECT_THROW(again.schemaVersion(), AppError);
}
