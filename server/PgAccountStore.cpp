/*
 * Keeps accounts, hashed refresh tokens, hashed action codes and the uids of removed accounts in
 * the PostgreSQL tables of one schema. open() must succeed first: it creates the tables and the
 * change trigger through db_, then starts LISTEN on a second connection. Later queries go through
 * ORV_ACCOUNTS, which fills in the schema and turns database failures into AuthError. Updates and
 * deletions of account rows come back as notifications from the trigger, which readNotifications()
 * emits as accountChanged; some methods also emit it directly through announce().
 */
#include "server/PgAccountStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <libpq-fe.h>

#include "common/Diagnostics.h"
#include "platform/auth/AccountStore.h"
#include "platform/auth/AuthCrypto.h"
#include "server/PgConnection.h"

namespace orv::server {

using auth::Account;
using auth::AuthError;

namespace {

// pgReadAccount() reads these by position, so the order must match it: claims is column 9 and
// deleting_since_ms column 13. A new column belongs at the end, with its read added there.
constexpr const char* kPgAccountColumns =
    "uid, email, display_name, photo_url, anonymous, email_verified, disabled, disabled_until_ms, disabled_reason, "
    "claims, created_ms, last_sign_in_ms, tokens_valid_after_ms, deleting_since_ms";

// SQLSTATE class 08 is a connection error and class 57 an operator's intervention, such as a
// shutdown (57P01). An empty state comes with failures that carry no server code, like "not
// connected" below. These become "network-request-failed"; others, such as 23505 for a duplicate
// key, become "internal-error".
AuthError pgAccountError(const PgFailure& f) {
  if (f.sqlState.isEmpty() || f.sqlState.startsWith("08") || f.sqlState.startsWith("57"))
    return AuthError(QStringLiteral("network-request-failed"),
                     QStringLiteral("The account database could not be reached: ") + f.message);
  return AuthError(QStringLiteral("internal-error"), QStringLiteral("Account database error: ") + f.message);
}

// Fits the binary form of a boolean, one byte of 0 or 1. In text form this test would take 'f' for
// true, since its byte is not zero. An empty value counts as false.
bool pgBool(const PgResult& r, int row, int col) {
  const QByteArray b = r.bytes(row, col);
  return !b.isEmpty() && b[0] != 0;
}

PgParam pgOptionalText(const QString& s) { return s.isEmpty() ? PgParam{QByteArray(), false, true} : PgParam::text(s); }
PgParam pgFlag(bool b) { return PgParam::utf8(b ? "true" : "false"); }
PgParam pgHashOf(const QString& token) { return PgParam::bytes(auth::sha256(token.toUtf8())); }

// Reads row 0 unchecked, so the caller must first make sure that there is a row.
Account pgReadAccount(const PgResult& r) {
  Account a;
  a.uid = r.text(0, 0);
  a.email = r.text(0, 1);
  a.displayName = r.text(0, 2);
  a.photoURL = r.text(0, 3);
  a.anonymous = pgBool(r, 0, 4);
  a.emailVerified = pgBool(r, 0, 5);
  a.disabled = pgBool(r, 0, 6);
  a.disabledUntilMs = r.int8(0, 7);
  a.disabledReason = r.text(0, 8);
  // Text that is not a JSON object gives an empty claims map instead of an error.
  a.claims = QJsonDocument::fromJson(r.bytes(0, 9)).object().toVariantMap();
  a.createdMs = r.int8(0, 10);
  a.lastSignInMs = r.int8(0, 11);
  a.tokensValidAfterMs = r.int8(0, 12);
  a.deletingSinceMs = r.int8(0, 13);
  a.deleting = a.deletingSinceMs > 0;
  return a;
}

}  // namespace

PgAccountStore::PgAccountStore(QByteArray conninfo, QString schema, QObject* parent)
    : QObject(parent), conninfo_(std::move(conninfo)), schema_(std::move(schema)) {
  // The schema is part of the channel, so stores in different schemas of one database do not hear
  // each other: schema "main" uses orvane_accounts_main. LISTEN gets the name unquoted, which
  // PostgreSQL folds to lower case, while pg_notify takes it literally; the lower-case rule
  // checked in open() keeps the two equal.
  channel_ = QStringLiteral("orvane_accounts_") + schema_;
}

PgAccountStore::~PgAccountStore() = default;

bool PgAccountStore::open(QString* error) {
  // The schema is put into SQL as plain text, so it has to pass this check before the first
  // statement.
  if (!PgConnection::isPlainIdentifier(schema_)) {
    if (error) *error = QStringLiteral("The schema name must be lower-case letters, digits and '_'.");
    return false;
  }
  db_ = std::make_unique<PgConnection>(conninfo_);
  if (!db_->connect(error)) return false;
  try {
    const QByteArray s = schema_.toUtf8();
    db_->exec("BEGIN", {}, true);
    // Servers starting together take turns here, because concurrent CREATE IF NOT EXISTS
    // statements can still collide. The lock belongs to the transaction, so it is taken after
    // BEGIN and ends with it.
    db_->exec("SELECT pg_advisory_xact_lock(hashtext('orvane-accounts'))");
    db_->exec("CREATE SCHEMA IF NOT EXISTS " + s, {}, true);
    db_->exec("SET LOCAL search_path = " + s, {}, true);
    // Tokens and codes are keyed by hash and cascade from accounts, so deleting an account row
    // clears them. removed_accounts has no such reference, because its rows must outlast the
    // account.
    db_->exec(R"sql(
      CREATE TABLE IF NOT EXISTS accounts(
        uid text PRIMARY KEY,
        email text,
        email_key text UNIQUE,
        password_hash text,
        display_name text,
        photo_url text,
        anonymous boolean NOT NULL DEFAULT false,
        email_verified boolean NOT NULL DEFAULT false,
        disabled boolean NOT NULL DEFAULT false,
        disabled_until_ms bigint NOT NULL DEFAULT 0,
        disabled_reason text,
        claims text NOT NULL DEFAULT '{}',
        created_ms bigint NOT NULL,
        last_sign_in_ms bigint NOT NULL DEFAULT 0,
        tokens_valid_after_ms bigint NOT NULL DEFAULT 0,
        failed_count integer NOT NULL DEFAULT 0,
        failed_last_ms bigint NOT NULL DEFAULT 0,
        deleting_since_ms bigint NOT NULL DEFAULT 0);
      CREATE TABLE IF NOT EXISTS refresh_tokens(
        token_hash bytea PRIMARY KEY,
        uid text NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
        auth_time_ms bigint NOT NULL,
        created_ms bigint NOT NULL);
      CREATE INDEX IF NOT EXISTS refresh_tokens_uid ON refresh_tokens(uid);
      CREATE TABLE IF NOT EXISTS action_codes(
        code_hash bytea PRIMARY KEY,
        kind text NOT NULL,
        uid text NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
        email text NOT NULL,
        expires_ms bigint NOT NULL);
      CREATE TABLE IF NOT EXISTS removed_accounts(uid text PRIMARY KEY);
    )sql",
              {}, true);
    // Any change of an account row, by this server, another one or by hand in
    // psql, is announced: the servers look at the account's connections again.
    db_->exec("CREATE OR REPLACE FUNCTION accounts_changed() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
              "PERFORM pg_notify(" + PgConnection::literal(channel_) + ", COALESCE(NEW.uid, OLD.uid)); RETURN NULL; END $f$;"
              "CREATE OR REPLACE TRIGGER accounts_changed AFTER UPDATE OR DELETE ON accounts "
              "FOR EACH ROW EXECUTE FUNCTION accounts_changed();",
              {}, true);
    // Tables, function and trigger become visible together here. The trigger covers UPDATE and
    // DELETE; a new account's INSERT sends no notice.
    db_->exec("COMMIT", {}, true);
    // Every statement names its tables with the schema, so a reconnect needs no search_path.
  } catch (const PgFailure& f) {
    if (error) *error = f.message;
    // Closing the connection makes PostgreSQL roll back the open transaction, so no half-built
    // schema stays behind.
    db_->close();
    return false;
  }
  return startListening(error);
}

