#pragma once
// The statistics screen ("Trend Analytics"), pushed as the route "AnalyticsScreen".
class QWidget;

namespace orv {

class AppContext;

// The reports and "Sync Data" on the holders of app.
QWidget* createAnalyticsScreen(AppContext& app);

}  // namespace orv
