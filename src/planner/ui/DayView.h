#pragma once
// The day view under the calendar: the selected day's header (date badge,
// weekday, "d of n completed", the rest-day chip, "Add"), the progress bar and
// the timeline from the wake-up anchor ("Up and Ready") through the visible
// tasks to the sleep anchor ("Lights out"), joined by a dashed line.
#include <QDate>
#include <QList>
#include <QTime>
#include <QWidget>
#include <functional>
#include <optional>

#include "planner/PlannerTask.h"

class QVBoxLayout;
class QTimer;

namespace orv::ui {

// Draws the dashed connector: stroke 1.5, a dash 4 long every 8 units down the
// vertical centre line of its area.
class TimelineDashPainter {
 public:
  explicit TimelineDashPainter(QColor color) : color_(color) {}
  void paint(QPainter& p, const QRectF& area) const;
  // Only another colour needs a repaint.
  bool shouldRepaint(const TimelineDashPainter& old) const { return old.color_ != color_; }
  QColor color() const { return color_; }

 private:
  QColor color_;
};

struct DayViewContent {
  std::optional<QDate> date;   // none: "Tap a day to view tasks"
  QList<PlannerTask> tasks;    // the visible tasks, in list order
  bool isToday = false;
  bool restDay = false;
  QTime wakeUp{6, 0};
  QTime sleep{22, 0};
  bool wakeDone = false;
  bool sleepDone = false;
  friend bool operator==(const DayViewContent&, const DayViewContent&) = default;
};

struct DayViewActions {
  std::function<void(const QString& id)> toggle;    // a tap on a card
  std::function<void(const QString& id)> edit;      // a long press
  std::function<void(const QString& id)> options;   // the card's menu button
  std::function<void(const QString& id)> remove;    // a swipe to the start
  std::function<void()> add;                        // "Add" and "Add Task"
  std::function<void()> toggleRest;                 // the rest-day chip
  std::function<void(bool wakeUp)> checkAnchor;     // an anchor's round check
  std::function<void(bool wakeUp)> pickAnchorTime;  // an anchor's time
};

class TaskCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLongPressMs = 500;
  TaskCard(const PlannerTask& task, const DayViewActions& actions, QWidget* parent = nullptr);
  const PlannerTask& task() const { return task_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // From the keyboard: Enter or Space completes (or reopens) the task, the
  // menu key or Shift+F10 opens its options (as its "⋮" does, which Tab
  // reaches after the card), F2 edits it.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QRectF cardRect() const;
  QRectF menuRect() const;
  struct Lines;
  Lines lines(qreal width) const;

  PlannerTask task_;
  DayViewActions actions_;
  QWidget* options_;
  QTimer* longPress_;
  QPointF pressAt_;
  qreal dragX_ = 0;
  bool pressed_ = false;
  bool longPressed_ = false;
};

class DayView : public QWidget {
  Q_OBJECT
 public:
  explicit DayView(QWidget* parent = nullptr);
  DayViewActions actions;
  // Rebuilds the view when the content changed; true when it did.
  bool setContent(const DayViewContent& content);
  const DayViewContent& content() const { return content_; }

 private:
  void rebuild();
  DayViewContent content_;
  bool built_ = false;
  QVBoxLayout* column_;
};

}  // namespace orv::ui
