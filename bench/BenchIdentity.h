#pragma once
// Benchmarks act as a signed-in user, as the app does: an ID token source
// minting tokens with the accounts file's secret (beside the store file),
// which the store verifies.
#include "common/Clock.h"
#include "platform/auth/AccountStore.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/cloud/DocumentStore.h"

namespace orv::bench {

inline void signIn(cloud::DocumentStore& store, const QString& storeFile, const QString& uid) {
  const QByteArray secret = auth::AccountStore::openShared(auth::AccountStore::pathBesideStore(storeFile))->tokenSecret();
  store.setIdTokenSource([secret, uid](bool) {
    const qint64 now = Clock::instance().nowMs();
    QVariantMap payload{{QStringLiteral("sub"), uid},
                        {QStringLiteral("sign_in_provider"), QStringLiteral("password")},
                        {QStringLiteral("iat"), now / 1000},
                        {QStringLiteral("exp"), (now + auth::kIdTokenLifetimeMs) / 1000}};
    return auth::signIdToken(payload, secret);
  });
}

}  // namespace orv::bench
