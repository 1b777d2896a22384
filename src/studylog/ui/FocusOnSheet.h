#pragma once
// The Focus On sheet: picks the active subject, the timer's subject and the task label.
class QWidget;

namespace orv {

class AppContext;

// On the study data and study timer of app.
void openFocusOnSheet(AppContext& app, QWidget* context);

}  // namespace orv
