#pragma once
// The room's challenge board, in a bottom sheet: the challenges of a viewed
// day (today and earlier days, never later ones) and every other challenge,
// each card with its members' completion and progress; the admin creates
// challenges in its form and ends them from an expanded card.
//
//   openGroupChallenges(this, rooms, code);
#include <QDate>
#include <QMap>
#include <QTime>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "rooms/RoomChallenges.h"

class QLineEdit;
class QVBoxLayout;

namespace orv {

class RoomProvider;
struct JoinedRoom;
namespace ui {
class TextBlock;
}

// The small upper-case section label of the challenges sheet and the buddy
// screens: 10 px, weight 800, letter spacing 1.2, white at 38 %.
ui::TextBlock* sectionCaption(const QString& text, QWidget* parent = nullptr);

class GroupChallengesSheet : public QWidget {
  Q_OBJECT
 public:
  GroupChallengesSheet(RoomProvider& rooms, QString code, QWidget* parent = nullptr);

  bool createMode() const { return createMode_; }
  QDate viewedDay() const { return viewedDay_; }
  const QString& chosenType() const { return type_; }
  const QString& chosenFrequency() const { return frequency_; }
  std::optional<QDate> chosenDate() const { return date_; }
  QTime deadline() const { return deadline_; }
  bool deadlineOn() const { return deadlineOn_; }
  bool strict() const { return strict_; }
  bool isBusy() const { return busy_; }
  std::optional<QString> expanded() const { return expanded_; }
  QLineEdit* targetField() const { return target_; }

  // The controls as a tap would use them (the form's pickers set their value).
  void pressAdd();
  void pressBack();
  void showDay(int direction);
  void chooseType(const QString& type);
  void chooseFrequency(const QString& frequency);
  void pickDate(const QDate& date);
  void setDeadline(bool on, QTime time = QTime(23, 59));
  void setStrict(bool on);
  void toggleCard(const QString& challengeId);
  QCoro::Task<void> startFromForm();
  QCoro::Task<void> endFromCard(QString challengeId);

  // The viewed day's label: "Today", "Yesterday" or "MMM d, yyyy".
  QString dayLabel() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  void buildList(QVBoxLayout* col, const JoinedRoom* room);
  void buildForm(QVBoxLayout* col);
  QWidget* challengeCard(const RoomChallenge& challenge, const JoinedRoom& room, QWidget* parent);
  QDate today() const;
  void openDatePicker();
  void openTimePicker();

  RoomProvider& rooms_;
  QString code_;
  bool createMode_ = false;
  QString type_ = QStringLiteral("mcq");
  QString frequency_ = QStringLiteral("today");
  std::optional<QDate> date_;
  bool deadlineOn_ = false;
  QTime deadline_ = QTime(23, 59);
  bool strict_ = false;
  bool busy_ = false;
  std::optional<QString> expanded_;
  QMap<QString, cloud::Map> shownChallenges_;  // the room's challenges at the last rebuild
  QDate viewedDay_;
  QString targetText_ = QStringLiteral("50");
  QLineEdit* target_ = nullptr;
  QVBoxLayout* body_;
};

// Opens the sheet over the window of from, 88 % of its height.
GroupChallengesSheet* openGroupChallenges(QWidget* from, RoomProvider& rooms, const QString& code);

}  // namespace orv
