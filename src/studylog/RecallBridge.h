#pragma once
// What the statistics pages need of the flash cards: the number of cards
// reviewed on a day and the two-way card sync of "Sync Data". The flash-card
// holder installs its own operations with setRecallBridge(); without it there
// are no cards: every day counts 0 reviews and the sync is refused with "User
// not logged in." (the holder itself refuses a signed-out or anonymous user so).
#include <QDate>
#include <functional>
#include <qcoro/qcorotask.h>

namespace orv {

struct RecallBridge {
  std::function<QCoro::Task<int>(QDate)> dailyReviewsFor;
  std::function<QCoro::Task<void>()> uploadToCloud;    // throws on failure
  std::function<QCoro::Task<void>()> downloadFromCloud;
};

// The installed bridge, or the no-cards fallback.
const RecallBridge& recallBridge();
void setRecallBridge(RecallBridge bridge);  // empty members keep the fallback's
void resetRecallBridge();

}  // namespace orv
