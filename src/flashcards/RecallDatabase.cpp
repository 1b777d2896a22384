/*
 * Keeps folders, decks and cards in one SQLite file, together with the bookkeeping that cloud sync
 * needs. Public methods reach the handle through open(), which on first use finishes interrupted
 * restores, opens the file, upgrades older schemas and moves a damaged file aside before starting
 * an empty one. Queries then run on statements cached in Impl and borrowed through RecallStmt,
 * while multi-row changes go through Impl::transaction so that they land whole or not at all.
 * Times are stored as epoch milliseconds plus a UTC flag. checkRestorable stands apart: it
 * inspects another file through its own read-only connection.
 */
#include "flashcards/RecallDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <array>
#include <sqlite3.h>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "flashcards/RecallBackupService.h"
#include "platform/AppPaths.h"
#include "platform/PrivateFiles.h"
#include "telemetry/ErrorReporter.h"

namespace orv::flashcards {

namespace {

// A database error with SQLite's result code (to tell a damaged file apart).
class RecallDbError : public AppError {
 public:
  RecallDbError(int rc, const QString& message) : AppError(message, QStringLiteral("database")), rc_(rc) {}
  // With extended result codes on, SQLite keeps the primary code in the low byte, so the mask
  // catches the variants too: SQLITE_CORRUPT_INDEX is 779, and 779 & 0xff is 11, SQLITE_CORRUPT.
  // Only these two codes let open() move the file aside; a busy or full disk must not.
  bool damagedFile() const {
    const int primary = rc_ & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
  }

 private:
  int rc_;
};

// The message is read from the handle before anything else runs on it, since a later call would
// replace it. Without a handle only the generic text for the code is available.
[[noreturn]] void recallDbFail(sqlite3* db, int rc, const QString& what) {
  const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
  throw RecallDbError(rc, QStringLiteral("Flash-card database error (%1): %2").arg(what, detail));
}

// A prepared statement borrowed from the handle's cache; reset when it goes.
class RecallStmt {
 public:
  RecallStmt(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
  // Reset comes first because SQLite refuses new bindings on a statement that is still mid-run. A
  // finished borrow also ends its read, so no open cursor holds back a later DROP TABLE or
  // checkpoint.
  ~RecallStmt() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  // A copy's destructor would reset the statement under the other holder. prepare() can still
  // return one by value, as C++17 builds it directly in the caller.
  RecallStmt(const RecallStmt&) = delete;
  RecallStmt& operator=(const RecallStmt&) = delete;

  // Binders fill ?1, ?2 and so on in call order, so a chain must follow the numbering in the SQL.
  // The UTF-8 buffer dies on return, hence SQLITE_TRANSIENT, which makes SQLite take its own copy.
  // A null QString is bound as empty text, not NULL; optText is the way to write NULL.
  RecallStmt& text(const QString& v) {
    const QByteArray u = v.toUtf8();
    sqlite3_bind_text(s_, ++n_, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    return *this;
  }
  RecallStmt& optText(const std::optional<QString>& v) { return v ? text(*v) : null(); }
  RecallStmt& integer(qint64 v) {
    sqlite3_bind_int64(s_, ++n_, v);
    return *this;
  }
  RecallStmt& optInteger(const std::optional<qint64>& v) { return v ? integer(*v) : null(); }
  RecallStmt& real(const std::optional<double>& v) {
    if (!v) return null();
    sqlite3_bind_double(s_, ++n_, *v);
    return *this;
  }
  RecallStmt& null() {
    sqlite3_bind_null(s_, ++n_);
    return *this;
  }
  // True while a row is there.
  bool step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    recallDbFail(db_, rc, QString::fromUtf8(sqlite3_sql(s_)));
  }
  // Steps to the end because an INSERT, UPDATE or DELETE has no effect until it is stepped.
  void run() {
    while (step()) {
    }
  }
  bool isNull(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
  // The text is fetched before its byte count, so that the count refers to the UTF-8 form. NULL
  // gives a null QString; where NULL has a meaning of its own, use colOptText.
  QString colText(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(s_, col)) : QString();
  }
  std::optional<QString> colOptText(int col) const { return isNull(col) ? std::nullopt : std::optional<QString>(colText(col)); }
  qint64 colInt(int col) const { return sqlite3_column_int64(s_, col); }
  double colReal(int col) const { return sqlite3_column_double(s_, col); }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_;
  // Counts up only and is raised before each bind, because SQLite numbers parameters from 1. One
  // RecallStmt therefore takes one set of values; borrow again for the next row.
  int n_ = 0;
};

// A time column pair: epoch ms and whether the value is held in UTC.
struct StoredTime {
  qint64 ms = 0;
  bool utc = false;
};
// The milliseconds name the same instant whichever zone the value is in, so due comparisons in SQL
// need only the ms column; the flag just restores the form on reading.
StoredTime storedTime(const QDateTime& t) {
  return {t.toMSecsSinceEpoch(), isUtcDateTime(t)};
}
// A value not held in UTC comes back in the clock's current zone. After a change of zone the
// instant is the same but its local reading differs.
QDateTime timeOf(qint64 ms, bool utc) {
  return utc ? utcFromMs(ms) : QDateTime::fromMSecsSinceEpoch(ms, Clock::instance().timeZone());
}
// A time text of an older schema; missing or unparsable reads as now.
StoredTime storedTimeOfText(const std::optional<QString>& text) {
  const auto parsed = text ? tryParseDate(*text) : std::nullopt;
  return storedTime(parsed.value_or(Clock::instance().now()));
}

// cardOfRow reads these by position (due_ms is 4, state 6, last_review_utc 11), so a column added
// or moved here needs the same change there.
constexpr char kCardColumns[] =
    "id, deck_id, front_content, back_content, due_ms, due_utc, state, step, stability, difficulty, "
    "last_review_ms, last_review_utc";

// Throws on a state outside 1 to 3 before the cast, so one such row fails the whole list being
// read. NULL step, stability, difficulty or last review leave the SchedulerCard defaults in place.
FlashCard cardOfRow(const RecallStmt& r) {
  const qint64 state = r.colInt(6);
  if (state < 1 || state > 3)
    throw AppError(QStringLiteral("Invalid state value: %1").arg(state), QStringLiteral("invalid-argument"));
  SchedulerCard s;
  s.due = timeOf(r.colInt(4), r.colInt(5) != 0);
  s.state = CardState(state);
  if (!r.isNull(7)) s.step = int(r.colInt(7));
  if (!r.isNull(8)) s.stability = r.colReal(8);
  if (!r.isNull(9)) s.difficulty = r.colReal(9);
  if (!r.isNull(10)) s.lastReview = timeOf(r.colInt(10), r.colInt(11) != 0);
  return FlashCard(r.colText(0), r.colText(1), r.colText(2), r.colText(3), std::move(s));
}

// Runs both for a new file and in the middle of an upgrade, so each statement tolerates objects
// that are already there. No foreign keys are declared: removing the cards of a deleted deck is up
// to deleteDeck and deleteFolder. cards_deck_due serves the due query of one deck, cards_due the
// one across decks.
const char* const kCreateV3 =
    "CREATE TABLE IF NOT EXISTS folders("
    " id TEXT PRIMARY KEY NOT NULL, parent_id TEXT, name TEXT NOT NULL,"
    " created_ms INTEGER NOT NULL, created_utc INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS decks("
    " id TEXT PRIMARY KEY NOT NULL, folder_id TEXT, name TEXT NOT NULL,"
    " last_reviewed_ms INTEGER NOT NULL, last_reviewed_utc INTEGER NOT NULL,"
    " cards_per_session INTEGER NOT NULL DEFAULT 10);"
    "CREATE TABLE IF NOT EXISTS cards("
    " id TEXT PRIMARY KEY NOT NULL, deck_id TEXT NOT NULL,"
    " front_content TEXT NOT NULL, back_content TEXT NOT NULL,"
    " due_ms INTEGER NOT NULL, due_utc INTEGER NOT NULL, state INTEGER NOT NULL,"
    " step INTEGER, stability REAL, difficulty REAL,"
    " last_review_ms INTEGER, last_review_utc INTEGER);"
    "CREATE INDEX IF NOT EXISTS folders_parent ON folders(parent_id);"
    "CREATE INDEX IF NOT EXISTS decks_folder ON decks(folder_id);"
    "CREATE INDEX IF NOT EXISTS cards_deck_due ON cards(deck_id, due_ms);"
    "CREATE INDEX IF NOT EXISTS cards_due ON cards(due_ms);";

}  // namespace

struct RecallDatabase::Impl {
  sqlite3* db = nullptr;
  // Keyed by the address of the SQL text, not its characters. The text must outlive the handle,
  // which is why callers pass literals or static QByteArrays; a temporary buffer could later share
  // its address with different SQL.
  QHash<const char*, sqlite3_stmt*> statements;

