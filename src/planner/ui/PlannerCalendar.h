#pragma once
// The planner's month / week calendar: a header with the month title, the
// arrows and the format button, the row of weekday names (Sunday first) and
// up to six rows of day cells. The cells are made once and reused: a page
// change or a refresh only hands each cell its new content, and a cell
// repaints only when its content changed.
#include <QDate>
#include <QList>
#include <QWidget>
#include <functional>

#include "planner/PlannerViews.h"

namespace orv::ui {

class FlatButton;

struct DayCellChip {
  QString title;
  quint32 color = 0;
  bool exam = false;
  bool done = false;
  friend bool operator==(const DayCellChip&, const DayCellChip&) = default;
};

// What one day cell shows; an invalid date is an empty cell.
struct DayCellData {
  QDate date;
  bool isToday = false;
  bool isSelected = false;
  bool studyShown = false;
  bool examDay = false;
  bool restDay = false;
  QString studyText;
  QString mcqText;
  QList<DayCellChip> chips;  // at most two
  int more = 0;              // visible tasks beyond the two chips
  friend bool operator==(const DayCellData&, const DayCellData&) = default;
};

class DayCell : public QWidget {
  Q_OBJECT
 public:
  explicit DayCell(QWidget* parent = nullptr);
  void setData(const DayCellData& data);
  const DayCellData& data() const { return data_; }

 Q_SIGNALS:
  void tapped(QDate date);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  DayCellData data_;
};

class PlannerCalendar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeaderHeight = 48;
  static constexpr int kWeekdayRowHeight = 16;
  static constexpr int kMaxCells = 42;

  explicit PlannerCalendar(QWidget* parent = nullptr);

  // Gives the content of a shown day; called for every shown day at each refresh.
  std::function<DayCellData(QDate)> cellData;

  // Shows the page of `focused` in `format` with rows `rowHeight` high.
  void setPage(QDate focused, CalendarFormat format, int rowHeight);
  // Asks every shown cell for its content again.
  void refresh();
  QDate focused() const { return focused_; }
  CalendarFormat format() const { return format_; }
  int rowHeight() const { return rowHeight_; }
  int rowCount() const { return int(rows_.size()); }
  // The cell showing date, or nullptr.
  DayCell* cellFor(QDate date) const;
  const QList<DayCell*>& cells() const { return cells_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 Q_SIGNALS:
  void daySelected(QDate date);
  // The arrows or a horizontal swipe: -1 for the previous page, +1 for the next.
  void pageRequested(int direction);
  void formatToggled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void layoutCells();
  bool swipe(QPointF from, QPointF to);

  QDate focused_;
  CalendarFormat format_ = CalendarFormat::Month;
  int rowHeight_ = 72;
  QList<std::array<QDate, 7>> rows_;
  QList<DayCell*> cells_;
  FlatButton* prev_;
  FlatButton* next_;
  FlatButton* formatButton_;
  QPointF pressAt_;
  bool swiped_ = false;
};

}  // namespace orv::ui
