/*
 * Answers calls to the app's callable functions inside the process. A call enters at handleCall,
 * which checks region and name, has verifyIdToken turn the token into a CallerAuth, and hands
 * caller and data to runFunction. That looks the handler up by name, awaits it and turns store and
 * account faults into the errors a client may see. The admin functions and the leaderboard watcher
 * are attached once, in the constructor, after the store is open.
 */
#include "platform/backend/EmbeddedBackend.h"

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "platform/auth/AccountStore.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/backend/AccessRules.h"
#include "platform/backend/AdminFunctions.h"
#include "platform/backend/LeaderboardGate.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "platform/functions/Functions.h"

namespace orv::backend {

using functions::FunctionsError;

bool CallerAuth::isAdmin() const { return hasAdminClaim(token); }

EmbeddedBackend::EmbeddedBackend(std::shared_ptr<auth::AccountStore> accounts, const QString& storeFile,
                                 DeploymentSettings settings, Clock& clock, QObject* parent)
    : QObject(parent),
      accounts_(std::move(accounts)),
      store_(cloud::EmbeddedDocumentStore::openForBackEnd(storeFile, clock, cloud::BackEndKey())),
      settings_(std::move(settings)) {
  registerAdminFunctions(*this);
  watchLeaderboardGate(*this);
}

// Defaulted here because the header only declares EmbeddedDocumentStore, and unique_ptr needs the
// complete type to delete it.
EmbeddedBackend::~EmbeddedBackend() = default;

cloud::DocumentStore& EmbeddedBackend::documents() const { return *store_; }

void FunctionHost::registerFunction(const QString& name, Handler handler) { handlers_[name] = std::move(handler); }

// The account is looked up on each call, so disabling or deleting it stops a token that has not
// expired yet. The revocation check counts whole seconds: with tokensValidAfterMs 5200, a token
// issued at 5900 passes, since 5 is not below 5, and one issued at 4999 is refused.
std::optional<CallerAuth> EmbeddedBackend::verifyIdToken(const QString& idToken, QString* error) const {
  auto refuse = [error](const char* code) -> std::optional<CallerAuth> {
    if (error) *error = QString::fromLatin1(code);
    return std::nullopt;
  };
  const qint64 now = Clock::instance().nowMs();
  const auto verified = auth::verifyIdToken(idToken, accounts_->tokenSecret(), now, error);
  if (!verified) return std::nullopt;
  const auto account = accounts_->byUid(verified->uid);
  if (!account || account->deleting) return refuse("user-not-found");
  if (account->isDisabledAt(now)) return refuse("user-disabled");
  // Sessions ended (password reset) make older tokens invalid; seconds are
  // the tokens' resolution.
  if (verified->issuedAtMs / 1000 < account->tokensValidAfterMs / 1000) return refuse("id-token-revoked");
  CallerAuth a;
  a.uid = verified->uid;
  a.email = verified->claims.value(QStringLiteral("email")).toString();
  a.emailVerified = verified->claims.value(QStringLiteral("email_verified")).toBool();
  a.token = verified->claims;
  return a;
}

QCoro::Task<QVariant> EmbeddedBackend::handleCall(QString region, QString name, QVariantMap data, QString idToken) {
  // Tested before the token, so an unknown function is not-found even when the token is bad.
  if (region != settings_.functionsRegion || !hasFunction(name))
    throw FunctionsError(QStringLiteral("not-found"),
                         QStringLiteral("Function %1 does not exist in region %2.").arg(name, region));
  CallContext ctx;
  if (!idToken.isEmpty()) {
    QString why;
    ctx.auth = verifyIdToken(idToken, &why);
    if (!ctx.auth)
      throw FunctionsError(QStringLiteral("unauthenticated"),
                           QStringLiteral("The request's ID token was refused (%1).").arg(why));
  }
  co_return co_await runFunction(std::move(name), std::move(ctx), std::move(data));
}

QCoro::Task<QVariant> FunctionHost::runFunction(QString name, CallContext ctx, QVariantMap data) {
  const auto it = handlers_.find(name);
  if (it == handlers_.end())
    throw FunctionsError(QStringLiteral("not-found"), QStringLiteral("Function %1 does not exist.").arg(name));
  Handler handler = it->second;  // a copy: the registry may change while the call runs
  try {
    // Awaited inside the try: a handler's exception surfaces at the await, and handing its task on
    // unawaited would carry it past the catches below.
    co_return co_await handler(std::move(ctx), std::move(data));
  } catch (const FunctionsError&) {
    throw;
  } catch (const AppError& e) {
    // Store and account faults reach the client as the service would send them.
    const QString code = e.code();
    static const QStringList passOn = {QStringLiteral("permission-denied"), QStringLiteral("not-found"),
                                       QStringLiteral("invalid-argument"), QStringLiteral("unavailable"),
                                       QStringLiteral("failed-precondition"), QStringLiteral("already-exists"),
                                       QStringLiteral("deadline-exceeded"), QStringLiteral("aborted")};
    debugLine(QStringLiteral("Function %1 failed: ").arg(name) + e.text());
    // A listed code such as already-exists goes out with its text; another becomes internal with
    // the text INTERNAL, and the details stay in the debug line above.
    throw FunctionsError(passOn.contains(code) ? code : QStringLiteral("internal"),
                         passOn.contains(code) ? e.text() : QStringLiteral("INTERNAL"));
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Function %1 failed: ").arg(name), e);
    throw FunctionsError(QStringLiteral("internal"), QStringLiteral("INTERNAL"));
  }
}

}  // namespace orv::backend