// Called by open(), and again with a null error after the connection was lost. The old notifier
// goes first, because it watches the socket of the connection that the next line replaces. LISTEN
// has its own connection, apart from the queries on db_.
bool PgAccountStore::startListening(QString* error) {
  notifier_.reset();
  listen_ = std::make_unique<PgConnection>(conninfo_);
  if (!listen_->connect(error)) return false;
  try {
    listen_->exec("LISTEN " + channel_.toUtf8(), {}, true);
  } catch (const PgFailure& f) {
    if (error) *error = f.message;
    return false;
  }
  notifier_ = std::make_unique<QSocketNotifier>(PQsocket(listen_->raw()), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readNotifications(); });
  return true;
}

// Runs when the LISTEN socket becomes readable. The queue is emptied before the uids are emitted,
// and repeats are dropped: notices for a, b, a emit a and b once each.
void PgAccountStore::readNotifications() {
  PGconn* c = listen_ ? listen_->raw() : nullptr;
  if (!c) return;
  if (!PQconsumeInput(c) || PQstatus(c) != CONNECTION_OK) {
    notifier_.reset();
    debugLine(QStringLiteral("orvane-server: lost the accounts LISTEN connection; retrying"));
    // Notices sent while the connection was down are lost, so once LISTEN is back an empty uid
    // tells receivers that any account may have changed.
    if (startListening(nullptr)) emit accountChanged(QString());
    return;
  }
  QStringList uids;
  while (PGnotify* n = PQnotifies(c)) {
    uids << QString::fromUtf8(n->extra);
    // libpq allocated the notice, so it has to be freed with PQfreemem.
    PQfreemem(n);
  }
  uids.removeDuplicates();
  for (const QString& uid : std::as_const(uids)) emit accountChanged(uid);
}

