#pragma once
// The planner, pushed as the route "PlannerScreen".
class QWidget;

namespace orv {

QWidget* createPlannerScreen();

}  // namespace orv
