#pragma once
// What the user may do to another member from a long press on the member's
// seat: report the member (ReportUserSheet, five reasons), and for the room's
// admin remove, block for good (BlockFromRoomDialog) and issue or withdraw an
// official warning. The sheets close before their operation starts; results
// show as snacks while the room screen is still shown.
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace orv {

class RoomProvider;

namespace ui {
class FlatButton;
}

// "Spam", "Harassment", "Inappropriate name", "Cheating", "Other".
const QStringList& reportReasons();

struct ParticipantTarget {
  QString roomId;
  QString uid;
  QString name;  // nickname when not empty, else name
  bool warned = false;
  bool viewOnly = false;
};

class ParticipantActionSheet : public QWidget {
  Q_OBJECT
 public:
  // screen: the room screen the snacks are shown over.
  ParticipantActionSheet(RoomProvider& rooms, ParticipantTarget target, QWidget* screen, QWidget* parent = nullptr);
  bool isAdmin() const { return admin_; }

 private:
  RoomProvider& rooms_;
  ParticipantTarget target_;
  QWidget* screen_;
  bool admin_ = false;
};

class ReportUserSheet : public QWidget {
  Q_OBJECT
 public:
  ReportUserSheet(RoomProvider& rooms, ParticipantTarget target, QWidget* screen, QWidget* parent = nullptr);
  void choose(const QString& reason);
  const QString& chosen() const { return chosen_; }
  bool canSubmit() const { return !chosen_.isEmpty(); }
  void submit();

 private:
  RoomProvider& rooms_;
  ParticipantTarget target_;
  QWidget* screen_;
  QString chosen_;
  QList<ui::FlatButton*> rows_;
  ui::FlatButton* submit_;
};

// Does nothing for the user's own uid; otherwise opens the action sheet over context.
void showParticipantActions(QWidget* context, RoomProvider& rooms, const QString& roomId, const QString& targetUid,
                            const QString& targetName, bool warned, bool viewOnly);
void showReportUserSheet(QWidget* screen, RoomProvider& rooms, const ParticipantTarget& target);
void showBlockFromRoomDialog(QWidget* screen, RoomProvider& rooms, const ParticipantTarget& target);

// The awaited operations with their snacks (over screen while it is shown).
QCoro::Task<void> runReportUser(QWidget* screen, RoomProvider& rooms, ParticipantTarget target, QString reason);
QCoro::Task<void> runBlockParticipant(QWidget* screen, RoomProvider& rooms, ParticipantTarget target);
QCoro::Task<void> runSetWarningTicket(QWidget* screen, RoomProvider& rooms, ParticipantTarget target);

}  // namespace orv
