#pragma once
// A joined room's page in its simplest form: the room's name and code, its
// members with today's time (live ones marked) and warnings, the newest
// notices, and for the admin the join requests and the moderation of each
// member (warn, kick, block); members leave from here. When the user is
// removed from the room the page says so and closes.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/ui/GradientPage.h"
#include "platform/cloud/DocumentStore.h"

class QVBoxLayout;

namespace orv {

class RoomProvider;

namespace ui {
class FlatButton;
class TextBlock;
}  // namespace ui

class RoomLobbyScreen : public ui::GradientPage {
  Q_OBJECT
 public:
  RoomLobbyScreen(RoomProvider& rooms, QString code, QWidget* parent = nullptr);
  ~RoomLobbyScreen() override;
  const QString& code() const { return code_; }

 private:
  void refresh();
  QCoro::Task<void> moderate(QString action, QString uid, QString name);
  RoomProvider& rooms_;
  QString code_;
  bool wasInRoom_ = false;
  ui::TextBlock* title_;
  ui::TextBlock* subtitle_;
  ui::FlatButton* requests_;
  ui::FlatButton* leave_;
  QVBoxLayout* members_;
  ui::TextBlock* notices_;
  cloud::ListenerRegistration noticesListener_;
  cloud::ListenerRegistration requestsListener_;
  int pendingRequests_ = 0;
};

}  // namespace orv
