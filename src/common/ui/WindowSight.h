#pragma once
// Whether anybody can see a window: shown, not minimised, exposed (what Qt
// tells), and not wholly covered by other windows, which Qt does not tell on
// X11: there the watcher asks the X server for the window's visibility
// notifications. Animations stop while their window is unseen.
//
//   auto* sight = ui::WindowSight::of(this);
//   connect(sight, &ui::WindowSight::changed, this, [this] { ... sight->isSeen() ... });
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace orv::ui {

class WindowSight : public QObject {
  Q_OBJECT
 public:
  // The watcher of widget's window (made at the first call, a child of the window).
  static WindowSight* of(QWidget* widget);
  bool isSeen() const;
  bool isCovered() const { return covered_; }
  // What the X server said (also for tests on other platforms).
  void setCovered(bool covered);

 Q_SIGNALS:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit WindowSight(QWidget* window);
  void attachHandle();
  QWidget* window_;
  QPointer<QWindow> handle_;
  bool covered_ = false;
};

}  // namespace orv::ui
