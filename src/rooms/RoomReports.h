#pragma once
// Reports of a user to the moderators: one document per reporter and target,
// roomReports/{reporterUid}_{targetUid}, replaced by a later report of the
// same pair. The room screens report with their room code, the profile with
// the room id "profile"; the limits count every report together.
#include <QString>
#include <qcoro/qcorotask.h>

namespace orv {
class Clock;
namespace cloud {
class DocumentStore;
}

inline constexpr int kDailyReportLimit = 5;
inline constexpr qint64 kReportRepeatWindowMs = 7LL * 24 * 3600 * 1000;

// Fails with AppError "Not logged in." (no reporter), "You cannot report
// yourself.", "You have reached the daily report limit (5 per day). Try again
// tomorrow." or "You have already reported this user in the last 7 days.";
// cloud failures of the reads and the write are passed on unchanged. The day
// and the seven days are those of clock.
QCoro::Task<void> reportUser(cloud::DocumentStore& store, const Clock& clock, QString reporterUid, QString roomId, QString targetUid,
                             QString targetName, QString reason);

}  // namespace orv