// The trigger's notice also comes back to this process through listen_, so accountChanged can fire
// twice for one change and receivers must cope with repeats.
void PgAccountStore::announce(const QString& uid) {
  // This process at once; the others hear the table's trigger.
  emit accountChanged(uid);
}

namespace {
// Runs sql on db with params, names the schema's tables ("@." before each), maps failures.
PgResult pgAccountsExec(PgConnection& db, const QString& schema, const char* sql, const std::vector<PgParam>& params) {
  QByteArray text(sql);
  // Values travel as parameters, so an email containing "@." is not altered; the replacement
  // touches the statement's own text alone.
  text.replace("@.", schema.toUtf8() + '.');
  try {
    // Thrown inside the try so that it is mapped as well: its empty state makes it
    // "network-request-failed".
    if (!db.ensure()) throw PgFailure{QByteArray(), QStringLiteral("not connected")};
    return db.exec(text, params);
  } catch (const PgFailure& f) {
    throw pgAccountError(f);
  }
}
}  // namespace

// Uses db_, so open() must have created it. The arguments after the statement become $1, $2 and so
// on, in order.
#define ORV_ACCOUNTS(sql, ...) pgAccountsExec(*db_, schema_, sql, {__VA_ARGS__})

// where is pasted into the statement, so it must be fixed text from this class; the value goes in
// arg as $1. The two conditions in use match one row at most, as uid is the primary key and
// email_key is unique.
std::optional<Account> PgAccountStore::findOne(const char* where, const QString& arg) const {
  const QByteArray sql = QByteArray("SELECT ") + kPgAccountColumns + " FROM @.accounts WHERE " + where;
  const PgResult r = ORV_ACCOUNTS(sql.constData(), PgParam::text(arg));
  if (r.rows() == 0) return std::nullopt;
  return pgReadAccount(r);
}

std::optional<Account> PgAccountStore::byUid(const QString& uid) const { return findOne("uid = $1", uid); }

// Searches by emailKey(), which createAccount() also uses to fill the column. If the key's form
// changes, stored keys must change with it or existing accounts are no longer found.
std::optional<Account> PgAccountStore::byEmail(const QString& email) const {
  return findOne("email_key = $1", auth::AccountStore::emailKey(email));
}

