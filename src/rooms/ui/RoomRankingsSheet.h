#pragma once
// The rankings of one room's members by study time for a day, a week or a
// month ("Today" / "Weekly" / "Monthly"), with the user's rank, arrows through
// time, the total and average of the members and one row per member. The day
// totals are loaded once when the sheet is made; today's live seconds come
// from the room screen's function at every rebuild.
#include <QDateTime>
#include <QHash>
#include <QWidget>
#include <qcoro/qcorotask.h>
#include <vector>

#include "rooms/RoomRankings.h"

class QVBoxLayout;

namespace orv {

class RoomProvider;
class RoomSegmented;
namespace ui {
class Spinner;
class TextBlock;
}  // namespace ui

// One member's row: the rank circle in its medal colour, the name (amber with
// " ·you" for the user), a live dot, the bar against the leader and the time.
class RankingRowView : public QWidget {
  Q_OBJECT
 public:
  RankingRowView(int rank, const QString& name, bool isMe, bool live, double fraction, const QString& time,
                 QWidget* parent = nullptr);
  int rank() const { return rank_; }
  QString name() const { return name_; }
  bool isMe() const { return isMe_; }
  bool isLive() const { return live_; }
  double fraction() const { return fraction_; }
  QString time() const { return time_; }
  QSize sizeHint() const override { return {320, 62}; }
  // The medal colour of a rank: gold, silver, bronze, else white at 24 %.
  static QColor medalColor(int rank);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int rank_;
  QString name_;
  bool isMe_;
  bool live_;
  double fraction_;
  QString time_;
};

class RoomRankingsSheet : public QWidget {
  Q_OBJECT
 public:
  RoomRankingsSheet(RoomProvider& rooms, std::vector<RoomParticipant> participants, QString roomName,
                    TodaySecondsOf todaySeconds, QWidget* parent = nullptr);
  ~RoomRankingsSheet() override;

  RankingsPeriod period() const { return period_; }
  QDateTime selectedDate() const { return selected_; }
  bool isLoading() const { return loading_; }
  const RankingsBoard& board() const { return board_; }
  // The selector: the period, and the selected date back to now.
  void selectPeriod(RankingsPeriod period);
  void stepDate(int direction);

 Q_SIGNALS:
  void totalsLoaded();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<void> loadRankingTotals();
  void rebuild();

  RoomProvider& rooms_;
  std::vector<RoomParticipant> participants_;
  QString roomName_;
  QString userId_;
  TodaySecondsOf todaySeconds_;
  RankingsPeriod period_ = RankingsPeriod::Today;
  QDateTime selected_;
  bool loading_ = true;
  QHash<QString, DayTotals> totals_;
  RankingsBoard board_;

  ui::TextBlock* title_;
  ui::TextBlock* rankChip_;
  RoomSegmented* selector_;
  ui::TextBlock* total_;
  ui::TextBlock* average_;
  ui::Spinner* spinner_;
  QWidget* list_;
  QVBoxLayout* rows_;
};

// Opens the sheet over the window of from, for the members as the screen
// holds them (its sorted copy), with the screen's today's seconds.
void openRoomRankings(QWidget* from, RoomProvider& rooms, std::vector<RoomParticipant> participants,
                      const QString& roomName, TodaySecondsOf todaySeconds);

}  // namespace orv
