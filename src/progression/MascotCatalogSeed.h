#pragma once
// The embedded back end's first mascot catalogue: a few packs written into
// orvyPacks when that collection is empty, so the store has something to sell
// on a fresh machine. Their pose images are bundled assets under
// "assets/images/packs/".
#include <QString>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

#include "platform/cloud/Value.h"

namespace orv {
namespace cloud {
class DocumentStore;
}

// The seed packs as (document id, catalogue document) in catalogue order.
std::vector<std::pair<QString, cloud::Map>> mascotCatalogSeedDocuments();

// Creates the seed documents in one batch when orvyPacks holds no document.
// Returns true when it wrote them, false when the catalogue already had packs
// (also when another process seeded it first). The store's caller must be
// allowed to write the catalogue (back-end set-up runs as the server). Other
// failures throw CloudError.
QCoro::Task<bool> seedMascotCatalog(cloud::DocumentStore& store);

}  // namespace orv
