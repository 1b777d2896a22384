// Stand-in until the screen is built.
#include "admin/ui/AdminPanelScreen.h"

#include "common/ui/Placeholders.h"

namespace orv {

QWidget* createAdminPanelScreen() {
  return new PlaceholderScreen(QStringLiteral("adminPanelScreen"), QStringLiteral("Admin Panel"),
                               QStringLiteral("The admin panel is on its way."), /*withBack=*/true);
}

}  // namespace orv
