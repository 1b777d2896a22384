#pragma once
// For every member of a room, the days the member studied at least the room's
// daily goal: a month calendar ("Monthly") or a week strip ("Weekly"), with
// the attended days, the rate and the time studied. Reads each member's day
// totals once when it opens and writes nothing.
#include <QDateTime>
#include <QHash>
#include <QWidget>
#include <qcoro/qcorotask.h>
#include <vector>

#include "rooms/RoomAttendance.h"

class QVBoxLayout;

namespace orv {

class RoomProvider;
class RoomSegmented;
namespace ui {
class Spinner;
class TextBlock;
}  // namespace ui

// A member's month: rank, name (amber with a badge for the user), the
// calendar and the two figures.
class AttendanceMonthRow : public QWidget {
  Q_OBJECT
 public:
  AttendanceMonthRow(int rank, const QString& name, bool isMe, AttendanceMonth month, QWidget* parent = nullptr);
  const AttendanceMonth& month() const { return month_; }
  int rank() const { return rank_; }
  QString name() const { return name_; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int rank_;
  QString name_;
  bool isMe_;
  AttendanceMonth month_;
};

// A member's week: rank, name (" ·you" for the user), the days and total,
// and seven cells of weekday, symbol and time.
class AttendanceWeekRow : public QWidget {
  Q_OBJECT
 public:
  AttendanceWeekRow(int rank, const QString& name, bool isMe, AttendanceWeek week, QWidget* parent = nullptr);
  const AttendanceWeek& week() const { return week_; }
  int rank() const { return rank_; }
  QString name() const { return name_; }
  QSize sizeHint() const override { return {360, 118}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int rank_;
  QString name_;
  bool isMe_;
  AttendanceWeek week_;
};

class RoomAttendanceSheet : public QWidget {
  Q_OBJECT
 public:
  RoomAttendanceSheet(RoomProvider& rooms, std::vector<RoomParticipant> participants, int dailyGoal,
                      QWidget* parent = nullptr);
  ~RoomAttendanceSheet() override;

  AttendanceMode mode() const { return mode_; }
  QDateTime focusedDate() const { return focused_; }
  bool isLoading() const { return loading_; }
  // The uids of the rows, in their order.
  QStringList rowOrder() const;
  void selectMode(AttendanceMode mode);
  void stepPeriod(int direction);

 Q_SIGNALS:
  void totalsLoaded();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<void> loadAttendanceTotals();
  void rebuild();
  std::vector<const RoomParticipant*> sortedMembers() const;

  RoomProvider& rooms_;
  std::vector<RoomParticipant> participants_;
  QString userId_;
  int dailyGoal_;
  AttendanceMode mode_ = AttendanceMode::Monthly;
  QDateTime focused_;
  bool loading_ = true;
  QHash<QString, DayTotals> totals_;

  RoomSegmented* toggle_;
  ui::TextBlock* label_;
  ui::Spinner* spinner_;
  QWidget* list_;
  QVBoxLayout* rows_;
};

// Opens the sheet over the window of from (80 % of its height).
void openRoomAttendance(QWidget* from, RoomProvider& rooms, std::vector<RoomParticipant> participants, int dailyGoal);

}  // namespace orv
