#pragma once
// The callable functions on orvane-server, called over the cloud connection
// of a NetworkDocumentStore: the server runs them with the caller of the ID
// token it verified on that connection (what a client says about itself
// counts for nothing). Payload and result pass through JSON, as on the wire.
// Also the study-plan client whose requests go the same way.
#include <QPointer>
#include <memory>

#include "platform/functions/Functions.h"

namespace orv {
struct DeploymentSettings;
}
namespace orv::auth {
class AuthService;
}
namespace orv::cloud {
class NetworkDocumentStore;
}

namespace orv::functions {

class StudyPlanClient;

class NetworkFunctions final : public Functions {
  Q_OBJECT
 public:
  // connection is not owned.
  NetworkFunctions(cloud::NetworkDocumentStore* connection, QString region, QObject* parent = nullptr);

  QString region() const override { return region_; }
  QCoro::Task<QVariant> call(QString name, QVariantMap data) override;

 private:
  QPointer<cloud::NetworkDocumentStore> connection_;
  QString region_;
};

std::unique_ptr<Functions> makeNetworkFunctions(cloud::NetworkDocumentStore& connection,
                                                const DeploymentSettings& settings, QObject* parent = nullptr);
// generateStudyPlan through the server of connection; auth (not owned) says
// whether someone is signed in and refreshes the token first, as the hosted
// function's callers do.
std::unique_ptr<StudyPlanClient> makeNetworkStudyPlanClient(cloud::NetworkDocumentStore& connection,
                                                            auth::AuthService* auth, QObject* parent = nullptr);

}  // namespace orv::functions
