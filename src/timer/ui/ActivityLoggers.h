#pragma once
// The MCQ and distance loggers offered after a stop of the "mcqs" or "running" activity.
class QWidget;

namespace orv {

void openMcqLogger(QWidget* context);
void openDistanceLogger(QWidget* context);

}  // namespace orv
