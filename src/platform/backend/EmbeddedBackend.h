#pragma once
// The server side of the embedded back end: it verifies ID tokens against the
// accounts file, runs the callable functions of one region, and does their
// work on its own store of the cloud file, whose caller is the server (the
// access rules do not apply to it; no other code can open such a store).
// Functions see who called through CallContext.
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "platform/DeploymentSettings.h"
#include "platform/auth/AccountStore.h"
#include "platform/backend/FunctionHost.h"

namespace orv {
struct AppPaths;
class Clock;
}
namespace orv::auth {
class AccountStore;
}
namespace orv::cloud {
class DocumentStore;
class EmbeddedDocumentStore;
}

namespace orv::backend {

class EmbeddedBackend : public QObject, public FunctionHost {
  Q_OBJECT
 public:
  // Opens its server store on storeFile and registers the app's functions (AdminFunctions).
  EmbeddedBackend(std::shared_ptr<auth::AccountStore> accounts, const QString& storeFile, DeploymentSettings settings,
                  Clock& clock, QObject* parent = nullptr);
  ~EmbeddedBackend() override;

  const DeploymentSettings& settings() const override { return settings_; }
  QString region() const { return settings_.functionsRegion; }
  auth::AccountStore& accounts() const override { return *accounts_; }
  // The back end's own store (its caller is the server).
  cloud::EmbeddedDocumentStore& store() const { return *store_; }
  cloud::DocumentStore& documents() const override;

  // Checks signature, expiry, revocation and the account's state. nullopt
  // with *error set to the refusal ("invalid-id-token", "id-token-expired",
  // "id-token-revoked", "user-not-found", "user-disabled").
  std::optional<CallerAuth> verifyIdToken(const QString& idToken, QString* error = nullptr) const;

  // Runs the function name of region with data. An empty idToken calls
  // without a user; a token that does not verify fails with "unauthenticated".
  QCoro::Task<QVariant> handleCall(QString region, QString name, QVariantMap data, QString idToken);

 private:
  std::shared_ptr<auth::AccountStore> accounts_;
  std::unique_ptr<cloud::EmbeddedDocumentStore> store_;
  DeploymentSettings settings_;
};

}  // namespace orv::backend
