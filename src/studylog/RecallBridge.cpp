#include "studylog/RecallBridge.h"

#include "common/Errors.h"

namespace orv {

namespace {

// Without a flash-card holder there are no cards: none reviewed, none to sync.
QCoro::Task<int> noReviewsTask(QDate) { co_return 0; }

QCoro::Task<void> refuseCardSync() {
  throw AppError(QStringLiteral("User not logged in."));
  co_return;
}

}  // namespace

RecallBridge noCardsRecallBridge() { return RecallBridge{&noReviewsTask, &refuseCardSync, &refuseCardSync}; }

RecallBridge withNoCardsFallback(RecallBridge bridge) {
  RecallBridge base = noCardsRecallBridge();
  if (bridge.dailyReviewsFor) base.dailyReviewsFor = std::move(bridge.dailyReviewsFor);
  if (bridge.uploadToCloud) base.uploadToCloud = std::move(bridge.uploadToCloud);
  if (bridge.downloadFromCloud) base.downloadFromCloud = std::move(bridge.downloadFromCloud);
  return base;
}

}  // namespace orv
