#pragma once
// Preference keys of the study timer, exactly as stored.
#include <QList>
#include <QString>
#include <optional>

#include "progression/ScoreLedger.h"
#include "timer/DisplaySettings.h"

namespace orv::timerkeys {

// Per-day keys: prefix + "yyyy-MM-dd".
inline const QString kTotalPrefix = QStringLiteral("total_");
inline const QString kLongestPrefix = QStringLiteral("longest_");
inline const QString kHourlyPrefix = QStringLiteral("hourly_");
// The correction mark of a day (epoch ms of the manual lowering that the day's
// figures reflect; see TimerProvider::subtractDailyTime).
inline const QString kCorrectedPrefix = QStringLiteral("corrected_");

// Run anchor, in the order it is written.
inline const QString kRunAnchorActive = QStringLiteral("run_anchor_active");
inline const QString kRunAnchorStartMs = QStringLiteral("run_anchor_start_ms");
inline const QString kRunAnchorSubjectId = QStringLiteral("run_anchor_subject_id");
inline const QString kRunAnchorTask = QStringLiteral("run_anchor_task");
inline const QString kRunAnchorMode = QStringLiteral("run_anchor_mode");
inline const QString kRunAnchorIsBreak = QStringLiteral("run_anchor_is_break");
inline const QString kRunAnchorPomEndMs = QStringLiteral("run_anchor_pom_end_ms");
inline const QString kRunAnchorElapsed = QStringLiteral("run_anchor_elapsed");
inline const QString kRunAnchorSession = QStringLiteral("run_anchor_session");

inline const QString kDeviceId = QStringLiteral("device_id");
// The account the per-day keys, the run anchor, the day-offs and the score keys
// belong to (missing: data made signed out, taken by the next account).
inline const QString kOwnerUid = QStringLiteral("timer_data_owner_uid");
inline const QString kDayOffs = QStringLiteral("day_offs");

// The pomodoro lengths (also keys of the user document's "preferences" map).
inline const QString kPomodoroMinutes = QStringLiteral("pomodoroMinutes");
inline const QString kBreakMinutes = QStringLiteral("breakMinutes");

// The display settings' keys (timer/DisplaySettings.h).
using namespace displaykeys;

// Score, coins and seasons: the ledger's keys (progression/ScoreLedger.h).
using namespace scorekeys;

}  // namespace orv::timerkeys

namespace orv {
// The 24 hourly values of a stored histogram text ("0,0,…,1800,3600,…"); nullopt
// unless it splits into exactly 24 values. A value that is not an integer reads as 0.
std::optional<QList<qint64>> parseHourlyText(const QString& text);
// The 24 values joined by "," with no spaces, hour 0 first.
QString formatHourlyText(const QList<qint64>& hours);
}  // namespace orv
