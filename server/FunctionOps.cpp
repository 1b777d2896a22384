/*
 * Answers the "call" and "plan" ops by running back-end functions for the caller the server has
 * verified. The constructor builds the store, registers the functions, starts the leaderboard gate
 * on that store and then adds the two handlers. call() turns a message into a context and JSON
 * arguments and runs the named function; plan() forwards its body to a configured address or uses
 * the local planner. Documents written through the store are announced to the server's listeners.
 */
#include "server/FunctionOps.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/backend/AdminFunctions.h"
#include "platform/backend/LeaderboardGate.h"
#include "platform/backend/StudyPlanFunction.h"
#include "platform/cloud/WireFormat.h"
#include "platform/functions/Functions.h"
#include "platform/functions/StudyPlanClient.h"
#include "server/EngineDocumentStore.h"

namespace orv::server {

using cloud::Map;
using functions::FunctionsError;

FunctionOps::FunctionOps(DocumentServer& server, DeploymentSettings settings, auth::AccountDirectory& accounts)
    : server_(&server), settings_(std::move(settings)), accounts_(&accounts) {
  store_ = std::make_unique<EngineDocumentStore>(server.engine(), [this](const QStringList& paths) { server_->announce(paths); });
  backend::registerAdminFunctions(*this);
  // The leaderboards' version gate: applied when config/app changes (through
  // any server on the database), and once now for a gate set while none ran.
  gate_ = std::make_unique<backend::LeaderboardGateKeeper>(*store_, nullptr);
  // The gate is the receiver, so the connection ends with it. With all set, paths may not name
  // config/app, so the gate is checked anyway.
  QObject::connect(&server, &DocumentServer::documentsChanged, gate_.get(), [this](const QStringList& paths, bool all) {
    if (all || paths.contains(QStringLiteral("config/app"))) gate_->check();
  });
  gate_->check();
  server.addHandler(QStringLiteral("call"), [this](DocumentServer::OpCall c, Map m) { return call(std::move(c), std::move(m)); });
  server.addHandler(QStringLiteral("plan"), [this](DocumentServer::OpCall c, Map m) { return plan(std::move(c), std::move(m)); });
}

// Defined here because the header only forward-declares the types that its unique_ptr members
// delete.
FunctionOps::~FunctionOps() = default;

cloud::DocumentStore& FunctionOps::documents() const { return *store_; }

QCoro::Task<Map> FunctionOps::call(DocumentServer::OpCall call, Map m) {
  const QString name = cloud::wire::text(m, QStringLiteral("name"));
  const QString region = cloud::wire::text(m, QStringLiteral("region"));
  // Name and region come from the client, so the message repeats at most 100 characters of each.
  if (region != settings_.functionsRegion || !hasFunction(name))
    throw FunctionsError(QStringLiteral("not-found"), QStringLiteral("Function %1 does not exist in region %2.").arg(name.left(100), region.left(100)));
  backend::CallContext ctx;
  // For a caller who is not signed in, ctx.auth stays unset, which is how a function can tell.
  if (call.caller.signedIn()) {
    backend::CallerAuth a;
    a.uid = call.caller.uid;
    a.email = call.caller.email;
    a.emailVerified = call.caller.emailVerified;
    a.token = call.caller.claims;
    ctx.auth = std::move(a);
  }
  QJsonParseError parseError;
  const QJsonDocument data = QJsonDocument::fromJson(cloud::wire::text(m, QStringLiteral("data")).toUtf8(), &parseError);
  if (parseError.error != QJsonParseError::NoError || !data.isObject())
    throw FunctionsError(QStringLiteral("invalid-argument"), QStringLiteral("The call's data is not a JSON object."));
  QVariantMap arguments = data.object().toVariantMap();
  const QVariant result = co_await runFunction(name, std::move(ctx), std::move(arguments));
  // A JSON document needs an array or object at its top, so the result is wrapped in an array of
  // one: true is sent as [true].
  const QByteArray text = QJsonDocument(QJsonArray{QJsonValue::fromVariant(result)}).toJson(QJsonDocument::Compact);
  co_return Map{{QStringLiteral("result"), QString::fromUtf8(text)}};
}

QCoro::Task<Map> FunctionOps::plan(DocumentServer::OpCall call, Map m) {
  const QByteArray* given = m.value(QStringLiteral("body")).bytes();
  // A body that is missing or not bytes counts as empty.
  const QByteArray body = given ? *given : QByteArray();
  backend::HttpsReply reply;
  // Forwarding needs an ID token to pass on; a caller without one gets the local planner even when
  // an address is set.
  if (!settings_.studyPlanUrl.trimmed().isEmpty() && call.caller.signedIn() && !call.idToken.isEmpty()) {
    try {
      QByteArray authorization = "Bearer " + call.idToken.toUtf8();
      QString address = settings_.studyPlanUrl;
      const auto r = co_await functions::StudyPlanClient::post(std::move(address), body, std::move(authorization));
      // The remote status is passed on as it is: a 500 from there becomes status 500 in the reply,
      // while an AppError from the request becomes "unavailable".
      reply = {r.status, r.body};
    } catch (const AppError& e) {
      throw cloud::CloudError(QStringLiteral("unavailable"), e.text());
    }
  } else {
    const std::optional<QString> uid = call.caller.signedIn() ? std::optional<QString>(call.caller.uid) : std::nullopt;
    reply = backend::studyPlanReply(body, uid, [this](const QString& who) {
      // The caller's rest days, as its app keeps them in its user document.
      try {
        const cloud::DocumentSnapshot user = server_->engine().get(QStringLiteral("users/") + who, store_->caller());
        return backend::restDaysOf(user.get(QStringLiteral("dayOffs")).toStringList());
      } catch (const std::exception&) {
        // Rest days are optional: if the user document cannot be read, the plan is made without
        // them.
        return QSet<QDate>();
      }
    });
  }
  co_return Map{{QStringLiteral("status"), qint64(reply.status)}, {QStringLiteral("body"), reply.body}};
}

}  // namespace orv::server
