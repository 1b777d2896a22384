#pragma once
// What the timer page needs of the layers above it: the flash cards when the active subject is the
// flash-card activity ("orvane_recall"). The flash cards sit above the timer,
// so the composition root fills these in the registration's TimerPageHooks;
// unset, there are no due cards.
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


// The buddy's panel of the mascot area (the study buddy sits above the timer,
// so the composition root fills it): a widget that shows itself only while a
// buddy is paired and the user wants to see it. Unset: no panel.
using BuddyPanelFactory = std::function<QWidget*()>;

}  // namespace orv::timerpage