// A missing account, a NULL hash and an empty hash all give nullopt, so the caller cannot tell
// them apart.
std::optional<QString> PgAccountStore::passwordHash(const QString& uid) const {
  const PgResult r = ORV_ACCOUNTS("SELECT password_hash FROM @.accounts WHERE uid = $1", PgParam::text(uid));
  if (r.rows() == 0 || r.isNull(0, 0) || r.text(0, 0).isEmpty()) return std::nullopt;
  return r.text(0, 0);
}

// Inserts without looking first and lets UNIQUE on email_key decide. Of two sign-ups for one
// address at the same moment, one succeeds; a check before the insert could let both through to
// it.
Account PgAccountStore::createAccount(const QString& email, const QString& passwordHash, const QString& displayName,
                                      const QString& photoURL, bool emailVerified, qint64 nowMs) {
  Account a;
  a.uid = auth::randomUid();
  a.email = email;
  a.displayName = displayName;
  a.photoURL = photoURL;
  a.emailVerified = emailVerified;
  a.createdMs = nowMs;
  try {
    ORV_ACCOUNTS("INSERT INTO @.accounts(uid, email, email_key, password_hash, display_name, photo_url, email_verified, "
                 "created_ms) VALUES($1, $2, $3, $4, $5, $6, $7, $8)",
                 PgParam::text(a.uid), pgOptionalText(email),
                 pgOptionalText(email.isEmpty() ? QString() : auth::AccountStore::emailKey(email)),
                 pgOptionalText(passwordHash), pgOptionalText(displayName), pgOptionalText(photoURL), pgFlag(emailVerified),
                 PgParam::integer(nowMs));
  } catch (const AuthError&) {
    // An insert can fail for several reasons. If the address has an account now, the duplicate is
    // reported; otherwise the first error goes on unchanged.
    if (byEmail(email))
      throw AuthError(QStringLiteral("email-already-in-use"),
                      QStringLiteral("The email address is already in use by another account."));
    throw;
  }
  return a;
}

// email_key is left NULL. PostgreSQL lets NULLs repeat under UNIQUE, so many anonymous accounts
// can exist side by side.
Account PgAccountStore::createAnonymous(qint64 nowMs) {
  Account a;
  a.uid = auth::randomUid();
  a.anonymous = true;
  a.createdMs = nowMs;
  ORV_ACCOUNTS("INSERT INTO @.accounts(uid, anonymous, created_ms) VALUES($1, true, $2)", PgParam::text(a.uid),
               PgParam::integer(nowMs));
  return a;
}

// There is no announce() here: the trigger still reports the update, when its notice arrives. The
// same holds for setEmailVerified() and setClaims().
void PgAccountStore::setDisplayName(const QString& uid, const QString& name) {
  ORV_ACCOUNTS("UPDATE @.accounts SET display_name = $1 WHERE uid = $2", pgOptionalText(name), PgParam::text(uid));
}

// The DELETE inside WITH runs although nothing reads gone. announce() comes after the statement,
// so receivers that read the account find the new state, and a failed statement announces nothing.
void PgAccountStore::setPasswordHash(const QString& uid, const QString& hash, qint64 nowMs) {
  // One statement: the new hash and the end of every session of the account.
  ORV_ACCOUNTS("WITH gone AS (DELETE FROM @.refresh_tokens WHERE uid = $2) "
               "UPDATE @.accounts SET password_hash = $1, failed_count = 0, tokens_valid_after_ms = $3 WHERE uid = $2",
               PgParam::text(hash), PgParam::text(uid), PgParam::integer(nowMs));
  announce(uid);
}

void PgAccountStore::setEmailVerified(const QString& uid, bool verified) {
  ORV_ACCOUNTS("UPDATE @.accounts SET email_verified = $1 WHERE uid = $2", pgFlag(verified), PgParam::text(uid));
}

// Replaces the stored map as a whole: claims missing from the argument are gone afterwards.
void PgAccountStore::setClaims(const QString& uid, const QVariantMap& claims) {
  ORV_ACCOUNTS("UPDATE @.accounts SET claims = $1 WHERE uid = $2",
               PgParam::utf8(QJsonDocument(QJsonObject::fromVariantMap(claims)).toJson(QJsonDocument::Compact)),
               PgParam::text(uid));
}

