#pragma once
// The pages behind the statistics screen's tabs.
class QWidget;

namespace orv {

QWidget* createDailyReport();
QWidget* createWeeklyReport();
QWidget* createMonthlyReport();

}  // namespace orv
