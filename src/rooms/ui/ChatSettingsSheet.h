#pragma once
// The admin's chat settings of a room, as a dialog over the chat: chat on or
// off, the join and leave alerts (written at once), the daily message limit
// and the members allowed to write. Save writes the first, third and fourth
// through RoomProvider::updateChatSettings; Cancel writes nothing.
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace orv {

class RoomProvider;
namespace ui {
class FlatButton;
class ToggleSwitch;
}  // namespace ui

// One settings row: an icon in a tinted box, a title, a subtitle and a switch
// in the row's colour.
class ChatSettingToggle : public QWidget {
  Q_OBJECT
 public:
  ChatSettingToggle(const QString& icon, const QString& title, const QString& subtitle, const QColor& color,
                    QWidget* parent = nullptr);
  ui::ToggleSwitch* toggle() const { return switch_; }

 private:
  ui::ToggleSwitch* switch_;
};

class ChatSettingsSheet : public QWidget {
  Q_OBJECT
 public:
  ChatSettingsSheet(RoomProvider& rooms, QString code, QWidget* parent = nullptr);

  bool chatOn() const { return chatOn_; }
  int limit() const { return limit_; }
  const QStringList& allowed() const { return allowed_; }
  bool restricted() const { return restrict_; }
  bool isSaving() const { return saving_; }
  QCoro::Task<void> save();

  // The limit choices, in order (0: unlimited).
  static const QList<int>& limitChoices();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  RoomProvider& rooms_;
  QString code_;
  bool chatOn_ = false;
  int limit_ = 20;
  QStringList allowed_;
  bool restrict_ = false;
  bool saving_ = false;
  QVBoxLayout* body_;
  ui::FlatButton* saveButton_ = nullptr;
};

// Opens the dialog over the window of from.
ChatSettingsSheet* openChatSettings(QWidget* from, RoomProvider& rooms, const QString& code);

}  // namespace orv
