#include "platform/auth/AuthService.h"

namespace orv::auth {

namespace {
AuthService* g_auth = nullptr;
}

AuthService* AuthService::instance() { return g_auth; }
void AuthService::setInstance(AuthService* service) { g_auth = service; }

QMetaObject::Connection AuthService::subscribeAuthState(QObject* context,
                                                         std::function<void(const std::optional<AuthUser>&)> onChange) {
  onChange(currentUser());
  return connect(this, &AuthService::authStateChanged, context, [this, onChange] { onChange(currentUser()); });
}

}  // namespace orv::auth
