#pragma once
// The statistics screen ("Trend Analytics"), pushed as the route "AnalyticsScreen".
class QWidget;

namespace orv {

QWidget* createAnalyticsScreen();

}  // namespace orv
