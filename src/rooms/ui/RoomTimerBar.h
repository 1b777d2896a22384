#pragma once
// The member's own timer on the study room screen: a status dot, the subject
// chip (opens SubjectSwitcherSheet), the running segment as a clock, today's
// time, and the round start / stop button, which runs the app's own timer.
#include <QWidget>

#include "common/ui/Widgets.h"
#include "rooms/RoomTimerControl.h"

namespace orv {

// "05:07" below an hour, "1:05:07" from an hour on.
QString roomClockText(qint64 seconds);

class RoomTimerBar : public QWidget {
  Q_OBJECT
 public:
  RoomTimerBar(RoomTimerControl& timer, QWidget* parent = nullptr);
  // Reads the timer again (also on each of its notifications).
  void refresh();
  QString subjectText() const;
  QString elapsedText() const;
  QString todayText() const;
  bool shownRunning() const { return running_; }
  // The start / stop button's action.
  void toggle();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  RoomTimerControl& timer_;
  bool running_ = false;
  QWidget* dot_;
  QWidget* subject_;
  ui::TextBlock* elapsed_;
  ui::TextBlock* today_;
  ui::FlatButton* toggle_;
  ui::PaintCache backdrop_;  // the bar's rounded fill, one per running state
};

// "Switch Subject": the subjects to pick from, the timer's own marked.
class SubjectSwitcherSheet : public QWidget {
  Q_OBJECT
 public:
  SubjectSwitcherSheet(RoomTimerControl& timer, QList<RoomSubjectChoice> subjects, QWidget* parent = nullptr);
  void choose(const QString& subjectId);

 private:
  RoomTimerControl& timer_;
};

void showSubjectSwitcherSheet(QWidget* context, RoomTimerControl& timer);

}  // namespace orv
