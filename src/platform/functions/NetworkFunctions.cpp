/*
 * Sends function calls and study-plan requests as messages over the document store's connection
 * and unpacks the replies. A call carries its payload as JSON text and gets its result back the
 * same way, while a plan request carries raw bytes and gets a status and a body. Connection errors
 * are rethrown as the error types that callers of each client handle.
 */
#include "platform/functions/NetworkFunctions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include "platform/DeploymentSettings.h"
#include "platform/cloud/NetworkDocumentStore.h"
#include "platform/cloud/WireFormat.h"
#include "platform/functions/StudyPlanClient.h"

namespace orv::functions {

using cloud::Map;

NetworkFunctions::NetworkFunctions(cloud::NetworkDocumentStore* connection, QString region, QObject* parent)
    : Functions(parent), connection_(connection), region_(std::move(region)) {}

QCoro::Task<QVariant> NetworkFunctions::call(QString name, QVariantMap data) {
  if (!connection_) throw FunctionsError(QStringLiteral("unavailable"), QStringLiteral("The cloud server is not connected."));
  const QByteArray payload = QJsonDocument(QJsonObject::fromVariantMap(data)).toJson(QJsonDocument::Compact);
  Map m{{QStringLiteral("op"), QStringLiteral("call")},
        {QStringLiteral("region"), region_},
        {QStringLiteral("name"), name},
        {QStringLiteral("data"), QString::fromUtf8(payload)}};
  Map reply;
  try {
    reply = co_await connection_->request(std::move(m));
  } catch (const cloud::CloudError& e) {
    // Keeps code and text, so callers need to handle only FunctionsError.
    throw FunctionsError(e.code(), e.text());
  }
  // The result travels as a one-element JSON array, so that any JSON value (or none) can come back.
  const QJsonArray result = QJsonDocument::fromJson(cloud::wire::text(reply, QStringLiteral("result")).toUtf8()).array();
  // The text [5] gives 5; an empty array, a missing "result" or text that does not parse gives an
  // invalid QVariant.
  co_return result.isEmpty() ? QVariant() : result.first().toVariant();
}

std::unique_ptr<Functions> makeNetworkFunctions(cloud::NetworkDocumentStore& connection, const DeploymentSettings& settings,
                                                QObject* parent) {
  return std::make_unique<NetworkFunctions>(&connection, settings.functionsRegion, parent);
}

std::unique_ptr<StudyPlanClient> makeNetworkStudyPlanClient(cloud::NetworkDocumentStore& connection, auth::AuthService* auth,
                                                            QObject* parent) {
  // Captured as a QPointer, so a route that outlives the connection finds null instead of a
  // dangling reference. The lambda reads link only before it suspends, since captures live in the
  // lambda object and not in the coroutine's frame.
  QPointer<cloud::NetworkDocumentStore> link(&connection);
  StudyPlanClient::ServerRoute route = [link](QByteArray body) -> QCoro::Task<StudyPlanClient::LocalReply> {
    if (!link) throw AppError(QStringLiteral("the cloud server is not connected"));
    Map m{{QStringLiteral("op"), QStringLiteral("plan")}, {QStringLiteral("body"), body}};
    Map reply;
    try {
      reply = co_await link->request(std::move(m));
    } catch (const cloud::CloudError& e) {
      throw AppError(e.text());
    }
    const QByteArray* replyBody = reply.value(QStringLiteral("body")).bytes();
    // A reply without an integer status gives 0, which StudyPlanClient::generate treats as a
    // failure, like any status but 200. The body is copied because replyBody points into reply.
    co_return StudyPlanClient::LocalReply{int(cloud::wire::integer(reply, QStringLiteral("status"))),
                                          replyBody ? *replyBody : QByteArray()};
  };
  return std::make_unique<StudyPlanClient>(auth, std::move(route), parent);
}

}  // namespace orv::functions
