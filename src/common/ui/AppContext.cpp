/*
 * Stores the services and logs created holders, appending each name before the signal so slots
 * already see it.
 */
#include "common/ui/AppContext.h"

namespace orv {

AppContext::AppContext(AppServices services, QObject* parent) : QObject(parent), services_(services) {}

AppContext::~AppContext() = default;

void AppContext::noteCreated(const char* name) {
  created_.append(QString::fromLatin1(name));
  Q_EMIT holderCreated(QString::fromLatin1(name));
}

}  // namespace orv
