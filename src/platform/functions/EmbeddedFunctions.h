#pragma once
// The callable-functions client of the embedded back end: it attaches the
// signed-in user's ID token to each call and hands the call to the back end
// of this machine. Payload and result pass through JSON, as on the wire.
#include <QPointer>

#include "platform/functions/Functions.h"

namespace orv::auth {
class AuthService;
}
namespace orv::backend {
class EmbeddedBackend;
}

namespace orv::functions {

class EmbeddedFunctions final : public Functions {
  Q_OBJECT
 public:
  // Neither backend nor auth is owned; auth may be null (calls carry no token).
  EmbeddedFunctions(backend::EmbeddedBackend* backend, auth::AuthService* auth, QString region,
                    QObject* parent = nullptr);

  QString region() const override { return region_; }
  QCoro::Task<QVariant> call(QString name, QVariantMap data) override;

 private:
  QPointer<backend::EmbeddedBackend> backend_;
  QPointer<auth::AuthService> auth_;
  QString region_;
};

}  // namespace orv::functions
