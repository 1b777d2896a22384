#pragma once
// Celebrates newly unlocked achievements on a page: confetti and one pop-up each,
// for as long as the page lives.
class QWidget;

namespace orv {

class AppContext;

void watchNewlyUnlockedAchievements(AppContext& app, QWidget* page);

}  // namespace orv
