/*
 * Runs a callable function in the back end of the same process: it fetches the user's token if
 * there is one, passes the payload through JSON, awaits the back end's handler and passes the
 * result through JSON too.
 */
#include "platform/functions/EmbeddedFunctions.h"

#include <QJsonValue>

#include "platform/auth/AuthService.h"
#include "platform/backend/EmbeddedBackend.h"

namespace orv::functions {

EmbeddedFunctions::EmbeddedFunctions(backend::EmbeddedBackend* backend, auth::AuthService* auth, QString region,
                                     QObject* parent)
    : Functions(parent), backend_(backend), auth_(auth), region_(std::move(region)) {}

QCoro::Task<QVariant> EmbeddedFunctions::call(QString name, QVariantMap data) {
  if (!backend_)
    throw FunctionsError(QStringLiteral("unavailable"), QStringLiteral("The functions back end is not running."));
  QString token;
  // Without a signed-in user the call still goes out, with an empty token.
  if (auth_ && auth_->currentUser()) {
    try {
      token = (co_await auth_->getIdTokenResult(false)).token;
    } catch (const AppError& e) {
      throw FunctionsError(QStringLiteral("unauthenticated"), e.text());
    }
  }
  // Checked again because the back end may have been destroyed while the token was awaited; the
  // QPointer is then null.
  if (!backend_)
    throw FunctionsError(QStringLiteral("unavailable"), QStringLiteral("The functions back end is not running."));
  const QVariantMap wireData = QJsonValue::fromVariant(data).toObject().toVariantMap();
  const QVariant result = co_await backend_->handleCall(region_, name, wireData, token);
  co_return QJsonValue::fromVariant(result).toVariant();
}

}  // namespace orv::functions
