/*
 * Holds tasks back until a window has painted. postFrame looks for the watcher among the window's
 * children and creates it on the first call; the watcher, an event filter on that window, asks for
 * a repaint with each task added. The first paint or update request seen with tasks waiting queues
 * one flush, which runs the batch in the order it was added.
 */
#include "common/ui/FrameCallbacks.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace orv::ui {

namespace {
// Collects the tasks of one window and releases them after its next paint.
class FrameWatcher : public QObject {
 public:
  explicit FrameWatcher(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

  void add(QPointer<QWidget> context, std::function<void()> task) {
    tasks_.push_back({std::move(context), std::move(task)});
    window_->update();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint) &&
        !tasks_.empty() && !flushQueued_) {
      // One frame can bring both an UpdateRequest and a Paint; the flag keeps them from queuing
      // two flushes.
      flushQueued_ = true;
      // Queued: runs once the frame has been painted and flushed.
      QTimer::singleShot(0, this, [this] { flush(); });
    }
    return false;
  }

 private:
  struct Task {
    QPointer<QWidget> context;
    std::function<void()> fn;
  };
  void flush() {
    flushQueued_ = false;
    // Taken out before the loop, so a task that calls postFrame again fills the emptied list and
    // waits for another frame.
    auto tasks = std::move(tasks_);
    tasks_.clear();
    for (auto& t : tasks)
      if (t.context) t.fn();
  }
  QWidget* window_;
  std::vector<Task> tasks_;
  bool flushQueued_ = false;
};
}  // namespace

void postFrame(QWidget* widget, std::function<void()> task) {
  if (!widget || !task) return;
  QPointer<QWidget> context(widget);
  QWidget* window = widget->window();
  if (!window->isVisible()) {
    QTimer::singleShot(0, widget, [context, task = std::move(task)] {
      if (context) task();
    });
    return;
  }
  FrameWatcher* watcher = nullptr;
  for (QObject* child : window->children())
    if ((watcher = dynamic_cast<FrameWatcher*>(child))) break;
  if (!watcher) watcher = new FrameWatcher(window);
  watcher->add(context, std::move(task));
}

}  // namespace orv::ui
