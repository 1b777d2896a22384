#pragma once
// What the timer page needs of the layers above it: the flash cards when the active subject is the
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

// The buddy's panel of the mascot area (the study buddy sits above the timer,
// so the app installs it): a widget that shows itself only while a buddy is
// paired and the user wants to see it. None until installed.
using BuddyPanelFactory = std::function<QWidget*()>;
const BuddyPanelFactory& buddyPanelFactory();
void setBuddyPanelFactory(BuddyPanelFactory factory);

}  // namespace orv::timerpage
