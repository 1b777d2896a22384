#pragma once
// The Rank page of the home shell (HallOfFameScreen).
class QWidget;

namespace orv {

class AppContext;

// The page's tabs read the boards, the score ledger and the achievements of app.
QWidget* createHallOfFameScreen(AppContext& app);

}  // namespace orv