// Enabling an account also clears the end and reason of its ban: disabled false with untilMs 5000
// writes 0.
void PgAccountStore::setDisabled(const QString& uid, bool disabled, qint64 untilMs, const QString& reason) {
  ORV_ACCOUNTS("UPDATE @.accounts SET disabled = $1, disabled_until_ms = $2, disabled_reason = $3 WHERE uid = $4",
               pgFlag(disabled), PgParam::integer(disabled ? untilMs : 0), pgOptionalText(disabled ? reason : QString()),
               PgParam::text(uid));
  announce(uid);
}

void PgAccountStore::recordSignIn(const QString& uid, qint64 nowMs) {
  ORV_ACCOUNTS("UPDATE @.accounts SET last_sign_in_ms = $1, failed_count = 0, failed_last_ms = 0 WHERE uid = $2",
               PgParam::integer(nowMs), PgParam::text(uid));
}

// failed_count is a 4-byte integer, so it is cast to bigint to be read with int8() like the other
// column. An unknown uid gives default Failures, not an error.
auth::AccountDirectory::Failures PgAccountStore::failures(const QString& uid) const {
  const PgResult r =
      ORV_ACCOUNTS("SELECT failed_count::bigint, failed_last_ms FROM @.accounts WHERE uid = $1", PgParam::text(uid));
  if (r.rows() == 0) return {};
  return {int(r.int8(0, 0)), r.int8(0, 1)};
}

// The addition happens in the database, so failures at the same time are both counted: two at once
// take 3 to 5. Adding to a count read earlier could lose one.
void PgAccountStore::recordFailure(const QString& uid, qint64 nowMs) {
  ORV_ACCOUNTS("UPDATE @.accounts SET failed_count = failed_count + 1, failed_last_ms = $1 WHERE uid = $2",
               PgParam::integer(nowMs), PgParam::text(uid));
}

void PgAccountStore::clearFailures(const QString& uid) {
  ORV_ACCOUNTS("UPDATE @.accounts SET failed_count = 0, failed_last_ms = 0 WHERE uid = $1", PgParam::text(uid));
}

// The table holds the hash alone, so the returned token cannot be read back later. The uid must
// have an account, or the foreign key refuses the row.
QString PgAccountStore::issueRefreshToken(const QString& uid, qint64 authTimeMs, qint64 nowMs) {
  const QString token = auth::randomToken(32);
  ORV_ACCOUNTS("INSERT INTO @.refresh_tokens(token_hash, uid, auth_time_ms, created_ms) VALUES($1, $2, $3, $4)",
               pgHashOf(token), PgParam::text(uid), PgParam::integer(authTimeMs), PgParam::integer(nowMs));
  return token;
}

std::optional<auth::RefreshSession> PgAccountStore::refreshSession(const QString& token) const {
  if (token.isEmpty()) return std::nullopt;
  const PgResult r = ORV_ACCOUNTS("SELECT uid, auth_time_ms FROM @.refresh_tokens WHERE token_hash = $1", pgHashOf(token));
  if (r.rows() == 0) return std::nullopt;
  return auth::RefreshSession{r.text(0, 0), r.int8(0, 1)};
}

// Ends this one session. The accounts row is not touched, so tokens_valid_after_ms stays as it
// was, the trigger does not fire and accountChanged is not emitted.
void PgAccountStore::revokeRefreshToken(const QString& token) {
  ORV_ACCOUNTS("DELETE FROM @.refresh_tokens WHERE token_hash = $1", pgHashOf(token));
}

// Refresh tokens are deleted. ID tokens are not stored here, so those issued earlier are covered
// by moving tokens_valid_after_ms to nowMs, for comparison with their time of issue.
void PgAccountStore::revokeAllSessions(const QString& uid, qint64 nowMs) {
  ORV_ACCOUNTS("WITH gone AS (DELETE FROM @.refresh_tokens WHERE uid = $1) "
               "UPDATE @.accounts SET tokens_valid_after_ms = $2 WHERE uid = $1",
               PgParam::text(uid), PgParam::integer(nowMs));
  announce(uid);
}

