#pragma once
// Calls of the back end's administration functions (callable functions in the
// configured region, checked there against the caller's token).
#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

namespace orv {

// Calls the function with the payload and returns its result data as a map (an
// empty map when the result is not a map). A failure of the call is thrown to
// the caller (functions::FunctionsError, or AppError "unavailable" when no
// functions client is installed).
QCoro::Task<QVariantMap> callAdminFunction(QString name, QVariantMap data = {});

// The one-time admin bootstrap: grantInitialAdmin with an empty payload. Only
// the account the deployment names may run it; the back end decides.
QCoro::Task<QVariantMap> requestInitialAdminGrant();

}  // namespace orv