  // Statements are finalized before the close, since sqlite3_close_v2 keeps the connection alive
  // in the background while any remain, and the file would stay open during a rename or restore.
  ~Impl() {
    for (sqlite3_stmt* s : std::as_const(statements)) sqlite3_finalize(s);
    statements.clear();
    if (db) sqlite3_close_v2(db);
  }

  // Takes several statements in one text and stops at the first that fails; those before it stay
  // done unless a transaction surrounds them. The message is copied before SQLite's buffer is
  // freed.
  void exec(const char* sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
      sqlite3_free(err);
      throw RecallDbError(rc, QStringLiteral("Flash-card database error: ") + msg);
    }
  }

  // A cached statement for a literal SQL text.
  RecallStmt prepare(const char* sql) {
    // Borrowers of the same SQL share one sqlite3_stmt, so two must not be alive at once: the
    // second would disturb the first one's rows, and its end would reset them. A failed prepare
    // leaves no entry behind.
    sqlite3_stmt*& s = statements[sql];
    if (!s) {
      const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
      if (rc != SQLITE_OK) {
        s = nullptr;
        statements.remove(sql);
        recallDbFail(db, rc, QString::fromUtf8(sql));
      }
    }
    return RecallStmt(db, s);
  }

  qint64 scalar(const char* sql) {
    RecallStmt s = prepare(sql);
    return s.step() ? s.colInt(0) : 0;
  }

