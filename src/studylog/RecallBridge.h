#pragma once
// What the statistics pages need of the flash cards: the number of cards
// reviewed on a day and the two-way card sync of "Sync Data". The flash cards
// lie above the study log: the composition root fills the registration's
// bridge (AppContext::recallBridge()) with the flash-card holder's operations;
// without them there are no cards: every day counts 0 reviews and the sync is
// refused with "User not logged in." (the holder itself refuses a signed-out or
// anonymous user so).
#include <QDate>
#include <functional>
#include <qcoro/qcorotask.h>

namespace orv {

struct RecallBridge {
  std::function<QCoro::Task<int>(QDate)> dailyReviewsFor;
  std::function<QCoro::Task<void>()> uploadToCloud;    // throws on failure
  std::function<QCoro::Task<void>()> downloadFromCloud;
};

// The no-cards bridge.
RecallBridge noCardsRecallBridge();
// bridge with its empty members taken from the no-cards bridge.
RecallBridge withNoCardsFallback(RecallBridge bridge);

}  // namespace orv
