#include "timer/TimerCloud.h"

namespace orv {

TimerCloud::~TimerCloud() = default;

QCoro::Task<std::optional<QVariantMap>> TimerCloud::readUserDocument(auth::AuthUser) { co_return std::nullopt; }
QCoro::Task<void> TimerCloud::mergeUserDocument(auth::AuthUser, QVariantMap) { co_return; }
void TimerCloud::pushCurrentSessionAnchor(TimerProvider&, auth::AuthUser, qint64, bool, std::optional<QString>) {}
void TimerCloud::listenCurrentSession(TimerProvider&, auth::AuthUser) {}
void TimerCloud::listenTodayStats(TimerProvider&, auth::AuthUser) {}
QCoro::Task<void> TimerCloud::syncDailyStatsToCloud(TimerProvider&, auth::AuthUser, QString, bool) { co_return; }
QCoro::Task<void> TimerCloud::syncDailyTotals(TimerProvider&, auth::AuthUser, QMap<QDate, qint64>&) { co_return; }
QCoro::Task<void> TimerCloud::resetDayInCloud(TimerProvider&, auth::AuthUser, QString) { co_return; }
QCoro::Task<void> TimerCloud::writeManualDayTotal(auth::AuthUser, QString, qint64) { co_return; }

}  // namespace orv
