#pragma once
// The administration functions of the back end (callable functions in the
// configured region, each checked there against the caller's "admin" claim),
// one wrapper per function with its fixed name and payload keys, and the one
// document the admin console reads and writes itself, config/app.
//
// The service keeps no state of its own: it is made around the functions
// client and document store its caller hands in.
#include <QString>
#include <QVariantMap>
#include <optional>
#include <qcoro/qcorotask.h>

namespace orv {
namespace cloud {
class DocumentStore;
}
namespace functions {
class Functions;
}

class AdminService {
 public:
  AdminService(functions::Functions* functions, cloud::DocumentStore* store) : functions_(functions), store_(store) {}
  // Calls the function with the payload; its result data as a map (an empty
  // map when the result is not a map). A failure is thrown unchanged
  // (functions::FunctionsError, or AppError "unavailable" without a client).
  QCoro::Task<QVariantMap> callAdminFunction(QString name, QVariantMap data = {}) const;

  // The one-time bootstrap: only the account the deployment names may run it.
  QCoro::Task<QVariantMap> requestInitialAdminGrant() const;
  // durationDays: none for a permanent ban (the key is then left out).
  QCoro::Task<QVariantMap> adminBanUserCall(QString uid, QString reason = QString(),
                                            std::optional<int> durationDays = std::nullopt) const;
  QCoro::Task<QVariantMap> adminUnbanUserCall(QString uid) const;
  // key: "yyyy-MM-dd", the Monday's date or "yyyy-MM"; scope: "daily", "weekly" or "monthly".
  QCoro::Task<QVariantMap> adminRemoveLeaderboardEntryCall(QString uid, QString key, QString scope) const;
  QCoro::Task<QVariantMap> adminDeleteRoomCall(QString roomId) const;
  QCoro::Task<QVariantMap> adminSendAnnouncementCall(QString title, QString body) const;
  QCoro::Task<QVariantMap> adminReplyTicketCall(QString ticketId, QString text) const;
  // Dismisses the report (action "dismissed").
  QCoro::Task<QVariantMap> adminResolveReportCall(QString reportId) const;

  // Merge-writes {minLeaderboardVersion: version trimmed} into config/app; a
  // failure is thrown. Admins only (the access rules).
  QCoro::Task<void> setMinLeaderboardVersion(QString version) const;
  // The stored version when config/app holds it as a text; none otherwise,
  // and on any failure.
  QCoro::Task<std::optional<QString>> fetchMinLeaderboardVersion() const;

 private:
  functions::Functions* functions_;
  cloud::DocumentStore* store_;
};

}  // namespace orv