  template <class Fn>
  void transaction(Fn&& fn) {
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
    // halfway through fn. It stands outside the try because a failed BEGIN leaves nothing to roll
    // back. SQLite does not nest BEGIN, so fn must not call a method that opens its own
    // transaction.
    exec("BEGIN IMMEDIATE");
    try {
      fn();
      exec("COMMIT");
    } catch (...) {
      // The result is ignored because SQLite may already have rolled back by itself after some
      // errors, and the first exception is the one worth reporting.
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  bool hasTable(const char* name) {
    RecallStmt s = prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1");
    s.text(QString::fromLatin1(name));
    return s.step();
  }

  // The table name is pasted in, so callers pass only literals. The text is built in a local
  // buffer, which rules out the cache in prepare(); the statement is finalized here instead.
  // Column 1 of table_info is the column name.
  bool hasColumn(const char* table, const char* column) {
    sqlite3_stmt* s = nullptr;
    const QByteArray sql = QByteArray("PRAGMA table_info(") + table + ")";
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) != SQLITE_OK) recallDbFail(db, sqlite3_errcode(db), QString::fromLatin1(sql));
    bool found = false;
    while (sqlite3_step(s) == SQLITE_ROW)
      if (qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), column) == 0) found = true;
    sqlite3_finalize(s);
    return found;
  }

  void openFile(const QString& path) {
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use it at
    // once.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands out a handle even when opening fails. It is stored in db already, so
    // the message can be read from it and ~Impl closes it.
    if (rc != SQLITE_OK) recallDbFail(db, rc, QStringLiteral("open"));
    sqlite3_extended_result_codes(db, 1);
    // Waits up to five seconds for another connection's lock before reporting busy.
    sqlite3_busy_timeout(db, 5000);
    const qint64 version = scalar("PRAGMA user_version");  // fails on a file that is no database
    // Checked before anything is written, so a newer file keeps its content and journal mode. This
    // is a plain AppError, which the damage handler in open() does not catch, so the file is not
    // moved aside either.
    if (version > kRecallSchemaVersion)
      throw AppError(QStringLiteral("The flash-card database was written by a newer version of Orvane (schema %1).").arg(version),
                     QStringLiteral("failed-precondition"));
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    if (version < kRecallSchemaVersion) {
      // Tables and version number change in one transaction, so a kill in between leaves the old
      // schema with its old number and the next open starts over. A new file reads version 0,
      // skips the conversion and just gets its tables.
      transaction([&] {
        if (version >= 1 && hasTable("cards") && !hasColumn("cards", "due_ms")) upgradeFromTextTimes(version);
        exec(kCreateV3);
        // The number is a literal, so it has to be raised together with kRecallSchemaVersion;
        // otherwise this block would run at every open.
        exec("PRAGMA user_version=3");
      });
    }
    // Created at every open whatever the version, so files already at the current schema get them
    // too. Deletions are kept per device, known ids per uid.
    exec("CREATE TABLE IF NOT EXISTS sync_deleted(kind TEXT NOT NULL, id TEXT NOT NULL, PRIMARY KEY(kind, id)) WITHOUT ROWID;"
         "CREATE TABLE IF NOT EXISTS sync_known(uid TEXT NOT NULL, kind TEXT NOT NULL, id TEXT NOT NULL,"
         " PRIMARY KEY(uid, kind, id)) WITHOUT ROWID;");
    // Reads a page of each table, so that a damaged file shows now rather than mid-review.
    scalar("SELECT (SELECT count(*) FROM (SELECT 1 FROM folders LIMIT 1)) + (SELECT count(*) FROM (SELECT 1 FROM decks LIMIT 1))"
           " + (SELECT count(*) FROM (SELECT 1 FROM cards LIMIT 1))");
  }

  // Runs fn on every row of a one-off query (the statement is not cached).
  template <class Fn>
  void forEachRow(const char* sql, Fn&& fn) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) recallDbFail(db, sqlite3_errcode(db), QString::fromLatin1(sql));
    // Declared before rows so that it is destroyed after it: RecallStmt's destructor still resets
    // the statement, which must not be finalized by then.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(raw, &sqlite3_finalize);
    RecallStmt rows(db, raw);
    while (rows.step()) fn(rows);
  }

  // Versions 1 (decks and cards) and 2 (with folders and the deck's folder)
  // kept their times as ISO-8601 texts and had no cards per session.
  void upgradeFromTextTimes(qint64 version) {
    // The old tables step aside so that the new ones can take their names. This runs inside
    // openFile's transaction, so a failure further down brings the old names back.
    exec("ALTER TABLE cards RENAME TO cards_old; ALTER TABLE decks RENAME TO decks_old;");
    const bool folders = version >= 2 && hasTable("folders");
    if (folders) exec("ALTER TABLE folders RENAME TO folders_old;");
    exec(kCreateV3);
    const QString untitled = QStringLiteral("Untitled");
    if (folders) {
      forEachRow("SELECT id, parent_id, name, created_at FROM folders_old", [&](const RecallStmt& old) {
        const StoredTime t = storedTimeOfText(old.colOptText(3));
        prepare("INSERT INTO folders(id, parent_id, name, created_ms, created_utc) VALUES(?1, ?2, ?3, ?4, ?5)")
            .text(old.colText(0)).optText(old.colOptText(1)).text(old.colOptText(2).value_or(untitled))
            .integer(t.ms).integer(t.utc).run();
      });
    }
    // Version 1 has no folder_id, so NULL takes its place and the column positions stay the same
    // for both versions. A deck without a name becomes "Untitled", as the new column refuses NULL.
    forEachRow(folders ? "SELECT id, folder_id, name, last_reviewed FROM decks_old"
                       : "SELECT id, NULL, name, last_reviewed FROM decks_old",
               [&](const RecallStmt& old) {
                 const StoredTime t = storedTimeOfText(old.colOptText(3));
                 prepare("INSERT INTO decks(id, folder_id, name, last_reviewed_ms, last_reviewed_utc, cards_per_session)"
                         " VALUES(?1, ?2, ?3, ?4, ?5, 10)")
                     .text(old.colText(0)).optText(old.colOptText(1)).text(old.colOptText(2).value_or(untitled))
                     .integer(t.ms).integer(t.utc).run();
               });
    // A missing or unreadable due text becomes now, which makes the card due at once. A last
    // review that cannot be read becomes NULL instead, as an invented review time would be false.
    // A missing state becomes 1, the lowest that cardOfRow accepts.
    forEachRow("SELECT id, deck_id, front_content, back_content, due, state, step, stability, difficulty, last_review"
               " FROM cards_old",
               [&](const RecallStmt& old) {
                 const StoredTime due = storedTimeOfText(old.colOptText(4));
                 const std::optional<QString> lastText = old.colOptText(9);
                 const auto last = lastText ? tryParseDate(*lastText) : std::nullopt;
                 RecallStmt ins = prepare(
                     "INSERT INTO cards(id, deck_id, front_content, back_content, due_ms, due_utc, state, step, stability,"
                     " difficulty, last_review_ms, last_review_utc) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
                 ins.text(old.colText(0)).text(old.colText(1)).text(old.colText(2)).text(old.colText(3));
                 ins.integer(due.ms).integer(due.utc).integer(old.isNull(5) ? 1 : old.colInt(5));
                 ins.optInteger(old.isNull(6) ? std::nullopt : std::optional<qint64>(old.colInt(6)));
                 ins.real(old.isNull(7) ? std::nullopt : std::optional<double>(old.colReal(7)));
                 ins.real(old.isNull(8) ? std::nullopt : std::optional<double>(old.colReal(8)));
                 if (last) ins.integer(storedTime(*last).ms).integer(storedTime(*last).utc);
                 else ins.null().null();
                 ins.run();
               });
    // Possible only because each forEachRow above has finalized its query; SQLite will not drop a
    // table that a running statement still reads.
    exec("DROP TABLE cards_old; DROP TABLE decks_old;");
    if (folders) exec("DROP TABLE folders_old;");
  }

  // The statement must come with its values bound. expected is only a hint for the reserve; a
  // wrong count costs an allocation, not a card.
  std::vector<FlashCard> cards(RecallStmt& s, size_t expected = 0) {
    std::vector<FlashCard> out;
    out.reserve(expected);  // one allocation for large results instead of a copy per doubling
    while (s.step()) out.push_back(cardOfRow(s));
    return out;
  }
};

