#pragma once
// What the timer page's planner button opens. The planner sits above the
// timer, so the app installs the screen's maker at start-up; until then the
// button opens nothing.
#include <functional>

class QWidget;

namespace orv::timerpage {

// A new planner screen, ready to be pushed as the route "PlannerScreen".
using PlannerScreenMaker = std::function<QWidget*()>;

const PlannerScreenMaker& plannerScreenMaker();
void setPlannerScreenMaker(PlannerScreenMaker maker);

}  // namespace orv::timerpage
