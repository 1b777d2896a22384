#pragma once
// Password hashing (Argon2id, libsodium's interactive limits), random ids and
// the signed ID tokens of the embedded back end.
//
// An ID token has three base64url parts "header.payload.signature"; the payload
// is a JSON object with "sub"/"uid", "email", "email_verified", "anonymous",
// "iat", "exp" and "auth_time" (seconds) plus the custom claims at top level;
// the signature is HMAC-SHA-256 over "header.payload" with the store's secret.
#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace orv::auth {

// libsodium's crypto_pwhash_str with Argon2id and the interactive limits.
// Both are slow by design (tens of milliseconds); run them off the UI thread.
QString hashPassword(const QString& password);
bool verifyPassword(const QString& hash, const QString& password);
// Tests only: new hashes use libsodium's minimum Argon2id limits (a hash
// names its own limits, so checking works either way).
void setMinimumHashCostForTests(bool on);

QByteArray randomBytes(int n);
QString randomToken(int bytes = 32);       // base64url, no padding
QString randomUid();                       // 28 characters [A-Za-z0-9]
QByteArray sha256(const QByteArray& data);

constexpr qint64 kIdTokenLifetimeMs = 60 * 60 * 1000;

QString signIdToken(const QVariantMap& payload, const QByteArray& secret);

struct VerifiedToken {
  QVariantMap claims;
  qint64 issuedAtMs = 0;
  qint64 expirationMs = 0;
  QString uid;
};
// nullopt with *error set to "invalid-id-token" (malformed or forged) or
// "id-token-expired".
std::optional<VerifiedToken> verifyIdToken(const QString& token, const QByteArray& secret, qint64 nowMs,
                                           QString* error = nullptr);

}  // namespace orv::auth