// The kind is stored as text that actionCode() turns back, taking whatever is not "resetPassword"
// for VerifyEmail. A new kind needs its own text in both methods.
QString PgAccountStore::createActionCode(auth::ActionCode::Kind kind, const QString& uid, const QString& email,
                                         qint64 expiresMs) {
  const QString code = auth::randomToken(24);
  ORV_ACCOUNTS("INSERT INTO @.action_codes(code_hash, kind, uid, email, expires_ms) VALUES($1, $2, $3, $4, $5)",
               pgHashOf(code),
               PgParam::utf8(kind == auth::ActionCode::Kind::ResetPassword ? "resetPassword" : "verifyEmail"),
               PgParam::text(uid), PgParam::text(email), PgParam::integer(expiresMs));
  return code;
}

// Looks up without consuming, and returns an expired code too: the caller compares expiresMs with
// its clock and calls consumeActionCode() when the code is used.
std::optional<auth::ActionCode> PgAccountStore::actionCode(const QString& code) const {
  if (code.isEmpty()) return std::nullopt;
  const PgResult r =
      ORV_ACCOUNTS("SELECT kind, uid, email, expires_ms FROM @.action_codes WHERE code_hash = $1", pgHashOf(code));
  if (r.rows() == 0) return std::nullopt;
  auth::ActionCode c;
  c.kind = r.text(0, 0) == QLatin1String("resetPassword") ? auth::ActionCode::Kind::ResetPassword
                                                          : auth::ActionCode::Kind::VerifyEmail;
  c.uid = r.text(0, 1);
  c.email = r.text(0, 2);
  c.expiresMs = r.int8(0, 3);
  return c;
}

void PgAccountStore::consumeActionCode(const QString& code) {
  ORV_ACCOUNTS("DELETE FROM @.action_codes WHERE code_hash = $1", pgHashOf(code));
}

// In this column 0 means that no deletion is under way, so the time is raised to at least 1: a
// clock at 0 still marks the account.
void PgAccountStore::markDeleting(const QString& uid, qint64 nowMs) {
  ORV_ACCOUNTS("UPDATE @.accounts SET deleting_since_ms = $1 WHERE uid = $2", PgParam::integer(std::max<qint64>(nowMs, 1)),
               PgParam::text(uid));
}

void PgAccountStore::clearDeleting(const QString& uid) {
  ORV_ACCOUNTS("UPDATE @.accounts SET deleting_since_ms = 0 WHERE uid = $1", PgParam::text(uid));
}

// Can be repeated: a second call finds no account row, and ON CONFLICT skips the uid already on
// record. Both parts are one statement, so an account is not deleted without its uid being kept.
void PgAccountStore::removeAccount(const QString& uid) {
  // Sessions and codes go with it (ON DELETE CASCADE); the uid stays refused.
  ORV_ACCOUNTS("WITH gone AS (DELETE FROM @.accounts WHERE uid = $1) "
               "INSERT INTO @.removed_accounts(uid) VALUES($1) ON CONFLICT DO NOTHING",
               PgParam::text(uid));
  announce(uid);
}

bool PgAccountStore::wasRemoved(const QString& uid) const {
  return ORV_ACCOUNTS("SELECT 1 FROM @.removed_accounts WHERE uid = $1", PgParam::text(uid)).rows() > 0;
}

// The limit is inclusive and unmarked accounts are left out: with beforeMs 1000, marks of 400 and
// 1000 are returned, 0 and 1001 are not.
QStringList PgAccountStore::deletingSince(qint64 beforeMs) const {
  const PgResult r = ORV_ACCOUNTS("SELECT uid FROM @.accounts WHERE deleting_since_ms > 0 AND deleting_since_ms <= $1",
                                  PgParam::integer(beforeMs));
  QStringList out;
  for (int i = 0; i < r.rows(); ++i) out << r.text(i, 0);
  return out;
}

#undef ORV_ACCOUNTS

}  // namespace orv::server