// Nothing touches the disk here; the file is opened at the first call that needs it.
RecallDatabase::RecallDatabase(QString filePath, Clock* clock) : path_(std::move(filePath)), clock_(clock) {}
RecallDatabase::~RecallDatabase() = default;

QString RecallDatabase::defaultFilePath() {
  return AppPaths::current().databasesDir() + QLatin1Char('/') + QLatin1String(kRecallDatabaseName);
}

bool RecallDatabase::isOpen() const { return d_ != nullptr; }

// Forces the open now, so that upgrade, damage handling and errors show at a moment the caller
// picks rather than in the first query.
void RecallDatabase::database() { open(); }

// Cheap once open. If it throws, d_ stays null and the next call tries again from the start.
RecallDatabase::Impl& RecallDatabase::open() {
  if (d_) return *d_;
  // The database and its journal files are private to the user (SQLite gives
  // the journal files the database file's mode).
  // At the first open also the folder and the files an older version left
  // readable to others are made private.
  if (!leftoversChecked_) makeTreePrivate(QFileInfo(path_).absolutePath());
  else ensurePrivateDir(QFileInfo(path_).absolutePath());
  // A restore that a kill interrupted is finished first; at the first open
  // also what a killed restore or import left behind goes.
  const InterruptedRecallWork interrupted = finishInterruptedRestore(path_, !leftoversChecked_);
  // Set before the file is opened, so the wide cleanup runs once per object even if opening fails
  // or the database is closed and opened again.
  leftoversChecked_ = true;
  // Called while d_ is still null, so the callback must not query this database. onCorrupt_
  // differs: it is called when the fresh database is already in place.
  if (interrupted.any() && onInterrupted_) onInterrupted_(interruptedRecallWorkNotice(interrupted));
  preparePrivateDatabase(path_);
  auto impl = std::make_unique<Impl>();
  try {
    impl->openFile(path_);
    d_ = std::move(impl);
    return *d_;
  } catch (const RecallDbError& e) {
    // Closes the handle before the file is renamed; some systems refuse to rename an open file.
    // Errors other than damage then go to the caller with the file left where it is.
    impl.reset();
    if (!e.damagedFile()) throw;
    // Damaged: keep the file and its journal aside, never overwrite them, start afresh.
    const Clock& clock = clock_ ? *clock_ : Clock::instance();
    const QString stamp = clock.now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path_ + QStringLiteral(".corrupt-") + stamp;
    // Two damaged files within the same second get different names: the stamp alone, then the
    // stamp with -2, -3 and so on.
    for (int n = 2; QFile::exists(target); ++n) target = path_ + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);
    if (!QFile::rename(path_, target))
      throw AppError(QStringLiteral("The flash-card database %1 is damaged and could not be moved aside (%2).").arg(path_, e.message()));
    // SQLite finds a journal by the database's name plus suffix, so the pair is renamed alike: the
    // kept copy stays with its log and the fresh database does not meet a log that is not its own.
    for (const char* suffix : {"-wal", "-shm"})
      if (QFile::exists(path_ + QLatin1String(suffix))) QFile::rename(path_ + QLatin1String(suffix), target + QLatin1String(suffix));
    movedTo_ = target;
    debugLine(QStringLiteral("RecallDatabase open error: ") + e.message() + QStringLiteral("; kept as ") + target);
    reportError(e, QString(), QStringLiteral("Flash-card database corrupt"),
                {{QStringLiteral("file"), path_}, {QStringLiteral("movedTo"), target}});
    // Errors from this second open are not handled again but reach the caller, so a failing disk
    // cannot cause an endless round of moving files aside.
    auto fresh = std::make_unique<Impl>();
    fresh->openFile(path_);
    d_ = std::move(fresh);
    if (onCorrupt_) onCorrupt_(target);
    return *d_;
  }
}

