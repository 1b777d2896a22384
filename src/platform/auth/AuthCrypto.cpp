/*
 * Wraps libsodium for password hashing, random tokens and ids, SHA-256 digests, and the signing
 * and checking of ID tokens. The public functions that use the library first go through
 * ensureSodium, so callers need no setup step. signIdToken and verifyIdToken share the same
 * base64url and HMAC helpers and must be given the same secret.
 */
#include "platform/auth/AuthCrypto.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <sodium.h>

#include "platform/auth/AuthService.h"

namespace orv::auth {

namespace {

// The static runs sodium_init once, even with several threads arriving together. A return of 1
// means already initialised and is fine; a failure is remembered, so later calls throw too.
void ensureSodium() {
  static const int rc = sodium_init();
  if (rc < 0) throw AuthError(QStringLiteral("internal-error"), QStringLiteral("libsodium could not be initialised"));
}

QByteArray b64url(const QByteArray& data) {
  return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QByteArray> unb64url(const QByteArray& text) {
  // Decoding is strict: a character outside the URL alphabet gives nullopt instead of being
  // skipped. Missing padding is accepted, as b64url leaves it out.
  auto r = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!r) return std::nullopt;
  return *r;
}

QByteArray hmac(const QByteArray& data, const QByteArray& secret) {
  QByteArray key = secret;
  // The libsodium call reads exactly 32 key bytes, so a shorter secret is filled with zeros and a
  // longer one cut. The store's 32-byte secret passes unchanged.
  key.resize(crypto_auth_hmacsha256_KEYBYTES, '\0');
  QByteArray out(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
  crypto_auth_hmacsha256(reinterpret_cast<unsigned char*>(out.data()),
                         reinterpret_cast<const unsigned char*>(data.constData()), quint64(data.size()),
                         reinterpret_cast<const unsigned char*>(key.constData()));
  // Wipes only the local copy: data() detaches it from the caller's secret.
  sodium_memzero(key.data(), size_t(key.size()));
  return out;
}

std::atomic<bool> g_minimumCost{false};

}  // namespace

void setMinimumHashCostForTests(bool on) { g_minimumCost = on; }

QString hashPassword(const QString& password) {
  ensureSodium();
  QByteArray pw = password.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  const bool cheap = g_minimumCost;
  // The result string contains the salt and cost settings, so verifyPassword needs nothing else,
  // and hashes made at either cost can be checked whatever the switch says.
  const int rc = crypto_pwhash_str(out, pw.constData(), quint64(pw.size()),
                                   cheap ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                   cheap ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE);
  sodium_memzero(pw.data(), size_t(pw.size()));
  if (rc != 0) throw AuthError(QStringLiteral("internal-error"), QStringLiteral("password hashing ran out of memory"));
  return QString::fromLatin1(out);
}

bool verifyPassword(const QString& hash, const QString& password) {
  ensureSodium();
  QByteArray pw = password.toUtf8();
  const QByteArray h = hash.toLatin1();
  // An empty hash, meaning no password is set, matches nothing.
  const bool ok = !h.isEmpty() && crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0;
  sodium_memzero(pw.data(), size_t(pw.size()));
  return ok;
}

QByteArray randomBytes(int n) {
  ensureSodium();
  QByteArray out(n, Qt::Uninitialized);
  randombytes_buf(out.data(), size_t(n));
  return out;
}

QString randomToken(int bytes) { return QString::fromLatin1(b64url(randomBytes(bytes))); }

QString randomUid() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  ensureSodium();
  QString uid;
  uid.reserve(28);
  // 62 is the alphabet's length without its closing zero (26 + 26 + 10) and must change with it.
  // randombytes_uniform picks evenly, which a plain remainder of a random byte would not.
  for (int i = 0; i < 28; ++i) uid += QLatin1Char(kAlphabet[randombytes_uniform(62)]);
  return uid;
}

// Returns the 32 raw bytes, not hex text; the store binds them as a blob.
QByteArray sha256(const QByteArray& data) {
  ensureSodium();
  QByteArray out(crypto_hash_sha256_BYTES, Qt::Uninitialized);
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()),
                     reinterpret_cast<const unsigned char*>(data.constData()), quint64(data.size()));
  return out;
}

QString signIdToken(const QVariantMap& payload, const QByteArray& secret) {
  ensureSodium();
  const QByteArray header = b64url(R"({"alg":"HS256","typ":"JWT"})");
  const QByteArray body = b64url(QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson(QJsonDocument::Compact));
  // The signature covers the encoded text, not the JSON, so the checker never has to rebuild the
  // same key order.
  const QByteArray signingInput = header + '.' + body;
  return QString::fromLatin1(signingInput + '.' + b64url(hmac(signingInput, secret)));
}

std::optional<VerifiedToken> verifyIdToken(const QString& token, const QByteArray& secret, qint64 nowMs,
                                           QString* error) {
  ensureSodium();
  auto fail = [error](const char* code) -> std::optional<VerifiedToken> {
    if (error) *error = QString::fromLatin1(code);
    return std::nullopt;
  };
  const QByteArray raw = token.toLatin1();
  const QList<QByteArray> parts = raw.split('.');
  // Also guards the fixed indexes used below.
  if (parts.size() != 3) return fail("invalid-id-token");
  const auto sig = unb64url(parts[2]);
  // Always HMAC-SHA256: the header is covered by the signature, but its "alg" is not consulted, so
  // a token cannot choose how it is checked.
  const QByteArray expected = hmac(parts[0] + '.' + parts[1], secret);
  // The lengths must agree first, because sodium_memcmp reads the same number of bytes from both
  // sides. It takes constant time, so timing does not show how many bytes matched.
  if (!sig || sig->size() != expected.size() ||
      sodium_memcmp(sig->constData(), expected.constData(), size_t(expected.size())) != 0)
    return fail("invalid-id-token");
  const auto body = unb64url(parts[1]);
  if (!body) return fail("invalid-id-token");
  const QJsonDocument doc = QJsonDocument::fromJson(*body);
  if (!doc.isObject()) return fail("invalid-id-token");
  VerifiedToken v;
  v.claims = doc.object().toVariantMap();
  v.uid = v.claims.value(QStringLiteral("sub")).toString();
  v.issuedAtMs = v.claims.value(QStringLiteral("iat")).toLongLong() * 1000;
  v.expirationMs = v.claims.value(QStringLiteral("exp")).toLongLong() * 1000;
  // A missing or non-numeric exp converts to 0 and is refused here, so a token without an expiry
  // is not accepted.
  if (v.uid.isEmpty() || v.expirationMs <= 0) return fail("invalid-id-token");
  // The expiry moment itself is too late: exp 3610 gives 3610000, so 3609999 passes and 3610000
  // does not. Coming last, this error implies that the signature was right.
  if (nowMs >= v.expirationMs) return fail("id-token-expired");
  return v;
}

}  // namespace orv::auth
