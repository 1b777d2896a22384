/*
 * Keeps accounts, their sessions, one-time codes and provider links in an SQLite file, and builds
 * the claims of an ID token. A store owns one connection: its constructor moves a damaged file
 * away, creates missing tables and loads the signing secret, and later calls run short statements
 * through Stmt, which binds by position and releases itself. Account rows are read through one
 * shared column list. SQLite failures turn into AuthError in dbError, while a broken constraint
 * travels as its own type for createAccount to translate. Tokens and codes are stored and looked
 * up by hash, with the plain text handed back to the caller.
 */
#include "platform/auth/AccountStore.h"

#include "platform/ErrorSink.h"
#include "platform/PrivateFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/auth/AuthCrypto.h"

namespace orv::auth {

namespace {

// The accounts file stands for the remote account service: when it is busy
// or cannot be reached the caller sees "network-request-failed".
AuthError dbError(int rc, const QString& detail) {
  // An extended result code holds the primary code in its low byte, so masking lets one case cover
  // the whole family: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_FULL:
      return AuthError(QStringLiteral("network-request-failed"),
                       QStringLiteral("The account service could not be reached: %1").arg(detail));
    default:
      return AuthError(QStringLiteral("internal-error"), QStringLiteral("Account database error: %1").arg(detail));
  }
}

// Reads the message and code of the connection's latest failure, so it must be called before
// another SQLite call on that connection replaces them. A null db counts as a file that could not
// be opened.
[[noreturn]] void fail(sqlite3* db, const QString& what) {
  const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
  throw dbError(db ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN, what + QStringLiteral(": ") + detail);
}

// A prepared statement with positional binding; steps and finalizes itself.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) fail(db, QString::fromLatin1(sql));
  }
  // A statement the caller keeps (prepared once into kept when null): reset
  // and cleared when done, not finalized.
  Stmt(sqlite3* db, sqlite3_stmt*& kept, const char* sql) : db_(db), kept_(true) {
    // The caller's pointer is filled on first use and reused afterwards. It is null again after a
    // failed prepare, so the next call tries once more.
    if (!kept && sqlite3_prepare_v2(db, sql, -1, &kept, nullptr) != SQLITE_OK) {
      sqlite3_finalize(kept);
      kept = nullptr;
      fail(db, QString::fromLatin1(sql));
    }
    s_ = kept;
  }
  ~Stmt() {
    if (!kept_) {
      sqlite3_finalize(s_);
      return;
    }
    // The reset ends the read that a half-stepped query would otherwise keep open, and makes the
    // statement ready for its next user. Clearing the bindings drops the copied values, which a
    // reset alone keeps.
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  // A null string is stored as SQL NULL but an empty one as '', so callers that want "no value"
  // must pass QString(). SQLite numbers parameters from 1, hence the increment before use; bind
  // calls must follow the order of the question marks.
  Stmt& bind(const QString& v) {
    if (v.isNull()) {
      sqlite3_bind_null(s_, ++n_);
    } else {
      const QByteArray u = v.toUtf8();
      // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because u is gone
      // when this method returns.
      sqlite3_bind_text(s_, ++n_, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    return *this;
  }
  Stmt& bind(const QByteArray& v) {
    // Copied as well, since callers pass temporaries such as the result of hashOf.
    sqlite3_bind_blob(s_, ++n_, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bind(qint64 v) {
    sqlite3_bind_int64(s_, ++n_, v);
    return *this;
  }
  Stmt& bind(bool v) { return bind(qint64(v ? 1 : 0)); }
  // True while a row is available.
  bool step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Thrown as a separate type because only the caller knows which rule of its table was broken;
    // createAccount turns it into the e-mail error.
    if (rc == SQLITE_CONSTRAINT) throw ConstraintError();
    // The statement text is reported with its question marks, so bound values do not enter the
    // message from here.
    fail(db_, QString::fromUtf8(sqlite3_sql(s_)));
  }
  void run() {
    while (step()) {
    }
  }
  QString text(int col) const {
    // The column pointer is valid only until the next step, reset or finalize, so the text is
    // copied out. SQL NULL becomes a null QString.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(s_, col)) : QString();
  }
  QByteArray blob(int col) const {
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(s_, col)), sqlite3_column_bytes(s_, col));
  }
  qint64 integer(int col) const { return sqlite3_column_int64(s_, col); }
  struct ConstraintError {};

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
  bool kept_ = false;
  int n_ = 0;
};

// The order here is the index order in readAccount; a column added, removed or moved must change
// both. The password hash and failure counters are left out and have their own queries.
constexpr const char* kAccountColumns =
    "uid, email, display_name, photo_url, anonymous, email_verified, disabled, disabled_until_ms, disabled_reason, "
    "claims, created_ms, last_sign_in_ms, tokens_valid_after_ms, deleting_since_ms";

Account readAccount(const Stmt& s) {
  Account a;
  a.uid = s.text(0);
  a.email = s.text(1);
  a.displayName = s.text(2);
  a.photoURL = s.text(3);
  a.anonymous = s.integer(4) != 0;
  a.emailVerified = s.integer(5) != 0;
  a.disabled = s.integer(6) != 0;
  a.disabledUntilMs = s.integer(7);
  a.disabledReason = s.text(8);
  // Text that is not a JSON object gives an empty map instead of an error.
  a.claims = QJsonDocument::fromJson(s.text(9).toUtf8()).object().toVariantMap();
  a.createdMs = s.integer(10);
  a.lastSignInMs = s.integer(11);
  a.tokensValidAfterMs = s.integer(12);
  a.deletingSinceMs = s.integer(13);
  // The flag is not stored: it follows from the time, where 0 means no removal is under way.
  // markDeleting therefore never writes 0.
  a.deleting = a.deletingSinceMs > 0;
  return a;
}

QByteArray hashOf(const QString& token) { return sha256(token.toUtf8()); }

// Where damaged accounts files of this process were kept, by the file's path.
QHash<QString, QString>& accountsMovedAside() {
  static QHash<QString, QString> moved;
  return moved;
}
QMutex& accountsMovedAsideMutex() {
  static QMutex mutex;
  return mutex;
}

// Whether the file is not a database or a damaged one (a busy or unreadable
// file is not: that is the account service being out of reach).
bool accountsFileDamaged(const QString& path, QString* problem) {
  // A missing or zero-length file is not damaged: SQLite treats an empty file as a new database.
  if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0) return false;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // Takes ownership before rc is checked, because a failed open can still return a handle that has
  // to be closed. The statement below is declared later and so is finalized before the connection
  // closes.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> owned(db, &sqlite3_close_v2);
  if (rc != SQLITE_OK) return false;
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* raw = nullptr;
  // Opening does not yet read the file, so a wrong header shows up only when this statement is
  // prepared or stepped. The argument 1 stops the check at the first problem found.
  rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &raw, nullptr);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, &sqlite3_finalize);
  if (rc == SQLITE_OK) rc = sqlite3_step(raw);
  const int primary = rc & 0xff;
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
    *problem = QString::fromUtf8(sqlite3_errmsg(db));
    return true;
  }
  // Any other failure, such as a lock held past the wait, says nothing about the content, so the
  // file must stay where it is.
  if (rc != SQLITE_ROW) return false;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
  // quick_check reports through rows: a single "ok" for a sound file, otherwise a description of
  // the problem.
  if (text && qstrcmp(text, "ok") == 0) return false;
  *problem = QString::fromUtf8(text ? text : "integrity check failed");
  return true;
}