// Does nothing if the file was never opened. The checkpoint moves the log into the main file and
// empties it; if it cannot, the next open still reads the log, so the result is not needed. Later
// calls open the file again.
void RecallDatabase::close() {
  if (!d_) return;
  sqlite3_wal_checkpoint_v2(d_->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  d_.reset();
}

// Opens first, so an older file is upgraded before its version is reported.
int RecallDatabase::schemaVersion() { return int(open().scalar("PRAGMA user_version")); }

std::vector<DeckFolder> RecallDatabase::getFolders() {
  // Rowid order is the order of first insertion. It holds across edits because the upserts update
  // a row in place.
  RecallStmt s = open().prepare("SELECT id, parent_id, name, created_ms, created_utc FROM folders ORDER BY rowid");
  std::vector<DeckFolder> out;
  while (s.step()) out.push_back(DeckFolder{s.colText(0), s.colOptText(1), s.colText(2), timeOf(s.colInt(3), s.colInt(4) != 0)});
  return out;
}

std::vector<Deck> RecallDatabase::getDecks() {
  RecallStmt s = open().prepare(
      "SELECT id, folder_id, name, last_reviewed_ms, last_reviewed_utc, cards_per_session FROM decks ORDER BY rowid");
  std::vector<Deck> out;
  while (s.step())
    out.push_back(Deck{s.colText(0), s.colOptText(1), s.colText(2), timeOf(s.colInt(3), s.colInt(4) != 0), int(s.colInt(5))});
  return out;
}

std::vector<FlashCard> RecallDatabase::getCardsForDeck(const QString& deckId) {
  Impl& d = open();
  // Static because the statement cache keeps the address of this text; a local QByteArray would be
  // gone after the call.
  static const QByteArray sql = QByteArray("SELECT ") + kCardColumns + " FROM cards WHERE deck_id=?1 ORDER BY rowid";
  RecallStmt s = d.prepare(sql.constData());
  s.text(deckId);
  return d.cards(s);
}

std::optional<FlashCard> RecallDatabase::getCard(const QString& cardId) {
  static const QByteArray sql = QByteArray("SELECT ") + kCardColumns + " FROM cards WHERE id=?1";
  RecallStmt s = open().prepare(sql.constData());
  s.text(cardId);
  if (!s.step()) return std::nullopt;
  return cardOfRow(s);
}

// A card due exactly now counts as due. Cards with the same due time follow in insertion order, so
// the order is stable from call to call.
std::vector<FlashCard> RecallDatabase::getDueCards(const QDateTime& now) {
  Impl& d = open();
  static const QByteArray sql = QByteArray("SELECT ") + kCardColumns + " FROM cards WHERE due_ms<=?1 ORDER BY due_ms, rowid";
  size_t expected = 0;
  {
    // Scoped so that the count's statement is reset before the real query starts.
    RecallStmt count = d.prepare("SELECT count(*) FROM cards WHERE due_ms<=?1");
    count.integer(now.toMSecsSinceEpoch());
    if (count.step()) expected = size_t(count.colInt(0));
  }
  RecallStmt s = d.prepare(sql.constData());
  s.integer(now.toMSecsSinceEpoch());
  return d.cards(s, expected);
}

bool RecallDatabase::hasDueCards(const QDateTime& now) {
  RecallStmt s = open().prepare("SELECT 1 FROM cards WHERE due_ms<=?1 LIMIT 1");
  s.integer(now.toMSecsSinceEpoch());
  return s.step();
}

std::vector<FlashCard> RecallDatabase::getDueCardsForDeck(const QString& deckId, const QDateTime& now) {
  Impl& d = open();
  static const QByteArray sql =
      QByteArray("SELECT ") + kCardColumns + " FROM cards WHERE deck_id=?1 AND due_ms<=?2 ORDER BY due_ms, rowid";
  RecallStmt s = d.prepare(sql.constData());
  s.text(deckId).integer(now.toMSecsSinceEpoch());
  return d.cards(s);
}

// Takes the earliest due cards whether or not they are due yet. SQLite reads a negative LIMIT as
// no limit, so -1 is raised to 0 and gives no cards instead of the whole table.
std::vector<FlashCard> RecallDatabase::getTopUpCards(int limit) {
  Impl& d = open();
  static const QByteArray sql = QByteArray("SELECT ") + kCardColumns + " FROM cards ORDER BY due_ms, rowid LIMIT ?1";
  RecallStmt s = d.prepare(sql.constData());
  s.integer(std::max(0, limit));
  return d.cards(s);
}

// Decks with nothing due are absent from the result, so a missing key means 0. Cards whose deck is
// gone are still counted under their old deck id.
QHash<QString, int> RecallDatabase::getDueCountsByDeck(const QDateTime& now) {
  RecallStmt s = open().prepare("SELECT deck_id, count(*) FROM cards WHERE due_ms<=?1 GROUP BY deck_id");
  s.integer(now.toMSecsSinceEpoch());
  QHash<QString, int> out;
  while (s.step()) out.insert(s.colText(0), int(s.colInt(1)));
  return out;
}

namespace {
// ON CONFLICT DO UPDATE keeps the rowid of an existing card. INSERT OR REPLACE would delete and
// insert it again, moving an edited card to the end of its deck in getCardsForDeck. The binding
// order below follows ?1 to ?12.
void upsertCard(RecallDatabase::Impl& d, const FlashCard& c) {
  const StoredTime due = storedTime(c.due());
  RecallStmt s = d.prepare(
      "INSERT INTO cards(id, deck_id, front_content, back_content, due_ms, due_utc, state, step, stability, difficulty,"
      " last_review_ms, last_review_utc) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"
      " ON CONFLICT(id) DO UPDATE SET deck_id=excluded.deck_id, front_content=excluded.front_content,"
      " back_content=excluded.back_content, due_ms=excluded.due_ms, due_utc=excluded.due_utc, state=excluded.state,"
      " step=excluded.step, stability=excluded.stability, difficulty=excluded.difficulty,"
      " last_review_ms=excluded.last_review_ms, last_review_utc=excluded.last_review_utc");
  s.text(c.id()).text(c.deckId()).text(c.frontContent()).text(c.backContent()).integer(due.ms).integer(due.utc);
  s.integer(int(c.state())).optInteger(c.step() ? std::optional<qint64>(*c.step()) : std::nullopt);
  s.real(c.stability()).real(c.difficulty());
  if (c.lastReview()) {
    const StoredTime last = storedTime(*c.lastReview());
    s.integer(last.ms).integer(last.utc);
  } else {
    s.null().null();
  }
  s.run();
}
}  // namespace

void RecallDatabase::saveCard(const FlashCard& card) { upsertCard(open(), card); }

// One transaction means one commit to disk for the whole list, which matters with
// synchronous=FULL, and a card that fails takes the others back with it.
void RecallDatabase::saveCards(const std::vector<FlashCard>& cards) {
  Impl& d = open();
  d.transaction([&] {
    for (const FlashCard& c : cards) upsertCard(d, c);
  });
}

namespace {
void upsertDeck(RecallDatabase::Impl& d, const Deck& deck) {
  const StoredTime t = storedTime(deck.lastReviewed);
  d.prepare("INSERT INTO decks(id, folder_id, name, last_reviewed_ms, last_reviewed_utc, cards_per_session)"
            " VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(id) DO UPDATE SET folder_id=excluded.folder_id,"
            " name=excluded.name, last_reviewed_ms=excluded.last_reviewed_ms,"
            " last_reviewed_utc=excluded.last_reviewed_utc, cards_per_session=excluded.cards_per_session")
      .text(deck.id).optText(deck.folderId).text(deck.name).integer(t.ms).integer(t.utc).integer(deck.cardsPerSession)
      .run();
}
void upsertFolder(RecallDatabase::Impl& d, const DeckFolder& folder) {
  const StoredTime t = storedTime(folder.createdAt);
  d.prepare("INSERT INTO folders(id, parent_id, name, created_ms, created_utc) VALUES(?1, ?2, ?3, ?4, ?5)"
            " ON CONFLICT(id) DO UPDATE SET parent_id=excluded.parent_id, name=excluded.name,"
            " created_ms=excluded.created_ms, created_utc=excluded.created_utc")
      .text(folder.id).optText(folder.parentId).text(folder.name).integer(t.ms).integer(t.utc)
      .run();
}
}  // namespace

// Merges by id: records already stored are overwritten, and those not named in the import stay. A
// failure in any of the three lists undoes all of them.
void RecallDatabase::saveImport(const std::vector<DeckFolder>& folders, const std::vector<Deck>& decks,
                                const std::vector<FlashCard>& cards) {
  Impl& d = open();
  d.transaction([&] {
    for (const DeckFolder& f : folders) upsertFolder(d, f);
    for (const Deck& deck : decks) upsertDeck(d, deck);
    for (const FlashCard& c : cards) upsertCard(d, c);
  });
}

void RecallDatabase::saveDeck(const Deck& deck) { upsertDeck(open(), deck); }

void RecallDatabase::saveFolder(const DeckFolder& folder) { upsertFolder(open(), folder); }

// An unknown id is no error. Nothing is noted for the sync here or in the two deletes below; the
// caller has to use recordDeletions for that.
void RecallDatabase::deleteCard(const QString& cardId) { open().prepare("DELETE FROM cards WHERE id=?1").text(cardId).run(); }

void RecallDatabase::deleteDeck(const QString& deckId) {
  Impl& d = open();
  d.transaction([&] {
    d.prepare("DELETE FROM cards WHERE deck_id=?1").text(deckId).run();
    d.prepare("DELETE FROM decks WHERE id=?1").text(deckId).run();
  });
}

void RecallDatabase::deleteFolder(const QString& folderId) {
  Impl& d = open();
  // UNION (not UNION ALL) ends the walk even if the parent links form a cycle.
#define ORV_RECALL_BELOW "WITH RECURSIVE below(id) AS (SELECT ?1 UNION SELECT f.id FROM folders f JOIN below b ON f.parent_id=b.id) "
  d.transaction([&] {
    // The order matters, because each step finds its rows through those the next one deletes. With
    // an inner folder inside an outer one, below holds both ids. Were the folders deleted first,
    // below would shrink to the outer id and the inner folder's decks would stay behind.
    d.prepare(ORV_RECALL_BELOW "DELETE FROM cards WHERE deck_id IN (SELECT id FROM decks WHERE folder_id IN below)")
        .text(folderId).run();
    d.prepare(ORV_RECALL_BELOW "DELETE FROM decks WHERE folder_id IN below").text(folderId).run();
    d.prepare(ORV_RECALL_BELOW "DELETE FROM folders WHERE id IN below").text(folderId).run();
  });
#undef ORV_RECALL_BELOW
}

// NOT IN matches nothing if the inner list holds a NULL, so this relies on decks.id being NOT
// NULL.
int RecallDatabase::countOrphanCards() {
  return int(open().scalar("SELECT count(*) FROM cards WHERE deck_id NOT IN (SELECT id FROM decks)"));
}

// Creates no deck. Until one with kRecoveredDeckId is saved, the moved cards still count as
// orphans and a second call would move and count them again.
int RecallDatabase::moveOrphanCards() {
  Impl& d = open();
  d.prepare("UPDATE cards SET deck_id=?1 WHERE deck_id NOT IN (SELECT id FROM decks)").text(kRecoveredDeckId).run();
  // Reports the last finished write on this connection, so no other write may come between it and
  // the UPDATE.
  return sqlite3_changes(d.db);
}

// Copies through SQLite's backup interface from the open connection, so changes still in the
// write-ahead log are included, which a plain file copy would miss. An existing file at path is
// removed first.
void RecallDatabase::backupTo(const QString& path) {
  Impl& d = open();
  QFile::remove(path);
  sqlite3* target = nullptr;
  int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Takes ownership before the check, as a failed open can still leave a handle to close.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> owned(target, &sqlite3_close_v2);
  if (rc != SQLITE_OK) recallDbFail(target, rc, QStringLiteral("backup"));
  sqlite3_backup* backup = sqlite3_backup_init(target, "main", d.db, "main");
  if (!backup) recallDbFail(target, sqlite3_errcode(target), QStringLiteral("backup"));
  rc = sqlite3_backup_step(backup, -1);
  // Finished before the result is looked at, so that the backup object is released on failure too
  // and the target can be closed.
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) recallDbFail(target, rc, QStringLiteral("backup"));
  // One self-contained file (no WAL beside it) for the archive.
  rc = sqlite3_exec(target, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) recallDbFail(target, rc, QStringLiteral("backup"));
}

