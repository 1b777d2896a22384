#pragma once
// The callable functions (backend/AdminFunctions.h) and generateStudyPlan run
// in orvane-server, as the ops "call" {region, name, data} and "plan" {body}
// of the cloud connection (platform/functions/NetworkFunctions.h is the
// client). Each runs for the caller the server verified on the connection;
// the functions' own reads and writes go through a store whose caller is the
// server, and their changes reach connected listeners.
//
// generateStudyPlan: with the settings' studyPlanUrl the server POSTs the
// request body there with "Authorization: Bearer" and the caller's verified
// ID token (120 s at most) and answers with its status and body; without
// one, the local planner (backend/StudyPlanFunction.h) answers. The
// leaderboards' version gate is applied here too (backend/LeaderboardGate.h).
#include <memory>

#include "platform/DeploymentSettings.h"
#include "platform/backend/FunctionHost.h"
#include "server/DocumentServer.h"

namespace orv::backend {
class LeaderboardGateKeeper;
}

namespace orv::server {

class EngineDocumentStore;

class FunctionOps final : public backend::FunctionHost {
 public:
  // Adds the ops to server (whose engine must be open) and registers the functions.
  FunctionOps(DocumentServer& server, DeploymentSettings settings, auth::AccountDirectory& accounts);
  ~FunctionOps() override;

  const DeploymentSettings& settings() const override { return settings_; }
  auth::AccountDirectory& accounts() const override { return *accounts_; }
  cloud::DocumentStore& documents() const override;

 private:
  QCoro::Task<cloud::Map> call(DocumentServer::OpCall call, cloud::Map m);
  QCoro::Task<cloud::Map> plan(DocumentServer::OpCall call, cloud::Map m);

  DocumentServer* server_;
  DeploymentSettings settings_;
  auth::AccountDirectory* accounts_;
  std::unique_ptr<EngineDocumentStore> store_;
  std::unique_ptr<backend::LeaderboardGateKeeper> gate_;
};

}  // namespace orv::server
