#pragma once
// The Focus On sheet: picks the active subject, the timer's subject and the task label.
class QWidget;

namespace orv {

void openFocusOnSheet(QWidget* context);

}  // namespace orv