// Leaves the live database alone and changes nothing in the file checked. Versions 1 and 2 pass,
// since open() upgrades them once the file is in place.
void RecallDatabase::checkRestorable(const QString& path) {
  sqlite3* db = nullptr;
  // The path is percent-encoded because a URI gives some characters a meaning: a "?" in a file
  // name becomes %3F instead of starting the options. Read-only mode also keeps SQLite from
  // creating a file that is not there.
  const QByteArray uri = QUrl::fromLocalFile(path).toEncoded() + "?mode=ro";
  const int rc = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> owned(db, &sqlite3_close_v2);
  if (rc != SQLITE_OK) recallDbFail(db, rc, QStringLiteral("open"));
  // No row and NULL both come back as an empty string, which the checks below treat as a failure:
  // an empty version turns into 0 and is refused, an empty name means the table is missing.
  auto single = [&](const char* sql) -> QString {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) recallDbFail(db, sqlite3_errcode(db), QString::fromLatin1(sql));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, &sqlite3_finalize);
    const int step = sqlite3_step(raw);
    if (step == SQLITE_DONE) return QString();
    if (step != SQLITE_ROW) recallDbFail(db, step, QString::fromLatin1(sql));
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    return p ? QString::fromUtf8(p) : QString();
  };
  const int version = single("PRAGMA user_version").toInt();  // fails on a file that is no database
  if (version < 1 || version > kRecallSchemaVersion)
    throw AppError(QStringLiteral("it is not a flash-card database of this version of Orvane (schema %1)").arg(version),
                   QStringLiteral("invalid-argument"));
  // The argument 1 stops the check at the first problem, which is enough to refuse the file and to
  // name a cause.
  const QString integrity = single("PRAGMA integrity_check(1)");
  if (integrity != QLatin1String("ok"))
    throw AppError(QStringLiteral("the database is damaged (%1)").arg(integrity), QStringLiteral("invalid-argument"));
  std::vector<const char*> tables{"decks", "cards"};
  if (version >= 2) tables.push_back("folders");
  for (const char* table : tables)
    if (single((QByteArray("SELECT name FROM sqlite_master WHERE type='table' AND name='") + table + "'").constData()).isEmpty())
      throw AppError(QStringLiteral("the database has no %1 table").arg(QLatin1String(table)), QStringLiteral("invalid-argument"));
}

