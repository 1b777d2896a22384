/*
 * Keeps the planner screen's maker in a function-local static, built empty on first use and
 * replaced whole by setPlannerScreenMaker.
 */
#include "timer/ui/PlannerEntry.h"

namespace orv::timerpage {

namespace {
PlannerScreenMaker& installedPlannerScreenMaker() {
  static PlannerScreenMaker maker;
  return maker;
}
}  // namespace

const PlannerScreenMaker& plannerScreenMaker() { return installedPlannerScreenMaker(); }
void setPlannerScreenMaker(PlannerScreenMaker maker) { installedPlannerScreenMaker() = std::move(maker); }

}  // namespace orv::timerpage
