#pragma once
// What the timer page needs of the flash cards when the active subject is the
// flash-card activity ("orvane_recall"). The flash cards sit above the timer,
// so the app installs these at start-up; until then there are no due cards.
#include <functional>

namespace orv::timerpage {

struct RecallActivity {
  // Whether any card is due now over all decks.
  std::function<bool()> hasDueCards;
};

const RecallActivity& recallActivity();
void setRecallActivity(RecallActivity activity);

}  // namespace orv::timerpage
