#pragma once
// The full-screen focus view ("Standby mode"), opened as a full-screen dialog route.
class QWidget;

namespace orv {

void openFocusView(QWidget* context);

}  // namespace orv
