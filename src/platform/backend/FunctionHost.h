#pragma once
// What the callable functions need from the back end that runs them: its
// settings, the accounts, a document store whose caller is the server, and a
// registry of functions by name. The embedded back end is one host;
// orvane-server is the other. Functions see who called through CallContext,
// which the host fills from the ID token it verified itself.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>

namespace orv {
struct DeploymentSettings;
}
namespace orv::auth {
class AccountDirectory;
}
namespace orv::cloud {
class DocumentStore;
}

namespace orv::backend {

// The verified caller of a function call.
struct CallerAuth {
  QString uid;
  QString email;
  bool emailVerified = false;
  QVariantMap token;  // every claim of the ID token, custom claims included
  bool isAdmin() const;  // the claim "admin" holds the boolean true
};

struct CallContext {
  std::optional<CallerAuth> auth;  // none: the call carried no ID token
};

class FunctionHost {
 public:
  using Handler = std::function<QCoro::Task<QVariant>(CallContext, QVariantMap)>;

  virtual ~FunctionHost() = default;

  virtual const DeploymentSettings& settings() const = 0;
  virtual auth::AccountDirectory& accounts() const = 0;
  // The back end's own store (its caller is the server).
  virtual cloud::DocumentStore& documents() const = 0;

  void registerFunction(const QString& name, Handler handler);
  bool hasFunction(const QString& name) const { return handlers_.count(name) > 0; }

  // Runs the function name for the caller in ctx. An unknown name fails with
  // "not-found"; store and account faults reach the caller as the service
  // sends them (their own code where it is one of the service's, else "internal").
  QCoro::Task<QVariant> runFunction(QString name, CallContext ctx, QVariantMap data);

 private:
  std::map<QString, Handler> handlers_;
};

}  // namespace orv::backend