// Keeps a damaged file (and its journal) as "<file>.corrupt-<local time>",
// never overwriting it, so a new file can take its place.
void keepDamagedAccountsFile(const QString& path, const QString& problem) {
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString target = path + QStringLiteral(".corrupt-") + stamp;
  // Two moves within the same second would share a stamp, so the later one gets "-2", then "-3",
  // until the name is free.
  for (int n = 2; QFile::exists(target); ++n) target = path + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);
  if (!QFile::rename(path, target))
    throw AuthError(QStringLiteral("internal-error"),
                    QStringLiteral("The accounts file %1 is damaged (%2) and could not be moved aside.").arg(path, problem));
  // The side files keep the suffix SQLite expects next to the renamed file. Left behind, an old
  // write-ahead log would lie beside the new database that takes over the path.
  for (const char* suffix : {"-wal", "-shm"})
    if (QFile::exists(path + QLatin1String(suffix))) QFile::rename(path + QLatin1String(suffix), target + QLatin1String(suffix));
  makeFilePrivate(target);
  const AuthError e(QStringLiteral("internal-error"), QStringLiteral("Accounts file is damaged (%1)").arg(problem));
  reportPlatformError(e, QStringLiteral("Accounts file corrupt"), {{QStringLiteral("file"), path}, {QStringLiteral("movedTo"), target}});
  QMutexLocker lock(&accountsMovedAsideMutex());
  // The key is the absolute path, as in corruptFileMovedTo, so relative and absolute spellings of
  // a path meet in one entry. A second move of the same path replaces the first entry.
  accountsMovedAside().insert(QFileInfo(path).absoluteFilePath(), target);
}

}  // namespace

