#pragma once
// The pages behind the statistics screen's tabs.
class QWidget;

namespace orv {

class AppContext;

// Each report reads and edits the study timer, study data and breaks of app.
QWidget* createDailyReport(AppContext& app);
QWidget* createWeeklyReport(AppContext& app);
QWidget* createMonthlyReport(AppContext& app);

}  // namespace orv
