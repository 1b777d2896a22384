// Stand-in until the screen is built with the flash cards it reviews.
#include "lockin/ui/LockInScreen.h"

#include "common/ui/Placeholders.h"

namespace orv {

QWidget* createLockInScreen() {
  return new PlaceholderScreen(QStringLiteral("lockInScreen"), QStringLiteral("You're locked in"),
                               QStringLiteral("Earning your apps back is on its way."), /*withBack=*/true);
}

}  // namespace orv
