// Stand-in until the screen is built.
#include "settings/ui/SettingsScreen.h"

#include "app/Placeholders.h"

namespace orv {

QWidget* createSettingsScreen() {
  return new PlaceholderScreen(QStringLiteral("settingsScreen"), QStringLiteral("Settings"),
                               QStringLiteral("Settings are on their way."));
}

}  // namespace orv
