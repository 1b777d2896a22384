#include "studylog/RecallBridge.h"

#include "common/DayKeys.h"
#include "common/Errors.h"
#include "platform/auth/AuthService.h"
#include "platform/prefs/Preferences.h"

namespace orv {

namespace {

QCoro::Task<int> storedReviewsTask(QDate date) { co_return storedDailyReviews(date); }

QCoro::Task<void> requireCloudUser() {
  auth::AuthService* auth = auth::AuthService::instance();
  const auto user = auth ? auth->currentUser() : std::nullopt;
  if (!user || user->isAnonymous) throw AppError(QStringLiteral("User not logged in."));
  co_return;
}

RecallBridge fallback() { return RecallBridge{&storedReviewsTask, &requireCloudUser, &requireCloudUser}; }

RecallBridge& installed() {
  static RecallBridge bridge = fallback();
  return bridge;
}

}  // namespace

int storedDailyReviews(QDate date) {
  return int(Preferences::instance().intOr(QStringLiteral("recall_daily_reviews_") + dayKey(date), 0));
}

const RecallBridge& recallBridge() { return installed(); }

void setRecallBridge(RecallBridge bridge) {
  RecallBridge base = fallback();
  if (bridge.dailyReviewsFor) base.dailyReviewsFor = std::move(bridge.dailyReviewsFor);
  if (bridge.uploadToCloud) base.uploadToCloud = std::move(bridge.uploadToCloud);
  if (bridge.downloadFromCloud) base.downloadFromCloud = std::move(bridge.downloadFromCloud);
  installed() = std::move(base);
}

void resetRecallBridge() { installed() = fallback(); }

}  // namespace orv
