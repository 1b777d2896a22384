#pragma once
// The achievement views: the Achievements tab of the Hall of Fame (four
// sections, claims), the strip of badges on the own profile, the ACHIEVEMENT
// UNLOCKED dialog after a claim, and the pop-up of a newly unlocked achievement.
#include <QMap>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace orv {

struct Achievement;
class AchievementsProvider;

namespace ui {
class ModalLayer;
}

class AchievementsTab : public QWidget {
  Q_OBJECT
 public:
  explicit AchievementsTab(AchievementsProvider& provider, QWidget* parent = nullptr);
  bool isLoading() const { return isLoading_; }
  const QMap<QString, double>& progressById() const { return progressById_; }

 private:
  void loadAchievementProgress();
  void scheduleRebuild();
  void rebuild();
  AchievementsProvider& provider() const { return provider_; }
  AchievementsProvider& provider_;

  bool isLoading_ = true;
  bool rebuildQueued_ = false;
  QMap<QString, double> progressById_;
  QVBoxLayout* body_ = nullptr;
  QPointer<QWidget> content_;
};

QWidget* createAchievementsTab(AchievementsProvider& provider);
// The own profile's badges: nothing (zero size) while nothing is unlocked.
QWidget* createAchievementsStrip(AchievementsProvider& provider);

ui::ModalLayer* showAchievementUnlockedDialog(QWidget* context, const Achievement& achievement, qint64 coins);
// A pop-up for one newly unlocked achievement over context's window; it closes
// on a tap outside or, if it is still open, after ten seconds (only itself).
ui::ModalLayer* showAchievementUnlockedPopup(QWidget* context, const Achievement& achievement);

}  // namespace orv
