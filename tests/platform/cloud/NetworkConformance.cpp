// Runs the shared store behaviour against the network store: clients of an
// orvane-server (in this process) on PostgreSQL, and clients spread over two
// and four servers on one database (each with its own connections, so that
// changes reach the other servers' listeners through NOTIFY only).
#include "platform/cloud/NetworkDocumentStore.h"
#include "StoreConformance.h"
#include "support/ServerHarness.h"

namespace orv::test {

INSTANTIATE_TEST_SUITE_P(Network, StoreConformance,
                         ::testing::Values(StoreKind{"Network", [](const QString& location, Clock& clock) {
                                             TestServer* server = NetworkStores::serverFor(location, clock);
                                             return server ? std::unique_ptr<cloud::DocumentStore>(server->backEndClient()) : nullptr;
                                           }},
                                           StoreKind{"TwoServers", [](const QString& location, Clock& clock) {
                                             TestServerGroup* group = NetworkStores::groupFor(location, clock, 2);
                                             return group ? std::unique_ptr<cloud::DocumentStore>(group->nextBackEndClient()) : nullptr;
                                           }},
                                           StoreKind{"FourServers", [](const QString& location, Clock& clock) {
                                             TestServerGroup* group = NetworkStores::groupFor(location, clock, 4);
                                             return group ? std::unique_ptr<cloud::DocumentStore>(group->nextBackEndClient()) : nullptr;
                                           }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace orv::test
