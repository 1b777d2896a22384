#pragma once
// The mascot card of the timer page: the equipped mascot in the pose of the
// study state, bobbing with the page's pulse, and the status line under it.
// It reads the timer, mascot and theme holders of the current AppContext and
// is redrawn by the page on every pulse step.
#include <QDateTime>
#include <QWidget>
#include <optional>

namespace orv {

class TimerMascotArea : public QWidget {
  Q_OBJECT
 public:
  explicit TimerMascotArea(QWidget* parent = nullptr);
  // The page's pulse value, 0.0 to 1.0.
  void setPulse(double pulse);
  // When the page last saw the timer go from running to stopped (none after
  // the page was created or a run started).
  void setLastStopTime(const std::optional<QDateTime>& when);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double pulse_ = 0.0;
  std::optional<QDateTime> lastStop_;
};

}  // namespace orv
