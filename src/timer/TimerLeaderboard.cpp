// TimerProvider: the user's daily, weekly and monthly leaderboard entries,
// written after each flush of the day to its day document.
#include <QPointer>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/Diagnostics.h"
#include "platform/AppInfo.h"
#include "platform/prefs/Preferences.h"
#include "telemetry/ErrorReporter.h"
#include "timer/TimerCloud.h"
#include "timer/TimerPrefKeys.h"
#include "timer/TimerProvider.h"

namespace orv {

namespace {
// A day above this many seconds, or a segment above kImpossibleSegment, cannot
// have been studied: such a day has no daily entry and counts for nothing in
// the weekly and monthly sums.
constexpr qint64 kImpossibleDay = 72000;
// Nine hours, as kImpossibleDay is twenty (72000 / 3600). Both limits are tested with >, so a
// segment of exactly 32400 seconds still counts.
constexpr qint64 kImpossibleSegment = 32400;
constexpr qint64 kUnforcedPushMinutes = 5;

const QString kDailyBoard = QStringLiteral("leaderboard_daily");
const QString kWeeklyBoard = QStringLiteral("leaderboard_weekly");
const QString kMonthlyBoard = QStringLiteral("leaderboard_monthly");
}  // namespace

// The day's total is the finished time plus the running segment, so a run in progress already
// shows on the boards. A day over a limit loses its daily entry and returns before the push time
// is touched, so it starts no waiting window.
QCoro::Task<SyncOutcome> TimerProvider::updateLeaderboards(auth::AuthUser user, QString dayKey, bool forced) {
  const qint64 longest = longestSessionToday();
  const qint64 total = s_.todayTotal + s_.elapsedSeconds;
  if (longest > kImpossibleSegment || total > kImpossibleDay) {
    co_await removeFromLeaderboard(user, dayKey);
    co_return SyncOutcome{};
  }
  const QDateTime now = Clock::instance().now();
  // Whole minutes are compared: 299 seconds after the last push gives 4 and skips, 300 gives 5 and
  // pushes. A new day key passes at once, and a forced push passes too but still restarts the
  // window below.
  if (!forced && s_.lastLeaderboardPushAt && s_.lastLeaderboardPushDay == dayKey &&
      s_.lastLeaderboardPushAt->secsTo(now) / 60 < kUnforcedPushMinutes)
    co_return SyncOutcome{};
  // Set before the write: a failed write still starts a new five-minute window.
  s_.lastLeaderboardPushAt = now;
  s_.lastLeaderboardPushDay = dayKey;
  co_return co_await syncLeaderboard(user, dayKey, total);
}

QCoro::Task<SyncOutcome> TimerProvider::repushDayLeaderboards(auth::AuthUser user, QString dayKey) {
  const QDate date = parseDayKey(dayKey);
  // The stored total of the day wins over the loaded one in s_.dayTotals; a day known to neither
  // counts as 0.
  const qint64 total = preferences().intOr(timerkeys::kTotalPrefix + dayKey, s_.dayTotals.value(date, 0));
  if (total > kImpossibleDay || longestSessionOn(date) > kImpossibleSegment) {
    co_await removeFromLeaderboard(user, dayKey);
    co_return SyncOutcome{};
  }
  co_return co_await syncLeaderboard(user, dayKey, total);
}

// Writes the daily, weekly and monthly entries in that order. A throw skips the remaining boards
// but leaves the entries already written, and the caller gets a failed outcome instead of an
// exception.
QCoro::Task<SyncOutcome> TimerProvider::syncLeaderboard(auth::AuthUser user, QString dayKey, qint64 totalSeconds) {
  // The provider may be destroyed during any co_await, so self is tested before s_, cloud_ or log
  // is used again.
  QPointer<TimerProvider> self(this);
  try {
    const QDate date = parseDayKey(dayKey);
    if (!date.isValid()) throw std::invalid_argument("not a day key: " + dayKey.toStdString());
    const QString name = co_await leaderboardDisplayName(user);
    if (!self) co_return SyncOutcome{};
    const QString suffix = QLatin1Char('_') + user.uid;
    auto entry = [&](const QString& keyField, const QString& key, qint64 seconds) {
      return QVariantMap{{QStringLiteral("uid"), user.uid},         {QStringLiteral("name"), name},
                         {QStringLiteral("photoUrl"), user.photoURL}, {keyField, key},
                         {QStringLiteral("totalSeconds"), seconds},   {QStringLiteral("appVersion"), appVersionText()}};
    };
    // Every other day of the period adds its known total; an impossible day adds nothing.
    auto periodSum = [&](QDate first, int days) {
      // The day being synced takes totalSeconds, not its dayTotals value, so the caller's figure
      // counts once. With 3600 on Monday, 80000 on Tuesday and 7200 passed for Wednesday, the week
      // gives 10800.
      qint64 sum = 0;
      for (int i = 0; i < days; ++i) {
        const QDate d = first.addDays(i);
        if (d == date) {
          sum += totalSeconds;
        } else if (const qint64 v = s_.dayTotals.value(d, 0); v <= kImpossibleDay) {
          sum += v;
        }
      }
      return sum;
    };

    QVariantMap daily = entry(QStringLiteral("dateStr"), dayKey, totalSeconds);
    const QString dailyId = dayKey + suffix;
    co_await cloud_->writeLeaderboardEntry(kDailyBoard, dailyId, std::move(daily));
    if (!self) co_return SyncOutcome{};

    const QDate monday = mondayOf(date);
    // The qualifier is needed because the parameter dayKey hides the function. The week is named
    // by its first day, so the week of 2024-04-29 also sums days of May.
    const QString week = orv::dayKey(monday);
    QVariantMap weekly = entry(QStringLiteral("weekStr"), week, periodSum(monday, 7));
    const QString weeklyId = week + suffix;
    co_await cloud_->writeLeaderboardEntry(kWeeklyBoard, weeklyId, std::move(weekly));
    if (!self) co_return SyncOutcome{};

    const QDate firstOfMonth(date.year(), date.month(), 1);
    const QString month = monthKey(date);
    QVariantMap monthly = entry(QStringLiteral("monthStr"), month, periodSum(firstOfMonth, date.daysInMonth()));
    const QString monthlyId = month + suffix;
    co_await cloud_->writeLeaderboardEntry(kMonthlyBoard, monthlyId, std::move(monthly));
  } catch (const std::exception& e) {
    if (self) log(QStringLiteral("Error syncing leaderboard: ") + errorText(e));
    co_return SyncOutcome::failed(errorText(e));
  }
  co_return SyncOutcome{};
}

// The name comes from the cache, then the user document, then the account's display name, then the
// part of the email before "@", and is never empty. The cache holds for one uid only, so another
// account cannot inherit the name.
QCoro::Task<QString> TimerProvider::leaderboardDisplayName(auth::AuthUser user) {
  if (s_.leaderboardNameUserId == user.uid && s_.leaderboardName && !s_.leaderboardName->isEmpty()) co_return *s_.leaderboardName;
  QPointer<TimerProvider> self(this);
  QString name;
  try {
    if (const auto doc = co_await cloud_->readUserDocument(user)) {
      // The order is the priority: the first field holding non-blank text wins, and values of
      // another type are passed over.
      for (const char* field : {"username", "displayName", "name"}) {
        const QVariant v = doc->value(QLatin1String(field));
        if (v.typeId() == QMetaType::QString && !v.toString().trimmed().isEmpty()) {
          name = v.toString().trimmed();
          break;
        }
      }
    }
  } catch (const std::exception&) {
    // A failed read counts as no name found.
  }
  if (name.isEmpty()) name = user.displayName.trimmed();
  if (name.isEmpty() && !user.email.isEmpty()) {
    const qsizetype at = user.email.indexOf(QLatin1Char('@'));
    name = (at < 0 ? user.email : user.email.left(at)).trimmed();
  }
  if (name.isEmpty()) name = QStringLiteral("Anonymous");
  // Without the provider there is no cache to fill, but the caller still gets its name. The
  // fallback "Anonymous" is cached like any other name.
  if (self) {
    s_.leaderboardName = name;
    s_.leaderboardNameUserId = user.uid;
  }
  co_return name;
}

// Removes the daily entry only. A failure is reported and swallowed, so callers carry on as if it
// had succeeded.
QCoro::Task<void> TimerProvider::removeFromLeaderboard(auth::AuthUser user, QString dayKey) {
  try {
    const QString id = dayKey + QLatin1Char('_') + user.uid;
    co_await cloud_->removeLeaderboardEntry(kDailyBoard, id);
  } catch (const std::exception& e) {
    reportError(e, QString(), QStringLiteral("_removeFromLeaderboard failed"), {{QStringLiteral("dateStr"), dayKey}});
  }
}

}  // namespace orv
