/*
 * Resolves the table of network functions and caches it in one process-wide pointer, which
 * useNetModule() can fill beforehand so that nothing is loaded.
 */
#include "platform/net/NetModule.h"

#include <QCoreApplication>
#include <QLibrary>

namespace orv::net {

namespace {
const NetModuleApi* g_api = nullptr;
}  // namespace

void useNetModule(const NetModuleApi* api) { g_api = api; }

const NetModuleApi* netModule(QString* problem) {
  const NetModuleApi*& api = g_api;
  static QString failure;
  // One failed attempt is final: later calls return null with the remembered text.
  if (!api && failure.isEmpty()) {
    // QLibrary's destructor does not unload, so the table outlives lib.
    QLibrary lib(QCoreApplication::applicationDirPath() + QStringLiteral("/" ORVANE_NET_MODULE_NAME));
    if (!lib.load()) lib.setFileName(QStringLiteral(ORVANE_NET_MODULE_PATH));
    const auto entry = lib.load() ? reinterpret_cast<NetModuleEntry>(lib.resolve(kNetModuleSymbol)) : nullptr;
    api = entry ? entry() : nullptr;
    if (!api)
      failure = QStringLiteral("the network module %1 cannot be loaded: %2")
                    .arg(QStringLiteral(ORVANE_NET_MODULE_NAME), lib.errorString());
  }
  if (problem) *problem = failure;
  return api;
}

}  // namespace orv::net