// Throws at the first row that cannot be read, such as a card with state 0. Cards go through
// forEachRow one at a time, so a large collection is not held in memory.
void RecallDatabase::validateAllRows() {
  getFolders();
  getDecks();
  Impl& d = open();
  static const QByteArray sql = QByteArray("SELECT ") + kCardColumns + " FROM cards";
  d.forEachRow(sql.constData(), [](const RecallStmt& row) { cardOfRow(row); });
}

// fn runs inside the transaction, so it must not call methods here that start their own. If it
// throws, no card is changed.
void RecallDatabase::rewriteCardFaces(const std::function<QString(const QString&)>& fn) {
  Impl& d = open();
  d.transaction([&] {
    // Changes are gathered first and written after the scan, because SQLite leaves open whether a
    // running SELECT sees rows updated under it. Cards whose faces stay the same are not written.
    std::vector<std::array<QString, 3>> changed;
    d.forEachRow("SELECT id, front_content, back_content FROM cards", [&](const RecallStmt& row) {
      const QString front = row.colText(1), back = row.colText(2);
      QString newFront = fn(front), newBack = fn(back);
      if (newFront != front || newBack != back) changed.push_back({row.colText(0), std::move(newFront), std::move(newBack)});
    });
    for (const auto& [id, front, back] : changed)
      d.prepare("UPDATE cards SET front_content=?1, back_content=?2 WHERE id=?3").text(front).text(back).text(id).run();
  });
}

