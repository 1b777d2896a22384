/*
 * Wraps each administrative action as a call with a fixed function name and payload, and reads or
 * writes the leaderboard version in the app's configuration document. The action wrappers build a
 * map and pass it to callAdminFunction, which alone talks to the functions client. The version
 * methods use the document store directly. Each path checks its own pointer, so a service with
 * only one of the two still serves that half.
 */
#include "admin/AdminService.h"

#include "admin/AdminPaths.h"
#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/functions/Functions.h"

namespace orv {

QCoro::Task<QVariantMap> AdminService::callAdminFunction(QString name, QVariantMap data) const {
  // AdminDeps::admin() returns the service by value, so it may be gone while the call is
  // suspended. The pointer is taken into the coroutine first, and nothing after the co_await
  // touches a member.
  functions::Functions* fn = functions_;
  if (!fn) throw AppError(QStringLiteral("The cloud functions are not available."), QStringLiteral("unavailable"));
  const QVariant result = co_await fn->call(std::move(name), std::move(data));
  co_return result.typeId() == QMetaType::QVariantMap ? result.toMap() : QVariantMap();
}

QCoro::Task<QVariantMap> AdminService::requestInitialAdminGrant() const {
  return callAdminFunction(QStringLiteral("grantInitialAdmin"));
}

QCoro::Task<QVariantMap> AdminService::adminBanUserCall(QString uid, QString reason,
                                                        std::optional<int> durationDays) const {
  QVariantMap data{{QStringLiteral("uid"), uid}, {QStringLiteral("reason"), reason}};
  if (durationDays) data.insert(QStringLiteral("durationDays"), *durationDays);
  // Not a coroutine itself: it returns the inner task, so failures surface when the caller awaits
  // that one.
  return callAdminFunction(QStringLiteral("adminBanUser"), std::move(data));
}

QCoro::Task<QVariantMap> AdminService::adminUnbanUserCall(QString uid) const {
  return callAdminFunction(QStringLiteral("adminUnbanUser"), {{QStringLiteral("uid"), uid}});
}

QCoro::Task<QVariantMap> AdminService::adminRemoveLeaderboardEntryCall(QString uid, QString key, QString scope) const {
  return callAdminFunction(QStringLiteral("adminRemoveLeaderboardEntry"),
                           {{QStringLiteral("uid"), uid}, {QStringLiteral("key"), key}, {QStringLiteral("scope"), scope}});
}

QCoro::Task<QVariantMap> AdminService::adminDeleteRoomCall(QString roomId) const {
  return callAdminFunction(QStringLiteral("adminDeleteRoom"), {{QStringLiteral("roomId"), roomId}});
}

QCoro::Task<QVariantMap> AdminService::adminSendAnnouncementCall(QString title, QString body) const {
  return callAdminFunction(QStringLiteral("adminSendAnnouncement"),
                           {{QStringLiteral("title"), title}, {QStringLiteral("body"), body}});
}

QCoro::Task<QVariantMap> AdminService::adminReplyTicketCall(QString ticketId, QString text) const {
  return callAdminFunction(QStringLiteral("adminReplyTicket"),
                           {{QStringLiteral("ticketId"), ticketId}, {QStringLiteral("text"), text}});
}

QCoro::Task<QVariantMap> AdminService::adminResolveReportCall(QString reportId) const {
  return callAdminFunction(QStringLiteral("adminResolveReport"),
                           {{QStringLiteral("reportId"), reportId}, {QStringLiteral("action"), QStringLiteral("dismissed")}});
}

QCoro::Task<void> AdminService::setMinLeaderboardVersion(QString version) const {
  // Copied for the same reason as in callAdminFunction: the service object may not outlive the
  // write.
  cloud::DocumentStore* store = store_;
  if (!store) throw AppError(QStringLiteral("The cloud store is not available."), QStringLiteral("unavailable"));
  cloud::Map fields;
  fields.set(QStringLiteral("minLeaderboardVersion"), version.trimmed());
  // The merge leaves the other fields of the configuration document as they are. A blank version
  // is stored as an empty text, not removed.
  co_await store->setMerge(adminpaths::configApp(), std::move(fields));
}

// Reading is lenient where writing throws: no store, no document, a value that is not a text and a
// failed read all end as none, and just the failed read is logged.
QCoro::Task<std::optional<QString>> AdminService::fetchMinLeaderboardVersion() const {
  cloud::DocumentStore* store = store_;
  if (!store) co_return std::nullopt;
  try {
    const cloud::DocumentSnapshot doc = co_await store->getDocument(adminpaths::configApp());
    if (doc.exists) co_return doc.get(QStringLiteral("minLeaderboardVersion")).asString();
  } catch (const std::exception& e) {
    debugError(QStringLiteral("fetchMinLeaderboardVersion: "), e);
  }
  co_return std::nullopt;
}

}  // namespace orv
