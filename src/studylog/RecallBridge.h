#pragma once
// What the statistics pages need of the flash cards: the number of cards
// reviewed on a day and the two-way card sync of "Sync Data". The flash-card
// holder installs its own operations with setRecallBridge(); until then the
// counts are read from the stored per-day counters and the sync refuses a
// signed-out or anonymous user with "User not logged in." (there are no local
// cards to upload then).
#include <QDate>
#include <functional>
#include <qcoro/qcorotask.h>

namespace orv {

struct RecallBridge {
  std::function<QCoro::Task<int>(QDate)> dailyReviewsFor;
  std::function<QCoro::Task<void>()> uploadToCloud;    // throws on failure
  std::function<QCoro::Task<void>()> downloadFromCloud;
};

// The installed bridge, or the stored-counter fallback.
const RecallBridge& recallBridge();
void setRecallBridge(RecallBridge bridge);  // empty members keep the fallback's
void resetRecallBridge();

// The stored counter "recall_daily_reviews_" + day key, 0 when absent.
int storedDailyReviews(QDate date);

}  // namespace orv
