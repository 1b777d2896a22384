#pragma once
// The MCQ and distance loggers offered after a stop of the "mcqs" or "running"
// activity: bottom sheets over the context's window with a wheel preselected on
// the last logged value and one button that adds the choice to today's value.
// Nothing opens when the context is no longer shown.
class QWidget;

namespace orv {

void openMcqLogger(QWidget* context);
void openDistanceLogger(QWidget* context);

}  // namespace orv
