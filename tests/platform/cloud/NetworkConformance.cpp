// Runs the shared store behaviour against the network store: clients of an
// orvane-server (in this process) on PostgreSQL.
#include "platform/cloud/NetworkDocumentStore.h"
#include "StoreConformance.h"
#include "support/ServerHarness.h"

namespace orv::test {

INSTANTIATE_TEST_SUITE_P(Network, StoreConformance,
                         ::testing::Values(StoreKind{"Network", [](const QString& location, Clock& clock) {
                           TestServer* server = NetworkStores::serverFor(location, clock);
                           return server ? std::unique_ptr<cloud::DocumentStore>(server->backEndClient()) : nullptr;
                         }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace orv::test
