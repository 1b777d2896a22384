#include "rooms/RoomReports.h"

#include "common/Clock.h"
#include "common/Errors.h"
#include "platform/cloud/DocumentStore.h"

namespace orv {

using cloud::Map;

QCoro::Task<void> reportUser(cloud::DocumentStore& store, const Clock& clock, QString reporterUid, QString roomId, QString targetUid,
                             QString targetName, QString reason) {
  if (reporterUid.isEmpty()) throw AppError(QStringLiteral("Not logged in."));
  if (reporterUid == targetUid) throw AppError(QStringLiteral("You cannot report yourself."));
  const qint64 startOfToday = clock.startOfDayMs(clock.today());
  const cloud::Query mine =
      cloud::Query(QStringLiteral("roomReports")).whereEqual(QStringLiteral("reporterUid"), reporterUid);
  const cloud::QuerySnapshot sent = co_await store.getQuery(mine);
  int today = 0;
  for (const auto& doc : sent.docs) {
    if (doc.data.value(QStringLiteral("timestamp")).toInt(0) >= startOfToday) ++today;
  }
  if (today >= kDailyReportLimit) {
    throw AppError(QStringLiteral("You have reached the daily report limit (5 per day). Try again tomorrow."));
  }
  const QString path = cloud::joinPath({QStringLiteral("roomReports"), reporterUid + QLatin1Char('_') + targetUid});
  const cloud::DocumentSnapshot last = co_await store.getDocument(path);
  if (last.exists && last.data.value(QStringLiteral("timestamp")).toInt(0) > clock.nowMs() - kReportRepeatWindowMs) {
    throw AppError(QStringLiteral("You have already reported this user in the last 7 days."));
  }
  Map report;
  report.set(QStringLiteral("reporterUid"), reporterUid);
  report.set(QStringLiteral("targetUid"), targetUid);
  report.set(QStringLiteral("targetName"), targetName);
  report.set(QStringLiteral("roomId"), roomId);
  report.set(QStringLiteral("reason"), reason);
  report.set(QStringLiteral("timestamp"), clock.nowMs());
  co_await store.set(path, std::move(report));
}

}  // namespace orv
