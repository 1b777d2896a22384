// Stand-in until the screen is built.
#include "progression/ui/MascotStoreScreen.h"

#include "app/Placeholders.h"

namespace orv {

QWidget* createMascotStoreScreen() {
  return new PlaceholderScreen(QStringLiteral("mascotStoreScreen"), QStringLiteral("Orvie Store"),
                               QStringLiteral("The store is on its way."), /*withBack=*/true);
}

}  // namespace orv
