#pragma once
// The share flows of the reports: a progress card drawn from the shown figures,
// its caption, and the card saved as a PNG image.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace orv {

class AppContext;
class MascotProvider;
namespace reports {
struct WeekFigures;
struct MonthFigures;
}  // namespace reports

void openDailyShare(AppContext& app, QWidget* context, const QDateTime& shownDate);
void openWeeklyShare(AppContext& app, QWidget* context, const reports::WeekFigures& figures);
void openMonthlyShare(AppContext& app, QWidget* context, const reports::MonthFigures& figures);
// Writes the card image to the share folder (never replacing a file), puts the
// caption on the clipboard and confirms; throws AppError when nothing was written.
void saveShareImage(const QByteArray& png, const QString& caption, QWidget* context);
// The day card's mascot choice: pack (none: the equipped one) and pose name.
void openDailyMascotPicker(MascotProvider& mascot, QWidget* context, const std::optional<QString>& packId,
                           const QString& pose, std::function<void(std::optional<QString> packId, QString pose)> apply);

}  // namespace orv
