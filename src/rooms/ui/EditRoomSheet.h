#pragma once
// The admin's sheet for a room's description (at most 140 characters) and
// door policy ("Open door": join at once, "You decide": a join request for the
// admin to answer), saved with RoomProvider::updateRoomDetails. Its messages go
// to the window of the screen that opened it, also after it has closed.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "rooms/RoomProvider.h"

class QPlainTextEdit;

namespace orv {
namespace ui {
class FlatButton;
class TextBlock;
}  // namespace ui

inline constexpr int kEditRoomDescriptionMax = 140;

// One door policy: icon, title, a line under it and a check while selected.
class DoorPolicyOption : public QWidget {
  Q_OBJECT
 public:
  DoorPolicyOption(const QString& title, const QString& line, bool approval, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  bool approval() const { return approval_; }
  QSize sizeHint() const override { return {320, 64}; }
  void click() { Q_EMIT clicked(); }

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString title_;
  QString line_;
  bool approval_;
  bool selected_ = false;
};

class EditRoomSheet : public QWidget {
  Q_OBJECT
 public:
  EditRoomSheet(RoomProvider& rooms, QString code, RoomDetails stored, QWidget* messageArea, QWidget* parent = nullptr);
  bool approval() const { return approval_; }
  bool isSaving() const { return saving_; }
  QString descriptionText() const;
  void setApproval(bool approval);
  // Writes both fields; closes with "Room updated." or stays open with the error.
  QCoro::Task<void> save();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  RoomProvider& rooms_;
  QString code_;
  QPointer<QWidget> messageArea_;
  bool approval_ = false;
  bool saving_ = false;
  QPlainTextEdit* description_;
  ui::TextBlock* counter_;
  DoorPolicyOption* open_;
  DoorPolicyOption* decide_;
  ui::FlatButton* saveButton_;
};

// Reads the room's stored details, then (while from is still shown) opens the
// sheet; finishes when the sheet has closed.
QCoro::Task<void> openEditRoomSheet(QWidget* from, RoomProvider& rooms, QString code);

}  // namespace orv