QString AccountStore::corruptFileMovedTo(const QString& filePath) {
  QMutexLocker lock(&accountsMovedAsideMutex());
  return accountsMovedAside().value(QFileInfo(filePath).absoluteFilePath());
}

// Copies the profile fields only; claims, the disabled state and the times stay behind in Account.
AuthUser Account::toUser() const {
  AuthUser u;
  u.uid = uid;
  u.email = email;
  u.displayName = displayName;
  u.photoURL = photoURL;
  u.isAnonymous = anonymous;
  u.emailVerified = emailVerified;
  return u;
}

QVariantMap idTokenPayload(const Account& account, const QString& provider, qint64 authTimeMs, qint64 nowMs,
                           qint64 lifetimeMs, const QString& issuer, const QString& audience) {
  // Custom claims go in first so that the fixed ones overwrite them: a claim named "sub" or "exp"
  // cannot replace the real value. For the same reason the e-mail claims are removed when the
  // account has no address.
  QVariantMap payload = account.claims;
  payload.insert(QStringLiteral("iss"), issuer);
  payload.insert(QStringLiteral("aud"), audience);
  payload.insert(QStringLiteral("sub"), account.uid);
  payload.insert(QStringLiteral("user_id"), account.uid);
  if (!account.email.isEmpty()) {
    payload.insert(QStringLiteral("email"), account.email);
    payload.insert(QStringLiteral("email_verified"), account.emailVerified);
  } else {
    payload.remove(QStringLiteral("email"));
    payload.remove(QStringLiteral("email_verified"));
  }
  payload.insert(QStringLiteral("sign_in_provider"), provider);
  // Token times are whole seconds, rounded down from milliseconds. With nowMs 10900 and lifetimeMs
  // 3600000, iat is 10 and exp is 3610900 / 1000 = 3610.
  payload.insert(QStringLiteral("auth_time"), authTimeMs / 1000);
  payload.insert(QStringLiteral("iat"), nowMs / 1000);
  payload.insert(QStringLiteral("exp"), (nowMs + lifetimeMs) / 1000);
  return payload;
}

