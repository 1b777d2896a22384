#pragma once
// The Rank page of the home shell (HallOfFameScreen).
class QWidget;

namespace orv {

QWidget* createHallOfFameScreen();

}  // namespace orv
