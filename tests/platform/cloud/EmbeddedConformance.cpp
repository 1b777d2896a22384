// Runs the shared store behaviour against the embedded SQLite store.
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "StoreConformance.h"
#include "support/CloudFixture.h"

namespace orv::test {

INSTANTIATE_TEST_SUITE_P(Embedded, StoreConformance,
                         ::testing::Values(StoreKind{"Embedded", [](const QString& file, Clock& clock) {
                           return std::unique_ptr<cloud::DocumentStore>(BackEndStores::open(file, clock));
                         }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace orv::test