// Works in a fixed order: folder, damage check, open, then tables and secret in one transaction.
// The damage check has to come before the open, since the file cannot be swapped under a live
// connection. If anything throws, no connection is left open.
AccountStore::AccountStore(QString filePath) : path_(std::move(filePath)) {
  ensurePrivateDir(QFileInfo(path_).absolutePath());
  if (QString problem; accountsFileDamaged(path_, &problem)) keepDamagedAccountsFile(path_, problem);
  preparePrivateDatabase(path_);
  // FULLMUTEX makes SQLite serialize calls on this connection, which the threads sharing a store
  // from openShared depend on.
  if (sqlite3_open_v2(QFile::encodeName(path_).constData(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    const QString msg = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
    // A failed open usually still returns a handle, which holds the message and must be closed; it
    // is null only when memory ran out.
    sqlite3_close(db_);
    db_ = nullptr;
    throw dbError(SQLITE_CANTOPEN, path_ + QStringLiteral(": ") + msg);
  }
  // Set before the first statement, because switching the journal mode and starting the
  // transaction may already have to wait for another process.
  sqlite3_busy_timeout(db_, 5000);
  try {
    // A file that is not a database (or is damaged) fails here and is left as it is.
    exec("PRAGMA journal_mode=WAL");
    // SQLite leaves foreign keys off for each new connection and ignores this setting inside a
    // transaction, so it must run before BEGIN. Without it, ON DELETE CASCADE would do nothing and
    // removeAccount would leave sessions, codes and links behind.
    exec("PRAGMA foreign_keys=ON");
    // Takes the write lock before the secret is read. When two processes open a new file together,
    // the second waits and then finds the first one's secret instead of making another.
    exec("BEGIN IMMEDIATE");
    // Runs on every open and leaves existing tables untouched, so a column added to this script
    // does not reach files that already have the table. The UNIQUE on email_key is what refuses
    // duplicate addresses. removed_accounts has no foreign key, so its rows outlive the account.
    exec(R"sql(
      CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value BLOB NOT NULL);
      CREATE TABLE IF NOT EXISTS accounts(
        uid TEXT PRIMARY KEY,
        email TEXT,
        email_key TEXT UNIQUE,
        password_hash TEXT,
        display_name TEXT,
        photo_url TEXT,
        anonymous INTEGER NOT NULL DEFAULT 0,
        email_verified INTEGER NOT NULL DEFAULT 0,
        disabled INTEGER NOT NULL DEFAULT 0,
        disabled_until_ms INTEGER NOT NULL DEFAULT 0,
        disabled_reason TEXT,
        claims TEXT NOT NULL DEFAULT '{}',
        created_ms INTEGER NOT NULL,
        last_sign_in_ms INTEGER NOT NULL DEFAULT 0,
        tokens_valid_after_ms INTEGER NOT NULL DEFAULT 0,
        failed_count INTEGER NOT NULL DEFAULT 0,
        failed_last_ms INTEGER NOT NULL DEFAULT 0,
        deleting_since_ms INTEGER NOT NULL DEFAULT 0);
      CREATE TABLE IF NOT EXISTS refresh_tokens(
        token_hash BLOB PRIMARY KEY,
        uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
        auth_time_ms INTEGER NOT NULL,
        created_ms INTEGER NOT NULL);
      CREATE INDEX IF NOT EXISTS refresh_tokens_uid ON refresh_tokens(uid);
      CREATE TABLE IF NOT EXISTS action_codes(
        code_hash BLOB PRIMARY KEY,
        kind TEXT NOT NULL,
        uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
        email TEXT NOT NULL,
        expires_ms INTEGER NOT NULL);
      CREATE TABLE IF NOT EXISTS provider_links(
        provider TEXT NOT NULL,
        provider_uid TEXT NOT NULL,
        uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
        PRIMARY KEY(provider, provider_uid));
      CREATE TABLE IF NOT EXISTS removed_accounts(uid TEXT PRIMARY KEY);
    )sql");
    {
      // The enclosing block finalizes this query before the same row is written and the
      // transaction committed.
      Stmt s(db_, "SELECT value FROM meta WHERE key = 'token_secret'");
      if (s.step()) secret_ = s.blob(0);
    }
    // True for a new file, where no row was found, and also for a stored value of the wrong
    // length, which is then replaced. ID tokens signed with an earlier secret fail verification
    // from then on.
    if (secret_.size() != 32) {
      secret_ = randomBytes(32);
      Stmt(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES('token_secret', ?)").bind(secret_).run();
      Stmt(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES('schema_version', 1)").run();
    }
    exec("COMMIT");
  } catch (...) {
    // Calls SQLite directly because exec could throw and hide the first error. If no transaction
    // was open yet, the rollback fails without effect.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // The destructor does not run for an object whose constructor throws, so the connection is
    // closed here.
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
  ::chmod(QFile::encodeName(path_).constData(), 0600);
}

AccountStore::~AccountStore() {
  sqlite3_finalize(byUid_);  // before the close, which refuses while a statement is open
  if (db_) sqlite3_close(db_);
}

// For a store file "/data/x/cloud.db" the result is "/data/x/accounts.sqlite"; nothing is opened
// or created.
QString AccountStore::pathBesideStore(const QString& storeFile) {
  return QFileInfo(storeFile).absoluteDir().filePath(QStringLiteral("accounts.sqlite"));
}

std::shared_ptr<AccountStore> AccountStore::openShared(const QString& filePath) {
  static QMutex mutex;
  // Weak references let the file close once the last user drops its store; a later call then opens
  // it afresh and replaces the dead entry.
  static QHash<QString, std::weak_ptr<AccountStore>> open;
  // Held while the store is constructed too, so two threads asking for the same path cannot open
  // it twice. A slow open therefore delays callers for other paths as well.
  QMutexLocker lock(&mutex);
  const QString key = QFileInfo(filePath).absoluteFilePath();
  if (auto existing = open.value(key).lock()) return existing;
  auto store = std::make_shared<AccountStore>(key);
  open.insert(key, store);
  return store;
}

void AccountStore::exec(const char* sql) const {
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    // The message belongs to SQLite and is copied before it is freed.
    const QString msg = err ? QString::fromUtf8(err) : QString();
    sqlite3_free(err);
    throw dbError(rc, msg);
  }
}

// Applies to the whole connection, so it changes the wait for every holder of a shared store.
void AccountStore::setBusyTimeoutMs(int ms) { sqlite3_busy_timeout(db_, ms); }

// Must be used for both storing and searching, or an address would not be found again: " ABC " and
// "abc" both give "abc". The email column keeps the spelling the user typed.
QString AccountStore::emailKey(const QString& email) { return email.trimmed().toCaseFolded(); }

// where becomes part of the SQL text, so it has to be a fixed condition with a single question
// mark; the value travels separately in arg.
std::optional<Account> AccountStore::findOne(const char* where, const QString& arg) const {
  const QByteArray sql = QByteArray("SELECT ") + kAccountColumns + " FROM accounts WHERE " + where;
  Stmt s(db_, sql.constData());
  s.bind(arg);
  if (!s.step()) return std::nullopt;
  return readAccount(s);
}

std::optional<Account> AccountStore::byUid(const QString& uid) const {
  static const QByteArray sql = QByteArray("SELECT ") + kAccountColumns + " FROM accounts WHERE uid = ?";
  // Locked before the Stmt is made, so the statement is reset before the mutex is released. In the
  // other order a second thread could bind to a statement still in use.
  QMutexLocker lock(&byUidMutex_);
  Stmt s(db_, byUid_, sql.constData());
  s.bind(uid);
  if (!s.step()) return std::nullopt;
  return readAccount(s);
}

std::optional<Account> AccountStore::byEmail(const QString& email) const {
  return findOne("email_key = ?", emailKey(email));
}

// Gives nullopt both for an unknown uid and for an account without a password, so the caller
// cannot tell the two apart from this result.
std::optional<QString> AccountStore::passwordHash(const QString& uid) const {
  Stmt s(db_, "SELECT password_hash FROM accounts WHERE uid = ?");
  s.bind(uid);
  if (!s.step()) return std::nullopt;
  const QString h = s.text(0);
  if (h.isEmpty()) return std::nullopt;
  return h;
}

Account AccountStore::createAccount(const QString& email, const QString& passwordHash, const QString& displayName,
                                    const QString& photoURL, bool emailVerified, qint64 nowMs) {
  Account a;
  a.uid = randomUid();
  a.email = email;
  a.displayName = displayName;
  a.photoURL = photoURL;
  a.emailVerified = emailVerified;
  a.createdMs = nowMs;
  // There is no lookup for the address beforehand: the unique index decides during the insert, so
  // of two processes registering the same address at once, one gets the error.
  try {
    Stmt(db_,
         "INSERT INTO accounts(uid, email, email_key, password_hash, display_name, photo_url, email_verified, "
         "created_ms) VALUES(?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(a.uid)
        .bind(email.isEmpty() ? QString() : email)
        .bind(email.isEmpty() ? QString() : emailKey(email))  // no address: NULL, which the unique index allows many times
        .bind(passwordHash.isEmpty() ? QString() : passwordHash)
        .bind(displayName.isEmpty() ? QString() : displayName)
        .bind(photoURL.isEmpty() ? QString() : photoURL)
        .bind(emailVerified)
        .bind(nowMs)
        .run();
  } catch (const Stmt::ConstraintError&) {
    throw AuthError(QStringLiteral("email-already-in-use"),
                    QStringLiteral("The email address is already in use by another account."));
  }
  return a;
}

// The address columns stay NULL, so any number of anonymous accounts fit under the unique index.
Account AccountStore::createAnonymous(qint64 nowMs) {
  Account a;
  a.uid = randomUid();
  a.anonymous = true;
  a.createdMs = nowMs;
  Stmt(db_, "INSERT INTO accounts(uid, anonymous, created_ms) VALUES(?, 1, ?)").bind(a.uid).bind(nowMs).run();
  return a;
}

void AccountStore::setDisplayName(const QString& uid, const QString& name) {
  // An empty name is stored as NULL, as createAccount does. An unknown uid changes no row and
  // raises no error, which holds for the other plain updates here too.
  Stmt(db_, "UPDATE accounts SET display_name = ? WHERE uid = ?").bind(name.isEmpty() ? QString() : name).bind(uid).run();
}

void AccountStore::setPasswordHash(const QString& uid, const QString& hash, qint64 nowMs) {
  // The new hash and the end of the old sessions take effect together or not at all.
  // revokeAllSessions must not begin a transaction of its own, because SQLite does not nest BEGIN.
  exec("BEGIN IMMEDIATE");
  try {
    Stmt(db_, "UPDATE accounts SET password_hash = ?, failed_count = 0 WHERE uid = ?").bind(hash).bind(uid).run();
    revokeAllSessions(uid, nowMs);
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void AccountStore::setEmailVerified(const QString& uid, bool verified) {
  Stmt(db_, "UPDATE accounts SET email_verified = ? WHERE uid = ?").bind(verified).bind(uid).run();
}

// Replaces the whole set and merges nothing, so callers must pass the claims they want to keep. An
// empty map is stored as "{}".
void AccountStore::setClaims(const QString& uid, const QVariantMap& claims) {
  const QString json =
      QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(claims)).toJson(QJsonDocument::Compact));
  Stmt(db_, "UPDATE accounts SET claims = ? WHERE uid = ?").bind(json).bind(uid).run();
}

void AccountStore::setDisabled(const QString& uid, bool disabled, qint64 untilMs, const QString& reason) {
  Stmt(db_, "UPDATE accounts SET disabled = ?, disabled_until_ms = ?, disabled_reason = ? WHERE uid = ?")
      .bind(disabled)
      .bind(disabled ? untilMs : qint64(0))
      .bind(disabled ? reason : QString())
      .bind(uid)
      .run();
}

void AccountStore::recordSignIn(const QString& uid, qint64 nowMs) {
  Stmt(db_, "UPDATE accounts SET last_sign_in_ms = ?, failed_count = 0, failed_last_ms = 0 WHERE uid = ?")
      .bind(nowMs)
      .bind(uid)
      .run();
}

AccountStore::Failures AccountStore::failures(const QString& uid) const {
  Stmt s(db_, "SELECT failed_count, failed_last_ms FROM accounts WHERE uid = ?");
  s.bind(uid);
  // An unknown uid gives the same default result as an account that has not failed.
  if (!s.step()) return {};
  return {int(s.integer(0)), s.integer(1)};
}

void AccountStore::recordFailure(const QString& uid, qint64 nowMs) {
  // The count is raised inside the statement, so attempts recorded by several processes at once
  // are all counted.
  Stmt(db_, "UPDATE accounts SET failed_count = failed_count + 1, failed_last_ms = ? WHERE uid = ?")
      .bind(nowMs)
      .bind(uid)
      .run();
}

void AccountStore::clearFailures(const QString& uid) {
  Stmt(db_, "UPDATE accounts SET failed_count = 0, failed_last_ms = 0 WHERE uid = ?").bind(uid).run();
}

QString AccountStore::issueRefreshToken(const QString& uid, qint64 authTimeMs, qint64 nowMs) {
  // 32 random bytes become 43 base64url characters. The row holds just the hash, so the token
  // cannot be read back later and the caller must keep the returned text.
  const QString token = randomToken(32);
  Stmt(db_, "INSERT INTO refresh_tokens(token_hash, uid, auth_time_ms, created_ms) VALUES(?, ?, ?, ?)")
      .bind(hashOf(token))
      .bind(uid)
      .bind(authTimeMs)
      .bind(nowMs)
      .run();
  return token;
}

// Hashes the token and finds the row by primary key. The row stays, so the same token works again
// until it is revoked or its account is removed.
std::optional<RefreshSession> AccountStore::refreshSession(const QString& token) const {
  if (token.isEmpty()) return std::nullopt;
  Stmt s(db_, "SELECT uid, auth_time_ms FROM refresh_tokens WHERE token_hash = ?");
  s.bind(hashOf(token));
  if (!s.step()) return std::nullopt;
  return RefreshSession{s.text(0), s.integer(1)};
}

void AccountStore::revokeRefreshToken(const QString& token) {
  Stmt(db_, "DELETE FROM refresh_tokens WHERE token_hash = ?").bind(hashOf(token)).run();
}

void AccountStore::revokeAllSessions(const QString& uid, qint64 nowMs) {
  Stmt(db_, "DELETE FROM refresh_tokens WHERE uid = ?").bind(uid).run();
  // ID tokens have no row that could be deleted, so a cut-off time is written instead; readers see
  // it as tokensValidAfterMs.
  Stmt(db_, "UPDATE accounts SET tokens_valid_after_ms = ? WHERE uid = ?").bind(nowMs).bind(uid).run();
}

QString AccountStore::createActionCode(ActionCode::Kind kind, const QString& uid, const QString& email,
                                       qint64 expiresMs) {
  const QString code = randomToken(24);
  Stmt(db_, "INSERT INTO action_codes(code_hash, kind, uid, email, expires_ms) VALUES(?, ?, ?, ?, ?)")
      .bind(hashOf(code))
      .bind(kind == ActionCode::Kind::ResetPassword ? QStringLiteral("resetPassword") : QStringLiteral("verifyEmail"))
      .bind(uid)
      .bind(email)
      .bind(expiresMs)
      .run();
  return code;
}

// Only looks the code up: the expiry is returned and not compared with the clock, and the code
// remains usable until consumeActionCode is called. Both steps are up to the caller.
std::optional<ActionCode> AccountStore::actionCode(const QString& code) const {
  if (code.isEmpty()) return std::nullopt;
  Stmt s(db_, "SELECT kind, uid, email, expires_ms FROM action_codes WHERE code_hash = ?");
  s.bind(hashOf(code));
  if (!s.step()) return std::nullopt;
  ActionCode c;
  c.kind = s.text(0) == QLatin1String("resetPassword") ? ActionCode::Kind::ResetPassword : ActionCode::Kind::VerifyEmail;
  c.uid = s.text(1);
  c.email = s.text(2);
  c.expiresMs = s.integer(3);
  return c;
}

void AccountStore::consumeActionCode(const QString& code) {
  Stmt(db_, "DELETE FROM action_codes WHERE code_hash = ?").bind(hashOf(code)).run();
}

std::optional<QString> AccountStore::linkedAccount(const QString& providerId, const QString& providerUid) const {
  Stmt s(db_, "SELECT uid FROM provider_links WHERE provider = ? AND provider_uid = ?");
  s.bind(providerId).bind(providerUid);
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

void AccountStore::linkProvider(const QString& providerId, const QString& providerUid, const QString& uid) {
  // The key is the provider with its user id, so an account may have several links, while linking
  // an identity again moves it to the new uid.
  Stmt(db_, "INSERT OR REPLACE INTO provider_links(provider, provider_uid, uid) VALUES(?, ?, ?)")
      .bind(providerId)
      .bind(providerUid)
      .bind(uid)
      .run();
}

void AccountStore::markDeleting(const QString& uid, qint64 nowMs) {
  // Raised to at least 1 because 0 means "not being deleted"; a nowMs of 0 would otherwise leave
  // the mark unset.
  Stmt(db_, "UPDATE accounts SET deleting_since_ms = ? WHERE uid = ?").bind(std::max<qint64>(nowMs, 1)).bind(uid).run();
}

void AccountStore::clearDeleting(const QString& uid) {
  Stmt(db_, "UPDATE accounts SET deleting_since_ms = 0 WHERE uid = ?").bind(uid).run();
}

void AccountStore::removeAccount(const QString& uid) {
  // Sessions, codes and links go with it (ON DELETE CASCADE).
  Stmt(db_, "DELETE FROM accounts WHERE uid = ?").bind(uid).run();
  // Remembers the uid after its row is gone, which is what lets wasRemoved tell a removed account
  // from one that never existed. Repeating the call is harmless.
  Stmt(db_, "INSERT OR IGNORE INTO removed_accounts(uid) VALUES(?)").bind(uid).run();
}

bool AccountStore::wasRemoved(const QString& uid) const {
  Stmt s(db_, "SELECT 1 FROM removed_accounts WHERE uid = ?");
  s.bind(uid);
  return s.step();
}

// Finds removals that were begun at or before beforeMs and have not finished. With beforeMs 5000,
// marks of 3000 and 5000 are returned, while 0 (unmarked) and 7000 are not.
std::vector<Account> AccountStore::deletingSince(qint64 beforeMs) const {
  const QByteArray sql = QByteArray("SELECT ") + kAccountColumns +
                         " FROM accounts WHERE deleting_since_ms > 0 AND deleting_since_ms <= ?";
  Stmt s(db_, sql.constData());
  s.bind(beforeMs);
  std::vector<Account> out;
  while (s.step()) out.push_back(readAccount(s));
  return out;
}

}  // namespace orv::auth
