// Stand-in until the screen is built.
#include "studylog/ui/AnalyticsScreen.h"

#include "app/Placeholders.h"

namespace orv {

QWidget* createAnalyticsScreen() {
  return new PlaceholderScreen(QStringLiteral("analyticsScreen"), QStringLiteral("Statistics"),
                               QStringLiteral("Statistics are on their way."), /*withBack=*/true);
}

}  // namespace orv
