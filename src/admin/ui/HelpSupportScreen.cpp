// Stand-in until the screen is built.
#include "admin/ui/HelpSupportScreen.h"

#include "common/ui/Placeholders.h"

namespace orv {

QWidget* createHelpSupportScreen(const QString& initialCategory) {
  auto* page = new PlaceholderScreen(QStringLiteral("helpSupportScreen"), QStringLiteral("Help & Support"),
                                     QStringLiteral("The support form is on its way."), /*withBack=*/true);
  page->setProperty("initialCategory", initialCategory);
  return page;
}

}  // namespace orv
