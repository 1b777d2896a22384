// Stand-in until the screen is built.
#include "progression/ui/HallOfFameScreen.h"

#include "app/Placeholders.h"

namespace orv {

QWidget* createHallOfFameScreen() {
  return new PlaceholderScreen(QStringLiteral("hallOfFameScreen"), QStringLiteral("Rank"),
                               QStringLiteral("This page is on its way."));
}

}  // namespace orv
