#pragma once
// Holds back the pointer's entering a window for a while: the enter event the
// window gets when it maps under a pointer that is already there. A widget
// shown or hidden under the pointer then asks the platform where the pointer
// is (Qt's synthetic enter and leave), which on X is a round trip that waits
// until the server has handled everything sent before, such as the whole of
// the window's first frame. With the enter held, the widgets know of no
// pointer over them and ask nothing; release() delivers the held enter (the
// pointer's place then), so the hover state is what it would have been.
// Any other pointer event while holding (a move, a leave) makes the held
// enter stale: it is dropped and that event delivered as it comes.
#include <QObject>
#include <QPointF>
#include <QPointer>

class QWidget;
class QWindow;

namespace orv::ui {

class PointerEnterHold : public QObject {
 public:
  // Holds window's enter events (window: a shown top-level widget).
  explicit PointerEnterHold(QWidget& window);
  ~PointerEnterHold() override;

  // Stops holding and delivers the enter held, if any; again does nothing.
  void release();
  bool isHolding() const { return holding_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWindow> window_;
  bool holding_ = true;
  bool held_ = false;
  QPointF local_, scene_, global_;
};

}  // namespace orv::ui
