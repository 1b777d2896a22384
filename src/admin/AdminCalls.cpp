/*
 * Passes a named call to the installed functions client and returns its result as a map, with the
 * admin bootstrap as one such call.
 */
#include "admin/AdminCalls.h"

#include "common/Errors.h"
#include "platform/functions/Functions.h"

namespace orv {

namespace {
AppError functionsUnavailable() {
  return AppError(QStringLiteral("The cloud functions are not available."), QStringLiteral("unavailable"));
}
}  // namespace

QCoro::Task<QVariantMap> callAdminFunction(QString name, QVariantMap data) {
  functions::Functions* fn = functions::Functions::instance();
  // Thrown inside the coroutine, so the caller meets it on awaiting the task.
  if (!fn) throw functionsUnavailable();
  const QVariant result = co_await fn->call(std::move(name), std::move(data));
  co_return result.typeId() == QMetaType::QVariantMap ? result.toMap() : QVariantMap();
}

QCoro::Task<QVariantMap> requestInitialAdminGrant() {
  return callAdminFunction(QStringLiteral("grantInitialAdmin"));
}

}  // namespace orv
