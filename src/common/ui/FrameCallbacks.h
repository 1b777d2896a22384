#pragma once
// Post-frame callbacks: run a task right after the next frame of a widget's
// window has been drawn (a frame is requested). When the window is not on
// screen the task runs on the next turn of the event loop. A task whose widget
// is gone by then is dropped.
#include <functional>

class QWidget;

namespace orv::ui {

void postFrame(QWidget* widget, std::function<void()> task);

}  // namespace orv::ui
