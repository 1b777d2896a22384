#pragma once
// The MCQ and distance loggers offered after a stop of the "mcqs" or "running"
// activity: bottom sheets over the context's window with a wheel preselected on
// the last logged value and one button that adds the choice to today's value.
// Nothing opens when the context is no longer shown. The values go to the
// study data of app; its preference store keeps the last logged ones.
class QWidget;

namespace orv {

class AppContext;

void openMcqLogger(AppContext& app, QWidget* context);
void openDistanceLogger(AppContext& app, QWidget* context);

}  // namespace orv