// Leaving WAL mode folds the log into the main file and removes it, so the file can be moved or
// copied alone. close() keeps WAL mode; here the next open() switches it back on.
void RecallDatabase::closeAsSingleFile() {
  open().exec("PRAGMA journal_mode=DELETE");
  d_.reset();
}

// Recording an id twice is harmless. The ids stay until clearPendingDeletions, including across
// restarts.
void RecallDatabase::recordDeletions(const QString& kind, const QStringList& ids) {
  if (ids.isEmpty()) return;
  Impl& d = open();
  d.transaction([&] {
    for (const QString& id : ids) d.prepare("INSERT OR IGNORE INTO sync_deleted(kind, id) VALUES(?1, ?2)").text(kind).text(id).run();
  });
}

QSet<QString> RecallDatabase::pendingDeletions(const QString& kind) {
  RecallStmt s = open().prepare("SELECT id FROM sync_deleted WHERE kind=?1");
  s.text(kind);
  QSet<QString> out;
  while (s.step()) out.insert(s.colText(0));
  return out;
}

// Removes just the ids given, so a deletion recorded after the caller took its list stays pending.
void RecallDatabase::clearPendingDeletions(const QString& kind, const QSet<QString>& ids) {
  if (ids.isEmpty()) return;
  Impl& d = open();
  d.transaction([&] {
    for (const QString& id : ids) d.prepare("DELETE FROM sync_deleted WHERE kind=?1 AND id=?2").text(kind).text(id).run();
  });
}

QSet<QString> RecallDatabase::cloudKnownIds(const QString& uid, const QString& kind) {
  RecallStmt s = open().prepare("SELECT id FROM sync_known WHERE uid=?1 AND kind=?2");
  s.text(uid).text(kind);
  QSet<QString> out;
  while (s.step()) out.insert(s.colText(0));
  return out;
}

// Replaces the whole set for this user and kind, so an empty set clears it and must not return
// early like the methods above. The transaction keeps a kill between the delete and the inserts
// from losing the old set.
void RecallDatabase::setCloudKnownIds(const QString& uid, const QString& kind, const QSet<QString>& ids) {
  Impl& d = open();
  d.transaction([&] {
    d.prepare("DELETE FROM sync_known WHERE uid=?1 AND kind=?2").text(uid).text(kind).run();
    for (const QString& id : ids)
      d.prepare("INSERT OR IGNORE INTO sync_known(uid, kind, id) VALUES(?1, ?2, ?3)").text(uid).text(kind).text(id).run();
  });
}

// Adds to the set without touching the rest, for a single record; an id already there is ignored.
void RecallDatabase::addCloudKnownId(const QString& uid, const QString& kind, const QString& id) {
  open().prepare("INSERT OR IGNORE INTO sync_known(uid, kind, id) VALUES(?1, ?2, ?3)").text(uid).text(kind).text(id).run();
}

// Clears the known ids of all users and kinds. Pending deletions are kept.
void RecallDatabase::forgetCloudKnownIds() { open().exec("DELETE FROM sync_known"); }

}  // namespace orv::flashcards
