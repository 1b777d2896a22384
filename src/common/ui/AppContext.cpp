#include "common/ui/AppContext.h"

namespace orv {

namespace {
AppContext* g_current = nullptr;
}

AppContext::AppContext(AppServices services, QObject* parent) : QObject(parent), services_(services) {
  if (!g_current) g_current = this;
}

AppContext::~AppContext() {
  if (g_current == this) g_current = nullptr;
}

AppContext& AppContext::current() {
  Q_ASSERT_X(g_current, "AppContext::current", "no state holder registration");
  return *g_current;
}
AppContext* AppContext::currentOrNull() { return g_current; }
void AppContext::setCurrent(AppContext* context) { g_current = context; }

void AppContext::noteCreated(const char* name) {
  created_.append(QString::fromLatin1(name));
  Q_EMIT holderCreated(QString::fromLatin1(name));
}

}  // namespace orv
