#pragma once
// Callable cloud functions: a function name and a payload map in, the
// function's result data out, in the configured region ("asia-east1" as
// shipped). Each call carries the signed-in user's ID token; the back end
// checks it. Awaitable calls throw FunctionsError with the service's codes:
// "unauthenticated", "permission-denied", "invalid-argument", "not-found",
// "failed-precondition", "unavailable", "internal".
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include "common/Errors.h"

namespace orv::functions {

class FunctionsError : public AppError {
 public:
  FunctionsError(QString code, QString message) : AppError(std::move(message), std::move(code)) {}
};

class Functions : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~Functions() override = default;

  // The app's functions client for the configured region (set at start-up;
  // tests install their own). Not owned.
  static Functions* instance();
  static void setInstance(Functions* functions);

  virtual QString region() const = 0;
  // The function's result data: a map for the functions of this app, but any
  // JSON-like value (or an invalid QVariant for none) may come back.
  virtual QCoro::Task<QVariant> call(QString name, QVariantMap data) = 0;
};

}  // namespace orv::functions
