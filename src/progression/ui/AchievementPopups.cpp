/*
 * Binds a page to the achievements provider, so that a change with new unlocks plays the confetti,
 * opens the pop-ups and then empties the provider's list.
 */
#include "progression/ui/AchievementPopups.h"

#include <QPointer>
#include <QWidget>

#include "common/ui/AppContext.h"
#include "common/ui/FrameCallbacks.h"
#include "common/ui/ScreenGuard.h"
#include "progression/Achievements.h"
#include "progression/AchievementsProvider.h"
#include "progression/ui/AchievementViews.h"
#include "progression/ui/ProgressionWidgets.h"

namespace orv {

void watchNewlyUnlockedAchievements(AppContext& app, QWidget* page) {
  if (!page) return;
  ui::ConfettiBurst::Options options;
  options.durationMs = 3000;
  auto* confetti = new ui::ConfettiBurst(page, options);
  confetti->setObjectName(QStringLiteral("timerConfetti"));
  confetti->hide();
  QPointer<QWidget> guard(page);
  ui::postFrame(page, [&app, guard, confetti] {
    if (!guard) return;
    AchievementsProvider& provider = app.achievements();
    QObject::connect(&provider, &AchievementsProvider::changed, guard.data(), [guard, confetti, &provider] {
      // An unmounted page returns before the list is cleared, so the ids stay waiting for a later
      // change.
      if (!guard || !ui::isMounted(guard.data())) return;
      const QStringList ids = provider.newlyUnlockedAchievements();
      if (ids.isEmpty()) return;
      confetti->play();
      for (const QString& id : ids) {
        const Achievement& a = achievementById(id);
        if (!a.isEmpty()) showAchievementUnlockedPopup(guard.data(), a);
      }
      // Without this, the next change would celebrate the same ids again. An early return for an
      // empty list skips it.
      provider.clearNewlyUnlocked();
    });
  });
}

}  // namespace orv
