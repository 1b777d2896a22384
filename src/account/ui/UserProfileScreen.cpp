// Stand-in until the screen is built.
#include "account/ui/UserProfileScreen.h"

#include "app/Placeholders.h"

namespace orv {

QWidget* createUserProfileScreen(const QString& uid) {
  auto* page = new PlaceholderScreen(QStringLiteral("userProfileScreen"), QStringLiteral("Profile"),
                                     QStringLiteral("Profiles are on their way."), /*withBack=*/true);
  page->setProperty("uid", uid);
  return page;
}

}  // namespace orv
