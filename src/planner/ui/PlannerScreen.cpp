// Stand-in until the screen is built.
#include "planner/ui/PlannerScreen.h"

#include "common/ui/Placeholders.h"

namespace orv {

QWidget* createPlannerScreen() {
  return new PlaceholderScreen(QStringLiteral("plannerScreen"), QStringLiteral("Planner"),
                               QStringLiteral("The planner is on its way."), /*withBack=*/true);
}

}  // namespace orv
