// Stand-in until the screen is built.
#include "progression/ui/AchievementPopups.h"


namespace orv {

void watchNewlyUnlockedAchievements(QWidget* page) { Q_UNUSED(page); }

}  // namespace orv
