// Stand-in until the screen is built.
#include "buddy/ui/StudyBuddyScreen.h"

#include "common/ui/Placeholders.h"

namespace orv {

QWidget* createStudyBuddyScreen() {
  return new PlaceholderScreen(QStringLiteral("studyBuddyScreen"), QStringLiteral("Study Buddy"),
                               QStringLiteral("Study buddies are on their way."), /*withBack=*/true);
}

}  // namespace orv
