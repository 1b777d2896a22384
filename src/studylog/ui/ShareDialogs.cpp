#include "studylog/ui/ShareDialogs.h"

#include "common/ui/Overlay.h"

namespace orv {

// The share cards are not built yet; each entry says so.
void openDailyShare(QWidget* context, const QDateTime&) {
  ui::showSnack(context, QStringLiteral("Sharing is on its way."));
}
void openWeeklyShare(QWidget* context, const reports::WeekFigures&) {
  ui::showSnack(context, QStringLiteral("Sharing is on its way."));
}
void openMonthlyShare(QWidget* context, const reports::MonthFigures&) {
  ui::showSnack(context, QStringLiteral("Sharing is on its way."));
}
void openDailyMascotPicker(QWidget* context, const std::optional<QString>&, const QString&,
                           std::function<void(std::optional<QString>, QString)>) {
  ui::showSnack(context, QStringLiteral("Mascot choice is on its way."));
}

}  // namespace orv
