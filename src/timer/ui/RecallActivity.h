#pragma once
// What the timer page needs of the flash cards when the active subject is the
// flash-card activity ("orvane_recall"). The flash cards sit above the timer,
// so the app installs these at start-up; until then there are no due cards.
#include <functional>

class QWidget;

namespace orv::timerpage {

struct RecallActivity {
  // Whether any card is due now over all decks.
  std::function<bool()> hasDueCards;
  // Opens the review of every due card over the page; onFinished runs when it
  // ends with all cards done (not when the user closes it).
  std::function<void(QWidget* page, std::function<void()> onFinished)> openGlobalReview;
};

const RecallActivity& recallActivity();
void setRecallActivity(RecallActivity activity);

}  // namespace orv::timerpage
