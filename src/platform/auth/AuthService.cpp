/*
 * Holds what account services share: the process-wide instance pointer, the auth-state
 * subscription, an admin check built on getIdTokenResult, and e-mail link operations that refuse
 * unless a subclass overrides them.
 */
#include "platform/auth/AuthService.h"

namespace orv::auth {

namespace {
AuthService* g_auth = nullptr;
}

bool IdTokenResult::hasAdminClaim() const {
  const QVariant claim = claims.value(QStringLiteral("admin"));
  return claim.typeId() == QMetaType::Bool && claim.toBool();
}

AuthService* AuthService::instance() { return g_auth; }
void AuthService::setInstance(AuthService* service) { g_auth = service; }

QMetaObject::Connection AuthService::subscribeAuthState(QObject* context,
                                                         std::function<void(const std::optional<AuthUser>&)> onChange) {
  onChange(currentUser());
  // Reads the user again at each signal, so onChange gets the state at delivery, not the one at
  // subscription.
  return connect(this, &AuthService::authStateChanged, context, [this, onChange] { onChange(currentUser()); });
}

QCoro::Task<bool> AuthService::hasAdminClaim(bool forceRefresh) {
  if (!currentUser()) co_return false;
  co_return (co_await getIdTokenResult(forceRefresh)).hasAdminClaim();
}

namespace {
AuthError notAllowed() {
  return AuthError(QStringLiteral("operation-not-allowed"), QStringLiteral("E-mail links are not supported here."));
}
}  // namespace

QCoro::Task<QString> AuthService::verifyPasswordResetCode(QString) {
  // The co_return below makes this function a coroutine, so the error reaches the caller through
  // the awaited task.
  throw notAllowed();
  co_return QString();
}
QCoro::Task<void> AuthService::confirmPasswordReset(QString, QString) {
  throw notAllowed();
  co_return;
}
QCoro::Task<void> AuthService::sendEmailVerification() {
  throw notAllowed();
  co_return;
}
QCoro::Task<void> AuthService::applyActionCode(QString) {
  throw notAllowed();
  co_return;
}

}  // namespace orv::auth
